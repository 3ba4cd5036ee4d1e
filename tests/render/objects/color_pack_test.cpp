// Packed render colours.

#include <gtest/gtest.h>

#include <cmath>

#include "platform/dizuzi/color.h"
#include "render/objects/color_pack.h"
#include "render/objects/object.h"
#include "toolkit/color.h"

namespace {

using namespace LV::Render;

TEST(ColorPack, PixelColorRoundsAndClamps) {
  struct Case {
    double rgba[4];
    bool premultiply;
    uint32_t packed;
  };
  const Case cases[] = {
      {{1, 0.5, 0, 0.5}, true, 0x80400080u},
      {{1, 0.5, 0, 0.5}, false, 0xFF800080u},
      {{0, 0, 0, 1}, true, 0x000000FFu},
      {{2, -1, 0.5, 1}, false, 0xFF0080FFu},
      {{NAN, 0, 0, NAN}, true, 0u},
  };
  for (const Case &c : cases) EXPECT_EQ(pixel_color(c.rgba, c.premultiply), c.packed) << std::hex << c.packed;
}

TEST(ColorPack, FloatColorDividesAndUnpremultiplies) {
  float rgba[4];
  float_color(0x80400080u, rgba, false);
  EXPECT_FLOAT_EQ(rgba[0], 128 / 255.0f);
  EXPECT_FLOAT_EQ(rgba[3], 128 / 255.0f);
  // Unpremultiplying divides by alpha: red 128 / 128 gives 1 and green 64 / 128 gives 0.5.
  float_color(0x80400080u, rgba, true);
  EXPECT_NEAR(rgba[0], 1.0f, 1e-5);
  EXPECT_NEAR(rgba[1], 0.5f, 1e-5);
  EXPECT_EQ(rgba[2], 0.0f);
}

// A colour without alpha has no colour to recover: 0, never a division by
// zero.
TEST(ColorPack, FloatColorOfZeroAlphaIsZero) {
  float rgba[4];
  float_color(0xFF804000u, rgba, true);
  EXPECT_EQ(rgba[0], 0.0f);
  EXPECT_EQ(rgba[1], 0.0f);
  EXPECT_EQ(rgba[2], 0.0f);
  EXPECT_EQ(rgba[3], 0.0f);
}

TEST(ColorPack, ConvertDXColorPremultiplies) {
  // A nonzero start value shows that the conversion really writes its result.
  uint32_t packed = 1;
  Ref<Object> pattern;
  Ref<DXColor> red = DXColorCreateGenericRGB(1, 0, 0, 0.5);
  convert_dxcolor(red.get(), LVGetColorSpace(kLVColorSpaceGenericRGB), &packed, &pattern);
  // Red 1 * alpha 0.5 = 0.5 packs as 128 in the top byte, the same value as the alpha byte.
  EXPECT_EQ(packed >> 24, 128u);
  EXPECT_EQ(packed & 0xFF, 128u);
  EXPECT_EQ(pattern, nullptr);
  Ref<DXColor> clear = DXColorCreateGenericRGB(1, 1, 1, 0);
  // The pattern pointer may be null when the caller does not want a pattern.
  convert_dxcolor(clear.get(), LVGetColorSpace(kLVColorSpaceGenericRGB), &packed, nullptr);
  EXPECT_EQ(packed, 0u);
  convert_dxcolor(nullptr, nullptr, &packed, nullptr);
  EXPECT_EQ(packed, 0u);
}

}  // namespace
