// Render vectors: a count and that many doubles in one sized record of the
// small-object allocator. By convention a number is 1 value, a point 2, a
// rectangle 4 (min x, min y, max x, max y), a colour 4 (premultiplied red,
// green, blue, then alpha), an affine transform 6 (a, b, c, d, tx, ty) and
// a 3D transform 16 (m11 to m44 row by row).
#pragma once

#include <cstddef>
#include <cstdint>

#include "helvin/DXGeometry.h"
#include "helvin/LVTransform3D.h"
#include "render/objects/object.h"

class DXColor;
class DXColorSpace;

namespace LV::Render {

class Decoder;

class Vector : public Object {
 public:
  // count values copied from values, or zeros; null when memory runs out.
  static Ref<Vector> new_vector(uint32_t count, const double *values);
  static Ref<Vector> new_rect(DXRect rect);
  // The colour's components in the space times its alpha, then alpha.
  static Ref<Vector> new_color(DXColor *color, DXColorSpace *space);
  // Reads a vector record (after its type byte); null on error.
  static Ref<Vector> decode(Decoder &decoder);

  uint32_t count() const { return count_; }
  double *values() { return reinterpret_cast<double *>(this + 1); }
  const double *values() const { return reinterpret_cast<const double *>(this + 1); }
  // x, y, width, height from 4 or more values, else the null rectangle.
  DXRect rect() const;
  // The 16 values when there are at least 16, else the identity.
  LVTransform3D transform() const;
  // The first 6 values when there are at least 6, else the identity.
  DXAffineTransform affine_transform() const;
  // Copies all values into out (count() doubles).
  void get_values(double *out) const;

  Type type() const override { return kTypeVector; }
  void finalize() override;
  void encode(Encoder &encoder) override;
  void show(int indent, uint32_t flags) const override;

  // Vectors are sized records: they are freed by finalize, never deleted.
  static void operator delete(void *block) noexcept;

 private:
  explicit Vector(uint32_t count) : Object(kTypeVector), count_(count) {}
  ~Vector() override = default;
  static size_t record_size(uint32_t count) { return sizeof(Vector) + size_t(count) * sizeof(double); }

  uint32_t count_;
};

static_assert(sizeof(Vector) % sizeof(double) == 0, "values follow the record");

}  // namespace LV::Render
