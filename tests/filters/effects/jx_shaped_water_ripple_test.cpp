/*
 * Checks the water ripple filter from its wave table up to its pixels. The table is first read
 * back through the one-row image that the kernel samples, then the recorded arguments and regions
 * are checked with default inputs. The last test rebuilds the ripple in double precision from the
 * same table, so a change to the table moves both sides there and only the fixed entries of the
 * first test notice it.
 */
#include "filters/effects/jx_shaped_water_ripple.h"

#include <gtest/gtest.h>

#include <cmath>

#include "image/api/jx_sampler.h"
#include "platform/runtime/autorelease_pool.h"
#include "tests/filters/effects/distortion_test_support.h"

using namespace distortion_test;

TEST(JXShapedWaterRipple, WaveImageIsOneRowOfTheTable) {
  MRAutoreleasePool pool;
  JXImage* wave = JXShapedWaterRipple::wavePattern();
  ASSERT_NE(wave, nullptr);
  // A second call must return the same object: the wave image is shared, not rebuilt.
  EXPECT_EQ(wave, JXShapedWaterRipple::wavePattern());
  expectRect(wave->extent(), 0, 0, 200, 1);
  std::vector<uint8_t> pixels = filter_test::render(wave, 200, 1);
  ASSERT_EQ(pixels.size(), 800u);
  const int entries[][2] = {{0, 127}, {82, 240}, {112, 44}, {160, 35}, {199, 127}};
  for (const auto& e : entries)
    for (int k = 0; k < 4; k++) EXPECT_EQ(pixels[e[0] * 4 + k], e[1]) << e[0];
  for (int i = 0; i < 200; i++) EXPECT_EQ(pixels[i * 4], kJXShapedWaterRippleWave[i]) << i;
}

TEST(JXShapedWaterRipple, RecordsTheRippleAndIgnoresTheDuration) {
  MRAutoreleasePool pool;
  filter_test::Pattern p = filter_test::pattern(30, 20, false);
  // Only the image is set, so the numbers checked below come from the filter's default inputs.
  Ref<JXFilter> f = filter_test::make("JXShapedWaterRipple", {{"inputImage", p.image.get()}});
  Output out = read(f.get());
  ASSERT_EQ(out.applications.size(), 1u);
  const JXFilterApplication& a = out.only();
  EXPECT_EQ(a.kernelName, "shapedWaterRipple");
  EXPECT_EQ(a.regionSelector, MR_SELECTOR("regionOf:destRect:userInfo:"));
  expectRect(out.image()->extent(), 0, 0, 30, 20);
  JXVector *q0 = vectorArgument(a, 2), *q1 = vectorArgument(a, 3), *t = vectorArgument(a, 5), *s = vectorArgument(a, 6);
  ASSERT_TRUE(q0 && q1 && t && s);
  EXPECT_EQ(q0->X(), 440);
  EXPECT_EQ(q1->Y(), 460);
  EXPECT_FLOAT_EQ(t->X(), 1);     // 200 / 200
  // In the model of the pixel test the table index is d * 200 / width - (phase - 200). With these
  // defaults it starts at 200 for d = 0, past the last entry, so both neighbours clamp to entry
  // 199 and the slope is zero.
  EXPECT_FLOAT_EQ(t->Y(), -200);  // phase 0 - 200
  EXPECT_FLOAT_EQ(s->X(), 1 / 175.0f);
  EXPECT_FLOAT_EQ(s->Z(), 40);
  auto* ripple = static_cast<JXShapedWaterRipple*>(f.get());
  MRObject* info = option(a, "user_info");
  for (DXRect d : {DXRectMake(0, 0, 4, 4), DXRectMake(900, -50, 10, 300)}) {
    expectRect(ripple->regionOf(1, d, info), 0, 0, 200, 1);
    // The source region is the destination grown by 50 on each side. It is not cut to the image,
    // as the second rectangle far outside it shows.
    expectRect(ripple->regionOf(0, d, info), d.origin.x - 50, d.origin.y - 50, d.size.width + 100, d.size.height + 100);
  }

  f->setValue_forKey(number(17).get(), S("inputDuration").get());
  Output again = read(f.get());
  ASSERT_EQ(again.applications.size(), 1u);
  ASSERT_EQ(again.only().arguments.size(), a.arguments.size());
  // The comparison starts at 2, leaving out the two images that regionOf knows as 0 and 1.
  for (size_t i = 2; i < a.arguments.size(); i++)
    EXPECT_TRUE(a.arguments[i]->isEqual(again.only().arguments[i].get())) << i;
}

