/*
 * Checks the twirl, vortex and circular wrap filters: what they record, which source region they
 * ask for and which pixels they render. For the two swirls the region is the delicate part, since
 * it changes method with the radius; it is tested at the switch, on the tracer by itself and
 * through large rendered images. The swirl builder and swirlMap serve both filters, with swirlMap
 * as the double-precision reference for the pixels. The wrap tests carry their own polar map and
 * also cover inputs that yield no image.
 */
#include "filters/effects/jx_swirl_distortions.h"

#include <gtest/gtest.h>

#include <cmath>

#include "filters/trace_rect.h"
#include "platform/razador/data.h"
#include "platform/razador/null.h"
#include "platform/runtime/autorelease_pool.h"
#include "tests/filters/effects/distortion_test_support.h"

using namespace distortion_test;

namespace {

// The twirl's and vortex's source point in double precision.
void swirlMap(bool vortex, double cx, double cy, double r, double a, double x, double y, double* sx, double* sy) {
  const double dx = x - cx, dy = y - cy, d = std::hypot(dx, dy), t = d / r;
  double theta = 0;
  if (!vortex && t < 1) {
    const double s = 1 - t;
    // A smooth step from the full angle at the centre to none at the rim: half-way out s = 0.5,
    // which gives half the angle, and at t = 1 the turn has faded to zero.
    theta = s * s * (3 - 2 * s) * a;
  }
  // The turn grows without bound towards the centre, so d = 0 must be kept out of the division.
  // With r = 9, a = 20 and d = 3 it is 4/9 * 20 / 3, about 2.96 radians.
  if (vortex && t < 1 && d > 0) theta = (1 - t) * (1 - t) * a / d;
  *sx = cx + std::cos(theta) * dx + std::sin(theta) * dy;
  *sy = cy + std::cos(theta) * dy - std::sin(theta) * dx;
}

// Both filters take the same four inputs, so the name alone selects the one under test. The local
// references keep the boxed values alive while make reads the raw pointers.
Ref<JXFilter> swirl(const char* name, JXImage* image, double cx, double cy, double r, double a) {
  Ref<JXVector> c = vec(cx, cy);
  Ref<MRNumber> radius = number(r), angle = number(a);
  return filter_test::make(
      name,
      {{"inputImage", image}, {"inputCenter", c.get()}, {"inputRadius", radius.get()}, {"inputAngle", angle.get()}});
}

}  // namespace

TEST(JXSwirlDistortions, RecordsKernelArgumentsDomainAndUserInfo) {
  MRAutoreleasePool pool;
  filter_test::Pattern p = filter_test::pattern(40, 30, false);
  struct Case {
    const char* name;
    const char* kernel;
    double r;
    DXRect domain;
  } cases[] = {
      // The disc (5, 5, 30, 30) meets the input: the union.
      {"JXTwirlDistortion", "twirl", 15, DXRectMake(0, 0, 40, 35)},
      // A disc away from the input leaves the twirl's domain alone ...
      {"JXTwirlDistortion", "twirl", 15, DXRectMake(0, 0, 40, 30)},
      // ... while the vortex always adds it.
      {"JXVortexDistortion", "vortexDistortion", 15, DXRectMake(0, 0, 115, 115)},
  };
  for (size_t i = 0; i < 3; i++) {
    const Case& c = cases[i];
    // Only the first case puts the disc on the image. The others centre it at (100, 100), where
    // its box (85, 85, 30, 30) misses the 40 by 30 input; joined with it, that box gives the
    // vortex's 115 by 115 domain.
    const double cx = i == 0 ? 20 : 100, cy = i == 0 ? 20 : 100;
    Ref<JXFilter> f = swirl(c.name, p.image.get(), cx, cy, c.r, 2);
    Output out = read(f.get());
    ASSERT_EQ(out.applications.size(), 1u) << i;
    const JXFilterApplication& a = out.only();
    EXPECT_EQ(a.kernelName, c.kernel);
    EXPECT_EQ(a.regionSelector, MR_SELECTOR("regionOf:destRect:userInfo:"));
    ASSERT_EQ(a.arguments.size(), 3u);
    JXVector* ra = vectorArgument(a, 2);
    ASSERT_NE(ra, nullptr);
    // One vector carries both numbers, the reciprocal of the radius in X and the angle in Y.
    EXPECT_FLOAT_EQ(ra->X(), 1.0f / 15.0f);
    EXPECT_FLOAT_EQ(ra->Y(), 2.0f);
    const DXRect d = definitionExtent(a);
    expectRect(d, c.domain.origin.x, c.domain.origin.y, c.domain.size.width, c.domain.size.height, c.name);
    expectRect(out.image()->extent(), d.origin.x, d.origin.y, d.size.width, d.size.height, c.name);
    auto* info = dynamic_cast<MRArray*>(option(a, "user_info"));
    ASSERT_NE(info, nullptr);
    ASSERT_EQ(info->count(), 3u);
    // The first entry is the very object held under inputCenter, so this compares pointers and not
    // coordinates.
    EXPECT_EQ(info->objectAtIndex(0), f->valueForKey(S("inputCenter").get()).get());
  }
}

