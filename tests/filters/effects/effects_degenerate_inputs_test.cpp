// Every distortion with its defaults, then 0, -1, NaN, both infinities and
// 1e30 in each numeric input (each component of a vector): nothing crashes
// or hangs (the result is rendered), and finite inputs put no NaN into any
// recorded argument, domain or user info.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "helvin/JXFilterAttributes.h"
#include "helvin/JXFilterKeys.h"
#include "platform/runtime/autorelease_pool.h"
#include "tests/filters/effects/distortion_test_support.h"

using namespace distortion_test;

namespace {

// Recurses into arrays, so a NaN at any depth of nested lists is found. A null pointer fails each
// cast and counts as no NaN, as does an object of a type not handled here. Infinities are not
// reported.
bool hasNaN(const MRObject* o) {
  if (const auto* n = dynamic_cast<const MRNumber*>(o)) return std::isnan(n->doubleValue());
  if (const auto* v = dynamic_cast<const JXVector*>(o)) {
    for (size_t i = 0; i < v->count(); i++)
      if (std::isnan(v->valueAtIndex(i))) return true;
    return false;
  }
  if (const auto* a = dynamic_cast<const MRArray*>(o)) {
    for (MRObject* e : *a)
      if (hasNaN(e)) return true;
    return false;
  }
  if (const auto* s = dynamic_cast<const JXFilterShape*>(o)) {
    const DXRect r = s->extent();
    return std::isnan(r.origin.x) || std::isnan(r.origin.y) || std::isnan(r.size.width) || std::isnan(r.size.height);
  }
  return false;
}

// Looks up the class an input declares in the filter's attributes. A key without such an entry
// matches none of the classes the sweep looks for, so that input keeps its default.
std::string classOfKey(JXFilter* f, MRString* key) {
  auto* entry = dynamic_cast<MRDictionary*>(f->attributes()->objectForKey(key));
  auto* cls = entry ? dynamic_cast<MRString*>(entry->objectForKey(S(kJXAttributeClass).get())) : nullptr;
  return cls ? cls->UTF8String() : "";
}

}  // namespace

TEST(JXDistortionsDegenerateInputs, NothingBreaksAndFiniteInputsGiveNoNaN) {
  MRAutoreleasePool pool;
  // The two images differ in size, so a filter that takes a second image meets extents that do not
  // agree.
  filter_test::Pattern p = filter_test::pattern(16, 12, false), q = filter_test::pattern(9, 7, true, 4);
  const char* names[] = {"JXTwirlDistortion",  "JXVortexDistortion",       "JXCircularWrap",
                         "JXBumpDistortion",   "JXBumpDistortionLinear",   "JXPinchDistortion",
                         "JXHoleDistortion",   "JXCircleSplashDistortion", "JXTorusLensDistortion",
                         "JXGlassLozenge",     "JXDisplacementDistortion", "JXGlassDistortion",
                         "JXShapedWaterRipple", "JXDisplaceWithNoise",
                         // The tiles, the kaleidoscope and the halftone screens.
                         "JXAffineClamp", "JXAffineTile", "JXOpTile", "JXPerspectiveTile", "JXParallelogramTile",
                         "JXFourfoldReflectedTile", "JXFourfoldTranslatedTile", "JXGlideReflectedTile",
                         "JXFourfoldRotatedTile", "JXEightfoldReflectedTile", "JXTriangleTile",
                         "JXSixfoldReflectedTile", "JXTwelvefoldReflectedTile", "JXSixfoldRotatedTile",
                         "JXKaleidoscope", "JXCircularScreen", "JXDotScreen", "JXHatchedScreen", "JXLineScreen",
                         "JXCMYKHalftone",
                         // The stylize effects.
                         "JXEdges", "JXSobelEdges", "JXScharrMagnitude", "JXEdgeWork", "JXEmboss", "JXLineOverlay",
                         "JXBloom", "JXGloom", "JXPixellate", "JXHexagonalPixellate", "JXPointillize",
                         "JXCrystallize", "JXDistanceFieldFromMask", "JXHeightFieldFromConstraints",
                         "JXHeightFieldFromMask", "JXShadedMaterial", "JXRefractedMaterial", "JXSpotColor",
                         "JXComicEffect", "JXSpotLight", "JXPixelZoom", "JXVideoNoiseFilter"};
  // 1e30 fits in single precision, but its square, 1e60, is far beyond the limit of about 3.4e38.
  // A finite input can therefore still lead to an infinity, and the difference of two infinities
  // is NaN.
  const double values[] = {
      0, -1, std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(), 1e30};
  for (const char* name : names) {
    Ref<JXFilter> f = filter_test::make(name, {});
    ASSERT_TRUE(f) << name;
    std::vector<Ref<MRString>> numbers, vectors;
    // Sorts the inputs by declared class: images are set once and stay, numbers and vectors are
    // collected for the sweeps below. Inputs of other classes are left alone.
    for (MRObject* k : *f->inputKeys()) {
      auto* key = dynamic_cast<MRString*>(k);
      const std::string cls = key ? classOfKey(f.get(), key) : "";
      const bool first = key && std::string(key->UTF8String()) == "inputImage";
      if (cls == "JXImage") f->setValue_forKey(first ? p.image.get() : q.image.get(), key);
      if (cls == "MRNumber") numbers.emplace_back(key);
      if (cls == "JXVector") vectors.emplace_back(key);
    }
    // Reads the output for whatever the filter holds at the time of the call, so the caller sets
    // the input first. The NaN checks run for finite values only, but rendering is tried for all
    // of them.
    auto check = [&](const std::string& what, bool finite) {
      Output out = read(f.get());
      if (finite) {
        for (const JXFilterApplication& a : out.applications) {
          for (const Ref<MRObject>& arg : a.arguments) EXPECT_FALSE(hasNaN(arg.get())) << what;
          EXPECT_FALSE(hasNaN(option(a, "definition"))) << what;
          EXPECT_FALSE(hasNaN(option(a, "user_info"))) << what;
        }
      }
      // No image is an accepted answer to a degenerate input. The rendered bytes are dropped,
      // since it only matters that rendering finishes.
      if (out.image()) filter_test::render(out.image(), 8, 8);
    };
    check(std::string(name) + " defaults", true);
    for (const Ref<MRString>& key : numbers) {
      // The default is kept and put back after the sweep, so one input at a time is off its
      // default and a failure message names the input that caused it.
      Ref<MRObject> original = f->valueForKey(key.get());
      for (double v : values) {
        f->setValue_forKey(number(v).get(), key.get());
        check(std::string(name) + " " + key->UTF8String() + " = " + std::to_string(v), std::isfinite(v));
      }
      f->setValue_forKey(original.get(), key.get());
    }
    for (const Ref<MRString>& key : vectors) {
      Ref<MRObject> original = f->valueForKey(key.get());
      // This pointer stays valid while the input is being replaced because original holds a
      // reference. An input whose value is not a vector is swept as two components, the other one
      // being zero.
      auto* now = dynamic_cast<JXVector*>(original.get());
      const size_t n = now ? now->count() : 2;
      for (size_t i = 0; i < n; i++)
        for (double v : values) {
          // Rebuilt from the default on each round, so changes do not add up: a default of (3, 4)
          // is tried as (0, 4), (-1, 4) and so on, then as (3, 0), (3, -1).
          std::vector<double> c(n, 0);
          for (size_t k = 0; k < n && now; k++) c[k] = now->valueAtIndex(k);
          c[i] = v;
          f->setValue_forKey(JXVector::vectorWithValues(c.data(), n).get(), key.get());
          check(std::string(name) + " " + key->UTF8String() + "[" + std::to_string(i) + "] = " + std::to_string(v),
                std::isfinite(v));
        }
      f->setValue_forKey(original.get(), key.get());
    }
  }
}

