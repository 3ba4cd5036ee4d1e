// JXMaterialMap: its stages and their numbers through the apply recorder,
// the region methods called directly, and pixels of the splash and the
// brightness stage against double-precision references.

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "tests/uibundle/filters/generator_test_support.h"
#include "uibundle/filters/brightness_contrast.h"
#include "uibundle/filters/material_map.h"

namespace {

using namespace generator_test;

// A 100 x 100 ball: colour changing with the position inside, opaque.
Picture ball(int w = 100, int h = 100) {
  return picture(w, h, [=](double x, double y) { return Pixel{x / w, y / h, 0.5, 1}; });
}

TEST(JXMaterialMap, IdentityInputsApplyTheSplashAlone) {
  Picture map = ball();
  Ref<MRNumber> one = num(1);
  Ref<JXFilter> f = make("JXMaterialMap", {{"inputMaterialMap", map.image.get()}, {"inputChoke", one.get()}});
  Output out = read(f.get());
  ASSERT_EQ(out.applications.size(), 1u);
  const JXFilterApplication& a = out.last();
  EXPECT_EQ(a.kernelName, "circleSplash");
  EXPECT_STREQ(a.regionSelector.name(), "angledROI:forRect:userInfo:");
  ASSERT_NE(sampler(a, 0), nullptr);
  expectRect(sampler(a, 0)->extent(), 0, 0, 100, 100);
  EXPECT_EQ(vector(a, 1)->X(), 50);
  EXPECT_EQ(vector(a, 1)->Y(), 50);
  EXPECT_EQ(number(a, 2), 49);
  expectRect(definitionExtent(a), 0, 0, 100, 100);
  // The user info: the map and the angle, two elements even when the angle
  // was never set.
  auto* info = dynamic_cast<MRArray*>(option(a, "user_info"));
  ASSERT_NE(info, nullptr);
  ASSERT_EQ(info->count(), 2u);
  EXPECT_EQ(info->objectAtIndex(0), map.image.get());
  EXPECT_EQ(dynamic_cast<MRNumber*>(info->objectAtIndex(1))->doubleValue(), 0);
}

TEST(JXMaterialMap, EveryStageInOrderWithItsNumbers) {
  Picture map = ball();
  Ref<MRNumber> pull = num(0.5), angle = num(270), choke = num(0.5), edge = num(0.25), flat = num(0.5),
                bright = num(0.1), contr = num(1);
  Ref<JXFilter> f = make("JXMaterialMap", {{"inputMaterialMap", map.image.get()}, {"inputPull", pull.get()},
                                           {"inputAngle", angle.get()}, {"inputChoke", choke.get()},
                                           {"inputEdge", edge.get()}, {"inputFlat", flat.get()},
                                           {"inputBright", bright.get()}, {"inputContr", contr.get()}});
  Output out = read(f.get());
  ASSERT_EQ(out.kernels(), (std::vector<std::string>{"spherePull", "sphereEdgeExpand", "sphereFlatten", "brightContr",
                                                     "circleSplash"}));
  const auto& apps = out.applications;
  EXPECT_STREQ(apps[0].regionSelector.name(), "mapROI:forRect:userInfo:");
  for (size_t i = 1; i < apps.size(); i++) EXPECT_STREQ(apps[i].regionSelector.name(), "angledROI:forRect:userInfo:");
  // spherePull: M, 1/r, r, O, C, P.
  EXPECT_FLOAT_EQ(static_cast<float>(number(apps[0], 1)), 1.0f / 49);
  EXPECT_EQ(number(apps[0], 2), 49);
  EXPECT_DOUBLE_EQ(vector(apps[0], 3)->X(), -50.0 / 49);
  const material_map::Pull p = material_map::pullVector(0.5f);
  EXPECT_EQ(vector(apps[0], 5)->X(), p.p[0]);
  EXPECT_EQ(vector(apps[0], 5)->W(), p.p[3]);
  // The edge stage takes the input object itself.
  EXPECT_EQ(apps[1].arguments[1].get(), edge.get());
  // Flatten by 1/10^0.5.
  EXPECT_FLOAT_EQ(static_cast<float>(number(apps[2], 1)), static_cast<float>(1 / std::sqrt(10.0)));
  // Brightness and contrast: k = 4, o = 0.1 − 1.5.
  EXPECT_FLOAT_EQ(static_cast<float>(number(apps[3], 1)), 4.0f);
  EXPECT_FLOAT_EQ(static_cast<float>(number(apps[3], 2)), static_cast<float>(0.1f - 1.5));
  for (const JXFilterApplication& a : apps) expectRect(definitionExtent(a), 0, 0, 100, 100);
}

TEST(JXMaterialMap, PullVectors) {
  for (float pull : {0.5f, -0.5f}) {
    SCOPED_TRACE(pull);
    const material_map::Pull p = material_map::pullVector(pull);
    const float k = static_cast<float>(1 / std::sqrt(std::tan(static_cast<double>(static_cast<float>(0.5 * M_PI / 4)))));
    EXPECT_FLOAT_EQ(p.k, k);
    if (pull > 0) {
      EXPECT_FLOAT_EQ(p.p[0], k - 1 / k);
      EXPECT_FLOAT_EQ(p.p[1], 1 / k);
      EXPECT_FLOAT_EQ(p.p[3], k / (k - 1 / k));
    } else {
      EXPECT_FLOAT_EQ(p.p[0], 1 / k - k);
      EXPECT_FLOAT_EQ(p.p[1], k);
      EXPECT_FLOAT_EQ(p.p[3], 1 / (k * (1 / k - k)));
    }
    // The kernel's curve d·w·x/(x·d + y) keeps the centre and the rim.
    EXPECT_NEAR(p.p[3] * p.p[0] / (p.p[0] + p.p[1]), 1.0, 1e-5);
  }
}

TEST(JXMaterialMap, TurnAngles) {
  EXPECT_FLOAT_EQ(material_map::turnAngle(270), static_cast<float>(-M_PI / 2));
  // 180 degrees narrow to the float just above π, which the turn takes
  // round to the float just above −π: the same turn.
  EXPECT_NEAR(std::fabs(material_map::turnAngle(180)), M_PI, 1e-6);
  EXPECT_FLOAT_EQ(material_map::turnAngle(-90), static_cast<float>(-M_PI / 2));
  EXPECT_FLOAT_EQ(material_map::turnAngle(90), static_cast<float>(M_PI / 2));
}

TEST(JXMaterialMap, SamplerOfTheTurnAndTheBlur) {
  Picture map = ball();
  Ref<MRNumber> one = num(1), blur = num(0.5), half = num(0.5);
  // Angle 0, choke 1, blur 0.5: a clamped sampler of the blurred map.
  Output blurred = read(make("JXMaterialMap", {{"inputMaterialMap", map.image.get()}, {"inputChoke", one.get()},
                                               {"inputBlur", blur.get()}}).get());
  ASSERT_EQ(blurred.last().kernelName, "circleSplash");
  const std::vector<std::string> kernels = blurred.kernels();
  EXPECT_EQ(std::count(kernels.begin(), kernels.end(), "circleSplash"), 1);
  ASSERT_NE(sampler(blurred.last(), 0), nullptr);
  EXPECT_EQ(text(sampler(blurred.last(), 0)->wrapMode().get()), "clamp");
  // Choke 0.5: the sampler scales the map by 2 about its centre.
  Output choked = read(make("JXMaterialMap", {{"inputMaterialMap", map.image.get()}, {"inputChoke", half.get()}}).get());
  // Unset, the choke reads 0: the turn's scale is infinite, as the
  // arithmetic gives; the engine draws nothing through such a matrix.
  Output unset = read(make("JXMaterialMap", {{"inputMaterialMap", map.image.get()}}).get());
  ASSERT_NE(unset.image(), nullptr);
  Render none = render(unset.image(), 8, 8);
  EXPECT_TRUE(clean(none));
  ASSERT_NE(sampler(choked.last(), 0), nullptr);
  expectRect(sampler(choked.last(), 0)->extent(), -50, -50, 200, 200);
}

TEST(JXMaterialMap, RegionMethods) {
  Picture wide = ball(100, 50), square = ball();
  Ref<JXFilter> f = make("JXMaterialMap");
  auto* m = static_cast<JXMaterialMap*>(f.get());
  Ref<MRNumber> ninety = num(90);
  Ref<MRArray> wideInfo = MRArray::arrayWithObjects({wide.image.get(), ninety.get()});
  Ref<MRArray> squareInfo = MRArray::arrayWithObjects({square.image.get(), ninety.get()});
  for (DXRect r : {DXRectMake(0, 0, 10, 10), DXRectMake(-300, 20, 1, 2), DXRectInfinite}) {
    expectRect(m->angledROI(0, r, wideInfo.get()), 25, -25, 50, 100);
    expectRect(m->angledROI(1, r, squareInfo.get()), 0, 0, 100, 100);
    expectRect(m->mapROI(0, r, wideInfo.get()), 0, 0, 100, 50);
  }
  // A short or missing user info, or an angle that is not a number, has
  // no region.
  Ref<MRNumber> nan = num(NAN);
  Ref<MRArray> nanInfo = MRArray::arrayWithObjects({wide.image.get(), nan.get()});
  EXPECT_TRUE(DXRectIsNull(m->angledROI(0, DXRectMake(0, 0, 1, 1), nanInfo.get())));
  EXPECT_TRUE(DXRectIsNull(m->angledROI(0, DXRectMake(0, 0, 1, 1), nullptr)));
  EXPECT_TRUE(DXRectIsNull(m->mapROI(0, DXRectMake(0, 0, 1, 1), nullptr)));
}

TEST(JXMaterialMapPixels, TheSplashSpreadsTheRimOverThePlane) {
  Picture map = ball(40, 40);
  Ref<MRNumber> one = num(1);
  Ref<JXFilter> f = make("JXMaterialMap", {{"inputMaterialMap", map.image.get()}, {"inputChoke", one.get()}});
  // r = 19 about (20, 20); the result's domain is the map's.
  EXPECT_LE(worstError(render(read(f.get()).image(), 40, 40),
                       [&](double x, double y) {
                         const double dx = x - 20, dy = y - 20, l = std::hypot(dx, dy);
                         const double k = l > 19 ? 19 / l : 1;
                         return map.bilinear(20 + dx * k, 20 + dy * k);
                       }),
            1.0);
}

TEST(JXMaterialMapPixels, BrightnessAndContrastInsideTheBall) {
  Picture map = ball(40, 40);
  Ref<MRNumber> bright = num(0.05), contr = num(-0.5), one = num(1);
  Ref<JXFilter> f = make("JXMaterialMap", {{"inputMaterialMap", map.image.get()}, {"inputBright", bright.get()},
                                           {"inputContr", contr.get()}, {"inputChoke", one.get()}});
  float k = 0, o = 0;
  generator_support::brightnessContrastNumbers(0.05f, -0.5f, &k, &o);
  EXPECT_LE(worstError(render(read(f.get()).image(), 40, 40),
                       [&](double x, double y) {
                         const double dx = x - 20, dy = y - 20, l = std::hypot(dx, dy);
                         const double s = l > 19 ? 19 / l : 1;
                         Pixel p = map.bilinear(20 + dx * s, 20 + dy * s);
                         for (int c = 0; c < 3; c++) p[c] = std::clamp(p[c] * k + o, 0.0, 1.0);
                         return p;
                       }),
            1.0);
}

TEST(JXMaterialMapPixels, PullKeepsTheCentreAndTheRim) {
  // A ball of rings: the pull moves the rings but not the centre or the rim.
  Picture map = picture(40, 40, [](double x, double y) {
    const double d = std::hypot(x - 20, y - 20) / 19;
    return Pixel{std::min(d, 1.0), 0, 0, 1};
  });
  for (double pull : {0.6, -0.6}) {
    SCOPED_TRACE(pull);
    Ref<MRNumber> p = num(pull), one = num(1);
    Render r = render(read(make("JXMaterialMap", {{"inputMaterialMap", map.image.get()}, {"inputPull", p.get()},
                                                  {"inputChoke", one.get()}}).get()).image(),
                      40, 40);
    ASSERT_FALSE(r.empty());
    EXPECT_TRUE(clean(r));
    EXPECT_LT(r.at(20, 20)[0], 0.15);
    EXPECT_NEAR(r.at(39, 20)[0], 1, 0.03);
    // Halfway out the rings have moved (inwards for one sign, outwards for
    // the other).
    EXPECT_GT(std::fabs(r.at(29, 20)[0] - map.at(29, 20)[0]), 0.05);
  }
}

}  // namespace
