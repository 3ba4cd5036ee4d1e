#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/runtime/autorelease_pool.h"
#include "tests/filters/effects/stylize_test_support.h"

using namespace stylize_test;

// Bloom and gloom hand their kernels the same arguments and domains: the
// image's domain for radius 0 (both samplers read the image, no blur), the
// blurred image's larger one for a positive radius.
TEST(JXGlow, SamplersAndDomains) {
  MRAutoreleasePool pool;
  filter_test::Pattern p = filter_test::pattern(10, 8, false);
  for (double radius : {0.0, 10.0}) {
    DXRect domains[2];
    int i = 0;
    for (const char* name : {"JXBloom", "JXGloom"}) {
      Ref<JXFilter> f = filter_test::make(name, {{"inputImage", p.image.get()}});
      f->setValue_forKey(number(radius).get(), S("inputRadius").get());
      Output out = read(f.get());
      std::vector<JXFilterApplication> glow = of(out, name == std::string("JXBloom") ? "bloom" : "gloom");
      ASSERT_EQ(glow.size(), 1u) << name;
      EXPECT_NEAR(numberArgument(glow[0], 2), 1, 0) << name;
      EXPECT_EQ(blurRadii(out), radius > 0 ? std::vector<double>{radius} : std::vector<double>{}) << name;
      domains[i++] = definitionExtent(glow[0]);
    }
    expectRect(domains[1], domains[0].origin.x, domains[0].origin.y, domains[0].size.width, domains[0].size.height,
               "the same domain");
    if (radius > 0) {
      EXPECT_LT(domains[0].origin.x, 0);
      EXPECT_GT(domains[0].size.width, 10);
    } else {
      expectRect(domains[0], 0, 0, 10, 8, "radius 0");
    }
  }
}

// A nil radius leaves the blur option without a value: the second sampler
// reads the image itself.
TEST(JXGlow, NilRadiusReadsTheImage) {
  MRAutoreleasePool pool;
  filter_test::Pattern p = filter_test::pattern(10, 8, false);
  Ref<JXFilter> f = filter_test::make("JXBloom", {{"inputImage", p.image.get()}});
  f->setValue_forKey(nullptr, S("inputRadius").get());
  Output out = read(f.get());
  ASSERT_EQ(out.applications.size(), 1u);
  expectRect(definitionExtent(out.only()), 0, 0, 10, 8, "domain");
}

// Radius 0: the blur is the image itself, so the bloom is c·(1 + k) and
// the gloom c·(1 + (c/α − 1)·k), premultiplied, held to the pixel's alpha.
TEST(JXGlowPixels, RadiusZeroMatchesTheReference) {
  MRAutoreleasePool pool;
  filter_test::Pattern p = filter_test::pattern(9, 7, false, 5);
  const double k = 0.6;
  for (const char* name : {"JXBloom", "JXGloom"}) {
    const bool bloom = std::string(name) == "JXBloom";
    Ref<JXFilter> f = filter_test::make(name, {{"inputImage", p.image.get()}});
    f->setValue_forKey(number(0).get(), S("inputRadius").get());
    f->setValue_forKey(number(k).get(), S("inputIntensity").get());
    Output out = read(f.get());
    EXPECT_LE(worstError(out.image(), 9, 7,
                         [&](double x, double y) {
                           Pixel c = around(p, x, y, 0, 0), r{};
                           const double a = bloom ? std::min(c[3] * (1 + k), 1.0) : c[3];
                           for (int i = 0; i < 3; i++) {
                             const double m = c[3] > 0 ? c[i] / c[3] : 0;
                             r[i] = std::min(bloom ? c[i] * (1 + k) : c[i] * (1 + (m - 1) * k), a);
                           }
                           r[3] = a;
                           return r;
                         }),
              2)
        << name;
  }
}
