/*
 * Checks two distortions that shift where the input is read, one by the colour of a displacement
 * image, the other by the slope of a repeating texture's brightness. The first tests look at
 * recorded arguments, regions and refusals. The last recomputes each shift on the CPU and passes
 * it as a mapping to worstMappedError, which compares it with the filter's output. The texture's
 * period of size minus one links the region test with the pixel test.
 */
#include "filters/effects/jx_displacement_distortions.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/razador/data.h"
#include "platform/runtime/autorelease_pool.h"
#include "tests/filters/effects/distortion_test_support.h"

using namespace distortion_test;

namespace {

double fract(double v) { return v - std::floor(v); }
// The weights add up to 1, so a grey keeps its value. Alpha is left out.
double luma(const Pixel& p) { return p[0] * 0.2125 + p[1] * 0.7154 + p[2] * 0.0721; }

}  // namespace

// Scale 0 moves nothing, yet the kernel still runs instead of the input being handed back. The
// output keeps the input's 12 × 10 extent, although the displacement image is 30 × 30.
TEST(JXDisplacementDistortion, AppliesEvenAtScaleZero) {
  MRAutoreleasePool pool;
  filter_test::Pattern p = filter_test::pattern(12, 10, false), d = filter_test::pattern(30, 30, false, 3);
  Ref<MRNumber> zero = number(0);
  Ref<JXFilter> f = filter_test::make(
      "JXDisplacementDistortion",
      {{"inputImage", p.image.get()}, {"inputDisplacementImage", d.image.get()}, {"inputScale", zero.get()}});
  Output out = read(f.get());
  ASSERT_EQ(out.applications.size(), 1u);
  const JXFilterApplication& a = out.only();
  EXPECT_EQ(a.kernelName, "displaceFromImage");
  EXPECT_FALSE(a.regionSelector);
  EXPECT_EQ(option(a, "user_info"), nullptr);
  EXPECT_EQ(numberArgument(a, 2), 0);
  expectRect(out.image()->extent(), 0, 0, 12, 10);
}

TEST(JXGlassDistortion, TexturePeriodIsOnePixelLessThanItsSize) {
  MRAutoreleasePool pool;
  filter_test::Pattern p = filter_test::pattern(8, 8, false), t = filter_test::pattern(64, 64, false, 1);
  // With the centre at the origin, the periods begin at multiples of 63, which keeps the regions
  // below easy to work out.
  Ref<JXVector> centre = vec(0, 0);
  Ref<MRNumber> scale = number(10);
  Ref<JXFilter> f = filter_test::make("JXGlassDistortion", {{"inputImage", p.image.get()},
                                                            {"inputTexture", t.image.get()},
                                                            {"inputCenter", centre.get()},
                                                            {"inputScale", scale.get()}});
  Output out = read(f.get());
  ASSERT_EQ(out.applications.size(), 1u);
  const JXFilterApplication& a = out.only();
  EXPECT_EQ(a.kernelName, "glassDistort");
  EXPECT_EQ(a.regionSelector, MR_SELECTOR("regionOf:destRect:userInfo:"));
  EXPECT_FLOAT_EQ(vectorArgument(a, 6)->X(), 63);
  auto* glass = static_cast<JXGlassDistortion*>(f.get());
  MRObject* info = option(a, "user_info");
  // The shift is at most half the scale in each direction, so scale 10 adds 5 pixels on every
  // side.
  expectRect(glass->regionOf(0, DXRectMake(10, 20, 5, 6), info), 5, 15, 15, 16);
  // (70, 80, 20, 10) lies in the second period: texture pixels 7 to 28
  // across (the right edge and the neighbour one pixel on), 17 to 28 up.
  expectRect(glass->regionOf(1, DXRectMake(70, 80, 20, 10), info), 7, 17, 21, 11);
  // Across a period boundary: the whole period.
  expectRect(glass->regionOf(1, DXRectMake(50, 80, 20, 10), info), 0, 17, 63, 11);
  // Both axes cross 63 here, so the region is the full period both ways; above, only x did and y
  // kept its narrow range.
  expectRect(glass->regionOf(1, DXRectMake(50, 60, 20, 10), info), 0, 0, 63, 63);
}

