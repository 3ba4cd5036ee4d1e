/*
 * Checks the flash, mod and disintegrate transitions over a pair of 12 × 10 or 16 × 12 images. The
 * first two tests set a time and other inputs, read the output and compare the vectors handed to
 * the single kernel application with formulas worked out here. The formulas round to float at
 * chosen steps, since the comparisons are too tight to ignore where rounding happens. The
 * disintegrate is checked at its ends, where no kernel runs, through its region method, and pixel
 * by pixel against a reference that samples the same images.
 */
#include "filters/effects/jx_flash_mod_disintegrate_transitions.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/runtime/autorelease_pool.h"
#include "tests/filters/effects/transition_test_support.h"

using namespace transition_test;
using namespace distortion_test;

// The flash's radius runs from 0.1 at time 0 to the reach at the fade
// threshold, where the fade starts; a threshold of 0 takes t ÷ 0.000001 as
// its exponent.
TEST(JXFlashTransition, RadiusAndFadeByTime) {
  MRAutoreleasePool pool;
  Pair images(12, 10);
  // The centre (0, 0) lies 50 from the far corner of (0, 0, 30, 40).
  const double reach = 50;
  struct Case {
    double t, threshold, radius, fade;
  } cases[] = {
      {0, 0.85, 0.1, 0},
      {0.85, 0.85, reach, 0},
      {0.5, 0.85, std::pow(10.0, (std::log10(reach) + 1) * double(0.5f / 0.85f) - 1), 0},
      {0.9, 0.85, std::pow(10.0, (std::log10(reach) + 1) * double(0.9f / 0.85f) - 1),
       double(0.9f - 0.85f) / (1.0 - double(0.85f))},
      {1, 0.85, std::pow(10.0, (std::log10(reach) + 1) * double(1.0f / 0.85f) - 1), 1},
      {1e-7, 0, std::pow(10.0, (std::log10(reach) + 1) * (double(1e-7f) / 0.000001) - 1), 1e-7},
  };
  for (const Case& c : cases) {
    Ref<JXFilter> f = make("JXFlashTransition", images,
                           {{"inputCenter", V(0, 0)}, {"inputExtent", V(0, 0, 30, 40)}, {"inputTime", N(c.t)},
                            {"inputFadeThreshold", N(c.threshold)}});
    Output out = read(f.get());
    ASSERT_EQ(out.applications.size(), 1u);
    const JXVector* flash = vectorArgument(out.only(), 3);
    ASSERT_NE(flash, nullptr);
    const std::string what = "t = " + std::to_string(c.t);
    EXPECT_EQ(flash->X(), 100) << what;
    // The tolerance is relative, as the radii here run from 0.1 to about 150.
    EXPECT_NEAR(flash->Y(), c.radius, c.radius * 1e-6) << what;
    EXPECT_NEAR(flash->W(), c.fade, 1e-6) << what;
    // Z is the reciprocal of 2.58 radii, about 1/129 for a radius of 50. It is worked out from the
    // recorded Y, so that an error in the radius is not counted a second time.
    EXPECT_NEAR(flash->Z(), 1 / (double(float(flash->Y()) * 2.58f)), 1e-6 / flash->Y()) << what;
    // The output takes inputExtent, not the size of the 12 × 10 images.
    expectRect(out.image()->extent(), 0, 0, 30, 40, what);
  }
}

// The mod's shapes are the same for every input; its pattern turns from
// π/4 at time 0 to the angle at time 1.
TEST(JXModTransition, ShapesFixedAngleTurnsFromQuarter) {
  MRAutoreleasePool pool;
  Pair images(12, 10);
  const float quarter = float(M_PI / 4);
  struct Case {
    // The first two cases share t = 0 but have different target angles, so both must give π/4.
    double t, angle, radius, compression;
  } cases[] = {{0, 2, 150, 300}, {0, -5, 20, 100}, {1, 2, 150, 300}, {0.5, 1, 30, 800}};
  std::vector<double> shapes;
  for (const Case& c : cases) {
    Ref<JXFilter> f = make("JXModTransition", images,
                           {{"inputTime", N(c.t)}, {"inputAngle", N(c.angle)}, {"inputRadius", N(c.radius)},
                            {"inputCompression", N(c.compression)}});
    Output out = read(f.get());
    ASSERT_EQ(out.applications.size(), 1u);
    const JXFilterApplication& a = out.only();
    std::vector<double> now;
    // Arguments 5 and 7 hold the two shapes. Their components go into one list of eight: 0 to 3
    // from argument 5, 4 to 7 from argument 7.
    for (size_t i : {5, 7})
      for (size_t k = 0; k < 4; k++) now.push_back(vectorArgument(a, i)->valueAtIndex(k));
    // The first case sets the baseline, and the later ones must equal it exactly, whatever their
    // time, angle, radius and compression.
    if (shapes.empty()) shapes = now;
    EXPECT_EQ(now, shapes);
    // The angle moves in a straight line with time: t = 0.5 towards an angle of 1 gives 0.785 +
    // 0.5 · 0.215, about 0.893.
    const float phi = quarter + float(c.t) * (float(c.angle) - quarter);
    const float r = float(c.radius);
    // Arguments 4 and 6 are the rows of a rotation by phi divided by the radius, which maps pixels
    // to units of the pattern.
    EXPECT_DOUBLE_EQ(vectorArgument(a, 4)->X(), std::cos(double(phi)) / r);
    EXPECT_DOUBLE_EQ(vectorArgument(a, 4)->Y(), std::sin(double(phi)) / r);
    EXPECT_DOUBLE_EQ(vectorArgument(a, 6)->X(), -std::sin(double(phi)) / r);
    const float q = float(1.0 / std::sqrt(std::tan(double(0.6278473138809204f))));
    // At t = 0 the float division gives infinity, and the check holds because both sides are the
    // same infinity. At t = 1 the value is about 11.54.
    EXPECT_DOUBLE_EQ(vectorArgument(a, 3)->X(), double(17.0f / float(c.t * 1.4730370917848599)));
    EXPECT_DOUBLE_EQ(vectorArgument(a, 3)->Y(), -16.5);
    EXPECT_DOUBLE_EQ(vectorArgument(a, 3)->W(), double(float(c.compression) * q));
    EXPECT_DOUBLE_EQ(vectorArgument(a, 3)->Z(), 1.0 / double(float(c.compression)));
  }
  // The second shape's first and third are the first's, negated.
  EXPECT_EQ(shapes[4], -shapes[0]);
  EXPECT_EQ(shapes[6], -shapes[2]);
}

