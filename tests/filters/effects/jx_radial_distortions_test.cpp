/*
 * Tests five distortion filters that move pixels about a centre or a line: what each records, when
 * it skips its kernel, which source region it asks for, and the pixels it gives. The tests set
 * inputs by key, evaluate the filter with read() and check the recorded application; the region
 * tests pass its user info back to the filter's own region method. Maps here run from a
 * destination point to the source point it reads. The region tests for the two bumps take their
 * maps from the filters' mapping functions, while the pixel test writes each formula out again as
 * an independent check.
 */
#include "filters/effects/jx_radial_distortions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "helvin/JXFilterKeys.h"
#include "platform/runtime/autorelease_pool.h"
#include "tests/filters/effects/distortion_test_support.h"

using namespace distortion_test;

namespace {

// The smoothstep curve, flat at 0 and at 1, with smooth(0.5) = 0.5. It does not clamp, so callers
// must keep u between 0 and 1.
double smooth(double u) { return u * u * (3 - 2 * u); }

// Numbers left out of the list are not set here, so the filter's own defaults apply to them;
// several tests below rely on that.
Ref<JXFilter> radial(const char* name, JXImage* image, std::initializer_list<std::pair<const char*, double>> numbers,
                     double cx, double cy) {
  Ref<JXFilter> f = filter_test::make(name, {{"inputImage", image}});
  Ref<JXVector> c = vec(cx, cy);
  f->setValue_forKey(c.get(), S("inputCenter").get());
  for (const auto& [key, value] : numbers) f->setValue_forKey(number(value).get(), S(key).get());
  return f;
}

// Every source point of the rectangle's pixel grid (steps of a quarter
// pixel) lies in the region.
template <class MapFn>
void expectRegionHoldsSources(DXRect region, DXRect d, MapFn map, const std::string& what) {
  // This checks coverage only: a region far too large would pass as well, so tests that care about
  // tightness compare an exact rectangle besides. Both far edges are sampled, and the 1e-3 slack
  // absorbs float rounding.
  int missed = 0;
  for (double y = d.origin.y; y <= DXRectGetMaxY(d); y += 0.25)
    for (double x = d.origin.x; x <= DXRectGetMaxX(d); x += 0.25) {
      double sx = 0, sy = 0;
      map(x, y, &sx, &sy);
      if (sx < DXRectGetMinX(region) - 1e-3 || sx > DXRectGetMaxX(region) + 1e-3 || sy < DXRectGetMinY(region) - 1e-3 ||
          sy > DXRectGetMaxY(region) + 1e-3)
        missed++;
    }
  EXPECT_EQ(missed, 0) << what;
}

}  // namespace

// The centre (70, 70) is off the middle of the 100 by 100 image, which tells domains built from
// the disc from those built from the input. The bump gives the disc's box, 70 - 80 = -10 to 70 +
// 80 = 150. The pinch grows the input by its radius rounded up (150.7 to 151), the hole by the
// whole part (150), and the linear bump keeps the input's extent.
TEST(JXRadialDistortions, RecordsKernelDomainUserInfoAndSelector) {
  MRAutoreleasePool pool;
  filter_test::Pattern p = filter_test::pattern(100, 100, false);
  struct Case {
    const char* name;
    std::initializer_list<std::pair<const char*, double>> numbers;
    const char* kernel;
    const char* selector;
    DXRect domain;  // null for an infinite result
  } cases[] = {
      {"JXBumpDistortion",
       {{"inputRadius", 80}, {"inputScale", 0.5}},
       "bump",
       "regionOf:destRect:userInfo:",
       DXRectMake(-10, -10, 160, 160)},
      {"JXBumpDistortionLinear",
       {{"inputRadius", 20}, {"inputAngle", 0.5}, {"inputScale", 0.5}},
       "linearBump",
       "imageROI:forRect:userInfo:",
       DXRectMake(0, 0, 100, 100)},
      {"JXPinchDistortion",
       {{"inputRadius", 150.7}, {"inputScale", 0.5}},
       "pinchDistortion",
       "regionOf:destRect:userInfo:",
       DXRectMake(-151, -151, 402, 402)},
      {"JXHoleDistortion",
       {{"inputRadius", 150.7}},
       "holeDistortion",
       "holeROI:forRect:userInfo:",
       DXRectMake(-150, -150, 400, 400)},
      {"JXCircleSplashDistortion", {{"inputRadius", 150}}, "circleSplash", "regionOf:destRect:userInfo:", DXRectNull},
  };
  for (const Case& c : cases) {
    Ref<JXFilter> f = radial(c.name, p.image.get(), c.numbers, 70, 70);
    Output out = read(f.get());
    ASSERT_EQ(out.applications.size(), 1u) << c.name;
    const JXFilterApplication& a = out.only();
    EXPECT_EQ(a.kernelName, c.kernel);
    EXPECT_EQ(a.regionSelector, MRSelectorRegisterName(c.selector)) << c.name;
    EXPECT_NE(option(a, "user_info"), nullptr) << c.name;
    ASSERT_NE(out.image(), nullptr) << c.name;
    // The null rectangle marks a filter without bounds: it must record no definition at all, and
    // its image must report an infinite extent.
    if (DXRectIsNull(c.domain)) {
      EXPECT_EQ(option(a, "definition"), nullptr);
      EXPECT_TRUE(DXRectIsInfinite(out.image()->extent())) << c.name;
    } else {
      expectRect(out.image()->extent(), c.domain.origin.x, c.domain.origin.y, c.domain.size.width, c.domain.size.height,
                 c.name);
    }
  }
}

