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

}  // namespace

void Layer::encode(Encoder &e) {
  e.encode_int16(flags());
  e.encode_point(position_);
  e.encode_dxsize(bounds_size_);
  e.encode_object(contents_.get());
  e.encode_object(sublayers_.get());
  e.encode_int32(background_color_);
  if (!ext_) {
    e.encode_int8(0);
    return;
  }
  const LayerExt &x = *ext_;
  e.encode_int8(1);
  e.encode_object(x.subclass.get());
  e.encode_point(x.bounds_origin);
  e.encode_point(x.anchor_point);
  e.encode_float(x.anchor_point_z);
  e.encode_int32(float_bits(x.opacity));
  e.encode_int32(float_bits(x.lod_bias));
  e.encode_object(x.transform.get());
  e.encode_object(x.contents_transform.get());
  e.encode_object(x.contents_rect.get());
  e.encode_object(x.contents_center.get());
  if (by_id()) {
    e.encode_int64(x.mask);
  } else {
    e.encode_object(mask());
  }
  e.encode_object(x.sublayer_transform.get());
  e.encode_float(x.z_position);
  e.encode_int8(x.double_sided);
  e.encode_int8(x.sorts_sublayers);
  e.encode_object(x.compositing_filter.get());
  e.encode_object(x.filters.get());
  e.encode_object(x.background_filters.get());
  e.encode_int32(x.shadow_color);
  e.encode_int32(float_bits(x.shadow_opacity));
  e.encode_dxsize(x.shadow_offset);
  e.encode_float(x.shadow_radius);
  e.encode_int32(x.border_color);
  e.encode_object(x.border_pattern.get());
  e.encode_float(x.border_width);
  e.encode_float(x.corner_radius);
  e.encode_object(x.timing.get());
  e.encode_object(x.background_pattern.get());
  e.encode_bqobject(x.name);
  e.encode_int8(x.magnification_filter);
  e.encode_int8(x.minification_filter);
  e.encode_int8(x.edge_antialiasing_mask);
  e.encode_int8(x.contents_gravity);
}

Ref<Layer> Layer::decode(Decoder &d) {
  Ref<Layer> layer = new_layer();
  if (!layer) {
    d.set_error();
    return nullptr;
  }
  const uint16_t flags = d.decode_int16();
  const bool by_id = flags & kFlagById;
  layer->set_flags(flags);
  layer->position_ = d.decode_point();
  layer->bounds_size_ = d.decode_dxsize();
  layer->contents_ = d.decode_object();
  layer->sublayers_ = decode_array_of(d, kTypeLayer, by_id);
  layer->background_color_ = d.decode_int32();
  const uint8_t has_ext = d.decode_int8();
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
  x->bounds_origin = d.decode_point();
  x->anchor_point = d.decode_point();
  x->anchor_point_z = d.decode_float();
  x->opacity = bits_float(d.decode_int32());
  x->lod_bias = bits_float(d.decode_int32());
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
  x->z_position = d.decode_float();
  x->double_sided = d.decode_int8() & 1;
  x->sorts_sublayers = d.decode_int8() & 1;
  x->compositing_filter = decode_as<Filter>(d, kTypeFilter);
  x->filters = decode_array_of(d, kTypeFilter, false);
  x->background_filters = decode_array_of(d, kTypeFilter, false);
  x->shadow_color = d.decode_int32();
  x->shadow_opacity = bits_float(d.decode_int32());
  x->shadow_offset = d.decode_dxsize();
  x->shadow_radius = d.decode_float();
  x->border_color = d.decode_int32();
  x->border_pattern = d.decode_object(kTypePattern);
  x->border_width = d.decode_float();
  x->corner_radius = d.decode_float();
  x->timing = decode_as<Timing>(d, kTypeTiming);
  x->background_pattern = d.decode_object(kTypePattern);
  BQTypeRef name = d.decode_bqobject();
  if (name && (name == kBQMarkerValue || BQGetTypeID(name) != BQStringGetTypeID())) {
    release_bqobject(name);
    d.set_error();
    return nullptr;
  }
  x->name = static_cast<BQStringRef>(name);
  x->magnification_filter = d.decode_int8() & 3;
  x->minification_filter = d.decode_int8() & 3;
  x->edge_antialiasing_mask = d.decode_int8() & 15;
  x->contents_gravity = d.decode_int8() & 15;
  if (d.error()) return nullptr;
  return layer;
}

}  // namespace LV::Render
