// Render filters. A built-in filter names its type by atom, has an
// optional name by which key paths find it, and carries its inputs as
// render objects under atom keys (numbers, points and colours as Vectors);
// the compositor implements the types, some through callback tables
// registered here by type atom. A wrapping filter keeps a private copy of
// an image filter object of the image API and answers the compositor's
// questions (the extent of its output, how it composites) by asking that
// object through its selectors; render/ does not include the image API,
// so what needs image objects goes through the hooks below.
//
// Filters are immutable once installed in a committed tree; a render layer
// that animates an input first makes a private copy (kFlagPrivateCopy).
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string_view>
#include <unordered_map>

#include "helvin/Boquel.h"
#include "helvin/DXGeometry.h"
#include "helvin/LVAtom.h"
#include "platform/runtime/object.h"
#include "platform/runtime/ref.h"
#include "render/objects/object.h"

class MRArray;

namespace LV::Render {

class Array;
class Decoder;
class Filter;
class Layer;

// The compositor's implementation of one built-in type. Slots 0 and 5 to 7
// are unused.
struct FilterCallbacks {
  void *slot0 = nullptr;
  // True when the filter leaves the layer unchanged.
  bool (*identity)(const Filter *filter, const Layer *layer) = nullptr;
  // The domain of definition and the region of interest, changed in place.
  void (*dod)(const Filter *filter, const Layer *layer, DXRect *rect) = nullptr;
  void (*roi)(const Filter *filter, const Layer *layer, DXRect *rect) = nullptr;
  void (*render)(const Filter *filter, void *context, const Layer *layer, void *surface) = nullptr;
  void *slot5 = nullptr;
  void *slot6 = nullptr;
  void *slot7 = nullptr;
};

// What render filters need from the layers above them: the compositor
// registers its callback tables, and image-API objects are made and read.
// The compositor installs the hooks (its renderer and the layer side's
// first filter do); unset hooks leave the registry empty, image-filter
// archives undecoded and wrapping filters' extents unchanged.
struct FilterHooks {
  // Registers the compositor's callback tables (LVRenderOGLInitializeFilters).
  void (*initialize_filters)() = nullptr;
  // Registers the compositor's transition callback tables
  // (LVRenderOGLInitializeTransitions).
  void (*initialize_transitions)() = nullptr;
  // The class names an image-filter archive may make: the registered image
  // filters and the value classes they archive.
  Ref<MRArray> (*archive_classes)() = nullptr;
  // An image whose extent is the rectangle (for an infinite one, an image
  // made once and kept).
  Ref<MRObject> (*placeholder_image)(DXRect rect) = nullptr;
  // The extent of an image of the image API.
  DXRect (*image_extent)(MRObject *image) = nullptr;
};
void set_filter_hooks(const FilterHooks &hooks);
FilterHooks filter_hooks();

// Under filter_lock: makes the registry when missing and enters (or
// replaces) the table for the atom. The table must live for the process.
void add_filter(LVAtom type, const FilterCallbacks *callbacks);
// When no table has been registered yet, first lets the compositor register
// its own (the initializer hook); then the table for the atom, or null.
const FilterCallbacks *lookup_filter(LVAtom type);

// Codes of compositing_dod: where a compositing result lies.
enum CompositingCode : int {
  kCompositingNone = 0,          // not a compositing mode
  kCompositingEmpty = 1,         // nothing
  kCompositingSource = 2,        // within the source
  kCompositingDestination = 3,   // within the destination
  kCompositingUnion = 4,         // within their union
  kCompositingIntersection = 5,  // within their intersection
  kCompositingSilhouette = 6,    // the silhouette blend modes
};

// The compositing table: image filter class to compositing code, made once.
class CompositingTable {
 public:
  // The code of the class, 0 when it is not in the table.
  int code(const MRClass *cls) const;
  size_t size() const;

 private:
  friend const CompositingTable &compositing_filters();
  CompositingTable();
  std::unordered_map<std::string_view, int> codes_;
};
const CompositingTable &compositing_filters();

// The lighting filter array of the built-in transitions, made once and kept:
// one enabled "lighting" filter with inputScale 0.75 and inputBias 0.25.
Array *lighting_filters();

class Filter : public Object {
 public:
  enum : uint16_t {
    kFlagEnabled = 0x0001,
    kFlagCompositorCache = 0x0002,  // read by the compositor
    // Wrapping filters: the image filter has these input keys.
    kFlagInputImage = 0x0004,
    kFlagInputBackgroundImage = 0x0008,
    kFlagInputTargetImage = 0x0010,
    kFlagInputExtent = 0x0020,
    kFlagInputTime = 0x0040,
    kFlagPrivateCopy = 0x0080,  // copied for one render layer
  };

