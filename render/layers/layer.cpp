// Render layers: construction, copying, destruction, the setters that keep
// defaults out of the extension record, grouping for transitions and the
// code names of gravities and image filters.

#include "render/layers/layer.h"

#include <cstring>
#include <new>
#include <vector>

#include "render/layers/contents_gravity.h"
#include "render/context/context.h"
#include "render/context/handle.h"
#include "render/objects/render_keys.h"
#include "toolkit/allocator.h"
#include "toolkit/ordered_pool.h"

namespace LV::Render {
namespace {

// Builds, copies and tears down layers whose rarer properties live in a separate extension record,
// made when a setter first gets a value other than the default. Setters go through ext_for to
// decide whether that record is needed, and through set_ref to swap counted fields. The mask is a
// bare 64-bit field: a counted layer pointer, or an uncounted client id while by_id() holds, so
// code that touches it must look at the flag first. resolve_ids turns ids into pointers.
// Destruction flattens a tree into a loop with a list kept per thread.
bool equal_point(DXPoint a, DXPoint b) { return a.x == b.x && a.y == b.y; }

template <class T>
void set_ref(Ref<T> &field, T *value) {
  if (field.get() != value) field = Ref<T>(value);
}

}  // namespace

namespace {
// Every render layer version of a layer that has one gets an extension
// record of its own: they come from a pool that hands out the lowest free
// address first, so that the records of a commit lie in the order the
// commit makes them, as their handles do (render/context/handle.h).
constinit x_ordered_pool ext_pool(sizeof(LayerExt));
}  // namespace

// Because the operator is noexcept, a null from here makes the new expression yield null without
// running the constructor; ext_for and refresh_copy rely on that.
void *LayerExt::operator new(size_t size) noexcept { return size <= ext_pool.block_size() ? ext_pool.take() : nullptr; }

void LayerExt::operator delete(void *block, size_t) noexcept { ext_pool.give(block); }

void *Layer::operator new(size_t size) noexcept { return x_mem_alloc_size(size); }

void Layer::operator delete(void *block, size_t size) noexcept { x_mem_dealloc_size(size, block); }

Layer::Layer() : Object(kTypeLayer) {}

Ref<Layer> Layer::new_layer() {
  void *block = operator new(sizeof(Layer));
  if (!block) return nullptr;
  // The global placement form has to be named, because the class's own operator new hides it.
  return Ref<Layer>::adopt(::new (block) Layer);
}

Ref<Layer> Layer::copy_layer(const Layer &source) {
  Ref<Layer> layer = new_layer();
  if (!layer || !layer->refresh_copy(source)) return nullptr;
  return layer;
}

// Makes this layer match source but without its animations, reusing the extension it already has.
// With keep_extension, a source that has none resets this layer's extension to defaults instead of
// freeing it. False means an extension could not be allocated; the plain fields and flags have
// changed by then.
bool Layer::refresh_copy(const Layer &source, bool keep_extension) {
  background_color_ = source.background_color_;
  set_ref(handle_, source.handle_.get());
  set_ref(contents_, source.contents_.get());
  position_ = source.position_;
  bounds_size_ = source.bounds_size_;
  set_ref(sublayers_, source.sublayers_.get());
  animations_ = nullptr;
  // The mask is counted unless it is a client id: keep what this layer
  // held under its own flags until the new flags are in.
  Layer *old_mask = ext_ && !by_id() && ext_->mask ? reinterpret_cast<Layer *>(ext_->mask) : nullptr;
  // An extension at its defaults stands for none.
  static const LayerExt *const kDefaultExt = new LayerExt;
  const LayerExt *from = source.ext_ ? source.ext_ : keep_extension && ext_ ? kDefaultExt : nullptr;
  Layer *new_mask = from && !source.by_id() && from->mask ? reinterpret_cast<Layer *>(from->mask) : nullptr;
  // The new mask is counted before the old one is let go. When both are the same layer, neither
  // step happens and the one reference held carries over.
  if (new_mask && new_mask != old_mask) new_mask->ref();
  set_flags(source.flags());
  if (!from) {
    if (LayerExt *ext = ext_) {
      ext_ = nullptr;
      if (ext->name) BQRelease(ext->name);
      delete ext;
    }
    if (old_mask) old_mask->unref();
    return true;
  }
  LayerExt *ext = ext_;
  if (!ext) {
    ext = new LayerExt;
    if (!ext) {
      if (new_mask && new_mask != old_mask) new_mask->unref();
      return false;
    }
    ext_ = ext;
  }
  if (from->subclass) {
    // The subclass record is copied, not shared like the counted fields below, because it can be
    // changed in place, as a gradient's set_property does.
    ext->subclass = from->subclass->copy();
  } else {
    ext->subclass = nullptr;
  }
  if (ext->name != from->name) {
    if (ext->name) BQRelease(ext->name);
    ext->name = from->name ? static_cast<BQStringRef>(BQRetain(from->name)) : nullptr;
  }
  set_ref(ext->timing, from->timing.get());
  ext->opacity = from->opacity;
  ext->lod_bias = from->lod_bias;
  ext->bounds_origin = from->bounds_origin;
  ext->anchor_point = from->anchor_point;
  ext->anchor_point_z = from->anchor_point_z;
  set_ref(ext->transform, from->transform.get());
  ext->z_position = from->z_position;
  set_ref(ext->sublayer_transform, from->sublayer_transform.get());
  set_ref(ext->contents_transform, from->contents_transform.get());
  set_ref(ext->contents_rect, from->contents_rect.get());
  set_ref(ext->contents_center, from->contents_center.get());
  set_ref(ext->background_pattern, from->background_pattern.get());
  // The reference for this pointer was taken above, before the flags changed; a client id is
  // copied without one.
  ext->mask = from->mask;
  if (old_mask && old_mask != new_mask) old_mask->unref();
  set_ref(ext->compositing_filter, from->compositing_filter.get());
  set_ref(ext->filters, from->filters.get());
  set_ref(ext->background_filters, from->background_filters.get());
  ext->shadow_color = from->shadow_color;
  ext->shadow_opacity = from->shadow_opacity;
  ext->shadow_offset = from->shadow_offset;
  ext->shadow_radius = from->shadow_radius;
  ext->corner_radius = from->corner_radius;
  ext->border_width = from->border_width;
  set_ref(ext->border_pattern, from->border_pattern.get());
  ext->border_color = from->border_color;
  ext->double_sided = from->double_sided;
  ext->sorts_sublayers = from->sorts_sublayers;
  ext->magnification_filter = from->magnification_filter;
  ext->minification_filter = from->minification_filter;
  ext->edge_antialiasing_mask = from->edge_antialiasing_mask;
  ext->contents_gravity = from->contents_gravity;
  return true;
}

// Takes over the caller's reference to each non-null entry, on failure too. Without force, {null,
// A, null} returns A itself and an array of nulls returns null; with force, a new parent is made
// even for one layer or none.
Ref<Layer> Layer::composite(Layer **layers, size_t count, bool force) {
  size_t present = 0;
  Layer *only = nullptr;
  for (size_t i = 0; i < count; ++i) {
    if (!layers[i]) continue;
    ++present;
    only = layers[i];
  }
  if (!force) {
    if (present == 0) return nullptr;
    if (present == 1) return Ref<Layer>::adopt(only);
  }
  Ref<Layer> layer = new_layer();
  Ref<Array> sublayers = present ? Array::new_array(uint32_t(present), nullptr, false, 0) : nullptr;
  if (!layer || (present && !sublayers)) {
    for (size_t i = 0; i < count; ++i)
      if (layers[i]) layers[i]->unref();
    return nullptr;
  }
  uint32_t n = 0;
  for (size_t i = 0; i < count; ++i)
    if (layers[i]) sublayers->objects()[n++] = layers[i];
  layer->sublayers_ = std::move(sublayers);
  return layer;
}

namespace {

// The references that dying layers let go of, while a release pass runs on
// this thread. A layer can hold layers (sublayers, mask, contents, the
// subclass's objects), and a tree sent by a peer can be of any depth:
// instead of releasing them from inside the destructor, one level deeper
// for every level of the tree, the outermost destructor releases them in a
// loop. A layer lets go of a handful of references, so the list lives on
// the stack until a whole tree dies.
class DyingList {
 public:
  void push(Object *object) {
    if (!object) return;
    // Inline slots fill first, and pop empties the vector before touching them. The vector
    // therefore holds something only while all 32 slots are full, which keeps the order last in,
    // first out.
    if (count_ < kInline) {
      inline_[count_++] = object;
    } else {
      more_.push_back(object);
    }
  }
  // The last one pushed, or null.
  Object *pop() {
    if (!more_.empty()) {
      Object *object = more_.back();
      more_.pop_back();
      return object;
    }
    return count_ ? inline_[--count_] : nullptr;
  }

