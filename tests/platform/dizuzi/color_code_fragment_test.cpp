/*
 * Checks that colour code fragments give the same colours as DXColorTransform's own convert. A
 * fragment comes in two forms: a list of curve and matrix steps, which run_steps evaluates on the
 * CPU, or a cube of 16-bit texels, which is read directly at chosen grid points. The tests make a
 * transform for a destination space, ask it for a fragment from a source space, and compare both
 * within 2e-3. Fragments are raw pointers that the tests release, while spaces, transforms and
 * colours are held by Ref.
 */
#include "platform/dizuzi/color_code_fragment.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/dizuzi/color.h"
#include "tests/icc_test_profiles.h"

namespace {

// Evaluates a parametric fragment's steps on one colour.
void run_steps(const DXColorCodeFragment *f, double rgb[3]) {
  // Steps run in list order and each overwrites rgb, so the output of one is the input of the
  // next.
  for (uint64_t k = 0; k < f->step_count; k++) {
    const DXColorCodeFragmentStep &s = f->steps[k];
    if (s.tag == kDXColorCodeFragmentMatrix) {
      // Each output row reads all three inputs, so the results are gathered here first; writing
      // straight into rgb would feed the new red into the green row. The matrix is 3 × 4 by rows,
      // with an offset in the fourth column.
      double out[3];
      for (int r = 0; r < 3; r++)
        out[r] = s.matrix[r * 4] * rgb[0] + s.matrix[r * 4 + 1] * rgb[1] + s.matrix[r * 4 + 2] * rgb[2] +
                 s.matrix[r * 4 + 3];
      for (int r = 0; r < 3; r++) rgb[r] = out[r];
      continue;
    }
    const float *p = s.curve.params;
    double &x = rgb[s.curve.channel];
    // These defaults are curve type 0, a plain power x^g. With d at minus infinity the power
    // branch is always taken.
    double g = p[0], a = 1, b = 0, c = 0, d = -INFINITY, e = 0, f2 = 0;
    // Types 1 and 2 switch at the point where a * x + b reaches 0. Types 3 and 4 replace this d
    // with their own below.
    if (s.tag >= 1) a = p[1], b = p[2], d = -b / a;
    // The same constant goes on both sides of the switch, so below it a type 2 curve is flat at
    // p[3].
    if (s.tag == 2) e = f2 = p[3];
    // From type 3 on there is a straight segment c * x below d, as in the sRGB curve.
    if (s.tag >= 3) c = p[3], d = p[4];
    if (s.tag == 4) e = p[5], f2 = p[6];
    // The fmax keeps a negative base out of pow, which would return NaN for a fractional exponent.
    // A plain power curve therefore gives 0 for negative input.
    x = x >= d ? std::pow(std::fmax(a * x + b, 0.0), g) + e : c * x + f2;
  }
}

struct Pair {
  Ref<DXColorSpace> source, destination;
};

TEST(ColorCodeFragment, ParametricStepsMatchTheTransform) {
  const double gamma22[3] = {2.2, 2.2, 2.2};
  const double white[3] = {0.9505, 1, 1.089};
  std::vector<Pair> pairs = {
      {DXColorSpaceCreateWithName(kDXColorSpaceSRGB), DXColorSpaceCreateWithName(kDXColorSpaceGenericRGBLinear)},
      {DXColorSpaceCreateWithName(kDXColorSpaceGenericRGBLinear), DXColorSpaceCreateWithName(kDXColorSpaceSRGB)},
      {DXColorSpaceCreateWithName(kDXColorSpaceGenericRGB), DXColorSpaceCreateWithName(kDXColorSpaceSRGB)},
      {DXColorSpaceCreateCalibratedRGB(white, nullptr, gamma22, nullptr),
       DXColorSpaceCreateWithName(kDXColorSpaceGenericRGBLinear)},
  };
  for (const Pair &pair : pairs) {
    Ref<DXColorTransform> transform = DXColorTransformCreate(pair.destination.get());
    EXPECT_TRUE(DXColorTransformConvertRequired(transform.get(), pair.source.get(), nullptr));
    // The true asks for the parametric form; the cube is asked for with false and a grid size, as
    // in the tests below.
    DXColorCodeFragment *f =
        DXColorTransformCreateCodeFragment(transform.get(), pair.source.get(), nullptr, true, nullptr, 0);
    ASSERT_NE(f, nullptr);
    // The count is the same for all four pairs, so a linear side still gets its three curves and
    // is not shortened away.
    EXPECT_EQ(f->step_count, 7u);  // three curves, a matrix, three curves
    for (double v : {0.0, 0.002, 0.02, 0.2, 0.5, 0.9, 1.0}) {
      // The channels mostly differ, so swapped channels would show: v = 0.2 gives (0.2, 0.8,
      // 0.04). The small values of v reach the straight foot of the sRGB curve, the larger ones
      // its power part.
      double in[3] = {v, 1 - v, v * v}, expected[3];
      ASSERT_TRUE(transform->convert(pair.source.get(), in, expected));
      double got[3] = {in[0], in[1], in[2]};
      run_steps(f, got);
      for (int c = 0; c < 3; c++) EXPECT_NEAR(got[c], expected[c], 2e-3) << v << " channel " << c;
    }
    DXColorCodeFragmentRelease(f);
  }
  Ref<DXColorSpace> same = DXColorSpaceCreateWithName(kDXColorSpaceSRGB);
  Ref<DXColorTransform> to_srgb = DXColorTransformCreate(same.get());
  EXPECT_FALSE(DXColorTransformConvertRequired(to_srgb.get(), same.get(), nullptr));
}

// An RGB space of the sRGB primaries and lcms2's curve type 3,
// (aX + b)^g + c: black is raised to about 0.056.
Ref<DXColorSpace> raised_black() {
  // In the order g, a, b, c. At X = 0 this is 0.1^2.2 + 0.05, about 0.0063 + 0.05.
  const double params[4] = {2.2, 0.9, 0.1, 0.05};
  return test::rgb_space(test::kSRGBPrimaries, 3, params);
}

// Each intent's fragment converts as the transform does with that intent,
// cube and parametric form alike: perceptual and saturation (and the
// default) move a raised black onto black, the colorimetric intents keep
// it. The parametric curves pass through 0, so a renderer that mirrors
// them at 0 for negative values still gives nothing above 0 there.
TEST(ColorCodeFragment, FragmentsFollowTheIntent) {
  Ref<DXColorSpace> srgb = DXColorSpaceCreateWithName(kDXColorSpaceSRGB), raised = raised_black();
  ASSERT_TRUE(raised);
  const DXColorRenderingIntent intents[] = {kDXRenderingIntentDefault, kDXRenderingIntentAbsoluteColorimetric,
                                            kDXRenderingIntentRelativeColorimetric, kDXRenderingIntentPerceptual,
                                            kDXRenderingIntentSaturation};
  // Both directions are needed, as the raised black has to be handled in the source curves in one
  // and in the destination curves in the other.
  std::vector<Pair> pairs = {{raised, srgb}, {srgb, raised}};
  for (const Pair &pair : pairs) {
    Ref<DXColorTransform> transform = DXColorTransformCreate(pair.destination.get());
    for (DXColorRenderingIntent intent : intents) {
      bool const colorimetric =
          intent == kDXRenderingIntentAbsoluteColorimetric || intent == kDXRenderingIntentRelativeColorimetric;
      DXColorCodeFragment *f =
          DXColorTransformCreateCodeFragment(transform.get(), pair.source.get(), nullptr, true, nullptr, 0, intent);
      ASSERT_NE(f, nullptr);
      for (double v : {0.0, 0.002, 0.02, 0.2, 0.5, 0.9, 1.0}) {
        double in[3] = {v, 1 - v, v * v}, expected[3];
        ASSERT_TRUE(transform->convert(pair.source.get(), in, expected, intent));
        double got[3] = {in[0], in[1], in[2]};
        run_steps(f, got);
        for (int c = 0; c < 3; c++) EXPECT_NEAR(got[c], expected[c], 2e-3) << intent << " " << v << " " << c;
      }
      // Black: raised into sRGB stays about 67 levels up under the
      // colorimetric intents; sRGB's black into the raised space falls
      // below the raised black there.
      double black[3] = {0, 0, 0}, out[3];
      ASSERT_TRUE(transform->convert(pair.source.get(), black, out, intent));
      if (pair.source == raised) {
        // Comparing the two booleans tests both ways: above 0.2 for the colorimetric intents, and
        // not above it for the rest. Linear 0.056 is about 0.263 in sRGB, which is 67 of 255.
        EXPECT_EQ(out[0] > 0.2, colorimetric) << intent << " " << out[0];
      } else {
        // A result below zero is expected here, so convert must not clamp its output to the range
        // 0 to 1.
        EXPECT_EQ(out[0] < -0.05, colorimetric) << intent << " " << out[0];
      }
      // Every curve is 0 at 0 (the matrix carries the raised black).
      for (uint64_t k = 0; k < f->step_count; k++) {
        DXColorCodeFragmentStep &step = f->steps[k];
        if (step.tag == kDXColorCodeFragmentMatrix) continue;
        double rgb[3] = {0, 0, 0};
        // A fragment of one step on the stack that borrows the step from f. It is not released,
        // and f has to stay alive while it is used.
        DXColorCodeFragment one{1, &step, -1, 0, nullptr};
        run_steps(&one, rgb);
        EXPECT_NEAR(rgb[step.curve.channel], 0.0, 1e-6) << intent << " step " << k;
      }
      DXColorCodeFragmentRelease(f);
      DXColorCodeFragment *cube =
          DXColorTransformCreateCodeFragment(transform.get(), pair.source.get(), nullptr, false, nullptr, 5, intent);
      ASSERT_NE(cube, nullptr);
      // Grid point (r, g, b) = (0, 0, 0), the first texel.
      const auto *texel = static_cast<const uint16_t *>(DXColorCodeFragmentGetTextureData(cube));
      // Texels are unsigned and cannot hold the negative black that convert may return, so the
      // expected value is clamped first: -0.05 is compared as 0.
      EXPECT_NEAR(texel[0] / 65535.0, std::clamp(out[0], 0.0, 1.0), 2e-3) << intent;
      DXColorCodeFragmentRelease(cube);
    }
  }
  // A colour converted whole takes the intent too.
  Ref<DXColorTransform> to_srgb = DXColorTransformCreate(srgb.get());
  const double components[4] = {0, 0, 0, 1};
  Ref<DXColor> black = DXColorCreate(raised.get(), components);
  Ref<DXColor> kept = DXColorTransformConvertColor(to_srgb.get(), black.get(), kDXRenderingIntentRelativeColorimetric);
  Ref<DXColor> moved = DXColorTransformConvertColor(to_srgb.get(), black.get(), kDXRenderingIntentPerceptual);
  ASSERT_TRUE(kept && moved);
  EXPECT_GT(kept->components()[0], 0.2);
  EXPECT_NEAR(moved->components()[0], 0.0, 2e-3);
}

TEST(ColorCodeFragment, TableCurvesHaveOnlyACube) {
  Ref<DXColorSpace> tabled = test::rgb_space_with_table(test::kSRGBPrimaries, 1.7);
  ASSERT_TRUE(tabled);
  Ref<DXColorSpace> linear = DXColorSpaceCreateWithName(kDXColorSpaceGenericRGBLinear);
  Ref<DXColorTransform> transform = DXColorTransformCreate(linear.get());
  // A curve given as a table has no parametric form, so asking for one returns null instead of an
  // approximation.
  EXPECT_EQ(DXColorTransformCreateCodeFragment(transform.get(), tabled.get(), nullptr, true, nullptr, 0), nullptr);
  DXColorCodeFragment *cube = DXColorTransformCreateCodeFragment(transform.get(), tabled.get(), nullptr, false, nullptr, 9);
  ASSERT_NE(cube, nullptr);
  EXPECT_EQ(DXColorCodeFragmentGetTextureFormat(cube), 1);
  EXPECT_EQ(DXColorCodeFragmentGetTextureGridPoints(cube), 9u);
  // Grid point (r, g, b) = (8, 4, 0): red fastest, then green, then blue.
  const auto *texels = static_cast<const uint16_t *>(DXColorCodeFragmentGetTextureData(cube));
  // Blue steps by 9 × 9 = 81 texels, green by 9 and red by 1, so this is texel 4 × 9 + 8 = 44. At
  // four values a texel it starts at element 176.
  const uint16_t *texel = texels + (0 * 81 + 4 * 9 + 8) * 4;
  // Indices 8, 4 and 0 of a side that runs from 0 to 8 are exactly 1, 0.5 and 0, so no
  // interpolation enters the comparison.
  double in[3] = {1, 0.5, 0}, expected[3];
  ASSERT_TRUE(transform->convert(tabled.get(), in, expected));
  EXPECT_NEAR(texel[0] / 65535.0, expected[0], 2e-3);
  EXPECT_NEAR(texel[1] / 65535.0, expected[1], 2e-3);
  EXPECT_EQ(texel[3], 65535);
  DXColorCodeFragmentRelease(cube);
  // One grid point a side cannot span the range from 0 to 1, so the cube is refused.
  EXPECT_EQ(DXColorTransformCreateCodeFragment(transform.get(), tabled.get(), nullptr, false, nullptr, 1), nullptr);
}

}  // namespace
