// The render copy of a layer: the record a commit builds from a layer,
// that travels in the command stream, that a render context installs
// behind the layer's Handle, that animations copy and change, and that the
// compositor reads every frame.
//
// The common case stays small: the fixed part holds what nearly every layer
// has (position, bounds size, contents, sublayers, background colour), and
// every other property lives in an extension record that exists only once
// some property differs from its default. Setters never make the extension
// to store a default.
#pragma once

#include <cstddef>
#include <cstdint>

#include "helvin/Boquel.h"
#include "helvin/DXGeometry.h"
#include "helvin/LVAtom.h"
#include "helvin/LVTransform3D.h"
#include "render/objects/array.h"
#include "render/objects/filter.h"
#include "render/objects/key_path.h"
#include "render/layers/layer_subclass.h"
#include "render/objects/object.h"
#include "render/animation/timing.h"
#include "render/objects/vector.h"

namespace LV::Render {

class Context;
class Decoder;
class Handle;

// Contents gravity codes.
enum Gravity : uint8_t {
  kGravityCenter = 0,
  kGravityTop = 1,
  kGravityBottom = 2,
  kGravityLeft = 3,
  kGravityRight = 4,
  kGravityTopLeft = 5,
  kGravityTopRight = 6,
  kGravityBottomLeft = 7,
  kGravityBottomRight = 8,
  kGravityResize = 9,
  kGravityResizeAspect = 10,
  kGravityResizeAspectFill = 11,
};

// Image filter codes of the magnification and minification filters.
enum ImageFilter : uint8_t {
  kImageFilterNearest = 0,
  kImageFilterLinear = 1,
  kImageFilterTrilinear = 2,
  kImageFilterLanczos = 3,
};

// Every property that differs from its default, beyond the fixed part.
struct LayerExt {
  Ref<LayerSubclass> subclass;
  BQStringRef name = nullptr;  // retained
  Ref<Timing> timing;
  float opacity = 1;
  float lod_bias = 0;
  DXPoint bounds_origin = {0, 0};
  DXPoint anchor_point = {0.5, 0.5};
  double anchor_point_z = 0;
  Ref<Vector> transform;  // 16 values
  double z_position = 0;
  Ref<Vector> sublayer_transform;  // 16 values
  Ref<Vector> contents_transform;  // 6 values
  Ref<Vector> contents_rect;       // 4 values, unit coordinates
  Ref<Vector> contents_center;     // 4 values, unit coordinates
  Ref<Object> background_pattern;
  // A referenced Layer, or a client layer id while the layer's by-id flag
  // is set.
  uint64_t mask = 0;
  Ref<Filter> compositing_filter;
  Ref<Array> filters;             // of Filter
  Ref<Array> background_filters;  // of Filter
  uint32_t shadow_color = 255;
  float shadow_opacity = 0;
  DXSize shadow_offset = {0, -3};
  double shadow_radius = 3;
  double corner_radius = 0;
  double border_width = 0;
  Ref<Object> border_pattern;
  uint32_t border_color = 255;
  uint16_t double_sided : 1 = 1;
  uint16_t sorts_sublayers : 1 = 1;
  uint16_t magnification_filter : 2 = kImageFilterLinear;
  uint16_t minification_filter : 2 = kImageFilterLinear;
  uint16_t edge_antialiasing_mask : 4 = 15;
  uint16_t contents_gravity : 4 = kGravityResize;

  static void *operator new(size_t size) noexcept;
  static void operator delete(void *block, size_t size) noexcept;
};

class Layer : public Object {
 public:
  // Object flags.
  enum : uint16_t {
    kFlagMasksToBounds = 0x0001,
    kFlagHidden = 0x0002,
    kFlagPreservesDepth = 0x0004,
    kFlagGeometryFlipped = 0x0008,
    // Written by every frame update's pass two (0x400000 and 0x800000 of
    // the reference word, whose high half holds these flags): everything
    // the layer and its sublayers can touch lies inside the interior of
    // its bounds, so that the clip to them can be skipped; a sublayer
    // composites with a blend other than source-over or reads what lies
    // behind it, so that the sublayers need a group of their own.
    kFlagInsideInterior = 0x0040,
    kFlagSublayersNeedGroup = 0x0080,
    // The mask and the sublayer array hold client layer ids, not layers.
    // Set only on a new layer, before its mask is set; resolve_ids clears
    // it.
    kFlagById = 0x0200,
  };