// The disintegrate is the very source at time 0 or below and the very
// target at 1 or above; its mask region reaches the shadow's source.
TEST(JXDisintegrateWithMaskTransition, EndsAndMaskRegion) {
  MRAutoreleasePool pool;
  Pair images(12, 10);
  filter_test::Pattern mask = filter_test::pattern(12, 10, true, 9);
  Ref<JXFilter> f = make("JXDisintegrateWithMaskTransition", images, {{"inputMaskImage", mask.image}});
  for (double t : {0.0, -1.0, 1.0, 2.0}) {
    f->setValue_forKey(N(t).get(), S("inputTime").get());
    Output out = read(f.get());
    // The pointers are compared: at the ends the filter hands back the very image object it was
    // given, so nothing is applied.
    EXPECT_EQ(out.object.get(), t <= 0 ? images.source.image.get() : images.target.image.get()) << t;
    EXPECT_TRUE(out.applications.empty());
  }
  f->setValue_forKey(N(0.5).get(), S("inputTime").get());
  Output out = read(f.get());
  ASSERT_EQ(out.applications.size(), 1u);
  const JXFilterApplication& a = out.only();
  EXPECT_EQ(a.regionSelector, MR_SELECTOR("regionOf:destRect:userInfo:"));
  // The shadow radius is passed as a reciprocal; 1/8 belongs to the radius of 8 the filter has
  // when none is set.
  EXPECT_DOUBLE_EQ(vectorArgument(a, 5)->Y(), 1.0 / 8);
  expectRect(out.image()->extent(), 0, 0, 12, 10);
  auto* d = static_cast<JXDisintegrateWithMaskTransition*>(f.get());
  MRObject* info = option(a, "user_info");
  // The mask is sampler 2, read at the point itself and again at the point less the shadow offset,
  // so its region spans both places and is larger than the drawn rect. The source and target are
  // read at the point alone.
  expectRect(d->regionOf(2, DXRectMake(0, 0, 10, 10), info), 0, 0, 11, 20, "mask");
  expectRect(d->regionOf(0, DXRectMake(0, 0, 10, 10), info), 0, 0, 10, 10, "source");
  expectRect(d->regionOf(1, DXRectMake(3, 4, 5, 6), info), 3, 4, 5, 6, "target");
}

// The source stays where the mask's grey is at least the time; elsewhere
// the target shows, shaded by the source still standing at the point less
// the offset.
TEST(JXDisintegrateWithMaskTransitionPixels, MaskOrdersTheFall) {
  MRAutoreleasePool pool;
  const int w = 16, h = 12;
  Pair images(w, h);
  filter_test::Pattern mask = filter_test::pattern(w, h, true, 9);
  // The shadow radius and density are not set on the filter below, so these two must equal its
  // defaults. Time and offset are passed in.
  const double t = 0.45, radius = 8, density = 0.65, ox = 2, oy = -3;
  Ref<JXFilter> f = make("JXDisintegrateWithMaskTransition", images,
                         {{"inputMaskImage", mask.image}, {"inputTime", N(t)}, {"inputShadowOffset", V(ox, oy)}});
  Output out = read(f.get());
  auto grey = [&](double x, double y) {
    const Pixel m = bilinear(mask, x, y);
    return m[0] * 0.2125 + m[1] * 0.7154 + m[2] * 0.0721;
  };
  const float tf = float(t);
  EXPECT_LE(worstError(out.image(), w, h,
                       [&](double x, double y) {
                         // This test comes first, so the shadow falls on the target alone and not
                         // on source that still stands.
                         if (grey(x, y) >= tf) return bilinear(images.source, x, y);
                         // With a radius of 8 the factor is 64 · 0.25 / 8 = 2. Where the grey at
                         // the shifted point exceeds the time by 0.2, s is 0.4 and the target is
                         // multiplied by 1 - 0.65 · 0.4 = 0.74. From an excess of 0.5 on, s stays
                         // at 1 and the factor at 0.35; a grey below the time gives s = 0 and no
                         // shadow.
                         const double s = std::clamp((grey(x - ox, y - oy) - tf) * 64 * 0.25 / radius, 0.0, 1.0);
                         Pixel p = bilinear(images.target, x, y);
                         // The factor applies to all four components, alpha included.
                         for (double& v : p) v *= 1 - density * s;
                         return p;
                       }),
            2);
}