// The region of interest, through the method called with the recorded
// user info: the rectangle itself outside the disc or around it, the
// union with the disc's box below the tracing threshold, the traced bound
// from it on.
TEST(JXSwirlDistortions, RegionSwitchesToTheTracedBoundAtTheThreshold) {
  MRAutoreleasePool pool;
  filter_test::Pattern p = filter_test::pattern(8, 8, false);
  struct Case {
    const char* name;
    double threshold;
    JXTraceFunction trace;
  } cases[] = {{"JXTwirlDistortion", 500, twirlTracePoint}, {"JXVortexDistortion", 300, vortexTracePoint}};
  for (const Case& c : cases) {
    // One radius just below the threshold and one exactly on it pin down that the threshold itself
    // already takes the traced bound.
    for (double r : {c.threshold - 1, c.threshold}) {
      Ref<JXFilter> f = swirl(c.name, p.image.get(), 0, 0, r, 1.5);
      Output out = read(f.get());
      ASSERT_EQ(out.applications.size(), 1u);
      MRObject* info = option(out.only(), "user_info");
      auto region = [&](DXRect d) {
        return std::string(c.name) == "JXTwirlDistortion"
                   ? static_cast<JXTwirlDistortion*>(f.get())->regionOf(0, d, info)
                   : static_cast<JXVortexDistortion*>(f.get())->regionOf(0, d, info);
      };
      // The first rectangle lies wholly beyond the rim, where nothing turns. The second contains
      // the whole disc, and a turn about the centre keeps source points of the disc within the
      // disc. Either way the rectangle is its own region.
      const DXRect outside = DXRectMake(2000, 2000, 30, 20), around = DXRectMake(-1000, -1000, 2000, 2000);
      expectRect(region(outside), 2000, 2000, 30, 20, c.name);
      expectRect(region(around), -1000, -1000, 2000, 2000, c.name);
      // This rectangle lies wholly within the disc for each of the radii used, so its union with
      // the disc's box is the box itself.
      const DXRect cut = DXRectMake(100, 50, 40, 30);
      const DXRect got = region(cut);
      if (r < c.threshold) {
        expectRect(got, -r, -r, 2 * r, 2 * r, c.name);
      } else {
        const DXRect traced = traceRect(cut, c.trace, 0, 0, static_cast<float>(r), 1.5f);
        expectRect(got, traced.origin.x, traced.origin.y, traced.size.width, traced.size.height, c.name);
        EXPECT_LT(got.size.width, 2 * r) << c.name;  // a real bound, not the disc
      }
    }
  }
}

