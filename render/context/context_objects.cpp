// Render contexts: the objects stored by id, layers installed behind their
// Handles, animations and the root layer.

#include <utility>

#include "render/animation/animation.h"
#include "render/objects/array.h"
#include "render/context/context.h"
#include "render/context/handle.h"
#include "render/context/sublayer_links.h"
#include "render/layers/layer.h"
#include "render/objects/proxy.h"
#include "render/images/image_provider.h"
#include "render/images/image_queue.h"

namespace LV::Render {
namespace {

// Commit-flag rules of the handle flags.
constexpr uint32_t kCommitGroupBits = 0x3FFFF;
// The two masks overlap: commit flag 0x8 lies in kGeometryGroups alone, while 0x10 lies in both.
constexpr uint32_t kAppearanceGroups = 0x3E3D3;
constexpr uint32_t kGeometryGroups = 0x1BE78;
constexpr uint32_t kTreeGroups = Layer::kGroupSublayers | Layer::kGroupMask;
// Sits just above kCommitGroupBits, so on its own it does not make before_commit set kFlagChanged
// or kFlagRedraw.
constexpr uint32_t kKeepsNode = 0x40000;

// Frame updates walk only the parts of a tree below changed handles: every
// handle above a changed one is told that something below it changed.
constexpr uint32_t kFlagDescendantChanged = 0x40;

// Starts at the parent, so the handle itself does not get kFlagDescendantChanged. A looping parent
// chain is cut by the walk, and handles flagged twice do no harm.
void mark_ancestors(Handle *handle) {
  note_handle_change();
  for_each_handle_upwards(handle->parent(), [](Handle *h) { h->add_flags(kFlagDescendantChanged); });
}

// Sets no redraw bit itself: kFlagChanged and kFlagRedraw come from the handle's own list
// operations, and only when the list really changed.
void animations_changed(Handle *handle) {
  handle->add_flags(Handle::kFlagCommitted);
  mark_ancestors(handle);
}

// Turns commit flags into handle flags. Commit flag 0x8 gives kFlagCommitted, kFlagChanged,
// kFlagRedraw and kFlagGeometry (0x1B); 0x10 adds kFlagAppearance as well (0x3B). Flags of 0 still
// leave kFlagCommitted and mark the ancestors.
void before_commit(Handle *handle, uint32_t flags) {
  uint32_t bits = Handle::kFlagCommitted;
  if (flags & kCommitGroupBits) bits |= Handle::kFlagChanged | Handle::kFlagRedraw;
  if (flags & kAppearanceGroups) bits |= Handle::kFlagAppearance;
  if ((flags & kTreeGroups) || (flags & kGeometryGroups)) bits |= Handle::kFlagGeometry;
  handle->add_flags(bits);
  mark_ancestors(handle);
}

}  // namespace

// The result may be null for an id in use: a Handle made by an early animation has no layer yet.
// Types other than a Handle must match exactly.
Object *Context::lookup_object(uint64_t id, uint32_t type) {
  Object *object = objects_.lookup(id);
  if (!object) return nullptr;
  if (object->type() == kTypeHandle) {
    if (type != kTypeLayer && type != kTypeNil) return nullptr;
    return static_cast<Handle *>(object)->layer();
  }
  return type == kTypeNil || object->type() == type ? object : nullptr;
}

// An id that holds another kind of object is left alone, even with create set.
Handle *Context::lookup_handle(uint64_t id, bool create) {
  if (id == 0) return nullptr;
  if (Object *object = objects_.lookup(id))
    return object->type() == kTypeHandle ? static_cast<Handle *>(object) : nullptr;
  if (!create || destroyed()) return nullptr;
  Ref<Handle> handle = Handle::new_handle(this);
  if (!handle) return nullptr;
  Object *none = nullptr;
  // On failure the Ref frees the new handle; on success leak passes its single reference to the
  // table.
  if (!objects_.insert(id, handle.get(), &none)) return nullptr;
  return static_cast<Handle *>(handle.leak());
}

void Context::set_object(uint64_t id, Ref<Object> object, uint32_t commit_flags) {
  // A destroyed context keeps nothing more.
  if (id == 0 || !object || destroyed()) return;
  if (object->type() == kTypeLayer) {
    set_layer(id, static_cast<Layer *>(object.get()), commit_flags);
    return;
  }
  if (objects_.lookup(id) == object.get()) return;  // the extra reference goes with `object`
  // Leaked before the insert, so a failed insert must give the reference back by hand.
  Object *stored = object.leak();  // the table's reference
  Object *old = nullptr;
  if (!objects_.insert(id, stored, &old)) {
    stored->unref();
    return;
  }
  if (!old) return;
  // A plain object has pushed out a Handle. The cached root must not go on naming it, and its
  // links are cut before the unref because a reference held elsewhere may keep it alive.
  if (old->type() == kTypeHandle) {
    if (root_handle_.get() == old) root_handle_ = nullptr;
    static_cast<Handle *>(old)->invalidate();
  }
  old->unref();
}

// Installs a new layer version behind the id's Handle. The order matters: handle->layer() stays
// the previous version until set_layer near the end, because linking, merging and replacing in the
// parent all read it.
void Context::set_layer(uint64_t id, Layer *layer, uint32_t flags) {
  Handle *handle = lookup_handle(id, true);
  if (!handle || handle->layer() == layer) return;
  Ref<Layer> keep(layer);  // the handle takes it below

  // Comes before the linking and merging below, so that they work on a layer whose ids are
  // resolved.
  if (layer->by_id()) layer->resolve_ids(this);

  Layer *previous = handle->layer();
  // The previous version's links go before the new ones are made, so a child present in both ends
  // up linked. On a first commit previous is null.
  if (flags & Layer::kGroupSublayers) {
    link_children(previous, true, handle, false);
    link_children(layer, true, handle, true);
  }
  if (flags & Layer::kGroupMask) {
    link_children(previous, false, handle, false);
    link_children(layer, false, handle, true);
  }
  // The node survives only with kKeepsNode and no tree group: 0x40000 alone keeps it, 0x40000 with
  // kGroupSublayers drops it, and so does 0.
  if (!((flags & kKeepsNode) && !(flags & kTreeGroups))) handle->invalidate_node();

  if (Object *contents = layer->contents(); contents && contents->type() == kTypeProxy) {
    Ref<Object> resolved = static_cast<Proxy *>(contents)->copy_object(this);
    layer->set_contents(resolved.get());
  }

  // The filter objects are taken last, just before the handle lets the
  // previous version go, when it may be seen whether they can pass over
  // without a new reference.
  const bool filters_last = Layer::has_filters_to_take(previous, flags);
  if (previous) {
    layer->copy_properties(previous, filters_last ? flags | Layer::kFilterGroups : flags);
    // The animations belong to the handle, not to a version. While the list is unchanged the
    // previous array serves again; otherwise a new one is built and the flag cleared.
    if (!(handle->handle_flags() & Handle::kFlagAnimationsChanged)) {
      layer->set_animations(previous->animations());
    } else {
      layer->set_animations(handle->copy_animations().get());
      handle->clear_flags(Handle::kFlagAnimationsChanged);
    }
  } else {
    // Animations can be added before the first version arrives, so the list is read here whatever
    // the flag says.
    layer->set_animations(handle->copy_animations().get());
    handle->clear_flags(Handle::kFlagAnimationsChanged);
  }

  before_commit(handle, flags);
  // The same test as for kFlagGeometry in before_commit; keep the two in step.
  if ((flags & kTreeGroups) || (flags & kGeometryGroups)) geometry_changed_ = true;

  layer->set_handle(handle);
  if (LayerSubclass *subclass = layer->subclass_record()) subclass->commit_layer(this, layer, handle);
  // Compares the array pointers after the merge, which may have carried the old array over, and
  // before the handle lets previous go.
  const bool same_sublayers = previous && previous->sublayers() == layer->sublayers();
  replace_in_parent(handle, previous, layer);
  if (filters_last) layer->take_filters(previous, flags);
  handle->set_layer(std::move(keep));
  // Even an unchanged array needs indexing when a child's invalidate has cleared sublayers_current
  // since.
  if (!same_sublayers || !handle->sublayers_current()) index_sublayers(handle);
}

// layer_id_ stays as it is, so if the root's id is deleted and later committed again,
// root_layer_handle finds the new Handle.
void Context::delete_object(uint64_t id) {
  Object *object = objects_.remove(id);
  if (!object) return;
  if (object->type() == kTypeHandle) {
    if (root_handle_.get() == object) root_handle_ = nullptr;
    static_cast<Handle *>(object)->invalidate();
  }
  object->unref();
}

// Handles are invalidated before their table reference goes, because root_handle_ or a frame may
// still hold them and would otherwise reach this context.
void Context::release_objects() {
  for (Object *object : objects_.take_all()) {
    if (object->type() == kTypeHandle) static_cast<Handle *>(object)->invalidate();
    // A provider a frame still holds signals nobody once its context goes.
    if (object->type() == kTypeImageProvider) static_cast<ImageProvider *>(object)->detach_context();
    object->unref();
  }
}

void Context::add_animation(uint64_t layer_id, Ref<Object> animation) {
  if (!animation || !is_animation_type(animation->type())) return;
  // Creates the Handle when needed, so an animation may arrive ahead of its layer; the removals
  // below pass false, since without a Handle there is nothing to remove.
  if (Handle *handle = lookup_handle(layer_id, true)) {
    handle->add_animation(static_cast<Animation *>(animation.get()));
    animations_changed(handle);
  }
}

void Context::remove_all_animations(uint64_t layer_id) {
  if (Handle *handle = lookup_handle(layer_id, false)) {
    handle->remove_all_animations();
    animations_changed(handle);
  }
}

void Context::remove_animation(uint64_t layer_id, const KeyPath &key_path) {
  if (Handle *handle = lookup_handle(layer_id, false)) {
    handle->remove_animation(key_path);
    animations_changed(handle);
  }
}

void Context::set_layer_id(uint64_t id) { change_layer_id(id); }

void Context::change_layer_id(uint64_t id) {
  if (id == layer_id_) return;
  geometry_changed_ = true;
  // Must run while layer_id_ still names the old root, because root_layer_handle looks it up from
  // there.
  before_set_layer(id);
  root_handle_ = nullptr;
  layer_id_ = id;
}

void Context::invalidate_handle_area(Handle *handle) {
  // A handle without a shape of its own covers its whole bounds.
  const Shape *shape = handle->shape();
  // Handle::set_shape stores the empty shape in place of null, so emptiness is what tells that
  // there is no shape.
  invalidate(handle->bounds(), shape && !shape->is_empty() ? shape : nullptr);
}

// The old root's area becomes dirty because its content leaves the screen. The next root may have
// no Handle yet; then there is nothing to flag.
void Context::before_set_layer(uint64_t id) {
  note_handle_change();
  if (Handle *old = root_layer_handle()) {
    invalidate_handle_area(old);
    old->add_flags(Handle::kFlagGeometry);
  }
  if (Handle *next = lookup_handle(id, false)) next->add_flags(Handle::kFlagRedraw);
}

Handle *Context::root_layer_handle() {
  // Only a found Handle is cached. While the root's layer has not been committed, each call looks
  // again.
  if (!root_handle_ && layer_id_) root_handle_ = lookup_handle(layer_id_, false);
  return root_handle_.get();
}

Layer *Context::root_layer() {
  Handle *handle = root_layer_handle();
  return handle ? handle->layer() : nullptr;
}

void *Context::copy_bounds_region() {
  Handle *handle = root_layer_handle();
  // The bounds are those of the last frame update, since Handle::update resets them.
  if (!handle || handle->bounds().is_empty()) return nullptr;
  Shape *shape = Shape::new_shape(handle->bounds());
  if (!shape) return nullptr;
  void *region = shape->copy_region();
  shape->unref();
  return region;
}

void Context::flush_image_queue(uint64_t layer_id) {
  Handle *handle = lookup_handle(layer_id, false);
  Layer *layer = handle ? handle->layer() : nullptr;
  Object *contents = layer ? layer->contents() : nullptr;
  if (contents && contents->type() == kTypeImageQueue) static_cast<ImageQueue *>(contents)->flush();
}

void Context::image_provider_create(uint64_t id, const int32_t p[6], float fade_duration) {
  // The provider calls pass the context and the id on, leaving the lookup to ImageProvider.
  ImageProvider::create(this, id, p[0], p[1], p[2], p[3], p[4], p[5], fade_duration);
}

void Context::image_provider_set_image_size(uint64_t id, int32_t width, int32_t height) {
  ImageProvider::set_image_size(this, id, width, height);
}

void Context::image_provider_set_subimage(uint64_t id, int32_t level, int32_t tile_x, int32_t tile_y,
                                          Ref<Object> image, int32_t flags, int32_t seed) {
  // The casts keep the bits: a seed of -1 arrives as 0xFFFFFFFF.
  ImageProvider::set_subimage(this, id, level, tile_x, tile_y, std::move(image), uint32_t(flags), uint32_t(seed));
}

void Context::image_provider_invalidate(uint64_t id, int32_t x, int32_t y, int32_t width, int32_t height) {
  ImageProvider::invalidate(this, id, x, y, width, height);
}

}  // namespace LV::Render