  // Property groups of a partial commit (the flags of its set-object
  // command): a group whose bit is clear is taken from the older version.
  enum : uint32_t {
    kGroupContents = 0x1,
    kGroupSublayers = 0x2,
    kGroupMask = 0x4,
    kGroupPosition = 0x8,
    kGroupBounds = 0x10,
    kGroupTransform = 0x20,
    kGroupSublayerTransform = 0x40,
    kGroupContentsTransform = 0x80,
    kGroupContentsRect = 0x100,
    kGroupFilters = 0x200,
    kGroupBackgroundFilters = 0x400,
    kGroupCompositingFilter = 0x800,
    kGroupTiming = 0x1000,
    kGroupShadow = 0x2000,
    kGroupAppearance = 0x8000,
    kGroupSubclass = 0x10000,
    kGroupContentsCenter = 0x20000,
  };

  // A layer with every property at its default and no extension; null
  // when memory runs out.
  static Ref<Layer> new_layer();
  // A copy for animation: the same properties, references to the same
  // objects (a new extension, the subclass through its copy), no
  // animations.
  static Ref<Layer> copy_layer(const Layer &source);
  // Makes this layer, a copy for animation held by no one else, what
  // copy_layer(source) would make, in its own storage: a field that already
  // holds what the source holds is left alone, so the objects it shares
  // with the source are not touched. False when memory runs out (the
  // layer then holds some of the source's fields and must not be shown).
  // With keep_extension, a source without an extension leaves this
  // layer's extension in place at its defaults, for a caller about to set
  // extension fields again.
  bool refresh_copy(const Layer &source, bool keep_extension = false);
  // Reads a layer record (after its type byte); null on error, with
  // nothing of the record kept.
  static Ref<Layer> decode(Decoder &decoder);
  // Groups layers for the built-in transitions. Unless forced, no
  // non-null entry gives null and exactly one gives that layer; otherwise
  // a new layer whose sublayers are the non-null entries in order. The
  // caller's references pass to the result.
  static Ref<Layer> composite(Layer **layers, size_t count, bool force);

  // Fixed part.
  uint32_t background_color() const { return background_color_; }
  const LayerExt *ext() const { return ext_; }
  Handle *handle() const { return handle_.get(); }
  Object *contents() const { return contents_.get(); }
  DXPoint position() const { return position_; }
  DXSize bounds_size() const { return bounds_size_; }
  Array *sublayers() const { return sublayers_.get(); }
  Array *animations() const { return animations_.get(); }
  Layer *sublayer_at(uint32_t i) const { return TypedArray<Layer>::at(sublayers_.get(), i); }

  bool masks_to_bounds() const { return flags() & kFlagMasksToBounds; }
  bool hidden() const { return flags() & kFlagHidden; }
  bool preserves_depth() const { return flags() & kFlagPreservesDepth; }
  bool geometry_flipped() const { return flags() & kFlagGeometryFlipped; }
  bool by_id() const { return flags() & kFlagById; }
  bool inside_interior() const { return flags() & kFlagInsideInterior; }
  bool sublayers_need_group() const { return flags() & kFlagSublayersNeedGroup; }

  // Extension fields, their defaults without an extension.
  LayerSubclass *subclass_record() const { return ext_ ? ext_->subclass.get() : nullptr; }
  // The subclass record when its type is the given one, else null.
  LayerSubclass *subclass(uint32_t type) const;
  BQStringRef name() const { return ext_ ? ext_->name : nullptr; }
  Timing *timing() const { return ext_ ? ext_->timing.get() : nullptr; }
  float opacity() const { return ext_ ? ext_->opacity : 1.0f; }
  float lod_bias() const { return ext_ ? ext_->lod_bias : 0.0f; }
  DXPoint bounds_origin() const { return ext_ ? ext_->bounds_origin : DXPoint{0, 0}; }
  DXPoint anchor_point() const { return ext_ ? ext_->anchor_point : DXPoint{0.5, 0.5}; }
  double anchor_point_z() const { return ext_ ? ext_->anchor_point_z : 0.0; }
  Vector *transform() const { return ext_ ? ext_->transform.get() : nullptr; }
  double z_position() const { return ext_ ? ext_->z_position : 0.0; }
  Vector *sublayer_transform() const { return ext_ ? ext_->sublayer_transform.get() : nullptr; }
  Vector *contents_transform() const { return ext_ ? ext_->contents_transform.get() : nullptr; }
  Vector *contents_rect() const { return ext_ ? ext_->contents_rect.get() : nullptr; }
  Vector *contents_center() const { return ext_ ? ext_->contents_center.get() : nullptr; }
  Object *background_pattern() const { return ext_ ? ext_->background_pattern.get() : nullptr; }
  // The mask layer; null while the mask is held as an id.
  Layer *mask() const;
  // The client id of the mask while it is held as one, else 0.
  uint64_t mask_id() const { return ext_ && by_id() ? ext_->mask : 0; }
  Filter *compositing_filter() const { return ext_ ? ext_->compositing_filter.get() : nullptr; }
  Array *filters() const { return ext_ ? ext_->filters.get() : nullptr; }
  Array *background_filters() const { return ext_ ? ext_->background_filters.get() : nullptr; }
  uint32_t shadow_color() const { return ext_ ? ext_->shadow_color : 255u; }
  float shadow_opacity() const { return ext_ ? ext_->shadow_opacity : 0.0f; }
  DXSize shadow_offset() const { return ext_ ? ext_->shadow_offset : DXSize{0, -3}; }
  double shadow_radius() const { return ext_ ? ext_->shadow_radius : 3.0; }
  double corner_radius() const { return ext_ ? ext_->corner_radius : 0.0; }
  double border_width() const { return ext_ ? ext_->border_width : 0.0; }
  Object *border_pattern() const { return ext_ ? ext_->border_pattern.get() : nullptr; }
  uint32_t border_color() const { return ext_ ? ext_->border_color : 255u; }
  bool double_sided() const { return ext_ ? ext_->double_sided : true; }
  bool sorts_sublayers() const { return ext_ ? ext_->sorts_sublayers : true; }
  uint8_t magnification_filter() const { return ext_ ? ext_->magnification_filter : uint8_t(kImageFilterLinear); }
  uint8_t minification_filter() const { return ext_ ? ext_->minification_filter : uint8_t(kImageFilterLinear); }
  uint8_t edge_antialiasing_mask() const { return ext_ ? ext_->edge_antialiasing_mask : 15; }
  uint8_t contents_gravity() const { return ext_ ? ext_->contents_gravity : uint8_t(kGravityResize); }

