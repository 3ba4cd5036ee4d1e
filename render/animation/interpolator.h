// Interpolators pair two render objects with a fraction, for kinds that
// cannot blend two values into one object; object blending looks through
// them. Making, coding and printing them is in render/animation/.
#pragma once

#include "render/objects/object.h"

namespace LV::Render {

class Decoder;

class Interpolator : public Object {
 public:
  // Factor <= 0 gives a new reference to from, >= 1 one to to (null when
  // that side is null); otherwise a new interpolator holding both.
  static Ref<Object> new_interpolator(Object *from, Object *to, float factor);
  // Reads an interpolator record (after its type byte); a factor not
  // strictly between 0 and 1 is dropped (Decoder::drop).
  static Ref<Interpolator> decode(Decoder &decoder);

  Type type() const override { return kTypeInterpolator; }
  void encode(Encoder &encoder) override;
  void show(int indent, uint32_t flags) const override;

  // The value at fraction 0 and at fraction 1 (either may be null).
  Object *from() const { return from_.get(); }
  Object *to() const { return to_.get(); }
  float factor() const { return factor_; }

 private:
  Interpolator() : Object(kTypeInterpolator) {}

  Ref<Object> from_;
  Ref<Object> to_;
  float factor_ = 0;
};

}  // namespace LV::Render
