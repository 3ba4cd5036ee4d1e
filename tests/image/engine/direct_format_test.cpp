/*
 * Checks how a bitmap layout is matched to an engine format, with 0 for no match. A masked image
 * or an unsupported colour space is refused before the premultiplied flag is written, while a
 * supported space with an unknown layout still writes it.
 */
#include <gtest/gtest.h>

#include "image/engine/direct_format.h"
#include "image/engine/format.h"

namespace {

TEST(DirectFormat, SupportedColourSpaces) {
  EXPECT_TRUE(fe_color_space_supported_p(DXColorSpaceCreateDeviceRGB().get()));
  EXPECT_TRUE(fe_color_space_supported_p(DXColorSpaceCreateWithName(kDXColorSpaceGenericRGBLinear).get()));
  EXPECT_TRUE(fe_color_space_supported_p(DXColorSpaceCreateDeviceGray().get()));
  // A calibrated grey is not of type 0.
  EXPECT_FALSE(fe_color_space_supported_p(DXColorSpaceCreateWithName(kDXColorSpaceGenericGray).get()));
  EXPECT_FALSE(fe_color_space_supported_p(nullptr));
}

TEST(DirectFormat, Layouts) {
  // These Refs keep the spaces alive for the raw pointers in the table; a temporary would be gone
  // after its own statement.
  Ref<DXColorSpace> rgb_space = DXColorSpaceCreateDeviceRGB();
  Ref<DXColorSpace> gray_space = DXColorSpaceCreateDeviceGray();
  DXColorSpaceRef rgb = rgb_space.get();
  DXColorSpaceRef gray = gray_space.get();
  // The first two rows yield the same format from 0x2004 and 0x2002, so only the flag tells them
  // apart.
  struct Case {
    DXColorSpaceRef space;
    uint32_t bpc, bpp, info;
    uint32_t format;
    bool premultiplied;
  } cases[] = {
      {rgb, 8, 32, 0x2004, FE_FORMAT_BGRA_8, false},  // 32-bit little-endian, alpha first
      {rgb, 8, 32, 0x2002, FE_FORMAT_BGRA_8, true},   // the same, premultiplied
      {gray, 16, 16, 0x1000, FE_FORMAT_LUM_16, true},
      {rgb, 8, 32, 0x4002, FE_FORMAT_ARGB_8, true},   // big-endian order counts as the default
      {rgb, 16, 48, 0x1005, FE_FORMAT_RGB_16, true},
      {rgb, 32, 128, 0x2103, FE_FORMAT_RGBA_F, false},
      {rgb, 8, 32, 0x2001, 0, true},                  // no such layout: 0, flagged premultiplied
  };
  for (const Case &c : cases) {
    // Starting from the opposite of the expected value makes a flag that was never written fail
    // the check.
    bool premultiplied = !c.premultiplied;
    fe_image_layout layout = {c.space, c.bpc, c.bpp, c.info, false};
    EXPECT_EQ(fe_direct_format_for_layout(layout, &premultiplied), c.format) << std::hex << c.info;
    EXPECT_EQ(premultiplied, c.premultiplied) << std::hex << c.info;
  }
}

TEST(DirectFormat, MaskedImagesAndOtherSpacesHaveNone) {
  Ref<DXColorSpace> rgb = DXColorSpaceCreateDeviceRGB();
  Ref<DXColorSpace> calibrated_gray = DXColorSpaceCreateWithName(kDXColorSpaceGenericGray);
  bool premultiplied = false;
  // Apart from the mask this is the layout that gave BGRA_8 above, so the mask alone causes the
  // refusal.
  fe_image_layout masked = {rgb.get(), 8, 32, 0x2002, true};
  EXPECT_EQ(fe_direct_format_for_layout(masked, &premultiplied), 0u);
  EXPECT_FALSE(premultiplied);  // not written
  fe_image_layout unknown = {calibrated_gray.get(), 8, 8, 0, false};
  EXPECT_EQ(fe_direct_format_for_layout(unknown, &premultiplied), 0u);
  EXPECT_FALSE(premultiplied);
  // The flag pointer may be null.
  EXPECT_EQ(fe_direct_format_for_layout(fe_image_layout{rgb.get(), 8, 24, 0, false}, nullptr), FE_FORMAT_RGB_8);
}

}  // namespace