// The traced bound holds the source point of every pixel of the rectangle.
TEST(JXSwirlDistortions, TracedBoundHoldsEverySourcePoint) {
  // The fractional edges test the outward rounding: 100.5 to 130.5 becomes 100 to 131, and 40.25
  // to 60.25 becomes 40 to 61. The loops below step over that larger rectangle by half units, and
  // the bound gets one unit of slack on each side.
  const DXRect d = DXRectMake(100.5, 40.25, 30, 20);
  const DXRect b = traceRect(d, twirlTracePoint, 0, 0, 600, 2.5f);
  for (double y = 40; y <= 61; y += 0.5)
    for (double x = 100; x <= 131; x += 0.5) {
      const DXPoint s = JXTwirlSourcePoint(x, y, 0, 0, 1.0f / 600, 2.5f);
      EXPECT_GE(s.x, DXRectGetMinX(b) - 1);
      EXPECT_LE(s.x, DXRectGetMaxX(b) + 1);
      EXPECT_GE(s.y, DXRectGetMinY(b) - 1);
      EXPECT_LE(s.y, DXRectGetMaxY(b) + 1);
    }
  // Rounded outward: the corners (100, 40) and (131, 61) are traced.
  DXRect ends = traceRect(
      d, [](double x, double y, double, double, float, float, DXRect* bound) { JXTraceGrow(bound, x, y); }, 0, 0, 1, 0);
  // The trace function here adds each point it is given unmoved, so the result is the box of the
  // points walked: 131 - 100 = 31 wide and 61 - 40 = 21 high.
  expectRect(ends, 100, 40, 31, 21);
}

// A rectangle too long to walk is answered with its union with the disc
// instead of hanging.
TEST(JXSwirlDistortions, HugeRectanglesAreNotWalked) {
  MRAutoreleasePool pool;
  filter_test::Pattern p = filter_test::pattern(8, 8, false);
  // A radius of 1000 is above the twirl's threshold of 500, so a rectangle of ordinary size would
  // be traced.
  Ref<JXFilter> f = swirl("JXTwirlDistortion", p.image.get(), 0, 0, 1000, 1);
  Output out = read(f.get());
  MRObject* info = option(out.only(), "user_info");
  auto* twirl = static_cast<JXTwirlDistortion*>(f.get());
  // The rectangle is only 10 high and cuts through the disc, so neither shortcut for a rectangle
  // outside or around it applies. The union keeps its x range and takes y from -1000 to 1000 from
  // the disc.
  expectRect(twirl->regionOf(0, DXRectMake(-1e12, 0, 2e12, 10), info), -1e12, -1000, 2e12, 2000);
}

TEST(JXSwirlDistortions, PixelsFollowTheMaps) {
  MRAutoreleasePool pool;
  filter_test::Pattern p = filter_test::pattern(24, 20, false);
  struct Case {
    const char* name;
    double cx, cy, r, a;
  } cases[] = {{"JXTwirlDistortion", 12, 10, 9, 3.14159},
               {"JXTwirlDistortion", 5, 15, 14, -2},
               {"JXVortexDistortion", 12, 10, 9, 20},
               {"JXVortexDistortion", 12.5, 9.5, 7, -6}};
  // The cases cover both signs of the angle and a twirl disc that reaches past the image. The last
  // one places the vortex on a pixel's centre, so that d is 0 there.
  for (const Case& c : cases) {
    Ref<JXFilter> f = swirl(c.name, p.image.get(), c.cx, c.cy, c.r, c.a);
    Ref<MRObject> out = f->valueForKey(S("outputImage").get());
    const bool vortex = std::string(c.name) == "JXVortexDistortion";
    // The compared area of 30 by 26 is larger than the 24 by 20 pattern, so pixels beyond the
    // image's edges are checked too.
    EXPECT_LE(worstMappedError(dynamic_cast<JXImage*>(out.get()), p, 30, 26,
                               [&](double x, double y, double* sx, double* sy) {
                                 swirlMap(vortex, c.cx, c.cy, c.r, c.a, x, y, sx, sy);
                               }),
              2)
        << c.name << " " << c.r;
  }
}

TEST(JXSwirlDistortions, VortexMapsItsCentreToItself) {
  // The vortex angle divides by the distance, which is zero here. The centre must come back
  // exactly, not as NaN.
  const DXPoint s = JXVortexSourcePoint(7, 9, 7, 9, 1.0f / 50, 30);
  EXPECT_EQ(s.x, 7);
  EXPECT_EQ(s.y, 9);
}