TEST(JXShapedWaterRipple, PixelsFollowTheRipple) {
  MRAutoreleasePool pool;
  filter_test::Pattern p = filter_test::pattern(26, 20, false);
  // The refraction alone, the shine alone, both.
  const double cases[][2] = {{2.5, 0}, {0, 0.38}, {2.5, 0.38}};
  for (const auto& [refraction, opacity] : cases) {
    // With width 30 and phase 230 the index is d * 200 / 30 - 30. It reaches 0 at d = 4.5 and 32
    // at the maximum distance of 9.3, so nearer the shape the wave is still flat.
    const double x0 = 6.3, y0 = 5.2, x1 = 15.1, y1 = 11.7, c = 2.1, width = 30, phase = 230, normal = 0.71,
                 maxDistance = 9.3, A = 1.2, E = 0.9, conc = 12;
    Ref<JXVector> p0 = vec(x0, y0), p1 = vec(x1, y1);
    Ref<JXFilter> f = filter_test::make(
        "JXShapedWaterRipple", {{"inputImage", p.image.get()}, {"inputPoint0", p0.get()}, {"inputPoint1", p1.get()}});
    const std::pair<const char*, double> numbers[] = {
        {"inputCornerRadius", c},         {"inputWavePatternWidth", width}, {"inputPhase", phase},
        {"inputRefraction", refraction},  {"inputNormalScale", normal},     {"inputMaxDistance", maxDistance},
        {"inputShineOpacity", opacity},   {"inputShineAngle", A},           {"inputShineElevation", E},
        {"inputShineConcentration", conc}};
    for (const auto& [key, value] : numbers) f->setValue_forKey(number(value).get(), S(key).get());
    Output out = read(f.get());
    auto table = [](double u) {
      u = std::clamp(u, 0.0, 199.0);
      // Capping the index at 198 keeps i + 1 inside the table; u = 199 then gives i = 198 and t =
      // 1, which is the last entry.
      const int i = std::min(static_cast<int>(std::floor(u)), 198);
      const double t = u - i;
      return (kJXShapedWaterRippleWave[i] * (1 - t) + kJXShapedWaterRippleWave[i + 1] * t) / 255.0;
    };
    const double lx = std::cos(A) * std::cos(E), ly = std::sin(A) * std::cos(E), lz = std::sin(E);
    // The corners are pulled in by the corner radius. Distance to this smaller rectangle, less c,
    // is the distance to the rounded one.
    const double qx0 = x0 + c, qy0 = y0 + c, qx1 = x1 - c, qy1 = y1 - c;
    EXPECT_LE(worstError(out.image(), 26, 20,
                         [&](double x, double y) {
                           const double qx = x - (qx0 + qx1) / 2, qy = y - (qy0 + qy1) / 2;
                           const double ex = std::max(std::fabs(qx) - (qx1 - qx0) / 2, 0.0);
                           const double ey = std::max(std::fabs(qy) - (qy1 - qy0) / 2, 0.0);
                           const double el = std::hypot(ex, ey), d = el - c;
                           const bool inside = d >= 0 && d / maxDistance <= 1;
                           const double dx = el > 0 ? std::copysign(ex, qx) / el : 0;
                           const double dy = el > 0 ? std::copysign(ey, qy) / el : 0;
                           const double i = d * 200 / width - (phase - 200);
                           // Outside the band the slope is zero, so the normal points straight up
                           // and the pixel reads its own place.
                           const double slope = inside ? (table(i + 1) - table(i - 1)) * 16 * normal : 0;
                           double nx = -dx * slope, ny = -dy * slope, nz = 1;
                           const double nl = std::sqrt(nx * nx + ny * ny + 1);
                           nx /= nl, ny /= nl, nz /= nl;
                           Pixel px = bilinear(p, x - nx * refraction, y - ny * refraction);
                           const double nd = nx * lx + ny * ly + nz * lz;
                           const double rz = -lz + 2 * nd * nz;
                           // The floor of 1e-6 keeps a negative base out of pow. A flat normal
                           // still shines within the band: rz = sin(0.9) = 0.783, and 0.783 to the
                           // power 12 times 0.38 is about 0.02.
                           const double shine = inside ? std::pow(std::max(rz, 1e-6), conc) * opacity : 0;
                           for (int k = 0; k < 3; k++) px[k] += (px[3] - px[k]) * std::min(shine, 1.0);
                           return px;
                         }),
              2)
        << refraction << " " << opacity;
  }
}
