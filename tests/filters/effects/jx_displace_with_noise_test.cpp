/*
 * Checks the noise displacement as a pipeline: the noise is spread over the plane, blurred into a
 * field, and the field then shifts where the input is read. Two tests look at the recorded
 * applications, their domains and regions, and at what bad inputs give. The pixel tests take the
 * intermediate images from expandedNoise and displacementField and recompute the expected result
 * from them on the CPU. Rendered rows run from the top while image coordinates run upwards, so the
 * lookups flip the row.
 */
#include "filters/effects/jx_displace_with_noise.h"

#include <gtest/gtest.h>

#include <cmath>

#include "image/api/jx_image.h"
#include "platform/runtime/autorelease_pool.h"
#include "tests/filters/effects/distortion_test_support.h"

using namespace distortion_test;

namespace {

// Makes the filter with its numeric inputs given explicitly, so that expectations don't rest on
// their defaults. The offset is not among them; a test that needs one sets it afterwards. The
// local Refs keep the numbers alive until make has taken the raw pointers.
Ref<JXFilter> noiseFilter(JXImage* image, double scale, double stretch, double angle, double amount) {
  Ref<MRNumber> sc = number(scale), st = number(stretch), a = number(angle), am = number(amount);
  return filter_test::make("JXDisplaceWithNoise", {{"inputImage", image},
                                                   {"inputScale", sc.get()},
                                                   {"inputStretch", st.get()},
                                                   {"inputAngle", a.get()},
                                                   {"inputAmount", am.get()}});
}

}  // namespace

// Made by name though no registry group lists it; the amount grows the
// domain by its half truncated, the image's region by its half.
TEST(JXDisplaceWithNoise, AmountGrowsDomainAndRegionByHalf) {
  MRAutoreleasePool pool;
  filter_test::Pattern p = filter_test::pattern(20, 10, false);
  // An amount of 5 has the half 2.5: the domain grows by 2 whole pixels, the region by the full
  // 2.5. For -5 the growth is the same, so it goes by the magnitude and the rectangles never
  // shrink.
  struct Case {
    double amount, domainGrowth, regionGrowth;
  } cases[] = {{10, 5, 5}, {5, 2, 2.5}, {0, 0, 0}, {-5, 2, 2.5}};
  for (const Case& c : cases) {
    Ref<JXFilter> f = noiseFilter(p.image.get(), 8, 2, 0.5, c.amount);
    ASSERT_TRUE(f);
    Output out = read(f.get());
    // At least two, because the blur's applications come between the expansion, which is first,
    // and the displacement, which is last.
    ASSERT_GE(out.applications.size(), 2u) << c.amount;
    const JXFilterApplication& expand = out.applications.front();
    EXPECT_EQ(expand.kernelName, "textureExpand");
    EXPECT_EQ(expand.regionSelector, MR_SELECTOR("textureROI:forRect:"));
    EXPECT_EQ(option(expand, "definition"), nullptr);
    // Along the angle over the scale, across it over scale × stretch.
    EXPECT_NEAR(vectorArgument(expand, 3)->X(), std::cos(0.5) / 8, 1e-7);
    EXPECT_NEAR(vectorArgument(expand, 3)->Y(), std::sin(0.5) / 8, 1e-7);
    EXPECT_NEAR(vectorArgument(expand, 4)->X(), -std::sin(0.5) / 16, 1e-7);
    EXPECT_NEAR(vectorArgument(expand, 4)->Y(), std::cos(0.5) / 16, 1e-7);
    EXPECT_EQ(vectorArgument(expand, 1)->X(), 256);
    const JXFilterApplication& displace = out.applications.back();
    EXPECT_EQ(displace.kernelName, "displaceWithNoise");
    EXPECT_EQ(displace.regionSelector, MR_SELECTOR("displaceROI:forRect:userInfo:"));
    const double g = c.domainGrowth;
    // For amount 5 this is (-2, -2, 24, 14) around the 20 × 10 image.
    expectRect(definitionExtent(displace), -g, -g, 20 + 2 * g, 10 + 2 * g, "domain");
    expectRect(out.image()->extent(), -g, -g, 20 + 2 * g, 10 + 2 * g, "extent");
    auto* filter = static_cast<JXDisplaceWithNoise*>(f.get());
    // The region function gets the same user info that the filter handed to its kernel, so both
    // are checked together.
    MRObject* info = option(displace, "user_info");
    const double r = c.regionGrowth;
    // For amount 5, (3, 4, 5, 6) becomes (0.5, 1.5, 10, 11): a pixel can be fetched from up to
    // half the amount away on either side.
    expectRect(filter->displaceROI(0, DXRectMake(3, 4, 5, 6), info), 3 - r, 4 - r, 5 + 2 * r, 6 + 2 * r, "image");
    // The field is looked up at the destination pixel itself and needs no margin.
    expectRect(filter->displaceROI(1, DXRectMake(3, 4, 5, 6), info), 3, 4, 5, 6, "field");
    // The noise wraps, so even a rectangle far outside it asks for the whole period.
    expectRect(filter->textureROI(0, DXRectMake(-1000, 7, 3, 3)), 0, 0, 256, 256, "noise");
  }
}