  // A built-in filter: the keys and values are copied (the values
  // referenced when asked, else the caller's references pass to the
  // filter), the name is retained and the type's callbacks looked up.
  // Null when memory runs out.
  static Ref<Filter> new_filter(LVAtom type, BQStringRef name, uint32_t count, const LVAtom *keys,
                                Object *const *values, bool reference);
  // A filter wrapping a copy of the image filter object: its name, enabled
  // flag and input-key flags are read from it. An exception of the object
  // runtime is logged and ignored (the flags gathered so far stay). Null
  // for a null object or when memory runs out.
  static Ref<Filter> new_image_filter(MRObject *image_filter);
  // Reads a filter record (after its type byte). Null with the stream
  // failed on malformed bytes; null with the record dropped for a kind
  // other than 0 and 1 or an image filter that cannot be unarchived.
  static Ref<Filter> decode(Decoder &decoder);

  // A wrapping filter: a new one made from the same image filter object
  // (which copies it again). A built-in one: a new filter with the same
  // type, name, inputs (referenced), flags and cache id. Null when memory
  // runs out.
  Ref<Filter> copy() const;

  bool is_image_filter() const { return image_filter_ != nullptr; }
  // The wrapped image filter (not referenced), or null.
  MRObject *image_filter() const { return image_filter_.get(); }
  LVAtom filter_type() const { return type_; }
  BQStringRef name() const { return name_; }
  uint32_t cache_id() const { return cache_id_; }
  void set_cache_id(uint32_t id) { cache_id_ = id; }
  const FilterCallbacks *callbacks() const { return callbacks_; }
  uint32_t input_count() const { return count_; }
  LVAtom input_key(uint32_t i) const { return i < count_ ? keys_[i] : 0; }
  Object *input_value(uint32_t i) const { return i < count_ ? values_[i] : nullptr; }

  // The value of the first input with the key, or null.
  Object *get_input(LVAtom key) const;
  // The first number of a Vector input of at least 1 element, else the default.
  double get_float_input(LVAtom key, double fallback) const;
  // A Vector input of at least 4 elements as a packed colour (taken as
  // premultiplied already), else the default.
  uint32_t get_color_input(LVAtom key, uint32_t fallback) const;
  // The first two elements of a Vector input of at least 2, else (0, 0).
  void get_point_input(LVAtom key, DXPoint *point) const;
  // Replaces the value of the first input with the key (the caller's
  // reference passes to the filter); false, and the value released, when
  // there is no such input.
  bool set_input(LVAtom key, Ref<Object> value);

  // A built-in filter of type "sourceOver".
  bool is_source_over() const;
  // True for every built-in filter; a wrapping one when its image filter's
  // class is in the compositing table.
  bool compositing_is_direct() const;
  // A CompositingCode: built-in types by name, wrapping filters by the
  // compositing table.
  int compositing_dod() const;
  // "plusL", "sourceOver" and "copy" only.
  bool compositing_preserves_opacity() const;
  // False for a wrapping filter; a built-in one without a domain function.
  bool identity_dod() const;
  // The filter's output extent for an input covering the rectangle: a
  // wrapping filter asks its image filter (under its own lock, so that
  // several renderers may ask one filter); a built-in one calls its domain
  // function, else leaves the rectangle.
  void apply_dod(const Layer *layer, DXRect *rect) const;

  // Held by whoever sets, reads and resets the image filter's inputs.
  std::mutex &image_lock() const { return image_lock_; }

  // Property access by one atom: "enabled" or an input whose value is a
  // Vector. Reads return the number of values written.
  size_t get_property(size_t count, const LVAtom *atoms, size_t capacity, double *buffer) const;
  void set_property(size_t count, const LVAtom *atoms, bool additive, size_t n, const double *values);

  Type type() const override { return kTypeFilter; }
  void encode(Encoder &encoder) override;

  // Filters come from the small-object allocator's slabs, not from the
  // system heap where the render contexts' handles and the layers'
  // extension records lie: a commit that makes a layer's filters, and with
  // them its handle, leaves those as dense as without filters, and what a
  // filter leaves behind when it goes does not split the free space they
  // are made from.
  static void *operator new(size_t size) noexcept;
  static void operator delete(void *block, size_t size) noexcept;
  void foreach_shmem(ShmemFunction function, void *info) override;
  void show(int indent, uint32_t flags) const override;

 private:
  Filter() : Object(kTypeFilter) {}
  ~Filter() override;
  void apply_image_dod(DXRect *rect) const;
  void show_image_filter(int indent) const;

  uint32_t cache_id_ = 0;
  Ref<MRObject> image_filter_;
  LVAtom type_ = 0;
  BQStringRef name_ = nullptr;
  uint32_t count_ = 0;
  LVAtom *keys_ = nullptr;
  Object **values_ = nullptr;
  const FilterCallbacks *callbacks_ = nullptr;
  // Held while the image filter's inputs are set, read and reset.
  mutable std::mutex image_lock_;
};

// Logs an exception of the object runtime that the layer side ignores:
// "Lumavis: ignoring exception: <reason>".
void log_ignored_exception(const char *reason);

}  // namespace LV::Render
