// Render vectors: sized records, conversions, their wire record and
// printing.

#include "render/objects/vector.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "helvin/LVTransform3DFunctions.h"
#include "platform/dizuzi/geometry.h"
#include "render/coding/decoder.h"
#include "render/coding/encoder.h"
#include "toolkit/allocator.h"
#include "toolkit/color.h"
#include "platform/libsystem/log.h"

namespace LV::Render {

Ref<Vector> Vector::new_vector(uint32_t count, const double *values) {
  // The object and its values share one block, with the values starting right behind the object.
  // The constructor stores just the count, so the values have to be filled in below.
  void *block = x_mem_alloc_size(record_size(count));
  if (!block) return nullptr;
  auto *vector = new (block) Vector(count);
  if (values) {
    std::memcpy(vector->values(), values, size_t(count) * sizeof(double));
  } else {
    std::memset(vector->values(), 0, size_t(count) * sizeof(double));
  }
  return Ref<Vector>::adopt(vector);
}

// Stored as corners, not as a size: origin (10, 20) with size 30 by 40 becomes 10, 20, 40, 60, and
// rect() subtracts to get 30 by 40 back.
Ref<Vector> Vector::new_rect(DXRect rect) {
  const double values[4] = {rect.origin.x, rect.origin.y, rect.origin.x + rect.size.width,
                            rect.origin.y + rect.size.height};
  return new_vector(4, values);
}

Ref<Vector> Vector::new_color(DXColor *color, DXColorSpace *space) {
  // A null colour keeps these zeros and so becomes transparent black. Otherwise red 1 at alpha 0.5
  // is stored as 0.5, 0, 0, 0.5.
  double rgba[4] = {0, 0, 0, 0};
  if (color) LV_DXColorGetRGBComponents(color, space, rgba);
  const double values[4] = {rgba[0] * rgba[3], rgba[1] * rgba[3], rgba[2] * rgba[3], rgba[3]};
  return new_vector(4, values);
}

void Vector::finalize() {
  // The size is worked out before the destructor ends the life of count_, and it must equal the
  // size new_vector asked for.
  const size_t bytes = record_size(count_);
  this->~Vector();
  x_mem_dealloc_size(bytes, this);
}

void Vector::operator delete(void *) noexcept {
  // Only finalize frees a vector; reaching here is a fault of the caller.
  std::abort();
}

DXRect Vector::rect() const {
  if (count_ < 4) return DXRectNull;
  const double *v = values();
  return DXRect{{v[0], v[1]}, {v[2] - v[0], v[3] - v[1]}};
}

LVTransform3D Vector::transform() const {
  if (count_ < 16) return LVTransform3DIdentity;
  LVTransform3D m;
  // Relies on LVTransform3D being 16 doubles laid out in the order of the record.
  std::memcpy(&m, values(), sizeof m);
  return m;
}

DXAffineTransform Vector::affine_transform() const {
  if (count_ < 6) return DXAffineTransformIdentity;
  const double *v = values();
  return DXAffineTransform{v[0], v[1], v[2], v[3], v[4], v[5]};
}

void Vector::get_values(double *out) const { std::memcpy(out, values(), size_t(count_) * sizeof(double)); }

void Vector::encode(Encoder &encoder) {
  encoder.encode_int32(count_);
  for (uint32_t i = 0; i < count_; ++i) encoder.encode_float(values()[i]);
}

Ref<Vector> Vector::decode(Decoder &decoder) {
  const uint32_t count = decoder.decode_int32();
  // A value takes 8 bytes in a wide stream and 4 otherwise. The count is checked before it sizes
  // an allocation.
  if (!decoder.check_count(count, decoder.wide() ? 8 : 4)) return nullptr;
  Ref<Vector> vector = new_vector(count, nullptr);
  if (!vector) {
    // Marks the stream as failed, so running out of memory reaches the caller like any other
    // decoding error.
    decoder.set_error();
    return nullptr;
  }
  for (uint32_t i = 0; i < count; ++i) vector->values()[i] = decoder.decode_float();
  return vector;
}

void Vector::show(int, uint32_t) const {
  x_log("(vector");
  for (uint32_t i = 0; i < count_; ++i) x_log(" %g", values()[i]);
  x_log(")");
}

}  // namespace LV::Render
