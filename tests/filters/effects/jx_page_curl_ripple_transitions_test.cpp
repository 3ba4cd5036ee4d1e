#include "filters/effects/jx_page_curl_ripple_transitions.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/runtime/autorelease_pool.h"
#include "tests/filters/effects/transition_test_support.h"

using namespace transition_test;
using namespace distortion_test;

// The page curl reads the whole shading image for any destination and the
// destination itself of the source and the back side; its domain grows by
// the radius's whole part and takes in the target under the page.
TEST(JXPageCurlTransition, RegionsAndDomain) {
  MRAutoreleasePool pool;
  Pair images(24, 20);
  filter_test::Pattern shading = filter_test::pattern(16, 4, true, 5);
  struct Case {
    double radius, angle, t, grow;
  } cases[] = {{0.5, 0, 0.5, 0}, {3.7, 0, 0.5, 3}, {3.7, 2.5, 0.2, 3}, {10, -1, 1, 10}};
  for (const Case& c : cases) {
    Ref<JXFilter> f = make("JXPageCurlTransition", images,
                           {{"inputBacksideImage", images.target.image}, {"inputShadingImage", shading.image},
                            {"inputExtent", V(0, 0, 24, 20)}, {"inputRadius", N(c.radius)},
                            {"inputAngle", N(c.angle)}, {"inputTime", N(c.t)}});
    Output out = read(f.get());
    ASSERT_EQ(out.applications.size(), 2u);
    const JXFilterApplication& curl = out.applications[0];
    const std::string what = "radius " + std::to_string(c.radius) + " angle " + std::to_string(c.angle);
    EXPECT_EQ(curl.kernelName, "pageCurlTransition");
    EXPECT_EQ(curl.regionSelector, MR_SELECTOR("regionOf:destRect:userInfo:"));
    EXPECT_EQ(out.applications[1].kernelName, "sOver");
    auto* filter = static_cast<JXPageCurlTransition*>(f.get());
    MRObject* info = option(curl, "user_info");
    for (DXRect d : {DXRectMake(0, 0, 5, 5), DXRectMake(-300, 40, 2, 900)}) {
      expectRect(filter->regionOf(2, d, info), 0, 0, 16, 4, what + " shading");
      expectRect(filter->regionOf(0, d, info), d.origin.x, d.origin.y, d.size.width, d.size.height, what);
      expectRect(filter->regionOf(1, d, info), d.origin.x, d.origin.y, d.size.width, d.size.height, what);
    }
    // The page's domain: the source joined with the back side carried by
    // the mirror (the recorded columns and translation), rounded out to
    // whole pixels, then grown by the radius's whole part.
    const JXVector *m1 = vectorArgument(curl, 9), *m2 = vectorArgument(curl, 10), *mt = vectorArgument(curl, 11);
    double x0 = 0, y0 = 0, x1 = 24, y1 = 20;
    for (double X : {0.0, 24.0})
      for (double Y : {0.0, 20.0}) {
        const double x = m1->X() * X + m2->X() * Y + mt->X(), y = m1->Y() * X + m2->Y() * Y + mt->Y();
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
      }
    x0 = std::floor(x0) - c.grow, y0 = std::floor(y0) - c.grow, x1 = std::ceil(x1) + c.grow, y1 = std::ceil(y1) + c.grow;
    expectRect(definitionExtent(curl), x0, y0, x1 - x0, y1 - y0, what + " domain");
  }
}

// The ripple reads both images over the destination grown by |scale|, a
// negative scale too, and the whole shading image.
TEST(JXRippleTransition, RegionsGrowByTheScale) {
  MRAutoreleasePool pool;
  Pair images(24, 20);
  filter_test::Pattern shading = filter_test::pattern(16, 4, true, 5);
  for (double scale : {50.0, -12.5, 0.0}) {
    Ref<JXFilter> f = make("JXRippleTransition", images,
                           {{"inputShadingImage", shading.image}, {"inputScale", N(scale)}, {"inputTime", N(0.3)},
                            {"inputCenter", V(12, 10)}, {"inputExtent", V(0, 0, 24, 20)}});
    Output out = read(f.get());
    ASSERT_EQ(out.applications.size(), 1u);
    const JXFilterApplication& a = out.only();
    EXPECT_EQ(a.kernelName, "rippleTransition");
    auto* filter = static_cast<JXRippleTransition*>(f.get());
    MRObject* info = option(a, "user_info");
    const double g = std::fabs(scale);
    for (int i : {0, 1}) expectRect(filter->regionOf(i, DXRectMake(3, 4, 5, 6), info), 3 - g, 4 - g, 5 + 2 * g, 6 + 2 * g);
    expectRect(filter->regionOf(2, DXRectMake(3, 4, 5, 6), info), 0, 0, 16, 4, "shading");
    // The ring's radius: -9w at time 0 to the farthest corner at 1.
    const float w = 25, M = std::sqrt(12.0f * 12.0f + 10.0f * 10.0f);
    EXPECT_DOUBLE_EQ(vectorArgument(a, 4)->X(), double(float(double(0.3f) * (double(M) + 9.0 * w) - 9.0 * w)));
    EXPECT_DOUBLE_EQ(vectorArgument(a, 4)->Y(), double(1.0f / w));
  }
}
