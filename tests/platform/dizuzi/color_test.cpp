/*
 * Tests colour spaces, colours and the transforms between them. Spaces are made by name, from
 * calibration values or from ICC profile bytes that lcms2 writes in memory, then checked for
 * model, component count and equality. A transform is made for one destination space and is given
 * the source space with each conversion, so one transform serves several sources. Invalid input is
 * expected to give an empty reference or false.
 */
#include <gtest/gtest.h>

#include <lcms2.h>

#include <vector>

#include "platform/dizuzi/color.h"
#include "platform/dizuzi/color_space.h"
#include "platform/dizuzi/color_transform.h"

namespace {

// Takes over the profile and closes it, so callers pass a freshly made one and must not use it
// again. The first save has no buffer and only reports the size; the second fills a vector of that
// size.
std::vector<uint8_t> profile_bytes(cmsHPROFILE p) {
  cmsUInt32Number n = 0;
  cmsSaveProfileToMem(p, nullptr, &n);
  std::vector<uint8_t> bytes(n);
  cmsSaveProfileToMem(p, bytes.data(), &n);
  cmsCloseProfile(p);
  return bytes;
}

TEST(DXColorSpace, ModelsAndComponents) {
  // The rows hold their spaces by Ref for the length of the test. One names its space with a
  // string literal in place of a constant, so that text has to be a valid name too.
  struct Case {
    Ref<DXColorSpace> space;
    DXColorSpaceModel model;
    size_t components;
  } cases[] = {
      {DXColorSpaceCreateDeviceGray(), kDXColorSpaceModelMonochrome, 1},
      {DXColorSpaceCreateDeviceRGB(), kDXColorSpaceModelRGB, 3},
      {DXColorSpaceCreateWithName(kDXColorSpaceGenericGray), kDXColorSpaceModelMonochrome, 1},
      {DXColorSpaceCreateWithName(kDXColorSpaceGenericRGB), kDXColorSpaceModelRGB, 3},
      {DXColorSpaceCreateWithName(kDXColorSpaceGenericRGBLinear), kDXColorSpaceModelRGB, 3},
      {DXColorSpaceCreateWithName("kDXColorSpaceSRGB"), kDXColorSpaceModelRGB, 3},
      {DXColorSpaceCreateDisplayRGB(), kDXColorSpaceModelRGB, 3},
  };
  for (const Case &c : cases) {
    // An assert, because the profile check below goes through the pointer.
    ASSERT_TRUE(c.space);
    EXPECT_EQ(DXColorSpaceGetModel(c.space.get()), c.model);
    EXPECT_EQ(DXColorSpaceGetNumberOfComponents(c.space.get()), c.components);
    EXPECT_NE(c.space->profile(), nullptr);
  }
  EXPECT_FALSE(DXColorSpaceCreateWithName("no such space"));
  EXPECT_FALSE(DXColorSpaceCreateWithName(nullptr));
  // A null space has a model of its own to report, so callers may ask without checking first.
  EXPECT_EQ(DXColorSpaceGetModel(nullptr), kDXColorSpaceModelUnknown);
}

TEST(DXColorSpace, Equality) {
  Ref<DXColorSpace> a = DXColorSpaceCreateDeviceRGB(), b = DXColorSpaceCreateDeviceRGB();
  // Two calls make two objects, so the equality that follows has to rest on what the spaces are
  // and not on their addresses.
  EXPECT_NE(a.get(), b.get());
  EXPECT_TRUE(DXColorSpaceEqualToColorSpace(a.get(), b.get()));
  Ref<DXColorSpace> s = DXColorSpaceCreateWithName(kDXColorSpaceSRGB);
  // Both are RGB with three components, which is not enough to make them equal.
  EXPECT_FALSE(DXColorSpaceEqualToColorSpace(a.get(), s.get()));
  // The temporary Ref lives until the end of the full expression, so its raw pointer is valid
  // during the call.
  EXPECT_TRUE(DXColorSpaceEqualToColorSpace(s.get(), DXColorSpaceCreateDisplayRGB().get()));
  const double white[3] = {0.9505, 1.0, 1.089};
  const double gamma[3] = {2.2, 2.2, 2.2};
  Ref<DXColorSpace> c1 = DXColorSpaceCreateCalibratedRGB(white, nullptr, gamma, nullptr);
  Ref<DXColorSpace> c2 = DXColorSpaceCreateCalibratedRGB(white, nullptr, gamma, nullptr);
  // Only the gamma differs from c1, so the comparison has to look at the calibration values too.
  const double gamma2[3] = {1.8, 1.8, 1.8};
  Ref<DXColorSpace> c3 = DXColorSpaceCreateCalibratedRGB(white, nullptr, gamma2, nullptr);
  EXPECT_TRUE(c1->isEqual(c2.get()));
  EXPECT_FALSE(c1->isEqual(c3.get()));
  // The middle value is Y, the luminance of the white point, and a white without luminance is
  // refused.
  const double bad_white[3] = {0.9, 0.0, 1.0};
  EXPECT_FALSE(DXColorSpaceCreateCalibratedRGB(bad_white, nullptr, nullptr, nullptr));
}

TEST(DXColorSpace, ICCProfiles) {
  std::vector<uint8_t> srgb = profile_bytes(cmsCreate_sRGBProfile());
  Ref<DXColorSpace> icc = DXColorSpaceCreateWithICCProfile(srgb.data(), srgb.size());
  ASSERT_TRUE(icc);
  EXPECT_EQ(icc->model(), kDXColorSpaceModelRGB);
  // Parsed a second time from the same bytes, and still equal to the first.
  Ref<DXColorSpace> again = DXColorSpaceCreateWithICCProfile(srgb.data(), srgb.size());
  EXPECT_TRUE(icc->isEqual(again.get()));

  // A null white point makes lcms2 use D50. The model has to be read from the profile, as nothing
  // in the call says that it is Lab.
  std::vector<uint8_t> lab = profile_bytes(cmsCreateLab4Profile(nullptr));
  Ref<DXColorSpace> labspace = DXColorSpaceCreateWithICCProfile(lab.data(), lab.size());
  ASSERT_TRUE(labspace);
  EXPECT_EQ(labspace->model(), kDXColorSpaceModelLab);

  // 300 bytes is longer than the 128-byte ICC header, so it is the content that is refused. The 20
  // bytes of a good profile below fail by being shorter than that header.
  std::vector<uint8_t> junk(300, 0x41);
  EXPECT_FALSE(DXColorSpaceCreateWithICCProfile(junk.data(), junk.size()));
  EXPECT_FALSE(DXColorSpaceCreateWithICCProfile(srgb.data(), 20));
  EXPECT_FALSE(DXColorSpaceCreateWithICCProfile(nullptr, 200));
}

TEST(DXColorTransform, Conversions) {
  Ref<DXColorSpace> srgb = DXColorSpaceCreateWithName(kDXColorSpaceSRGB);
  Ref<DXColorSpace> linear = DXColorSpaceCreateWithName(kDXColorSpaceGenericRGBLinear);
  Ref<DXColorSpace> gray = DXColorSpaceCreateWithName(kDXColorSpaceGenericGray);
  Ref<DXColorTransform> to_srgb = DXColorTransformCreate(srgb.get());
  ASSERT_TRUE(to_srgb);

  double out[4] = {};
  const double red[3] = {1, 0, 0};
  // Source and destination are the same space here, so the values must come through exactly, which
  // is why the checks use EXPECT_EQ and no tolerance.
  ASSERT_TRUE(DXColorTransformConvertComponents(to_srgb.get(), srgb.get(), red, out));
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[1], 0);

