/*
 * Checks the linear, radial and Gaussian gradient filters on two levels. Filters are made by name
 * and given inputs by key; read() then yields the output image together with the kernel
 * applications behind it, so that kernel names, arguments and extents can be compared without
 * drawing. The pixel tests go on to render that image to 8-bit RGBA and compare single pixels
 * through at() and expectPixel(). Colours are given unpremultiplied, but the pixels that come back
 * are premultiplied, and the expected values are written that way.
 */
#include "filters/generators/jx_gradients.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/runtime/autorelease_pool.h"
#include "tests/filters/effects/distortion_test_support.h"

using namespace distortion_test;

namespace {

Ref<JXColor> rgba(double r, double g, double b, double a = 1) { return JXColor::colorWithRed(r, g, b, a); }

// Rows are stored top first, so the row counted from the bottom is flipped. In a 32 by 4 image,
// column 1 of row 1 is at ((4 - 1 - 1) * 32 + 1) * 4 = 260. The four bytes are scaled to 0 ... 1.
Pixel at(const std::vector<uint8_t>& r, int w, int h, int col, int rowFromBottom) {
  const size_t i = (static_cast<size_t>(h - 1 - rowFromBottom) * w + col) * 4;
  return {r[i] / 255.0, r[i + 1] / 255.0, r[i + 2] / 255.0, r[i + 3] / 255.0};
}

// The default tolerance passes a difference of two 8-bit levels and fails one of three. All four
// channels are compared even after one has failed.
void expectPixel(Pixel got, Pixel want, const std::string& what, double tolerance = 2.5 / 255) {
  for (int k = 0; k < 4; k++) EXPECT_NEAR(got[k], want[k], tolerance) << what << " channel " << k;
}

}  // namespace

// Versions: −1 and anything above 1 store 1, others are kept; a copy keeps
// the version; version 0 exchanges the colours handed to the kernel.
TEST(JXLinearGradient, VersionsExchangeTheColours) {
  MRAutoreleasePool pool;
  struct Case {
    int32_t asked, stored;
  } cases[] = {{-1, 1}, {5, 1}, {1, 1}, {0, 0}, {-2, -2}};
  for (const Case& c : cases) {
    Ref<JXFilter> f = JXFilter::filterWithName(S("JXLinearGradient").get(), c.asked);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->compatibilityVersion(), c.stored) << c.asked;
    // The copy is taken before setDefaults, so its version can come only from the filter it was
    // copied from.
    Ref<MRObject> copy = f->copy();
    EXPECT_EQ(static_cast<JXFilter*>(copy.get())->compatibilityVersion(), c.stored) << c.asked;
    f->setDefaults();
    Output out = read(f.get());
    ASSERT_EQ(out.applications.size(), 1u);
    EXPECT_EQ(out.only().kernelName, "colorAxialShading");
    MRObject* color0 = f->valueForKey(S("inputColor0").get()).get();
    // Compares object identity, not colour values: argument 2 is the inputColor0 object itself
    // exactly when the stored version is 0. The row with -2 shows that other versions below 1 do
    // not exchange the colours.
    EXPECT_EQ(out.only().arguments[2].get() == color0, c.stored == 0) << c.asked;
    EXPECT_TRUE(DXRectIsInfinite(out.image()->extent()));
  }
}

// The ends of the line: inputColor0 at point 0 (version 1), inputColor1 at
// point 1, clamped beyond; version 0 the other way round.
TEST(JXGradientsPixels, LinearEnds) {
  MRAutoreleasePool pool;
  Ref<JXVector> p0 = vec(4, 0), p1 = vec(28, 0);
  Ref<JXColor> c0 = rgba(1, 0, 0), c1 = rgba(0, 0, 1, 0.5);
  // Asking for -1 stores version 1, so the two passes cover the plain and the exchanged order.
  for (int32_t version : {-1, 0}) {
    Ref<JXFilter> f = JXFilter::filterWithName(S("JXLinearGradient").get(), version);
    f->setDefaults();
    for (auto [key, value] : {std::pair<const char*, MRObject*>{"inputPoint0", p0.get()}, {"inputPoint1", p1.get()},
                              {"inputColor0", c0.get()}, {"inputColor1", c1.get()}})
      f->setValue_forKey(value, S(key).get());
    std::vector<uint8_t> r = filter_test::render(read(f.get()).image(), 32, 4);
    // The second colour is blue at alpha 0.5, which premultiplied is (0, 0, 0.5, 0.5).
    const Pixel red{1, 0, 0, 1}, blue{0, 0, 0.5, 0.5};
    expectPixel(at(r, 32, 4, 1, 1), version == 0 ? blue : red, "before point 0");
    expectPixel(at(r, 32, 4, 30, 1), version == 0 ? red : blue, "beyond point 1");
    // Pixel 15 lies at t = 11.5 / 24 along the line.
    const double t = 11.5 / 24, u = version == 0 ? 1 - t : t;
    // Pixel 15 has its middle at x = 15.5, which is 11.5 into the 24 between the points, so t is
    // about 0.479. The plain order gives about (0.521, 0, 0.240, 0.760); the exchanged order uses
    // u = 0.521 and gives about (0.479, 0, 0.260, 0.740).
    expectPixel(at(r, 32, 4, 15, 1), {1 - u, 0, 0.5 * u, 1 - 0.5 * u}, "middle", 0.01);
  }
}

