// Every number of the whole-button filter at 0, −1, NaN, ±∞ and 1e30
// (vector components one by one), for a button of each shape family (the
// disc, the rounded rectangle with its pointer, the ramp rectangle with its
// bent side, the pole with its stripes from a gradient) with every layer
// on and the figure engraved: outputImage raises nothing, and what it makes
// of 0 and NaN renders clean (each new number compiles the merged programs
// anew, so the other values are only read).

#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "tests/uibundle/filters/full_button/full_button_test_support.h"

namespace {

using namespace full_button_test;

TEST(FullButtonDegenerateNumbers, NoExceptionNoNaN) {
  Picture figure = picture(8, 8, [](double, double) { return Pixel{0.5, 0.5, 0.5, 1}; });
  const Inputs layers = {{"inputShowHighlight", n(1)},       {"inputHighlightOpacity", n(0.5)},
                         {"inputShowOutsideShadow", n(1)},   {"inputShowInsideColoring", n(1)},
                         {"inputShowFigure", n(1)},          {"inputFigure", Ref<MRObject>(figure.image)},
                         {"inputFigureBlendMode", n(4)},     {"inputMasterOpacity", n(0.9)},
                         {"inputOutlineFade", n(1)},         {"inputUseStripeGradient", n(1)},
                         {"inputStripeGradient", Ref<MRObject>(figure.image)},
                         {"inputStripeGradientSize", n(8)},  {"inputRoundRectanglePointerShape", n(1)},
                         {"inputInlayRadius", n(20)},
                         // Unblurred unless the blur radius is the number
                         // changed: the blurs' plans take most of the time.
                         {"inputOutsideShadowBlurRadius", n(0)}, {"inputInsideShadowBlurRadius", n(0)}};
  struct Value {
    double v;
    bool rendered;
  } const values[] = {{0, true}, {NAN, true}, {INFINITY, false}, {-1, false}, {-INFINITY, false}, {1e30, false}};
  for (int type : {0, 2, 3, 6}) {
    Ref<JXFilter> base = button(geometryOf(type));
    set(base.get(), layers);
    Ref<MRArray> keys = base->inputKeys();
    for (MRObject* k : *keys) {
      auto* key = static_cast<MRString*>(k);
      Ref<MRObject> original = base->valueForKey(key);
      size_t count = 0;
      if (auto* v = dynamic_cast<JXVector*>(original.get())) count = v->count();
      if (dynamic_cast<MRNumber*>(original.get())) count = 1;
      for (size_t component = 0; component < count; component++)
        for (const Value& value : values) {
          SCOPED_TRACE(std::to_string(type) + " " + text(key) + "[" + std::to_string(component) +
                       "] = " + std::to_string(value.v));
          Ref<JXFilter> f = button(geometryOf(type));
          set(f.get(), layers);
          Ref<MRObject> changed = withNumber(original.get(), component, value.v);
          f->setValue_forKey(changed.get(), key);
          Output out;
          ASSERT_NO_THROW(out = read(f.get()));
          if (out.image() == nullptr || !value.rendered) continue;
          EXPECT_TRUE(clean(render(out.image(), 24, 16)));
        }
    }
  }
}

}  // namespace
