// Parent links of handles and the sublayer arrays kept current in place.

#include "render/context/sublayer_links.h"

#include "render/objects/array.h"

namespace LV::Render {
namespace {

// The sublayers of a layer as layer objects (null for none or for an
// array of values).
Array *layer_array(const Layer *layer) {
  Array *array = layer ? layer->sublayers() : nullptr;
  return array && !array->holds_values() ? array : nullptr;
}

template <class F>
void for_each_child(const Layer *layer, bool sublayers, F f) {
  if (!layer) return;
  if (!sublayers) {
    f(layer->mask());
    return;
  }
  if (const Array *array = layer_array(layer))
    for (uint32_t i = 0; i < array->count(); ++i) f(TypedArray<Layer>::at(array, i));
}

// A layer with no sublayers and no mask reaches no other layer version
// through them.
bool has_no_children(const Layer *layer) {
  const Array *array = layer_array(layer);
  return (!array || array->count() == 0) && !layer->mask();
}

// Whether the new version reaches through its sublayers and mask only what
// the old one reaches (or nothing), so that putting it in the old one's
// place cannot close a loop of references: versions and arrays that loop
// would never be freed. Only a tree that contains itself could loop, and
// only a peer can send one, but a loop would outlive the context.
bool reaches_nothing_new(const Layer *previous, const Layer *layer) {
  const Array *array = layer_array(layer);
  if (array && array->count() != 0 && array != layer_array(previous)) return false;
  const Layer *mask = layer->mask();
  return !mask || mask == previous->mask() || has_no_children(mask);
}

}  // namespace

void link_children(const Layer *layer, bool sublayers, Handle *parent, bool set) {
  for_each_child(layer, sublayers, [&](const Layer *child) {
    Handle *h = child ? child->handle() : nullptr;
    if (!h) return;
    if (set) {
      // The other parent's array still holds the child, which it will not
      // hear about any more.
      if (Handle *other = h->parent(); other && other != parent) other->set_sublayers_current(false);
      h->set_parent(parent);
    } else if (h->parent() == parent) {
      h->set_parent(nullptr);
    }
  });
}

void index_sublayers(Handle *handle) {
  const Layer *layer = handle->layer();
  Array *array = layer ? layer->sublayers() : nullptr;
  if (!array) {
    handle->set_sublayers_current(true);
    return;
  }
  // Merging drops an array of values.
  if (array->holds_values()) {
    handle->set_sublayers_current(false);
    return;
  }
  const uint32_t count = array->count();
  for (uint32_t i = 0; i < count; ++i) {
    const Layer *child = TypedArray<Layer>::at(array, i);
    Handle *h = child ? child->handle() : nullptr;
    if (h && h->parent() == handle) h->set_parent_index(i);
  }
  // A layer listed twice keeps only its last index.
  bool current = true;
  for (uint32_t i = 0; i < count && current; ++i) {
    Layer *child = TypedArray<Layer>::at(array, i);
    Handle *h = child ? child->handle() : nullptr;
    current = h && h->layer() == child && h->parent() == handle && h->parent_index() == i;
  }
  handle->set_sublayers_current(current);
}

void replace_in_parent(Handle *handle, Layer *previous, Layer *layer) {
  Handle *parent = handle->parent();
  if (!parent || !previous) return;
  const Layer *owner = parent->layer();
  if (!owner || !parent->sublayers_current()) return;
  Array *array = layer_array(owner);
  const uint32_t i = handle->parent_index();
  const bool listed = array && i < array->count() && array->objects()[i] == previous;
  if (listed && reaches_nothing_new(previous, layer)) {
    layer->ref();
    array->objects()[i] = layer;
    previous->unref();  // the handle still holds it
    return;
  }
  // A mask is merged from its handle; anything else leaves the array to be
  // rebuilt.
  if (listed || owner->mask() != previous) parent->set_sublayers_current(false);
}

void unlink_children(Handle *handle) {
  const Layer *layer = handle->layer();
  auto unlink = [handle](const Layer *child) {
    Handle *h = child ? child->handle() : nullptr;
    if (h && h->parent() == handle) h->set_parent(nullptr);
  };
  for_each_child(layer, true, unlink);
  for_each_child(layer, false, unlink);
}

}  // namespace LV::Render
