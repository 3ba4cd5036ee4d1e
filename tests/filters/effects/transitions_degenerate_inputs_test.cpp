// The transitions with their defaults, then 0, -1, NaN, both infinities and
// 1e30 in each numeric input (each component of a vector or colour):
// nothing crashes or hangs, and every pixel rendered is a number. Then the
// inputs whose arithmetic has no answer, one case each.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "filters/effects/jx_dissolve_sweep_transitions.h"
#include "helvin/JXFilterAttributes.h"
#include "platform/runtime/autorelease_pool.h"
#include "tests/filters/effects/transition_test_support.h"

using namespace transition_test;
using distortion_test::definitionExtent;
using distortion_test::Output;
using distortion_test::read;

namespace {

std::string classOfKey(JXFilter* f, MRString* key) {
  auto* entry = dynamic_cast<MRDictionary*>(f->attributes()->objectForKey(key));
  auto* cls = entry ? dynamic_cast<MRString*>(entry->objectForKey(S(kJXAttributeClass).get())) : nullptr;
  return cls ? cls->UTF8String() : "";
}

// The value with component i set to v; null past the last component.
Ref<MRObject> withComponent(MRObject* now, size_t i, double v) {
  if (auto* vector = dynamic_cast<JXVector*>(now)) {
    if (i >= vector->count()) return nullptr;
    std::vector<double> c(vector->count());
    for (size_t k = 0; k < c.size(); k++) c[k] = vector->valueAtIndex(k);
    c[i] = v;
    return Ref<MRObject>(JXVector::vectorWithValues(c.data(), c.size()));
  }
  if (auto* colour = dynamic_cast<JXColor*>(now)) {
    if (i >= 4) return nullptr;
    double c[4] = {colour->red(), colour->green(), colour->blue(), colour->alpha()};
    c[i] = v;
    return Ref<MRObject>(JXColor::colorWithRed(c[0], c[1], c[2], c[3]));
  }
  return i == 0 ? Ref<MRObject>(MRNumber::numberWithDouble(v)) : nullptr;
}

const char* const kTransitions[] = {
    "JXDissolveTransition", "JXSwipeTransition",   "JXCopyMachineTransition", "JXBarsSwipeTransition",
    "JXFlashTransition",    "JXModTransition",     "JXDisintegrateWithMaskTransition",
    "JXPageCurlTransition", "JXRippleTransition",  "JXRotatingCubeTransition"};

}  // namespace

TEST(JXTransitionsDegenerateInputs, NothingBreaksAndPixelsStayNumbers) {
  MRAutoreleasePool pool;
  filter_test::Pattern p = filter_test::pattern(16, 12, false), q = filter_test::pattern(9, 7, true, 4);
  const double values[] = {
      0, -1, std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(), 1e30};
  for (const char* name : kTransitions) {
    Ref<JXFilter> f = filter_test::make(name, {});
    ASSERT_TRUE(f) << name;
    std::vector<Ref<MRString>> numeric;
    for (MRObject* k : *f->inputKeys()) {
      auto* key = dynamic_cast<MRString*>(k);
      const std::string cls = key ? classOfKey(f.get(), key) : "";
      const bool first = key && std::string(key->UTF8String()) == "inputImage";
      if (cls == "JXImage") f->setValue_forKey(first ? p.image.get() : q.image.get(), key);
      if (cls == "MRNumber" || cls == "JXVector" || cls == "JXColor") numeric.emplace_back(key);
    }
    // Halfway through, where every kernel draws.
    f->setValue_forKey(N(0.5).get(), S("inputTime").get());
    auto check = [&](const std::string& what) {
      Ref<MRObject> out = f->valueForKey(S("outputImage").get());
      auto* image = dynamic_cast<JXImage*>(out.get());
      if (image == nullptr) return;
      const std::vector<float> pixels = filter_test::renderFloat(image, 8, 8);
      size_t bad = 0;
      for (float v : pixels) bad += std::isfinite(v) ? 0 : 1;
      EXPECT_EQ(bad, 0u) << what;
    };
    check(std::string(name) + " defaults");
    for (const Ref<MRString>& key : numeric) {
      Ref<MRObject> original = f->valueForKey(key.get());
      for (size_t i = 0;; i++) {
        bool any = false;
        for (double v : values) {
          Ref<MRObject> value = withComponent(original.get(), i, v);
          if (!value) break;
          any = true;
          f->setValue_forKey(value.get(), key.get());
          check(std::string(name) + " " + key->UTF8String() + "[" + std::to_string(i) + "] = " + std::to_string(v));
        }
        if (!any) break;
      }
      f->setValue_forKey(original.get(), key.get());
    }
  }
}