// A number the arithmetic divides by, at 0: the input itself where the
// effect is then empty, else nothing; either way one line names the class
// and the input.
TEST(JXDistortionsDegenerateInputs, ZeroDivisorsAnswerAndSaySo) {
  MRAutoreleasePool pool;
  filter_test::Pattern p = filter_test::pattern(8, 8, false);
  struct Case {
    const char* name;
    const char* key;
    bool input;  // the input image, else nil
  } cases[] = {
      {"JXTwirlDistortion", "inputRadius", true},         {"JXVortexDistortion", "inputRadius", true},
      {"JXBumpDistortion", "inputRadius", true},          {"JXHoleDistortion", "inputRadius", true},
      {"JXCircleSplashDistortion", "inputRadius", false}, {"JXShapedWaterRipple", "inputWavePatternWidth", false},
      {"JXShapedWaterRipple", "inputMaxDistance", false}, {"JXDisplaceWithNoise", "inputScale", false},
      {"JXDisplaceWithNoise", "inputStretch", false},
  };
  for (const Case& c : cases) {
    Ref<JXFilter> f = filter_test::make(c.name, {{"inputImage", p.image.get()}});
    f->setValue_forKey(number(0).get(), S(c.key).get());
    // The capture surrounds the read alone, so a line written while the filter is made or its
    // input set would not be counted. It has to end before the next case starts another one.
    testing::internal::CaptureStderr();
    Output out = read(f.get());
    const std::string log = testing::internal::GetCapturedStderr();
    // Compares pointers: the filter must hand back the very image it was given, not an equal copy.
    // No kernel application may be recorded on the way.
    EXPECT_EQ(out.object.get(), c.input ? static_cast<MRObject*>(p.image.get()) : nullptr) << c.name;
    EXPECT_TRUE(out.applications.empty()) << c.name;
    EXPECT_NE(log.find(std::string(c.name) + ": " + c.key), std::string::npos) << log;
    // Counting line ends catches a message that is written twice for one read, as well as one
    // without its final newline.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
  }
  // A torus whose width vanishes beside its radius in single precision.
  Ref<JXFilter> torus = filter_test::make("JXTorusLensDistortion", {{"inputImage", p.image.get()}});
  // Neighbouring floats near 1e30 are about 7.6e22 apart, so adding or subtracting a width of 1
  // gives the radius again. Neither input is zero here, yet the ring has no thickness and the
  // answer is nil.
  torus->setValue_forKey(number(1e30).get(), S("inputRadius").get());
  torus->setValue_forKey(number(1).get(), S("inputWidth").get());
  EXPECT_EQ(read(torus.get()).object.get(), nullptr);
}