// The result must be the very input object, not an equal copy. For the pinch, a negative scale
// counts as no effect, and so does a tiny positive one such as 0.0009.
TEST(JXRadialDistortions, ShortcutsHandBackTheInput) {
  MRAutoreleasePool pool;
  filter_test::Pattern p = filter_test::pattern(10, 10, false);
  struct Case {
    const char* name;
    std::initializer_list<std::pair<const char*, double>> numbers;
  } cases[] = {
      {"JXPinchDistortion", {{"inputScale", 0}}},      {"JXPinchDistortion", {{"inputScale", -1}}},
      {"JXPinchDistortion", {{"inputScale", 0.0009}}}, {"JXBumpDistortionLinear", {{"inputRadius", 0}}},
      {"JXBumpDistortion", {{"inputRadius", 0}}},      {"JXHoleDistortion", {{"inputRadius", 0}}},
  };
  for (const Case& c : cases) {
    Ref<JXFilter> f = radial(c.name, p.image.get(), c.numbers, 5, 5);
    Output out = read(f.get());
    EXPECT_EQ(out.object.get(), p.image.get()) << c.name;
    EXPECT_TRUE(out.applications.empty()) << c.name;
  }
  // The bump's scale 0 still applies its kernel.
  Ref<JXFilter> bump = radial("JXBumpDistortion", p.image.get(), {{"inputScale", 0}}, 5, 5);
  EXPECT_EQ(read(bump.get()).applications.size(), 1u);
}

// Below radius 0.001 the pinch is a scale by 1/(1 - s) about the centre,
// without a kernel; at scale 1 that divides by zero, and the kernel at
// radius 0.001 takes over.
TEST(JXPinchDistortion, TinyRadiusScalesAboutTheCentre) {
  MRAutoreleasePool pool;
  filter_test::Pattern p = filter_test::pattern(10, 10, false);
  Ref<JXFilter> f = radial("JXPinchDistortion", p.image.get(), {{"inputRadius", 0}, {"inputScale", 0.5}}, 4, 6);
  Output out = read(f.get());
  EXPECT_TRUE(out.applications.empty());
  ASSERT_NE(out.image(), nullptr);
  // The factor is 1/(1 - 0.5) = 2 about (4, 6): the origin goes to 4 - 2 * 4 = -4 and 6 - 2 * 6 =
  // -6, and the side of 10 becomes 20.
  expectRect(out.image()->extent(), -4, -6, 20, 20);

  // The radius is still 0 from above; only the scale changes, so this also shows that a filter can
  // be evaluated again after an input is replaced.
  f->setValue_forKey(number(1).get(), S("inputScale").get());
  out = read(f.get());
  ASSERT_EQ(out.applications.size(), 1u);
  // Z carries the radius after it was raised to 0.001, and W the scale. The kernel gets the
  // inverse radius, about 1000, which a radius left at 0 could not give.
  auto* info = dynamic_cast<JXVector*>(option(out.only(), "user_info"));
  ASSERT_NE(info, nullptr);
  EXPECT_FLOAT_EQ(info->Z(), 0.001f);
  EXPECT_FLOAT_EQ(info->W(), 1.0f);
  EXPECT_FLOAT_EQ(vectorArgument(out.only(), 2)->X(), 1.0 / 0.001f);
}