TEST(JXCircularWrap, LargeOrInfiniteInputsGiveNothing) {
  MRAutoreleasePool pool;
  Ref<JXImage> infinite = JXImage::imageWithColor(JXColor::colorWithRed(1, 0, 0).get());
  // One buffer serves both images: read as a single row of 20001 pixels, or as 20001 rows of one
  // pixel with a stride of 4 bytes.
  std::vector<uint8_t> bytes(20001 * 4, 255);
  Ref<MRData> data = MRData::dataWithBytes(bytes.data(), bytes.size());
  Ref<JXImage> wide =
      JXImage::imageWithBitmapData(data.get(), 20001 * 4, DXSizeMake(20001, 1), kJXFormatRGBA8, nullptr);
  Ref<JXImage> tall = JXImage::imageWithBitmapData(data.get(), 4, DXSizeMake(1, 20001), kJXFormatRGBA8, nullptr);
  for (JXImage* image : {infinite.get(), wide.get(), tall.get()}) {
    Ref<JXFilter> f = filter_test::make("JXCircularWrap", {{"inputImage", image}});
    Output out = read(f.get());
    EXPECT_EQ(out.object.get(), nullptr);
    EXPECT_TRUE(out.applications.empty());
  }
}

TEST(JXCircularWrap, RecordsTheWrapOfTheBand) {
  MRAutoreleasePool pool;
  filter_test::Pattern p = filter_test::pattern(100, 50, false);
  struct Case {
    double r, a;
    float R;
  } cases[] = {{150, 0, 150}, {0, 0, 0.01f}, {-3, 1, 0.01f}};
  // A radius of zero or less is replaced by 0.01, which keeps the division by R finite.
  for (const Case& c : cases) {
    Ref<JXVector> centre = vec(150, 150);
    Ref<MRNumber> r = number(c.r), a = number(c.a);
    Ref<JXFilter> f = filter_test::make("JXCircularWrap", {{"inputImage", p.image.get()},
                                                           {"inputCenter", centre.get()},
                                                           {"inputRadius", r.get()},
                                                           {"inputAngle", a.get()}});
    Output out = read(f.get());
    ASSERT_EQ(out.applications.size(), 1u);
    const JXFilterApplication& app = out.only();
    EXPECT_EQ(app.kernelName, "circularWrap");
    EXPECT_EQ(app.regionSelector, MR_SELECTOR("wrapROI:forRect:"));
    EXPECT_EQ(option(app, "user_info"), nullptr);
    // The 100 columns span 99 steps along an arc of radius R, with the angle falling as the column
    // rises. For R = 150 they run from 0 down to -0.66, so B is the lower end.
    const float af = static_cast<float>(c.a), B = af - 99.0f / c.R, lo = std::min(af, B);
    EXPECT_FLOAT_EQ(numberArgument(app, 2), 0.5f - c.R) << c.r;
    EXPECT_FLOAT_EQ(numberArgument(app, 3), -c.R) << c.r;  // (w - 1) / (B - a)
    EXPECT_FLOAT_EQ(numberArgument(app, 5), lo) << c.r;
    if (c.r == 150) {
      // B = -99/150 = lo, hi = 0, R2 = 199; no quadrant point.
      const DXRect d = definitionExtent(app);
      // The band is 50 rows deep, so its radii run from 150 to 199. At -0.66 radians the inner
      // edge gives the left side, about 268.5, and the outer edge gives the lowest y, about 28;
      // angle 0 gives the right side at 349 and the top at 150.
      const double x0 = 150 + 150 * std::cos(B), x1 = 150 + 199;
      EXPECT_NEAR(d.origin.x, std::floor(x0), 1);
      EXPECT_NEAR(DXRectGetMaxX(d), x1, 1);
      EXPECT_NEAR(d.origin.y, std::floor(150 + 199 * std::sin(B)), 1);
      EXPECT_NEAR(DXRectGetMaxY(d), 150, 1);
    }
    auto* wrap = static_cast<JXCircularWrap*>(f.get());
    EXPECT_TRUE(DXRectIsInfinite(wrap->wrapROI(0, DXRectMake(0, 0, 5, 5))));
  }
}