// A texture 1 pixel wide has a period of 1 - 1 = 0, whatever its height, and a plain colour is
// infinite and has no size to repeat by. Either one must yield no image and no kernel application.
TEST(JXGlassDistortion, TextureWithoutAPeriodGivesNothing) {
  MRAutoreleasePool pool;
  filter_test::Pattern p = filter_test::pattern(8, 8, false), one = filter_test::pattern(1, 5, false);
  Ref<JXImage> infinite = JXImage::imageWithColor(JXColor::colorWithRed(0.5, 0.5, 0.5).get());
  for (JXImage* texture : {one.image.get(), infinite.get()}) {
    Ref<JXFilter> f =
        filter_test::make("JXGlassDistortion", {{"inputImage", p.image.get()}, {"inputTexture", texture}});
    Output out = read(f.get());
    EXPECT_EQ(out.object.get(), nullptr);
    EXPECT_TRUE(out.applications.empty());
  }
}

TEST(JXDisplacementDistortions, PixelsFollowTheDisplacement) {
  MRAutoreleasePool pool;
  filter_test::Pattern p = filter_test::pattern(24, 20, false);
  {
    filter_test::Pattern d = filter_test::pattern(24, 20, false, 5);
    Ref<MRNumber> scale = number(6);
    Ref<JXFilter> f = filter_test::make(
        "JXDisplacementDistortion",
        {{"inputImage", p.image.get()}, {"inputDisplacementImage", d.image.get()}, {"inputScale", scale.get()}});
    Output out = read(f.get());
    EXPECT_LE(worstMappedError(out.image(), p, 24, 20,
                               [&](double x, double y, double* sx, double* sy) {
                                 // Half the alpha is the neutral level, so a fully transparent
                                 // pixel, all zeros, shifts nothing. An opaque pixel with red 1
                                 // shifts x by (1 - 0.5) × 6 = 3.
                                 const Pixel m = bilinear(d, x, y);
                                 *sx = x + (m[0] - m[3] / 2) * 6;
                                 *sy = y + (m[1] - m[3] / 2) * 6;
                               }),
              2);
  }
  {
    filter_test::Pattern t = filter_test::pattern(9, 7, true, 2);
    // The periods 8 and 6 are the 9 × 7 texture's size less one.
    const double cx = 0.25, cy = 0.25, w = 8, h = 6, s = 5;
    Ref<JXVector> centre = vec(cx, cy);
    Ref<MRNumber> scale = number(s);
    Ref<JXFilter> f = filter_test::make("JXGlassDistortion", {{"inputImage", p.image.get()},
                                                              {"inputTexture", t.image.get()},
                                                              {"inputCenter", centre.get()},
                                                              {"inputScale", scale.get()}});
    Output out = read(f.get());
    // Wraps the point into one period and adds 0.5 to begin at the first texel's centre. The
    // result stays within 0.5 to 8.5 across, between the centres of the first and ninth texels, so
    // the interpolation never reads past the edge.
    auto height = [&](double x, double y) {
      return luma(bilinear(t, fract((x - cx) / w) * w + 0.5, fract((y - cy) / h) * h + 0.5));
    };
    EXPECT_LE(worstMappedError(out.image(), p, 24, 20,
                               [&](double x, double y, double* sx, double* sy) {
                                 // The slope is the difference to the neighbour one pixel on,
                                 // times 8 and clamped. A slope of 0.05 gives 0.4 × 2.5 = 1 pixel;
                                 // from 0.125 upwards the shift stays at 2.5, half the scale.
                                 const double h0 = height(x, y);
                                 *sx = x + std::clamp((height(x + 1, y) - h0) * 8, -1.0, 1.0) * s / 2;
                                 *sy = y + std::clamp((height(x, y + 1) - h0) * 8, -1.0, 1.0) * s / 2;
                               }),
              2);
  }
}