// Points outside the circle read from its rim and points inside read themselves, so the disc's box
// is enough even for an infinite destination. Radius and centre are not set, so the box of side
// 300 comes from the defaults.
TEST(JXCircleSplashDistortion, RegionIsTheDiscForEveryDestination) {
  MRAutoreleasePool pool;
  filter_test::Pattern p = filter_test::pattern(10, 10, false);
  Ref<JXFilter> f = filter_test::make("JXCircleSplashDistortion", {{"inputImage", p.image.get()}});
  Output out = read(f.get());
  ASSERT_EQ(out.applications.size(), 1u);
  EXPECT_TRUE(DXRectIsInfinite(out.image()->extent()));
  auto* splash = static_cast<JXCircleSplashDistortion*>(f.get());
  for (DXRect d : {DXRectMake(0, 0, 1, 1), DXRectMake(-5000, 700, 30, 30), DXRectInfinite})
    expectRect(splash->regionOf(0, d, option(out.only(), "user_info")), 0, 0, 300, 300);
}

TEST(JXBumpDistortion, RegionIsTheRectangleAwayFromTheDisc) {
  MRAutoreleasePool pool;
  filter_test::Pattern p = filter_test::pattern(10, 10, false);
  Ref<JXFilter> f = radial("JXBumpDistortion", p.image.get(), {{"inputRadius", 50}, {"inputScale", 0.8}}, 0, 0);
  Output out = read(f.get());
  auto* bump = static_cast<JXBumpDistortion*>(f.get());
  MRObject* info = option(out.only(), "user_info");
  // The nearest corner is about 141 from the centre, well beyond the radius of 50, so the region
  // must be exactly the destination with no margin.
  expectRect(bump->regionOf(0, DXRectMake(100, 100, 10, 10), info), 100, 100, 10, 10);
  // Cutting the disc, the region holds every source point.
  const DXRect d = DXRectMake(-20, -30, 45, 40);
  expectRegionHoldsSources(
      bump->regionOf(0, d, info), d,
      [](double x, double y, double* sx, double* sy) {
        // The mapping function takes the scale with its sign turned: an input of 0.8 goes in as
        // -0.8, which draws source points toward the centre.
        const DXPoint s = bumpDistortionMappingFunction(x, y, 0, 0, 50, -0.8f);
        *sx = s.x;
        *sy = s.y;
      },
      "bump");
}

// The band cuts only the rectangle's top left corner: the region must
// still hold the rest of the rectangle (whose points read themselves), and
// the moved points of the band.
TEST(JXBumpDistortionLinear, RegionHoldsEveryCornerOfTheRectangle) {
  MRAutoreleasePool pool;
  filter_test::Pattern p = filter_test::pattern(10, 10, false);
  // A band along the direction 45° through (0, 100), half width 10.
  Ref<JXFilter> f = radial("JXBumpDistortionLinear", p.image.get(),
                           {{"inputRadius", 10}, {"inputAngle", M_PI / 4}, {"inputScale", 3}}, 0, 100);
  Output out = read(f.get());
  ASSERT_EQ(out.applications.size(), 1u);
  auto* bump = static_cast<JXBumpDistortionLinear*>(f.get());
  MRObject* info = option(out.only(), "user_info");
  // The map uses the vectors the filter recorded for its kernel, so region and kernel are checked
  // against the same geometry.
  JXVector* E = vectorArgument(out.only(), 1);
  JXVector* N = vectorArgument(out.only(), 3);
  ASSERT_TRUE(E && N);
  auto map = [&](double x, double y, double* sx, double* sy) {
    const DXPoint s = linearBumpDistortionMappingFunction(x, y, 3, E->X(), E->Y(), E->Z(), N->X(), N->Y());
    *sx = s.x;
    *sy = s.y;
  };
  // The band's middle line is y = x + 100. In the first rectangle only the corner (0, 90) is near
  // it, 10/sqrt(2) or about 7.1 away; the second is crossed by the line, and the third misses the
  // band. By the pixel test's formula a point 6 from the line reads one about 10.2 away, so
  // sources can leave the band slightly.
  for (DXRect d : {DXRectMake(0, 40, 60, 50), DXRectMake(-30, 60, 90, 90), DXRectMake(5, 5, 64, 64)})
    expectRegionHoldsSources(bump->imageROI(0, d, info), d, map, "linear bump");
  // Wholly on one side of the band: the rectangle itself.
  expectRect(bump->imageROI(0, DXRectMake(200, 0, 20, 20), info), 200, 0, 20, 20);
}