 private:
  static constexpr size_t kInline = 32;
  Object *inline_[kInline];
  size_t count_ = 0;
  std::vector<Object *> more_;
};

// Points at the list on the outermost layer destructor's stack while its loop runs, and is null
// otherwise.
thread_local DyingList *t_dying = nullptr;

}  // namespace

Layer::~Layer() {
  // What this layer lets go of, gathered first: most layers (the copies a
  // commit sends among them) hold nothing, and need no list at all.
  Object *held[12];
  // At most 11 pointers are gathered: four from the layer and seven from its extension. A new held
  // field has to fit the array.
  size_t count = 0;
  auto hold = [&](Object *object) {
    if (object) held[count++] = object;
  };
  hold(handle_.leak());
  hold(contents_.leak());
  hold(animations_.leak());
  hold(sublayers_.leak());
  if (LayerExt *ext = ext_) {
    ext_ = nullptr;
    hold(ext->subclass.leak());
    if (ext->name) BQRelease(ext->name);
    ext->timing = nullptr;
    ext->transform = nullptr;
    ext->sublayer_transform = nullptr;
    ext->contents_transform = nullptr;
    ext->contents_rect = nullptr;
    ext->contents_center = nullptr;
    // A client id is not a pointer and must not be released. This test reads the flags, so they
    // must still be those the mask was stored under.
    if (!by_id() && ext->mask) hold(reinterpret_cast<Layer *>(ext->mask));
    hold(ext->compositing_filter.leak());
    hold(ext->filters.leak());
    hold(ext->background_filters.leak());
    hold(ext->background_pattern.leak());
    hold(ext->border_pattern.leak());
    delete ext;
  }
  if (count == 0) return;
  // An unref in the loop below may destroy another layer, whose destructor ends up here: it hands
  // its references to the outer list and returns. A chain of a thousand nested layers thus unwinds
  // one after the other instead of a thousand calls deep.
  if (t_dying) {
    for (size_t i = 0; i < count; ++i) t_dying->push(held[i]);
    return;
  }
  DyingList own;
  for (size_t i = 0; i < count; ++i) own.push(held[i]);
  // The list must be published before the first unref, and withdrawn before own goes out of scope.
  t_dying = &own;
  while (Object *object = own.pop()) object->unref();
  t_dying = nullptr;
}

// Returns the extension to write to, or null when there is nothing to store or no memory. Opacity
// 1 on a fresh layer makes no record, 0.5 makes one, and a later 1 must still be written there to
// replace the 0.5. The default a setter tests for has to equal the field's initial value in
// LayerExt, or a skipped write would read back differently.
LayerExt *Layer::ext_for(bool is_default) {
  if (ext_ || is_default) return ext_;
  ext_ = new LayerExt;
  return ext_;
}

// Null on a type mismatch, so a caller may cast the result to the class of the type it asked for.
LayerSubclass *Layer::subclass(uint32_t type) const {
  LayerSubclass *record = subclass_record();
  return record && record->type() == type ? record : nullptr;
}

Layer *Layer::mask() const { return ext_ && !by_id() ? reinterpret_cast<Layer *>(ext_->mask) : nullptr; }

DXRect Layer::bounds() const { return DXRect{bounds_origin(), bounds_size_}; }

void Layer::set_handle(Handle *handle) { set_ref(handle_, handle); }

void Layer::set_contents(Object *contents) { set_ref(contents_, contents); }

void Layer::set_sublayers(Array *sublayers) { set_ref(sublayers_, sublayers); }

void Layer::set_animations(Array *animations) { set_ref(animations_, animations); }

void Layer::set_bounds(DXRect bounds) {
  bounds_size_ = bounds.size;
  // The size is stored in the layer itself; only an origin other than zero needs the extension.
  if (LayerExt *ext = ext_for(bounds.origin.x == 0 && bounds.origin.y == 0)) ext->bounds_origin = bounds.origin;
}

void Layer::set_subclass(LayerSubclass *subclass) {
  if (LayerExt *ext = ext_for(!subclass)) set_ref(ext->subclass, subclass);
}

void Layer::set_name(BQStringRef name) {
  LayerExt *ext = ext_for(!name);
  if (!ext || ext->name == name) return;
  if (name) BQRetain(name);
  if (ext->name) BQRelease(ext->name);
  ext->name = name;
}

void Layer::set_timing(Timing *timing) {
  if (LayerExt *ext = ext_for(!timing)) set_ref(ext->timing, timing);
}

void Layer::set_opacity(float opacity) {
  if (LayerExt *ext = ext_for(opacity == 1)) ext->opacity = opacity;
}

void Layer::set_lod_bias(float bias) {
  if (LayerExt *ext = ext_for(bias == 0)) ext->lod_bias = bias;
}

void Layer::set_anchor_point(DXPoint point) {
  if (LayerExt *ext = ext_for(equal_point(point, DXPoint{0.5, 0.5}))) ext->anchor_point = point;
}

void Layer::set_anchor_point_z(double z) {
  if (LayerExt *ext = ext_for(z == 0)) ext->anchor_point_z = z;
}

void Layer::set_transform(Vector *transform) {
  if (LayerExt *ext = ext_for(!transform)) set_ref(ext->transform, transform);
}

void Layer::set_z_position(double z) {
  if (LayerExt *ext = ext_for(z == 0)) ext->z_position = z;
}

void Layer::set_sublayer_transform(Vector *transform) {
  if (LayerExt *ext = ext_for(!transform)) set_ref(ext->sublayer_transform, transform);
}

void Layer::set_contents_transform(Vector *transform) {
  if (LayerExt *ext = ext_for(!transform)) set_ref(ext->contents_transform, transform);
}

void Layer::set_contents_rect(Vector *rect) {
  if (LayerExt *ext = ext_for(!rect)) set_ref(ext->contents_rect, rect);
}

void Layer::set_contents_center(Vector *rect) {
  if (LayerExt *ext = ext_for(!rect)) set_ref(ext->contents_center, rect);
}

void Layer::set_background_pattern(Object *pattern) {
  if (LayerExt *ext = ext_for(!pattern)) set_ref(ext->background_pattern, pattern);
}

// Must run under the flags the mask was stored with, or an id would be released as a pointer.
void Layer::release_mask() {
  if (ext_ && !by_id() && ext_->mask) reinterpret_cast<Layer *>(ext_->mask)->unref();
  if (ext_) ext_->mask = 0;
}

void Layer::set_mask(Layer *mask) {
  if (by_id()) {
    set_mask_id(reinterpret_cast<uint64_t>(mask));
    return;
  }
  LayerExt *ext = ext_for(!mask);
  if (!ext || ext->mask == reinterpret_cast<uint64_t>(mask)) return;
  // The new mask is counted first, since releasing the old one may destroy a tree that holds it.
  if (mask) mask->ref();
  release_mask();
  ext->mask = reinterpret_cast<uint64_t>(mask);
}

void Layer::set_mask_id(uint64_t id) {
  // Outside id mode the field is used as a pointer, so an id must not get in.
  if (!by_id()) return;
  if (LayerExt *ext = ext_for(id == 0)) ext->mask = id;
}

void Layer::set_compositing_filter(Filter *filter) {
  if (LayerExt *ext = ext_for(!filter)) set_ref(ext->compositing_filter, filter);
}

void Layer::set_filters(Array *filters) {
  if (LayerExt *ext = ext_for(!filters)) set_ref(ext->filters, filters);
}

void Layer::set_background_filters(Array *filters) {
  if (LayerExt *ext = ext_for(!filters)) set_ref(ext->background_filters, filters);
}

void Layer::set_shadow_color(uint32_t color) {
  if (LayerExt *ext = ext_for(color == 255)) ext->shadow_color = color;
}

void Layer::set_shadow_opacity(float opacity) {
  if (LayerExt *ext = ext_for(opacity == 0)) ext->shadow_opacity = opacity;
}

void Layer::set_shadow_offset(DXSize offset) {
  if (LayerExt *ext = ext_for(offset.width == 0 && offset.height == -3)) ext->shadow_offset = offset;
}

void Layer::set_shadow_radius(double radius) {
  if (LayerExt *ext = ext_for(radius == 3)) ext->shadow_radius = radius;
}

void Layer::set_corner_radius(double radius) {
  // The negated test counts zero, negative and NaN radii as the default, so none of them makes an
  // extension.
  if (LayerExt *ext = ext_for(!(radius > 0))) ext->corner_radius = radius;
}

void Layer::set_border_width(double width) {
  if (LayerExt *ext = ext_for(!(width > 0))) ext->border_width = width;
}

void Layer::set_border_pattern(Object *pattern) {
  if (LayerExt *ext = ext_for(!pattern)) set_ref(ext->border_pattern, pattern);
}

void Layer::set_border_color(uint32_t color) {
  if (LayerExt *ext = ext_for(color == 255)) ext->border_color = color;
}

void Layer::set_double_sided(bool on) {
  if (LayerExt *ext = ext_for(on)) ext->double_sided = on;
}

void Layer::set_sorts_sublayers(bool on) {
  if (LayerExt *ext = ext_for(on)) ext->sorts_sublayers = on;
}

void Layer::set_magnification_filter(uint8_t filter) {
  // Only the low two bits are kept, which leaves the codes 0 to 3 that string_from_image_filter
  // can name; 5 would be stored as 1.
  if (LayerExt *ext = ext_for(filter == kImageFilterLinear)) ext->magnification_filter = filter & 3;
}

void Layer::set_minification_filter(uint8_t filter) {
  if (LayerExt *ext = ext_for(filter == kImageFilterLinear)) ext->minification_filter = filter & 3;
}

void Layer::set_edge_antialiasing_mask(uint8_t mask) {
  if (LayerExt *ext = ext_for(mask == 15)) ext->edge_antialiasing_mask = mask & 15;
}

void Layer::set_contents_gravity(uint8_t gravity) {
  if (LayerExt *ext = ext_for(gravity == kGravityResize)) ext->contents_gravity = gravity & 15;
}

// Replaces the ids of the mask and sublayers by the layers that context finds for them. Both are
// read before the flag is cleared, because afterwards the same fields are taken for pointers.
void Layer::resolve_ids(Context *context) {
  if (!by_id()) return;
  const uint64_t mask_id = this->mask_id();
  Ref<Array> ids = sublayers_;
  change_flags(0, kFlagById);
  // With the flag gone, set_mask would release whatever is here as a layer, so the id has to go
  // first.
  if (ext_) ext_->mask = 0;
  if (mask_id) set_mask(static_cast<Layer *>(context->lookup_object(mask_id, kTypeLayer)));
  // The early returns below leave the layer without sublayers rather than with ids; the local ids
  // keeps the old array alive for the loop.
  sublayers_ = nullptr;
  if (!ids || ids->count() == 0 || !ids->holds_values()) return;
  Ref<Array> layers = Array::new_array(ids->count(), nullptr, false, 0);
  if (!layers) return;
  uint32_t n = 0;
  for (uint32_t i = 0; i < ids->count(); ++i) {
    Object *found = context->lookup_object(ids->value_at(i), kTypeLayer);
    // An id that finds nothing is skipped and the rest close up: with 7, 8, 9 and no layer for 8,
    // slots 0 and 1 are filled, n is 2, and a two-element array replaces the three-element one.
    if (found && found->ref()) layers->objects()[n++] = found;
  }
  if (n == 0) return;
  if (n < ids->count()) {
    // Only the layers found: a shorter array of the same elements.
    Ref<Array> shorter = Array::new_array(n, reinterpret_cast<const void *const *>(layers->objects()), true, 0);
    if (!shorter) return;
    layers = std::move(shorter);
  }
  sublayers_ = std::move(layers);
}

uint8_t Layer::gravity_from_string(BQStringRef name) { return uint8_t(LVGravityFromString(name)); }

uint8_t Layer::image_filter_from_string(BQStringRef name) {
  // A null name becomes atom 0; like a name not listed here, it ends as linear.
  switch (key_of_atom(name ? LVInternAtom(name, false) : 0)) {
    case Key::kNearest:
      return kImageFilterNearest;
    case Key::kTrilinear:
      return kImageFilterTrilinear;
    case Key::kLanczos:
      return kImageFilterLanczos;
    default:
      return kImageFilterLinear;
  }
}

BQStringRef Layer::string_from_gravity(uint32_t code) {
  return code < kLVGravityCodeCount ? LVStringFromGravity(code) : nullptr;
}

BQStringRef Layer::string_from_image_filter(uint32_t code) {
  // The position in the table is the filter code, so the order must follow the numbering of the
  // codes.
  static const Key kKeys[] = {Key::kNearest, Key::kLinear, Key::kTrilinear, Key::kLanczos};
  return code < 4 ? LVAtomGetString(atom_of_key(kKeys[code])) : nullptr;
}

// Reaches the layer's own contents and patterns only; sublayers and the mask are not visited.
void Layer::foreach_shmem(ShmemFunction function, void *info) {
  if (contents_) contents_->foreach_shmem(function, info);
  if (Object *pattern = background_pattern()) pattern->foreach_shmem(function, info);
  if (Object *pattern = border_pattern()) pattern->foreach_shmem(function, info);
}

}  // namespace LV::Render