// One column spans no angle: K is 0/0, taken as -R like every other width.
TEST(JXCircularWrap, OneColumnWideInputKeepsAFiniteScale) {
  MRAutoreleasePool pool;
  filter_test::Pattern p = filter_test::pattern(1, 10, false);
  Ref<JXFilter> f = filter_test::make("JXCircularWrap", {{"inputImage", p.image.get()}});
  Output out = read(f.get());
  ASSERT_EQ(out.applications.size(), 1u);
  // No radius was set, so the expected scale of -150 is the negative of the default radius.
  EXPECT_FLOAT_EQ(numberArgument(out.only(), 3), -150.0f);
}

TEST(JXCircularWrap, PixelsFollowThePolarMap) {
  MRAutoreleasePool pool;
  filter_test::Pattern p = filter_test::pattern(20, 6, false);
  const double cx = 16, cy = 16, R = 8, a = 0.3;
  Ref<JXVector> centre = vec(cx, cy);
  Ref<MRNumber> r = number(R), an = number(a);
  Ref<JXFilter> f = filter_test::make("JXCircularWrap", {{"inputImage", p.image.get()},
                                                         {"inputCenter", centre.get()},
                                                         {"inputRadius", r.get()},
                                                         {"inputAngle", an.get()}});
  Output out = read(f.get());
  ASSERT_EQ(out.applications.size(), 1u);
  // The 20 columns span 19 / 8 = 2.375 radians, from 0.3 down to -2.075. Those two angles map to x
  // = 0.5 and x = 19.5, the centres of the first and last columns.
  const double B = a - 19 / R, lo = B, K = -R;
  // The domain is the band's box: the sampling's half-pixel fringe beyond
  // it is cut.
  EXPECT_LE(worstMappedError(
                out.image(), p, 32, 32,
                [&](double x, double y, double* sx, double* sy) {
                  const double dx = x - cx, dy = y - cy;
                  double phi = std::atan2(dy, dx);
                  // fmod keeps the sign of its argument, so a full turn is added and the remainder
                  // taken again to bring the angle into the turn that starts at lo. An angle of -3
                  // lies 0.925 below lo and becomes about 3.283.
                  phi = lo + std::fmod(std::fmod(phi - lo, 2 * M_PI) + 2 * M_PI, 2 * M_PI);
                  *sx = (phi - lo) * K + 0.5 - (a - lo) * K;
                  *sy = std::hypot(dx, dy) + 0.5 - R;
                },
                definitionExtent(out.only())),
            2);
}

// Large discs take the traced bound: rendered in tiles, every pixel still
// reads its source.
TEST(JXSwirlDistortions, PixelsOfLargeDiscsFollowTheMaps) {
  MRAutoreleasePool pool;
  filter_test::Pattern p = filter_test::pattern(700, 640, false);
  struct Case {
    const char* name;
    // Both radii are above their thresholds of 500 and 300. The twirl's disc covers the whole
    // image, whose corners lie about 474 from the centre, while the vortex's leaves the corners
    // outside. Its angle is large because it is divided by the distance: at 100 from the centre
    // the turn is about 1.46 radians.
    double r, a;
  } cases[] = {{"JXTwirlDistortion", 520, 2.5}, {"JXVortexDistortion", 330, 300}};
  for (const Case& c : cases) {
    Ref<JXFilter> f = swirl(c.name, p.image.get(), 350, 320, c.r, c.a);
    Output out = read(f.get());
    const bool vortex = std::string(c.name) == "JXVortexDistortion";
    EXPECT_LE(worstMappedError(out.image(), p, 700, 640,
                               [&](double x, double y, double* sx, double* sy) {
                                 swirlMap(vortex, 350, 320, c.r, c.a, x, y, sx, sy);
                               }),
              2)
        << c.name;
  }
}
