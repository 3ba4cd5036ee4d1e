// Interpolators pair two render objects with a fraction, for kinds that
// cannot blend two values into one object. Only the fields that object
// blending looks through are declared here; making, coding and printing
// interpolators comes with the render functions.
#pragma once

#include "render/objects/object.h"

namespace LV::Render {

class Interpolator : public Object {
 public:
  Type type() const override { return kTypeInterpolator; }
  // The value at fraction 0 and at fraction 1 (either may be null).
  Object *from() const { return from_; }
  Object *to() const { return to_; }
  float factor() const { return factor_; }

 private:
  Interpolator() : Object(kTypeInterpolator) {}

  Object *from_ = nullptr;
  Object *to_ = nullptr;
  float factor_ = 0;
};

}  // namespace LV::Render