// The lists are compared in order, so moving a category fails this test just as adding or dropping
// one does.
TEST(JXBumpDistortionLinear, AttributesShowTheRegistryCategories) {
  MRAutoreleasePool pool;
  Ref<JXFilter> f = JXFilter::filterWithName(S("JXBumpDistortionLinear").get());
  ASSERT_TRUE(f);
  auto* categories = dynamic_cast<MRArray*>(f->attributes()->objectForKey(S(kJXAttributeFilterCategories).get()));
  ASSERT_NE(categories, nullptr);
  std::vector<std::string> names;
  for (MRObject* o : *categories) names.push_back(dynamic_cast<MRString*>(o)->UTF8String());
  EXPECT_EQ(names, (std::vector<std::string>{"JXCategoryDistortionEffect", "JXCategoryVideo", "JXCategoryStillImage",
                                             "JXCategoryBuiltIn"}));
}

TEST(JXRadialDistortions, PixelsFollowTheMaps) {
  MRAutoreleasePool pool;
  filter_test::Pattern p = filter_test::pattern(24, 20, false);
  // Pixel centres have a y ending in .5, so with 9.25 none coincides with the centre, where the
  // maps below would divide by a distance of zero.
  const double cx = 11.5, cy = 9.25;
  struct Case {
    const char* name;
    std::initializer_list<std::pair<const char*, double>> numbers;
    Map map;
  } cases[] = {
      {"JXBumpDistortion",
       {{"inputRadius", 9}, {"inputScale", 0.7}},
       [&](double x, double y, double* sx, double* sy) {
         const double d = std::hypot(x - cx, y - cy);
         // The factor runs from 0.3 at the centre to 1 at the rim; halfway, at d = 4.5, it is 1 -
         // 0.5 * 0.7 = 0.65.
         const double f = d < 9 ? smooth(1 - d / 9) * -0.7 + 1 : 1;
         *sx = cx + (x - cx) * f;
         *sy = cy + (y - cy) * f;
       }},
      {"JXBumpDistortionLinear",
       {{"inputRadius", 5}, {"inputAngle", 0.6}, {"inputScale", 2.5}},
       [&](double x, double y, double* sx, double* sy) {
         const double nx = -std::sin(0.6), ny = std::cos(0.6);
         // t is the signed distance from the line in radii, and 1.5 is the scale 2.5 less 1. At t
         // = 0.5 the shift is 0.5 * 0.5 * 1.5 = 0.375 radii, so a point 2.5 from the line reads
         // one 4.375 away.
         const double t = ((x - cx) * nx + (y - cy) * ny) / 5;
         const double w = 1 - std::fabs(t);
         const double m = w > 0 ? smooth(w) * t * 1.5 : 0;
         *sx = x + m * 5 * nx;
         *sy = y + m * 5 * ny;
       }},
      {"JXPinchDistortion",
       {{"inputRadius", 8}, {"inputScale", 0.6}},
       [&](double x, double y, double* sx, double* sy) {
         // The pinch has no cutoff at its radius: it blends the moved point and the point itself
         // 0.6 to 0.4 everywhere. At distance 2, q = 0.25 and k = 2, so the source lies at 4 * 0.6
         // + 2 * 0.4 = 3.2; beyond distance 8, k drops below 1.
         const double dx = x - cx, dy = y - cy, q = std::hypot(dx, dy) / 8, k = 1 / std::sqrt(q);
         *sx = (dx * k + cx) * 0.6 + x * 0.4;
         *sy = (dy * k + cy) * 0.6 + y * 0.4;
       }},
      {"JXHoleDistortion",
       {{"inputRadius", 4}},
       [&](double x, double y, double* sx, double* sy) {
         // 16 is the radius squared. At d = 8 the source lies at 8 - 2 = 6 and at d = 4 it reaches
         // the centre; the clamp keeps smaller distances there instead of letting them cross to
         // the far side.
         const double dx = x - cx, dy = y - cy, d = std::hypot(dx, dy), m = std::max(d - 16 / d, 0.0);
         *sx = cx + dx / d * m;
         *sy = cy + dy / d * m;
       }},
      {"JXCircleSplashDistortion",
       {{"inputRadius", 6}},
       [&](double x, double y, double* sx, double* sy) {
         // At d = 12 the factor is 0.5, which puts the source on the circle of radius 6; the cap
         // at 1 leaves points inside unmoved.
         const double dx = x - cx, dy = y - cy, f = std::min(6 / std::hypot(dx, dy), 1.0);
         *sx = cx + dx * f;
         *sy = cy + dy * f;
       }},
  };
  for (const Case& c : cases) {
    Ref<JXFilter> f = radial(c.name, p.image.get(), c.numbers, cx, cy);
    Output out = read(f.get());
    ASSERT_EQ(out.applications.size(), 1u) << c.name;
    EXPECT_LE(worstMappedError(out.image(), p, 30, 26, c.map, out.image()->extent()), 2) << c.name;
  }
}