  // Linear 0.5 is about 0.735 in sRGB.
  const double half[3] = {0.5, 0.5, 0.5};
  ASSERT_TRUE(to_srgb->convert(linear.get(), half, out));
  // From the sRGB curve: 1.055 × 0.5^(1/2.4) - 0.055 is about 0.7354.
  EXPECT_NEAR(out[0], 0.7354, 2e-3);
  // Equal components have to stay equal, so a neutral colour gains no tint.
  EXPECT_NEAR(out[1], out[0], 1e-4);

  // Grey white and black map to RGB white and black.
  const double g1[1] = {1.0}, g0[1] = {0.0};
  ASSERT_TRUE(to_srgb->convert(gray.get(), g1, out));
  EXPECT_NEAR(out[0], 1.0, 2e-3);
  EXPECT_NEAR(out[2], 1.0, 2e-3);
  ASSERT_TRUE(to_srgb->convert(gray.get(), g0, out));
  EXPECT_NEAR(out[1], 0.0, 2e-3);

  Ref<DXColorTransform> to_gray = DXColorTransformCreate(gray.get());
  const double white[3] = {1, 1, 1};
  // out still holds the black from the step before, so a conversion that wrote nothing could not
  // pass as white. Only the first component means anything for a grey destination.
  ASSERT_TRUE(to_gray->convert(srgb.get(), white, out));
  EXPECT_NEAR(out[0], 1.0, 2e-3);

