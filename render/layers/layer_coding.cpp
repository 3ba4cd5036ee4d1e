// The wire record of render layers. The record comes from another process:
// every object is read with the type its field holds, arrays are checked
// element by element, and a record that fails anywhere is dropped whole.

#include <cstring>

#include "render/coding/decoder.h"
#include "render/coding/encoder.h"
#include "render/layers/layer.h"
#include "platform/libsystem/log.h"

namespace LV::Render {
namespace {

uint32_t float_bits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

float bits_float(uint32_t bits) {
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// An object of the expected type as a T (null stays null).
template <class T>
Ref<T> decode_as(Decoder &d, Type type) {
  Ref<Object> object = d.decode_object(type);
  return Ref<T>::adopt(static_cast<T *>(object.leak()));
}

// True when every element of the array is an object of the type.
bool elements_are(const Array *array, Type type) {
  if (!array) return true;
  if (array->holds_values()) return false;
  for (uint32_t i = 0; i < array->count(); ++i) {
    const Object *element = array->object_at(i);
    if (!element || element->type() != type) return false;
  }
  return true;
}

// Reads an array whose elements must all be of the type (an array of ids
// when by_id is set); a mismatch fails the stream.
Ref<Array> decode_array_of(Decoder &d, Type type, bool by_id) {
  Ref<Array> array = decode_as<Array>(d, kTypeArray);
  if (!array || d.error()) return array;
  const bool ok = by_id ? array->holds_values() : elements_are(array.get(), type);
  if (!ok) {
    d.set_error();
    return nullptr;
  }
  return array;
}

// Runs of plain fields (numbers, flags and null objects between two
// objects that are set) travel in one piece: written in the stream's widths
// and little-endian order straight into the encoder's buffer, where room
// for the whole run is made once, and read back into a small buffer the
// same way. A layer has a few dozen plain fields and most of its objects
// are null; one bounds check a run instead of one a field keeps the record
// cheap.
class PlainRun {
 public:
  // More than a whole record without objects set (176 bytes).
  static constexpr size_t kCapacity = 256;

  explicit PlainRun(bool wide) : wide_(wide) {}

  size_t float_size() const { return wide_ ? 8 : 4; }

  void put8(uint8_t v) { out_[n_++] = v; }
  void put16(uint16_t v) { put_bytes(v, 2); }
  void put32(uint32_t v) { put_bytes(v, 4); }
  void put64(uint64_t v) { put_bytes(v, 8); }
  void put_float(double v) {
    if (wide_) {
      uint64_t bits;
      std::memcpy(&bits, &v, sizeof bits);
      put64(bits);
    } else {
      put32(float_bits(float(v)));
    }
  }
  void put_point(DXPoint p) {
    put_float(p.x);
    put_float(p.y);
  }
  void put_size(DXSize s) {
    put_float(s.width);
    put_float(s.height);
  }
  // An object among the plain fields: a null one is its null byte in the
  // run; one that is set ends the run, is encoded in full, and a new run
  // starts after it.
  void put_object(Encoder &e, Object *object) {
    if (!object) {
      put8(kNullObjectByte);
      return;
    }
    write(e);
    e.encode_object(object);
    target(e);
  }
  // A base-library value the same way (null is its null tag).
  void put_bqobject(Encoder &e, BQTypeRef value) {
    if (!value) {
      put8(kBQTagNull);
      return;
    }
    write(e);
    e.encode_bqobject(value);
    target(e);
  }
  // The next puts go straight into the encoder's buffer (into bytes_ when
  // it cannot grow, where write records the loss).
  void target(Encoder &e) {
    uint8_t *place = e.begin_run(kCapacity);
    out_ = place ? place : bytes_;
  }
  void write(Encoder &e) {
    if (out_ == bytes_) {
      e.encode_bytes(bytes_, n_);
    } else {
      e.end_run(n_);
    }
    n_ = 0;
    out_ = bytes_;
  }

  // Reads the next length bytes of the stream (zeros when they are not
  // there: the stream has failed).
  void read(Decoder &d, size_t length) {
    d.decode_bytes(bytes_, length);
    n_ = 0;
  }
  uint8_t get8() { return bytes_[n_++]; }
  uint16_t get16() { return uint16_t(get_bytes(2)); }
  uint32_t get32() { return uint32_t(get_bytes(4)); }
  uint64_t get64() { return get_bytes(8); }
  double get_float() {
    if (!wide_) return bits_float(get32());
    const uint64_t bits = get64();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
  }
  DXPoint get_point() {
    const double x = get_float();
    return DXPoint{x, get_float()};
  }
  DXSize get_size() {
    const double width = get_float();
    return DXSize{width, get_float()};
  }

 private:
  void put_bytes(uint64_t v, int count) {
    store_little(out_ + n_, v, size_t(count));
    n_ += size_t(count);
  }
  uint64_t get_bytes(int count) {
    const uint64_t v = load_little(bytes_ + n_, size_t(count));
    n_ += size_t(count);
    return v;
  }

  bool wide_;
  size_t n_ = 0;
  uint8_t bytes_[kCapacity];
  uint8_t *out_ = bytes_;
};

}  // namespace

void Layer::encode(Encoder &e) {
  PlainRun run(e.wide());
  run.target(e);
  run.put16(flags());
  run.put_point(position_);
  run.put_size(bounds_size_);
  run.put_object(e, contents_.get());
  run.put_object(e, sublayers_.get());
  run.put32(background_color_);
  run.put8(ext_ ? 1 : 0);
  if (!ext_) {
    run.write(e);
    return;
  }
  const LayerExt &x = *ext_;
  run.put_object(e, x.subclass.get());
  run.put_point(x.bounds_origin);
  run.put_point(x.anchor_point);
  run.put_float(x.anchor_point_z);
  run.put32(float_bits(x.opacity));
  run.put32(float_bits(x.lod_bias));
  run.put_object(e, x.transform.get());
  run.put_object(e, x.contents_transform.get());
  run.put_object(e, x.contents_rect.get());
  run.put_object(e, x.contents_center.get());
  if (by_id()) {
    run.put64(x.mask);
  } else {
    run.put_object(e, mask());
  }
  run.put_object(e, x.sublayer_transform.get());
  run.put_float(x.z_position);
  run.put8(x.double_sided);
  run.put8(x.sorts_sublayers);
  run.put_object(e, x.compositing_filter.get());
  run.put_object(e, x.filters.get());
  run.put_object(e, x.background_filters.get());
  run.put32(x.shadow_color);
  run.put32(float_bits(x.shadow_opacity));
  run.put_size(x.shadow_offset);
  run.put_float(x.shadow_radius);
  run.put32(x.border_color);
  run.put_object(e, x.border_pattern.get());
  run.put_float(x.border_width);
  run.put_float(x.corner_radius);
  run.put_object(e, x.timing.get());
  run.put_object(e, x.background_pattern.get());
  run.put_bqobject(e, x.name);
  run.put8(x.magnification_filter);
  run.put8(x.minification_filter);
  run.put8(x.edge_antialiasing_mask);
  run.put8(x.contents_gravity);
  run.write(e);
}

Ref<Layer> Layer::decode(Decoder &d) {
  Ref<Layer> layer = new_layer();
  if (!layer) {
    d.set_error();
    return nullptr;
  }
  PlainRun run(d.wide());
  const size_t f = run.float_size();
  run.read(d, 2 + 4 * f);
  const uint16_t flags = run.get16();
  const bool by_id = flags & kFlagById;
  // The flags that frame updates write are the server's own, never a
  // peer's.
  layer->set_flags(uint16_t(flags & ~(kFlagInsideInterior | kFlagSublayersNeedGroup)));
  layer->position_ = run.get_point();
  layer->bounds_size_ = run.get_size();
  layer->contents_ = d.decode_object();
  layer->sublayers_ = decode_array_of(d, kTypeLayer, by_id);
  run.read(d, 4 + 1);
  layer->background_color_ = run.get32();
  const uint8_t has_ext = run.get8();
  if (d.error()) return nullptr;
  if (has_ext == 0) return layer;
  if (has_ext != 1) {
    d.set_error();
    return nullptr;
  }

  auto *x = new LayerExt;
  if (!x) {
    d.set_error();
    return nullptr;
  }
  layer->ext_ = x;
  Ref<Object> subclass = d.decode_object();
  if (subclass && !is_layer_subclass_type(subclass->type())) {
    d.set_error();
    return nullptr;
  }
  x->subclass = Ref<LayerSubclass>::adopt(static_cast<LayerSubclass *>(subclass.leak()));
  run.read(d, 5 * f + 8);
  x->bounds_origin = run.get_point();
  x->anchor_point = run.get_point();
  x->anchor_point_z = run.get_float();
  x->opacity = bits_float(run.get32());
  x->lod_bias = bits_float(run.get32());
  x->transform = decode_as<Vector>(d, kTypeVector);
  x->contents_transform = decode_as<Vector>(d, kTypeVector);
  x->contents_rect = decode_as<Vector>(d, kTypeVector);
  x->contents_center = decode_as<Vector>(d, kTypeVector);
  if (by_id) {
    x->mask = d.decode_int64();
  } else {
    x->mask = reinterpret_cast<uint64_t>(decode_as<Layer>(d, kTypeLayer).leak());
  }
  x->sublayer_transform = decode_as<Vector>(d, kTypeVector);
  run.read(d, f + 2);
  x->z_position = run.get_float();
  x->double_sided = run.get8() & 1;
  x->sorts_sublayers = run.get8() & 1;
  x->compositing_filter = decode_as<Filter>(d, kTypeFilter);
  x->filters = decode_array_of(d, kTypeFilter, false);
  x->background_filters = decode_array_of(d, kTypeFilter, false);
  run.read(d, 12 + 3 * f);
  x->shadow_color = run.get32();
  x->shadow_opacity = bits_float(run.get32());
  x->shadow_offset = run.get_size();
  x->shadow_radius = run.get_float();
  x->border_color = run.get32();
  x->border_pattern = d.decode_object(kTypePattern);
  run.read(d, 2 * f);
  x->border_width = run.get_float();
  x->corner_radius = run.get_float();
  x->timing = decode_as<Timing>(d, kTypeTiming);
  x->background_pattern = d.decode_object(kTypePattern);
  BQTypeRef name = d.decode_bqobject();
  if (name && (name == kBQMarkerValue || BQGetTypeID(name) != BQStringGetTypeID())) {
    release_bqobject(name);
    d.set_error();
    return nullptr;
  }
  x->name = static_cast<BQStringRef>(name);
  run.read(d, 4);
  x->magnification_filter = run.get8() & 3;
  x->minification_filter = run.get8() & 3;
  x->edge_antialiasing_mask = run.get8() & 15;
  x->contents_gravity = run.get8() & 15;
  if (d.error()) return nullptr;
  return layer;
}

}  // namespace LV::Render