// The bar count converts a quotient that a width of 0 makes infinite, and
// loops over the bars: it saturates and is held to 65,536 bars, the last
// starting at bar time 65,535.
TEST(JXBarsSwipeTransition, MaximumTimeEndsForAnyWidth) {
  for (float width : {0.0f, 1e-30f, 1e-4f}) {
    const double t = maximum_time(300, 200, 0.6, 0.8, width, 10);
    EXPECT_GE(t, 65535) << width;
    EXPECT_LT(t, 65536 + 10) << width;
  }
  EXPECT_FALSE(std::isinf(maximum_time(300, 200, 0.6, 0.8, std::nanf(""), 10)));
  // One bar across the frame: the time its far corner needs to leave.
  const double s = std::sqrt(0.5);
  EXPECT_DOUBLE_EQ(maximum_time(10, 10, s, s, 100, 10), 1e-5 + std::sqrt(10 / (10 * s)));
  // Along an axis, the closed forms.
  EXPECT_DOUBLE_EQ(maximum_time(100, 50, 1, 0, 30, 10), 1e-5 + 3 + std::sqrt(static_cast<double>(50.0f / 10.0f)));
  EXPECT_DOUBLE_EQ(maximum_time(100, 50, 0, 1, 30, 10), 1e-5 + 1 + std::sqrt(static_cast<double>(100.0f / 10.0f)));
}

// A frame of infinite size has no last bar: nothing, and one line that
// names the class and the input.
TEST(JXBarsSwipeTransition, InfiniteFrameGivesNothing) {
  MRAutoreleasePool pool;
  Pair images(8, 8);
  Ref<JXImage> infinite = JXImage::imageWithColor(JXColor::colorWithRed(0.5, 0.5, 0.5).get());
  Ref<JXFilter> f = make("JXBarsSwipeTransition", images, {{"inputTargetImage", infinite}, {"inputTime", N(0.5)}});
  testing::internal::CaptureStderr();
  Output out = read(f.get());
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(out.object.get(), nullptr);
  EXPECT_TRUE(out.applications.empty());
  EXPECT_NE(log.find("JXBarsSwipeTransition: inputTargetImage"), std::string::npos) << log;
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
}

// A fold line far out (a large radius, or cos a near 0) puts the back
// side's mirror past the engine's 32-bit coordinates: the domain leaves the
// carried back side out and keeps the rest.
TEST(JXPageCurlTransition, FarFoldLeavesTheBackSideOutOfTheDomain) {
  MRAutoreleasePool pool;
  Pair images(24, 20);
  filter_test::Pattern shading = filter_test::pattern(16, 4, true, 5);
  for (double angle : {0.0, 1.0, 1.5707, 3.0}) {
    Ref<JXFilter> f = make("JXPageCurlTransition", images,
                           {{"inputBacksideImage", images.source.image}, {"inputShadingImage", shading.image},
                            {"inputExtent", V(0, 0, 24, 20)}, {"inputAngle", N(angle)}, {"inputRadius", N(1.5e9)},
                            {"inputTime", N(0.5)}});
    Output out = read(f.get());
    ASSERT_EQ(out.applications.size(), 2u);
    const DXRect d = definitionExtent(out.applications[0]);
    for (double edge : {d.origin.x, d.origin.y, d.origin.x + d.size.width, d.origin.y + d.size.height})
      EXPECT_LE(std::fabs(edge), 1.5e9 + 24) << angle;
    filter_test::render(out.image(), 8, 8);
  }
}

