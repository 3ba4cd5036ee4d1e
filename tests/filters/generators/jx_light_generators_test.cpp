/*
 * Checks the halo, sunbeams and star shine generators and the circular path of the noise offset
 * they share a header with. The first two tests compare numbers: the offset for given times, then
 * the kernel arguments, extents and sampler regions that result from default inputs. The pixel
 * test renders small images, first for the expected colour at the centre and then, in floating
 * point, for finite values under extreme inputs.
 */
#include "filters/generators/jx_light_generators.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/runtime/autorelease_pool.h"
#include "tests/filters/effects/distortion_test_support.h"

using namespace distortion_test;

// The offset goes once round a circle of radius 30 about (128, 128) per unit of time: a quarter
// turn at 0.25 gives (128, 158), a half turn at 0.5 gives (98, 128), and time 1 is back at the
// start.
TEST(JXLightGenerators, NoiseOffsetCirclesWithTime) {
  struct Case {
    float t;
    double x, y;
  } cases[] = {{0, 158, 128}, {0.5f, 98, 128}, {1, 158, 128}, {0.25f, 128, 158}};
  for (const Case& c : cases) {
    const DXPoint p = JXLightNoiseOffset(c.t);
    EXPECT_NEAR(p.x, c.x, 1e-4) << c.t;
    EXPECT_NEAR(p.y, c.y, 1e-4) << c.t;
  }
}

// The defaults' arguments and domains; the halo and the beams read the
// fixed part of the noise image whatever the destination.
TEST(JXLightGenerators, DefaultsArgumentsAndRegions) {
  MRAutoreleasePool pool;
  Ref<JXFilter> halo = filter_test::make("JXLenticularHaloGenerator", {});
  Output out = read(halo.get());
  ASSERT_EQ(out.applications.size(), 1u);
  const JXFilterApplication& h = out.only();
  EXPECT_EQ(h.kernelName, "lenticularHalo");
  EXPECT_EQ(h.regionSelector, MR_SELECTOR("regionOf:destRect:"));
  JXVector* radii = vectorArgument(h, 7);
  EXPECT_NEAR(radii->X(), 110.02, 1e-3);
  EXPECT_NEAR(radii->Y(), 90.010002, 1e-4);
  EXPECT_EQ(radii->Z(), 70);
  EXPECT_EQ(numberArgument(h, 6), 0);  // contrast 1
  // The halo reaches 197.02 from its centre at 150, so it spans -47.02 ... 347.02. Rounded outward
  // that is -48 ... 348, a side of 396.
  expectRect(definitionExtent(h), std::floor(150 - 197.02), std::floor(150 - 197.02), 396, 396);
  auto* haloFilter = static_cast<JXLenticularHaloGenerator*>(halo.get());
  // One destination lies far off the noise region and one contains it, yet the answer is the same.
  // The region 77 ... 179 is centred on (128, 128), the middle of the offset's circle, and covers
  // that circle's whole span of 98 ... 158.
  for (DXRect d : {DXRectMake(5000, -3000, 4, 4), DXRectMake(0, 0, 256, 256)})
    expectRect(haloFilter->regionOf(0, d), 77, 77, 102, 102);

  Ref<JXFilter> sun = filter_test::make("JXSunbeamsGenerator", {});
  out = read(sun.get());
  // The application is fetched anew after each read, because out has just been overwritten.
  const JXFilterApplication& s = out.only();
  EXPECT_EQ(s.kernelName, "sunbeams");
  EXPECT_FLOAT_EQ(numberArgument(s, 5), 1 / 103.2f);
  EXPECT_FLOAT_EQ(numberArgument(s, 6), 0.6875f);
  EXPECT_FLOAT_EQ(numberArgument(s, 7), -0.09375f);
  // Even an infinite destination must not widen the region read from the noise image.
  expectRect(static_cast<JXSunbeamsGenerator*>(sun.get())->regionOf(1, DXRectInfinite), 77, 77, 102, 102);

  Ref<JXFilter> star = filter_test::make("JXStarShineGenerator", {});
  out = read(star.get());
  const JXFilterApplication& t = out.only();
  EXPECT_EQ(t.kernelName, "starshine");
  // The two values are cos 0.6 and -sin 0.6, so the arguments carry the cosine and sine of a
  // rotation and not the angle.
  EXPECT_NEAR(vectorArgument(t, 1)->X(), 0.8253356, 1e-6);
  EXPECT_NEAR(vectorArgument(t, 2)->X(), -0.5646425, 1e-6);
  EXPECT_FLOAT_EQ(numberArgument(t, 4), 1 / 750.0f);
  EXPECT_FLOAT_EQ(numberArgument(t, 5), 0.01f);
  EXPECT_FLOAT_EQ(numberArgument(t, 6), 0.01f);
  EXPECT_FLOAT_EQ(numberArgument(t, 7), 0.4f);
  EXPECT_TRUE(DXRectIsInfinite(out.image()->extent()));
}

