#include "platform/dizuzi/color_code_fragment.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <cmath>
#include <vector>

namespace {

// Evaluates a parametric fragment's steps on one colour.
void run_steps(const DXColorCodeFragment *f, double rgb[3]) {
  for (uint64_t k = 0; k < f->step_count; k++) {
    const DXColorCodeFragmentStep &s = f->steps[k];
    if (s.tag == kDXColorCodeFragmentMatrix) {
      double out[3];
      for (int r = 0; r < 3; r++)
        out[r] = s.matrix[r * 4] * rgb[0] + s.matrix[r * 4 + 1] * rgb[1] + s.matrix[r * 4 + 2] * rgb[2] +
                 s.matrix[r * 4 + 3];
      for (int r = 0; r < 3; r++) rgb[r] = out[r];
      continue;
    }
    const float *p = s.curve.params;
    double &x = rgb[s.curve.channel];
    double g = p[0], a = 1, b = 0, c = 0, d = -INFINITY, e = 0, f2 = 0;
    if (s.tag >= 1) a = p[1], b = p[2], d = -b / a;
    if (s.tag == 2) e = f2 = p[3];
    if (s.tag >= 3) c = p[3], d = p[4];
    if (s.tag == 4) e = p[5], f2 = p[6];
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
    DXColorCodeFragment *f =
        DXColorTransformCreateCodeFragment(transform.get(), pair.source.get(), nullptr, true, nullptr, 0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->step_count, 7u);  // three curves, a matrix, three curves
    for (double v : {0.0, 0.002, 0.02, 0.2, 0.5, 0.9, 1.0}) {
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

TEST(ColorCodeFragment, TableCurvesHaveOnlyACube) {
  std::vector<cmsUInt16Number> table(256);
  for (size_t i = 0; i < table.size(); i++)
    table[i] = static_cast<cmsUInt16Number>(65535.0 * std::pow(i / 255.0, 1.7) + 0.5);
  cmsToneCurve *curve = cmsBuildTabulatedToneCurve16(nullptr, 256, table.data());
  cmsToneCurve *curves[3] = {curve, curve, curve};
  const cmsCIExyY d65 = {0.3127, 0.3290, 1.0};
  const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
  cmsHPROFILE profile = cmsCreateRGBProfile(&d65, &primaries, curves);
  cmsFreeToneCurve(curve);
  cmsUInt32Number size = 0;
  ASSERT_TRUE(cmsSaveProfileToMem(profile, nullptr, &size));
  std::vector<uint8_t> bytes(size);
  ASSERT_TRUE(cmsSaveProfileToMem(profile, bytes.data(), &size));
  cmsCloseProfile(profile);
  Ref<DXColorSpace> tabled = DXColorSpaceCreateWithICCProfile(bytes.data(), bytes.size());
  ASSERT_TRUE(tabled);
  Ref<DXColorSpace> linear = DXColorSpaceCreateWithName(kDXColorSpaceGenericRGBLinear);
  Ref<DXColorTransform> transform = DXColorTransformCreate(linear.get());
  EXPECT_EQ(DXColorTransformCreateCodeFragment(transform.get(), tabled.get(), nullptr, true, nullptr, 0), nullptr);
  DXColorCodeFragment *cube = DXColorTransformCreateCodeFragment(transform.get(), tabled.get(), nullptr, false, nullptr, 9);
  ASSERT_NE(cube, nullptr);
  EXPECT_EQ(DXColorCodeFragmentGetTextureFormat(cube), 1);
  EXPECT_EQ(DXColorCodeFragmentGetTextureGridPoints(cube), 9u);
  // Grid point (r, g, b) = (8, 4, 0): red fastest, then green, then blue.
  const auto *texels = static_cast<const uint16_t *>(DXColorCodeFragmentGetTextureData(cube));
  const uint16_t *texel = texels + (0 * 81 + 4 * 9 + 8) * 4;
  double in[3] = {1, 0.5, 0}, expected[3];
  ASSERT_TRUE(transform->convert(tabled.get(), in, expected));
  EXPECT_NEAR(texel[0] / 65535.0, expected[0], 2e-3);
  EXPECT_NEAR(texel[1] / 65535.0, expected[1], 2e-3);
  EXPECT_EQ(texel[3], 65535);
  DXColorCodeFragmentRelease(cube);
  EXPECT_EQ(DXColorTransformCreateCodeFragment(transform.get(), tabled.get(), nullptr, false, nullptr, 1), nullptr);
}

}  // namespace
