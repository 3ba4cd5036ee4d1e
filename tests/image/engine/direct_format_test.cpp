#include <gtest/gtest.h>

#include "image/engine/direct_format.h"
#include "image/engine/format.h"

namespace {

TEST(DirectFormat, SupportedColourSpaces) {
  EXPECT_TRUE(fe_color_space_supported_p(fe_color_space_create_device_rgb()));
  EXPECT_TRUE(fe_color_space_supported_p(fe_color_space_create_generic_linear_rgb()));
  EXPECT_TRUE(fe_color_space_supported_p(fe_color_space_create_device_gray()));
  EXPECT_FALSE(fe_color_space_supported_p(nullptr));
}

TEST(DirectFormat, Layouts) {
  fe_color_space_ref rgb = fe_color_space_create_device_rgb();
  fe_color_space_ref gray = fe_color_space_create_device_gray();
  struct Case {
    fe_color_space_ref space;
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
    bool premultiplied = !c.premultiplied;
    fe_image_layout layout = {c.space, c.bpc, c.bpp, c.info, false};
    EXPECT_EQ(fe_direct_format_for_layout(layout, &premultiplied), c.format) << std::hex << c.info;
    EXPECT_EQ(premultiplied, c.premultiplied) << std::hex << c.info;
  }
}

TEST(DirectFormat, MaskedImagesAndOtherSpacesHaveNone) {
  bool premultiplied = false;
  fe_image_layout masked = {fe_color_space_create_device_rgb(), 8, 32, 0x2002, true};
  EXPECT_EQ(fe_direct_format_for_layout(masked, &premultiplied), 0u);
  EXPECT_FALSE(premultiplied);  // not written
  fe_image_layout unknown = {nullptr, 8, 32, 0x2002, false};
  EXPECT_EQ(fe_direct_format_for_layout(unknown, &premultiplied), 0u);
  EXPECT_FALSE(premultiplied);
  EXPECT_EQ(fe_direct_format_for_layout(fe_image_layout{fe_color_space_create_device_rgb(), 8, 24, 0, false},
                                        nullptr),
            FE_FORMAT_RGB_8);
}

}  // namespace