// Light where the shapes are: the sun's disc and the star's centre are the
// colour at full strength, far away nothing; zero widths and radii (the
// infinite reciprocals handed on) keep every pixel finite.
TEST(JXLightGeneratorsPixels, ShapesAndFiniteDegenerates) {
  MRAutoreleasePool pool;
  Ref<JXVector> c = vec(16.5, 16.5);
  Ref<MRNumber> r = number(6);
  Ref<JXFilter> sun = filter_test::make("JXSunbeamsGenerator", {{"inputCenter", c.get()}, {"inputSunRadius", r.get()}});
  std::vector<uint8_t> px = filter_test::render(read(sun.get()).image(), 33, 33);
  // Byte offset of pixel (16, 16), whose middle is the centre (16.5, 16.5). In an image of 33 rows
  // the middle row is the same counted from the top or the bottom, so no flip is needed.
  const size_t mid = (16 * 33 + 16) * 4;
  EXPECT_EQ(px[mid + 3], 255);
  EXPECT_EQ(px[mid + 0], 255);
  // A component of 0.5 lands on level 127.5, hence 128 with some room.
  EXPECT_NEAR(px[mid + 1], 128, 2);
  Ref<JXFilter> star = filter_test::make("JXStarShineGenerator", {{"inputCenter", c.get()}});
  px = filter_test::render(read(star.get()).image(), 33, 33);
  EXPECT_GT(px[mid + 3], 250);
  struct Zero {
    const char* name;
    const char* key;
  } zeros[] = {{"JXLenticularHaloGenerator", "inputHaloWidth"}, {"JXLenticularHaloGenerator", "inputHaloRadius"},
               {"JXStarShineGenerator", "inputRadius"},         {"JXStarShineGenerator", "inputCrossWidth"},
               {"JXStarShineGenerator", "inputCrossScale"},     {"JXSunbeamsGenerator", "inputSunRadius"},
               {"JXSunbeamsGenerator", "inputMaxStriationRadius"}};
  // Besides zero, -1 tries the wrong sign, and 1e30 has a square beyond the range of a float.
  // Seven inputs with three values each make 21 images.
  Ref<MRNumber> zero = number(0), big = number(1e30), minus = number(-1);
  for (const Zero& z : zeros)
    for (MRNumber* v : {zero.get(), big.get(), minus.get()}) {
      Ref<JXFilter> f = filter_test::make(z.name, {{"inputCenter", c.get()}, {z.key, v}});
      Ref<MRObject> out = f->valueForKey(S("outputImage").get());
      auto* image = dynamic_cast<JXImage*>(out.get());
      ASSERT_NE(image, nullptr) << z.name;
      // Rendered in floating point because 8-bit pixels cannot hold a NaN or an infinity, so a bad
      // value would go unseen.
      std::vector<float> fl = filter_test::renderFloat(image, 33, 33);
      // ASSERT stops at the first value that is not finite; otherwise one bad image could report
      // thousands of its 4356 components.
      for (float x : fl) ASSERT_TRUE(std::isfinite(x)) << z.name << " " << z.key << " " << v->doubleValue();
    }
}