  // Origin from the extension, size from the layer.
  DXRect bounds() const;
  void get_bounds(DXRect *rect) const { *rect = bounds(); }

  // Setters. Object setters reference the new object and release the old
  // one (nothing when it is the same); null clears.
  void set_background_color(uint32_t color) { background_color_ = color; }
  void set_handle(Handle *handle);
  void set_contents(Object *contents);
  void set_position(DXPoint position) { position_ = position; }
  void set_sublayers(Array *sublayers);
  void set_animations(Array *animations);
  // The size in the layer, the origin in the extension.
  void set_bounds(DXRect bounds);
  void set_subclass(LayerSubclass *subclass);
  // Retains the string.
  void set_name(BQStringRef name);
  void set_timing(Timing *timing);
  void set_opacity(float opacity);
  void set_lod_bias(float bias);
  void set_anchor_point(DXPoint point);
  void set_anchor_point_z(double z);
  void set_transform(Vector *transform);
  void set_z_position(double z);
  void set_sublayer_transform(Vector *transform);
  void set_contents_transform(Vector *transform);
  void set_contents_rect(Vector *rect);
  void set_contents_center(Vector *rect);
  void set_background_pattern(Object *pattern);
  // While the by-id flag is set, stores the pointer's value as an id,
  // without references; set_mask_id is the same for ids.
  void set_mask(Layer *mask);
  void set_mask_id(uint64_t id);
  void set_compositing_filter(Filter *filter);
  void set_filters(Array *filters);
  void set_background_filters(Array *filters);
  void set_shadow_color(uint32_t color);
  void set_shadow_opacity(float opacity);
  void set_shadow_offset(DXSize offset);
  void set_shadow_radius(double radius);
  void set_corner_radius(double radius);
  void set_border_width(double width);
  void set_border_pattern(Object *pattern);
  void set_border_color(uint32_t color);
  void set_double_sided(bool on);
  void set_sorts_sublayers(bool on);
  void set_magnification_filter(uint8_t filter);
  void set_minification_filter(uint8_t filter);
  void set_edge_antialiasing_mask(uint8_t mask);
  void set_contents_gravity(uint8_t gravity);
  void set_masks_to_bounds(bool on) { change_flag(kFlagMasksToBounds, on); }
  void set_hidden(bool on) { change_flag(kFlagHidden, on); }
  void set_preserves_depth(bool on) { change_flag(kFlagPreservesDepth, on); }
  void set_geometry_flipped(bool on) { change_flag(kFlagGeometryFlipped, on); }

  // Turns the client ids of the mask and the sublayers into the layers
  // stored under them in the context, and clears the by-id flag: the mask
  // becomes a referenced layer (none when the id is not stored), the
  // sublayers an array of the layers found in order (ids not stored are
  // skipped; none found gives no array).
  void resolve_ids(Context *context);

  // Takes every property group whose bit is clear in groups from the older
  // version of the same layer.
  void copy_properties(const Layer *previous, uint32_t groups);

