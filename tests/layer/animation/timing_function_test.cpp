// Timing and value functions: the shared built-in curves, custom curves,
// control points, and the value functions by name.

#include "layer/animation/timing_function.h"

#include <gtest/gtest.h>

#include <string>

#include "helvin/LVTransform3DFunctions.h"
#include "layer/animation/value_function.h"
#include "platform/runtime/exception.h"

namespace {

// A null string becomes "(null)", so a missing description or name shows up as a failed comparison
// and is never dereferenced.
std::string text(const MRString* s) { return s ? s->UTF8String() : "(null)"; }

// Runs f and turns the MRException it raises into a (name, reason) pair of strings that outlive
// the exception. If f returns normally, both strings are empty, so a comparison with an expected
// error fails. Other exception types pass through uncaught.
template <class F>
std::pair<std::string, std::string> raised(F f) {
  try {
    f();
  } catch (const MRException& e) {
    return {e.name(), e.reason()};
  }
  return {"", ""};
}

TEST(TimingFunction, BuiltinCurvesAreSharedObjects) {
  Ref<LVMediaTimingFunction> named = LVMediaTimingFunction::functionWithName("easeInEaseOut");
  Ref<LVMediaTimingFunction> points = LVMediaTimingFunction::functionWithControlPoints(0.42f, 0, 0.58f, 1);
  // Pointer equality is the point here: giving a built-in curve's control points must yield the
  // shared object itself, not an equal copy.
  EXPECT_EQ(points.get(), named.get());
  EXPECT_EQ(text(named->description().get()), "easeInEaseOut");
  // Within 0.001 of a built-in curve is that curve.
  EXPECT_EQ(LVMediaTimingFunction::functionWithControlPoints(0.4209f, 0, 0.58f, 1).get(), named.get());
  const char* names[] = {"default", "linear", "easeIn", "easeOut", "easeInEaseOut"};
  for (const char* name : names) {
    Ref<LVMediaTimingFunction> f = LVMediaTimingFunction::functionWithName(name);
    EXPECT_EQ(f.get(), LVMediaTimingFunction::functionWithName(name).get());
    EXPECT_EQ(text(f->description().get()), name);
  }
  double p[4];
  LVMediaTimingFunction::functionWithName("default")->getPoints(p);
  // The expected value is the float 0.1 widened to double. That differs from the double 0.1, so an
  // exact comparison needs the cast.
  EXPECT_EQ(p[1], double(0.1f));
  EXPECT_EQ(p[3], 1.0);
}

TEST(TimingFunction, CustomCurves) {
  // 0.43 lies 0.01 from the built-in 0.42, well outside the 0.001 match, so this curve gets an
  // object of its own.
  Ref<LVMediaTimingFunction> f = LVMediaTimingFunction::functionWithControlPoints(0.43f, 0, 0.58f, 1);
  EXPECT_NE(f.get(), LVMediaTimingFunction::functionWithName("easeInEaseOut").get());
  EXPECT_FALSE(f->isKindOfClass(LVMediaTimingFunctionBuiltin::classRecord()));
  EXPECT_EQ(text(f->description().get()), "(0.43 0; 0.58 1)");
  // Indexes run from 0 to 3: the fixed start (0, 0), the two given points, then the fixed end (1,
  // 1). Index 4 is the first that raises.
  float point[2];
  f->getControlPointAtIndex(0, point);
  EXPECT_EQ(point[0], 0);
  f->getControlPointAtIndex(1, point);
  EXPECT_EQ(point[0], 0.43f);
  f->getControlPointAtIndex(3, point);
  EXPECT_EQ(point[1], 1);
  EXPECT_EQ(raised([&] { f->getControlPointAtIndex(4, point); }),
            std::make_pair(std::string("LVMediaTimingFunctionInvalidControlPoint"),
                           std::string("no timing function control point with index: 4")));
  EXPECT_NEAR(LVMediaTimingFunction::functionWithName("linear")->solveForInput(0.3f), 0.3f, 1e-5);
  EXPECT_LT(LVMediaTimingFunction::functionWithName("easeIn")->solveForInput(0.3f), 0.2f);
}

TEST(TimingFunction, UnknownNamesRaise) {
  EXPECT_EQ(raised([] { LVMediaTimingFunction::functionWithName("bouncy"); }),
            std::make_pair(std::string("LVMediaTimingFunctionInvalid"),
                           std::string("unknown timing function name: bouncy")));
}

TEST(ValueFunction, SharedFunctionsByName) {
  LVValueFunction* translate = LVValueFunction::functionWithName("translate");
  ASSERT_TRUE(translate);
  EXPECT_EQ(translate, LVValueFunction::functionWithName(kLVValueFunctionTranslate));
  EXPECT_EQ(text(translate->name().get()), "translate");
  EXPECT_EQ(translate->inputCount(), 3u);
  EXPECT_EQ(translate->outputCount(), 16u);
  // Both returned references live until the comparison ends, so equal addresses mean one shared
  // render object.
  EXPECT_EQ(translate->copyRenderValue().get(), translate->copyRenderValue().get());
  // Unlike timing functions, an unknown name gives null here and does not raise.
  EXPECT_FALSE(LVValueFunction::functionWithName("rotate"));
  EXPECT_FALSE(LVValueFunction::functionWithName(static_cast<const char*>(nullptr)));

  struct Case {
    const char* name;
    // apply gets only a pointer, without a length, so this must hold as many values as the
    // function takes: three for translate, one for scaleY.
    std::vector<double> in;
    LVTransform3D expected;
  } cases[] = {
      {"translate", {1, 2, 3}, LVTransform3DMakeTranslation(1, 2, 3)},
      {"scaleY", {2}, LVTransform3DMakeScale(1, 2, 1)},
      {"rotateZ", {0.5}, LVTransform3DMakeRotation(0.5, 0, 0, 1)},
      {"translateZ", {4}, LVTransform3DMakeTranslation(0, 0, 4)},
  };
  for (const Case& c : cases) {
    LVValueFunction* f = LVValueFunction::functionWithName(c.name);
    ASSERT_TRUE(f) << c.name;
    LVTransform3D m;
    // The result is written as 16 consecutive doubles starting at m11. The matrix starts
    // uninitialised, so the comparison below relies on apply filling every element.
    ASSERT_TRUE(f->apply(c.in.data(), &m.m11)) << c.name;
    EXPECT_TRUE(LVTransform3DEqualToTransform(m, c.expected)) << c.name;
  }
}

}  // namespace