TEST(JXDisplaceWithNoise, ScaleOrStretchNotAboveZeroGivesNothing) {
  MRAutoreleasePool pool;
  filter_test::Pattern p = filter_test::pattern(8, 8, false);
  for (const char* key : {"inputScale", "inputStretch"})
    for (double v : {0.0, -1.0}) {
      // Starts from valid inputs and then spoils a single one, so the logged key can be traced to
      // that input.
      Ref<JXFilter> f = noiseFilter(p.image.get(), 8, 1, 0, 10);
      f->setValue_forKey(number(v).get(), S(key).get());
      testing::internal::CaptureStderr();
      Output out = read(f.get());
      const std::string log = testing::internal::GetCapturedStderr();
      EXPECT_EQ(out.object.get(), nullptr) << key << " " << v;
      EXPECT_TRUE(out.applications.empty()) << key;
      EXPECT_NE(log.find(std::string("JXDisplaceWithNoise: ") + key), std::string::npos) << log;
    }
}

// The noise spread over the plane: each destination pixel is the noise
// texel at its noise coordinates, wrapped to the 256 × 256 period.
TEST(JXDisplaceWithNoisePixels, ExpandedNoiseRepeatsTheNoiseTexels) {
  MRAutoreleasePool pool;
  filter_test::Pattern p = filter_test::pattern(8, 8, false);
  Ref<JXFilter> f = noiseFilter(p.image.get(), 8, 2, 0, 10);
  // Noise column 250 + x/8 crosses the period's seam within the picture.
  Ref<JXVector> offset = vec(250, 3);
  f->setValue_forKey(offset.get(), S("inputOffset").get());
  Ref<JXImage> expanded = static_cast<JXDisplaceWithNoise*>(f.get())->expandedNoise();
  ASSERT_TRUE(expanded);
  const std::vector<uint8_t> noise = filter_test::render(JXImage::noiseImage(), 256, 256);
  const int w = 80, h = 40;
  const std::vector<uint8_t> got = filter_test::render(expanded.get(), w, h);
  ASSERT_EQ(got.size(), size_t(w) * h * 4);
  int worst = 0;
  for (int row = 0; row < h; row++)
    for (int col = 0; col < w; col++) {
      // Row 0 is the top of the picture, so its pixel centre has the highest y, 39.5.
      const double x = col + 0.5, y = h - row - 0.5;
      // Scale 8 and stretch 2 make a texel 8 pixels wide and 16 high, as the angle is 0. At x =
      // 48.5 the column is 256.06, which wraps to 0; y stays within rows 3 to 5 and needs no wrap.
      const int u = int(std::floor(std::fmod(x / 8 + 250, 256))), v = int(std::floor(y / 16 + 3));
      for (int k = 0; k < 4; k++)
        worst = std::max(worst, std::abs(int(got[(size_t(row) * w + col) * 4 + k]) -
                                         int(noise[(size_t(255 - v) * 256 + u) * 4 + k])));
    }
  // No difference is allowed: the texels are repeated as they are, without interpolation.
  EXPECT_EQ(worst, 0);
}

// The displacement: the input read at p + (n.rg - 1/2)·amount, n the
// blurred noise at p.
TEST(JXDisplaceWithNoisePixels, PixelsFollowTheBlurredNoise) {
  MRAutoreleasePool pool;
  filter_test::Pattern p = filter_test::pattern(24, 20, false);
  const double amount = 12;
  Ref<JXFilter> f = noiseFilter(p.image.get(), 4, 1.5, 0.7, amount);
  // Taken from the same filter that is read below, so the field and the output share the same
  // inputs.
  Ref<JXImage> field = static_cast<JXDisplaceWithNoise*>(f.get())->displacementField();
  ASSERT_TRUE(field);
  const int w = 24, h = 20;
  // Read at the depth the kernel reads its intermediate image: the input
  // changes by up to a level per 1/255 of a pixel.
  const std::vector<uint8_t> n = filter_test::render(field.get(), w, h);
  ASSERT_EQ(n.size(), size_t(w) * h * 4);
  Output out = read(f.get());
  EXPECT_LE(worstMappedError(out.image(), p, w, h,
                             [&](double x, double y, double* sx, double* sy) {
                               // Turns the pixel centre back into a byte index: y = 0.5 is the
                               // last row, 19. Red then moves x and green moves y, from -6 pixels
                               // at 0 to +6 at 255.
                               const size_t i = (size_t(h - 1 - int(y)) * w + size_t(x)) * 4;
                               *sx = x + (n[i] / 255.0 - 0.5) * amount;
                               *sy = y + (n[i + 1] / 255.0 - 0.5) * amount;
                             }),
            2);
}
