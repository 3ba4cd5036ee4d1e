// Support of the whole-button filter's tests: the filter made by name with
// its attribute defaults and the material maps of a lit ball, one button
// of each type, and the inputs of one button set by key.
#pragma once

#include <cmath>
#include <initializer_list>
#include <utility>
#include <vector>

#include "tests/uibundle/filters/generator_test_support.h"

namespace full_button_test {

using namespace generator_test;

// A ball of the radius lit from the upper left, tinted, opaque inside its
// rim and transparent outside (premultiplied, 8 bits).
inline Picture ball(int radius, double r, double g, double b) {
  return picture(2 * radius, 2 * radius, [=](double x, double y) {
    const double u = (x - radius) / radius, v = (y - radius) / radius, q = u * u + v * v;
    if (q >= 1) return Pixel{0, 0, 0, 0};
    const double z = std::sqrt(1 - q);
    const double diffuse = std::fmax(0.0, -0.4 * u + 0.5 * v + 0.77 * z);
    const double shine = std::pow(std::fmax(0.0, -0.3 * u + 0.4 * v + 0.866 * z), 30);
    const double k = 0.25 + 0.7 * diffuse;
    return Pixel{std::fmin(1.0, r * k + shine), std::fmin(1.0, g * k + shine), std::fmin(1.0, b * k + shine), 1};
  });
}

struct Maps {
  Picture button = ball(50, 0.35, 0.55, 0.95);
  Picture inlay = ball(50, 0.55, 0.55, 0.6);
  Picture highlight = ball(50, 0.3, 0.3, 0.3);
};

inline const Maps& maps() {
  static const Maps* const m = new Maps();
  return *m;
}

using Inputs = std::vector<std::pair<const char*, Ref<MRObject>>>;

inline Ref<MRObject> n(double v) { return num(v); }
inline Ref<MRObject> v2(double x, double y) { return vec(x, y); }
inline Ref<MRObject> v4(double x, double y, double z, double w) { return JXVector::vectorWithX(x, y, z, w); }
inline Ref<MRObject> c(double r, double g, double b, double a = 1) { return colour(r, g, b, a); }

// The filter with its defaults, the three maps (radius 50), the body
// shown, and the inputs.
inline Ref<JXFilter> button(Inputs inputs = {}) {
  Ref<JXFilter> f = make("JXFullButton");
  if (!f) return f;
  f->setDefaults();
  const Maps& m = maps();
  f->setValue_forKey(m.button.image.get(), S("inputButtonMaterialMap").get());
  f->setValue_forKey(m.inlay.image.get(), S("inputInlayMaterialMap").get());
  f->setValue_forKey(m.highlight.image.get(), S("inputHighlightMaterialMap").get());
  for (const char* key : {"inputButtonMapRadius", "inputInlayMapRadius", "inputHighlightMapRadius"})
    f->setValue_forKey(num(50).get(), S(key).get());
  // The body shows (an input without a default).
  f->setValue_forKey(num(1).get(), S("inputShowButton").get());
  for (const auto& [key, value] : inputs) f->setValue_forKey(value.get(), S(key).get());
  return f;
}

// The geometry of one button of each type inside a 96 x 48 picture.
inline Inputs geometryOf(int type) {
  switch (type) {
    case 0: return {{"inputButtonType", n(0)}, {"inputRoundButtonCenter", v2(48, 24)}, {"inputButtonRadius", n(18)}};
    case 1:
      return {{"inputButtonType", n(1)}, {"inputLozengeButtonPoint1", v2(70, 24)},
              {"inputLozengeButtonPoint2", v2(26, 24)}, {"inputButtonRadius", n(14)}};
    case 2:
      return {{"inputButtonType", n(2)}, {"inputRoundRectangleRect", v4(22, 16, 52, 16)}, {"inputButtonRadius", n(10)}};
    case 3:
      return {{"inputButtonType", n(3)}, {"inputRoundRectangleRect", v4(16, 8, 64, 32)}, {"inputOddDirection", n(1)},
              {"inputButtonRadius", n(8)}};
    case 4:
      return {{"inputButtonType", n(4)}, {"inputRoundRectangleRect", v4(16, 8, 64, 32)},
              {"inputButtonHorizontalRadius", n(6)}, {"inputButtonVerticalRadius", n(10)}};
    case 5:
      return {{"inputButtonType", n(5)}, {"inputRoundRectangleRect", v4(24, 16, 48, 16)}, {"inputButtonRadius", n(8)},
              {"inputButtonHorizontalRadius", n(4)}};
    default:
      return {{"inputButtonType", n(6)}, {"inputRoundRectangleRect", v4(10, 14, 76, 20)}, {"inputButtonRadius", n(10)},
              {"inputPoleHorizontal", n(1)}, {"inputPoleAngle", n(0.8)}, {"inputPoleStripeWidth", n(8)},
              {"inputPoleSoftness", n(0.3)}, {"inputPoleStripeColor", c(1, 1, 1, 0.5)},
              {"inputPoleBackgroundColor", c(0.2, 0.3, 0.8)}, {"inputPhase", n(0)}};
  }
}

inline void set(JXFilter* f, Inputs inputs) {
  for (const auto& [key, value] : inputs) f->setValue_forKey(value.get(), S(key).get());
}

}  // namespace full_button_test