  // The groups of the filter objects: filters, background filters and the
  // compositing filter.
  static constexpr uint32_t kFilterGroups = kGroupFilters | kGroupBackgroundFilters | kGroupCompositingFilter;
  // Whether the older version holds a filter object in a group whose bit
  // is clear in groups.
  static bool has_filters_to_take(const Layer *previous, uint32_t groups) {
    const LayerExt *p = previous ? previous->ext_ : nullptr;
    return p && ((!(groups & kGroupFilters) && p->filters) ||
                 (!(groups & kGroupBackgroundFilters) && p->background_filters) ||
                 (!(groups & kGroupCompositingFilter) && p->compositing_filter));
  }
  // Takes the filter groups whose bit is clear in groups from the older
  // version, as copy_properties does. When the older version is down to
  // one reference, the caller's, which it is about to drop, and no one
  // else can take a new one (the context's lock is held), its references
  // to the filter objects pass to this layer and the objects are not
  // touched: they lie apart from the layers, made once with the first
  // commit that carried them, and changing their counts on every new
  // version costs a cache miss each. Otherwise they are referenced.
  void take_filters(Layer *previous, uint32_t groups);

  // Code names.
  static uint8_t gravity_from_string(BQStringRef name);
  static uint8_t image_filter_from_string(BQStringRef name);
  // The atom's string, null above 11 (gravity) or 3 (image filter).
  static BQStringRef string_from_gravity(uint32_t code);
  static BQStringRef string_from_image_filter(uint32_t code);

  // Property access by key path (values as doubles): see
  // layer_properties.cpp.
  size_t get_property_value(const LVAtom *atoms, size_t count, size_t capacity, double *buffer,
                            double **result) const;
  void set_property_value(const LVAtom *atoms, size_t count, bool additive, size_t n, const double *values);
  size_t get_keypath_value(KeyPath key_path, size_t capacity, double *buffer, double **result) const;
  void set_keypath_value(KeyPath key_path, bool additive, size_t n, const double *values);
  bool keypath_is_object(KeyPath key_path) const;
  Object *get_keypath_object(KeyPath key_path) const;
  void set_keypath_object(KeyPath key_path, Object *object);

  // Geometry: see layer_geometry.cpp.
  bool compute_frame_offset(const Layer *parent, double offset[3]) const;
  void compute_frame_transform(const Layer *parent, LVTransform3D *out, const double *mirror_line,
                               const LVTransform3D *extra) const;
  static void compute_contents_transform(uint32_t gravity, const DXRect &rect, DXSize contents_size,
                                         DXAffineTransform *out);
  void layer_contents_transform(DXSize contents_size, DXAffineTransform *out) const;
  bool append_contents_transform(LVTransform3D *transform, bool translation_allowed, DXSize contents_size,
                                 DXSize *scale) const;
  static void concat_simple_transform(DXAffineTransform *transform, double dx, double dy, uint32_t orientation);
  static void concat_simple_transform(LVTransform3D *transform, double dx, double dy, uint32_t orientation);
  static void apply_simple_transform(DXRect *rect, double dx, double dy, uint32_t orientation);
  static void compute_corner_matrix(LVTransform3D *out, const DXPoint corners[4], DXSize size, DXPoint anchor);
  void compute_reflection_plane(double distance, float out[4]) const;
  // Animation state flags.
  enum : uint32_t {
    kAnimatingBuiltin = 0x100,
    kAnimatingOther = 0x200,
    kAnimatingRedisplay = 0x400,
    kAnimatingLater = 0x800,
    kAnimatingFills = 0x1000,
  };
  uint32_t is_animating(double parent_time, double parent_rate, double local_time, double local_rate,
                        double *next_time) const;

  Type type() const override { return kTypeLayer; }
  void encode(Encoder &encoder) override;
  void foreach_shmem(ShmemFunction function, void *info) override;
  void show(int indent, uint32_t flags) const override;

  static void *operator new(size_t size) noexcept;
  static void operator delete(void *block, size_t size) noexcept;

 private:
  Layer();
  ~Layer() override;

  // The extension, made first unless the value stored would be the
  // field's default (then null: nothing to store). Null also when it
  // cannot be made.
  LayerExt *ext_for(bool is_default);
  void change_flag(uint16_t flag, bool on) { change_flags(on ? flag : 0, on ? 0 : flag); }
  void release_mask();
  void show_fields(int indent, uint32_t flags) const;

  uint32_t background_color_ = 0;
  LayerExt *ext_ = nullptr;
  Ref<Handle> handle_;
  Ref<Object> contents_;
  DXPoint position_ = {0, 0};
  DXSize bounds_size_ = {0, 0};
  Ref<Array> sublayers_;
  Ref<Array> animations_;
};

}  // namespace LV::Render