// The radial ramp is 0 at r0 and 1 at r1, also when r0 is the larger; a
// transparent outer colour bounds the image by the bigger circle, equal
// radii draw a hard circle.
TEST(JXGradientsPixels, RadialRampAndDomain) {
  MRAutoreleasePool pool;
  Ref<JXVector> c = vec(20.5, 20.5);
  Ref<JXColor> opaque = rgba(1, 1, 1), clear = rgba(0, 0, 0, 0);
  // The finite extents are the circle's bounds rounded outward to whole pixels. With centre 20.5
  // and radius 16 the circle spans 4.5 ... 36.5, giving 4 ... 37, a side of 33; radius 10 spans
  // 10.5 ... 30.5, giving 10 ... 31, a side of 21.
  struct Case {
    double r0, r1;
    bool clearOutside;
    DXRect extent;  // null for infinite
  } cases[] = {
      {4, 16, false, DXRectNull},
      {16, 4, false, DXRectNull},
      {4, 16, true, DXRectMake(4, 4, 33, 33)},
      {10, 10, true, DXRectMake(10, 10, 21, 21)},
  };
  for (const Case& k : cases) {
    Ref<MRNumber> r0 = number(k.r0), r1 = number(k.r1);
    Ref<JXFilter> f = filter_test::make("JXRadialGradient",
                                        {{"inputCenter", c.get()}, {"inputRadius0", r0.get()}, {"inputRadius1", r1.get()},
                                         {"inputColor0", opaque.get()}, {"inputColor1", k.clearOutside ? clear.get() : rgba(0, 0, 0).get()}});
    Output out = read(f.get());
    ASSERT_EQ(out.applications.size(), 1u);
    EXPECT_EQ(out.only().kernelName, "colorRadialShading");
    if (DXRectIsNull(k.extent))
      EXPECT_TRUE(DXRectIsInfinite(out.image()->extent()));
    else
      expectRect(out.image()->extent(), k.extent.origin.x, k.extent.origin.y, k.extent.size.width, k.extent.size.height);
    // The ramp is a line in the distance d, namely d * X + Y. For radii 4 and 16 that means X =
    // 1/12 and Y = -1/3; for 16 and 4 it means X = -1/12 and Y = 4/3.
    JXVector* ramp = vectorArgument(out.only(), 1);
    // Equal radii would leave the ramp without a finite slope. The expected ramp therefore starts
    // 0.001 inside the circle: for radius 10 it runs from 9.999 to 10, a slope of about 1000.
    const double r0f = k.r0 == k.r1 ? k.r0 - 0.001 : k.r0;
    EXPECT_NEAR(r0f * ramp->X() + ramp->Y(), 0, 2e-3);
    EXPECT_NEAR(k.r1 * ramp->X() + ramp->Y(), 1, 1e-3);
    std::vector<uint8_t> r = filter_test::render(out.image(), 41, 41);
    // 10 pixels from the centre on the 4 ... 16 ramp: halfway.
    if (k.r0 != k.r1 && !k.clearOutside) {
      // Column 30 has its middle at 30.5, ten from the centre. Both orders give one half: (10 - 4)
      // / 12 and (10 - 16) / -12. The outer colour here is opaque black, so alpha stays 1.
      const double t = (10 - k.r0) / (k.r1 - k.r0);
      expectPixel(at(r, 41, 41, 30, 20), {1 - t, 1 - t, 1 - t, 1}, "ramp", 0.02);
    }
    if (k.r0 == k.r1) {
      // Columns 25 and 35 lie 5 and 15 from the centre, well clear of the edge at 10.
      expectPixel(at(r, 41, 41, 25, 20), {1, 1, 1, 1}, "inside the hard circle");
      expectPixel(at(r, 41, 41, 35, 20), {0, 0, 0, 0}, "outside the hard circle");
    }
  }
}

// The Gaussian: bounded by the square of side 2r with a transparent outer
// colour, infinite otherwise; the centre colour at the centre.
TEST(JXGradientsPixels, GaussianDomainAndCentre) {
  MRAutoreleasePool pool;
  Ref<JXFilter> f = filter_test::make("JXGaussianGradient", {});
  Output out = read(f.get());
  ASSERT_EQ(out.applications.size(), 1u);
  EXPECT_EQ(out.only().kernelName, "gaussianDot");
  // With the defaults, the side of 600 means a radius of 300, and the square is centred on (150,
  // 150).
  expectRect(out.image()->extent(), -150, -150, 600, 600);
  // An alpha of 0.01 is enough to make the image infinite; the bounded extent needs an outer
  // colour that is fully transparent.
  Ref<JXColor> grey = rgba(0, 0, 0, 0.01);
  f->setValue_forKey(grey.get(), S("inputColor1").get());
  EXPECT_TRUE(DXRectIsInfinite(read(f.get()).image()->extent()));
  Ref<JXVector> c = vec(8.5, 8.5);
  Ref<MRNumber> radius = number(6);
  Ref<JXColor> clear = rgba(0, 0, 0, 0);
  Ref<JXFilter> g = filter_test::make("JXGaussianGradient", {{"inputCenter", c.get()}, {"inputRadius", radius.get()},
                                                             {"inputColor1", clear.get()}});
  std::vector<uint8_t> r = filter_test::render(read(g.get()).image(), 17, 17);
  expectPixel(at(r, 17, 17, 8, 8), {1, 1, 1, 1}, "centre");
  // Column 14 lies exactly one radius, 6 pixels, from the centre, so almost nothing is left there.
  // Column 10, two pixels out, must have more alpha, which checks the direction of the falloff.
  const Pixel edge = at(r, 17, 17, 14, 8);
  EXPECT_LT(edge[3], 0.02);
  EXPECT_GT(at(r, 17, 17, 10, 8)[3], edge[3]);
}