// An empty inputExtent gives the cube no face to project: nothing, and one
// line naming the class and the input.
TEST(JXRotatingCubeTransition, EmptyExtentGivesNothing) {
  MRAutoreleasePool pool;
  Pair images(8, 8);
  for (const Ref<MRObject>& extent : {V(0, 0, 0, 0), V(0, 0, 10, 0), V(0, 0, -5, 10), V(0, 0, 1e39, 10)}) {
    Ref<JXFilter> f = make("JXRotatingCubeTransition", images, {{"inputExtent", extent}, {"inputTime", N(0.5)}});
    testing::internal::CaptureStderr();
    Output out = read(f.get());
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out.object.get(), nullptr);
    EXPECT_TRUE(out.applications.empty());
    EXPECT_NE(log.find("JXRotatingCubeTransition: inputExtent"), std::string::npos) << log;
  }
}

// Where the arithmetic hands on an infinity (a band or ripple width of 0,
// a striation or shadow radius of 0, the mod at time 0) it is kept in the
// kernel's argument, and the kernel's pixels stay numbers.
TEST(JXTransitionsDegenerateInputs, InfinitiesKeptPixelsFinite) {
  MRAutoreleasePool pool;
  Pair images(16, 12);
  filter_test::Pattern mask = filter_test::pattern(16, 12, true, 9), shading = filter_test::pattern(8, 2, true, 5);
  struct Case {
    const char* name;
    Inputs inputs;
    size_t argument, component;
  } cases[] = {
      {"JXSwipeTransition", {{"inputWidth", N(0)}, {"inputAngle", N(0.3)}, {"inputExtent", V(0, 0, 16, 12)}}, 3, 0},
      {"JXCopyMachineTransition", {{"inputWidth", N(0)}, {"inputExtent", V(0, 0, 16, 12)}}, 3, 0},
      {"JXFlashTransition",
       {{"inputMaxStriationRadius", N(0)}, {"inputExtent", V(0, 0, 16, 12)}, {"inputCenter", V(8, 6)}}, 3, 2},
      {"JXModTransition", {{"inputTime", N(0)}, {"inputCenter", V(8, 6)}}, 3, 0},
      {"JXDisintegrateWithMaskTransition", {{"inputShadowRadius", N(0)}, {"inputMaskImage", Ref<MRObject>(mask.image)}},
       5, 1},
      {"JXRippleTransition",
       {{"inputWidth", N(0)}, {"inputShadingImage", Ref<MRObject>(shading.image)}, {"inputExtent", V(0, 0, 16, 12)},
        {"inputCenter", V(8, 6)}},
       4, 1},
  };
  for (const Case& c : cases) {
    Ref<JXFilter> f = make(c.name, images, {{"inputTime", N(0.5)}});
    for (const auto& [key, value] : c.inputs) f->setValue_forKey(value.get(), S(key).get());
    Output out = read(f.get());
    ASSERT_EQ(out.applications.size(), 1u) << c.name;
    const JXVector* v = distortion_test::vectorArgument(out.only(), c.argument);
    ASSERT_NE(v, nullptr) << c.name;
    EXPECT_TRUE(std::isinf(v->valueAtIndex(c.component))) << c.name;
    const std::vector<float> pixels = filter_test::renderFloat(out.image(), 16, 12);
    ASSERT_FALSE(pixels.empty());
    for (float p : pixels) ASSERT_TRUE(std::isfinite(p)) << c.name;
  }
}

// The mod at time 0 (an infinite first timing value) shows the source.
TEST(JXTransitionsDegenerateInputsPixels, ModAtTimeZeroShowsTheSource) {
  MRAutoreleasePool pool;
  Pair images(16, 12);
  for (double radius : {6.0, 0.0}) {
    Ref<JXFilter> f = make("JXModTransition", images,
                           {{"inputTime", N(0)}, {"inputCenter", V(8, 6)}, {"inputRadius", N(radius)}});
    EXPECT_LE(worstFrom(dynamic_cast<JXImage*>(f->valueForKey(S("outputImage").get()).get()), images.source), 1)
        << radius;
  }
}