  EXPECT_FALSE(DXColorTransformCreate(nullptr));
  EXPECT_FALSE(DXColorTransformConvertComponents(nullptr, srgb.get(), red, out));
}

TEST(DXColorTransform, ConvertsWholeColoursKeepingAlpha) {
  Ref<DXColorSpace> srgb = DXColorSpaceCreateWithName(kDXColorSpaceSRGB);
  Ref<DXColorTransform> to_srgb = DXColorTransformCreate(srgb.get());
  Ref<DXColor> white = DXColorCreateGenericGray(1.0, 0.25);
  Ref<DXColor> out = DXColorTransformConvertColor(to_srgb.get(), white.get(), 0);
  ASSERT_TRUE(out);
  // The same object and not just an equal space: the new colour refers to the transform's
  // destination.
  EXPECT_EQ(out->colorSpace(), srgb.get());
  // Grey with alpha has two components; the result has three for RGB and one for alpha.
  ASSERT_EQ(out->componentCount(), 4u);
  EXPECT_NEAR(out->components()[0], 1.0, 2e-3);
  EXPECT_NEAR(out->components()[2], 1.0, 2e-3);
  // Compared exactly, since alpha is carried over and does not go through the colour conversion.
  EXPECT_EQ(out->alpha(), 0.25);
  EXPECT_FALSE(DXColorTransformConvertColor(to_srgb.get(), nullptr, 0));
  EXPECT_FALSE(DXColorTransformConvertColor(nullptr, white.get(), 0));
}

TEST(DXColor, ComponentsAndAlpha) {
  Ref<DXColor> c = DXColorCreateGenericRGB(0.1, 0.2, 0.3, 0.4);
  ASSERT_TRUE(c);
  EXPECT_EQ(DXColorGetNumberOfComponents(c.get()), 4u);
  // Exact comparison with a double literal; a component kept as a float would come back slightly
  // different and fail.
  EXPECT_EQ(DXColorGetComponents(c.get())[2], 0.3);
  EXPECT_EQ(DXColorGetAlpha(c.get()), 0.4);
  EXPECT_EQ(DXColorGetColorSpace(c.get())->name(), kDXColorSpaceGenericRGB);
  EXPECT_TRUE(DXColorEqualToColor(c.get(), DXColorCreateGenericRGB(0.1, 0.2, 0.3, 0.4).get()));
  // Only the alpha differs from c, so alpha takes part in equality.
  EXPECT_FALSE(DXColorEqualToColor(c.get(), DXColorCreateGenericRGB(0.1, 0.2, 0.3, 0.5).get()));
  Ref<DXColor> g = DXColorCreateGenericGray(0.5, 1);
  // One grey value and the alpha, which is counted as a component.
  EXPECT_EQ(DXColorGetNumberOfComponents(g.get()), 2u);
  EXPECT_FALSE(DXColorCreate(nullptr, nullptr));
}

}  // namespace
