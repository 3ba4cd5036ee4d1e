// Named functions and interpolators: the shared functions, the transforms
// they make, interpolators at the ends, and their records and printouts.

#include <gtest/gtest.h>

#include <cmath>

#include "helvin/LVTransform3DFunctions.h"
#include "render/animation/function.h"
#include "render/animation/interpolator.h"
#include "tests/render/animation/animation_test_support.h"
#include "tests/render/render_layer_support.h"
#include "tests/render/render_test_support.h"

namespace {

using namespace LV::Render;
using render_test::captured_log;

// Reads the transform as sixteen doubles starting at m11, which relies on its fields lying next to
// each other in the order the functions write them. The result is compared with raw function
// output.
std::vector<double> matrix(const LVTransform3D &m) {
  const double *v = &m.m11;
  return std::vector<double>(v, v + 16);
}

TEST(NamedFunction, TransformsOfEveryCode) {
  // One input array serves every row. A function of one input reads just the 0.5, so scaleX
  // expects (0.5, 1, 1), while scale and translate use all three values.
  const double in[3] = {0.5, 2, 3};
  struct Case {
    uint32_t code;
    uint32_t inputs;
    LVTransform3D expected;
  } cases[] = {
      {kFunctionRotateX, 1, LVTransform3DMakeRotation(0.5, 1, 0, 0)},
      {kFunctionRotateY, 1, LVTransform3DMakeRotation(0.5, 0, 1, 0)},
      {kFunctionRotateZ, 1, LVTransform3DMakeRotation(0.5, 0, 0, 1)},
      {kFunctionScale, 3, LVTransform3DMakeScale(0.5, 2, 3)},
      {kFunctionScaleX, 1, LVTransform3DMakeScale(0.5, 1, 1)},
      {kFunctionScaleY, 1, LVTransform3DMakeScale(1, 0.5, 1)},
      {kFunctionScaleZ, 1, LVTransform3DMakeScale(1, 1, 0.5)},
      {kFunctionTranslate, 3, LVTransform3DMakeTranslation(0.5, 2, 3)},
      {kFunctionTranslateX, 1, LVTransform3DMakeTranslation(0.5, 0, 0)},
      {kFunctionTranslateY, 1, LVTransform3DMakeTranslation(0, 0.5, 0)},
      {kFunctionTranslateZ, 1, LVTransform3DMakeTranslation(0, 0, 0.5)},
  };
  for (const Case &c : cases) {
    Ref<NamedFunction> f = NamedFunction::new_function(c.code);
    ASSERT_TRUE(f) << c.code;
    EXPECT_EQ(f->name(), c.code);
    EXPECT_EQ(f->input_count(), c.inputs);
    EXPECT_EQ(f->output_count(), 16u);
    double out[16];
    ASSERT_TRUE(f->apply(1, in, sizeof in, out, sizeof out, nullptr, nullptr));
    // The comparison is exact, with no tolerance, so a function has to give the same doubles as
    // the matching LVTransform3DMake call.
    EXPECT_EQ(std::vector<double>(out, out + 16), matrix(c.expected)) << NamedFunction::name_string(c.code);
  }
}

TEST(NamedFunction, SharedPerCodeAndStrided) {
  Ref<NamedFunction> a = NamedFunction::new_function(kFunctionScaleX);
  Ref<NamedFunction> b = NamedFunction::new_function(kFunctionScaleX);
  // Both calls must give the same object, not merely equal ones; the round trip at the end of the
  // tests depends on this too.
  EXPECT_EQ(a.get(), b.get());
  // A code without a function gives null rather than an object.
  EXPECT_EQ(NamedFunction::new_function(11), nullptr);
  // Two items, two values apart in, 17 apart out.
  const double in[4] = {2, -1, 3, -1};
  double out[34];
  // Strides are in bytes. The second item is read at in[2] = 3, and its matrix starts at out[17],
  // leaving out[16] as a gap. Tightly packed reading would pick up the -1 instead.
  ASSERT_TRUE(a->apply(2, in, 2 * sizeof(double), out, 17 * sizeof(double), nullptr, nullptr));
  EXPECT_EQ(out[0], 2);
  EXPECT_EQ(out[17], 3);
  EXPECT_EQ(captured_log([&] { show_object(a.get()); }), "(function scaleX)\n");
}

TEST(Interpolator, EndsAreTheObjectsThemselves) {
  Ref<Vector> from = render_animation_test::values({1});
  Ref<Vector> to = render_animation_test::values({2});
  EXPECT_EQ(Interpolator::new_interpolator(from.get(), to.get(), 0).get(), from.get());
  // A factor below 0 is treated like 0, so no interpolator is made and the from object itself
  // comes back.
  EXPECT_EQ(Interpolator::new_interpolator(from.get(), to.get(), -1).get(), from.get());
  EXPECT_EQ(Interpolator::new_interpolator(from.get(), to.get(), 1).get(), to.get());
  // At an end the object on that side is the answer even when it is null; the other side does not
  // stand in for it.
  EXPECT_EQ(Interpolator::new_interpolator(nullptr, to.get(), 0), nullptr);
  // Between the ends one missing side is allowed, and the interpolator keeps it as null.
  Ref<Object> half = Interpolator::new_interpolator(nullptr, to.get(), 0.5f);
  ASSERT_TRUE(half);
  ASSERT_EQ(half->type(), kTypeInterpolator);
  auto *i = static_cast<Interpolator *>(half.get());
  EXPECT_EQ(i->from(), nullptr);
  EXPECT_EQ(i->to(), to.get());
  EXPECT_EQ(i->factor(), 0.5f);
  EXPECT_EQ(captured_log([&] { show_object(half.get()); }),
            "(interpolator (factor 0.500000)\n  (from ())\n  (to (vector 2)))\n");
}

TEST(Interpolator, AndFunctionsTravel) {
  Ref<Context> context = render_layer_test::make_context();
  Ref<Vector> from = render_animation_test::values({1, 2});
  Ref<Object> interpolator = Interpolator::new_interpolator(from.get(), nullptr, 0.25f);
  // Starting from true means a round trip that never writes the flag cannot pass for a success.
  bool failed = true;
  Ref<Object> back = render_layer_test::round_trip(context.get(), interpolator.get(), &failed);
  ASSERT_FALSE(failed);
  ASSERT_TRUE(back && back->type() == kTypeInterpolator);
  auto *i = static_cast<Interpolator *>(back.get());
  EXPECT_EQ(i->factor(), 0.25f);
  ASSERT_TRUE(i->from() && i->from()->type() == kTypeVector);
  EXPECT_EQ(static_cast<Vector *>(i->from())->count(), 2u);
  EXPECT_EQ(i->to(), nullptr);

  Ref<NamedFunction> f = NamedFunction::new_function(kFunctionTranslateY);
  Ref<Object> function = render_layer_test::round_trip(context.get(), f.get(), &failed);
  EXPECT_FALSE(failed);
  // A function comes back as the shared object for its code, not as a copy, so pointer equality
  // holds after decoding.
  EXPECT_EQ(function.get(), f.get());
}

}  // namespace
