// The pixels of an image over a client bitmap reach a bitmap of another
// layout through the CPU back end's reads and writes: BGRA_8 texels are
// fetched along each row as colours and written as RGBA_8.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "image/cpu/fragment_state.h"
#include "image/cpu/pixel_io.h"
#include "image/cpu/texture_ref.h"
#include "image/engine/bitmap.h"
#include "image/engine/format.h"
#include "image/engine/nodes/image_nodes.h"

namespace {

TEST(BitmapImagePixels, BGRA8PixelsAreWrittenAsRGBA8) {
  constexpr uint32_t kWidth = 37, kHeight = 5;
  std::vector<uint8_t> source(kWidth * kHeight * 4);
  for (size_t i = 0; i < source.size(); i++) source[i] = static_cast<uint8_t>(i * 7 + 3);
  fe_bitmap_struct client{};
  ASSERT_TRUE(fe_bitmap_init_with_data(&client, source.data(), kWidth * 4, kWidth * kHeight * 4, kWidth, kHeight, 1,
                                       FE_FORMAT_BGRA_8));
  fe_image_struct *image = fe_image_new_with_bitmap(&client, nullptr, nullptr, nullptr);
  ASSERT_NE(image, nullptr);
  fe_bitmap_struct *pixels = image_buffer_get_bitmap(image);
  ASSERT_NE(pixels, nullptr);

  for (uint8_t filter : {FE_FILTER_NEAREST, FE_FILTER_LINEAR}) {
    fe_fragment_texture_unit unit{};
    unit.bitmap = pixels;
    unit.wrap = FE_WRAP_CLAMP;
    unit.filter = filter;
    unit.target = FE_TARGET_RECT;
    unit.width = kWidth, unit.height = kHeight, unit.depth = 1;
    std::vector<uint8_t> written(kWidth * kHeight * 4, 0);
    alignas(16) float colours[kWidth * 4];
    for (uint32_t y = 0; y < kHeight; y++) {
      // Pixel centres: the linear filter reads exactly the texels too.
      fe_fragment_vector_texture_ref__sse(&unit, kWidth, colours, 0.5, y + 0.5, 1, 0);
      fe_fragment_write_pixels_RGBA_8__sse(0, &written[y * kWidth * 4], colours, kWidth);
    }
    for (size_t p = 0; p < kWidth * kHeight; p++) {
      const uint8_t *s = &source[4 * p], *d = &written[4 * p];
      ASSERT_EQ((std::vector<uint8_t>{d[0], d[1], d[2], d[3]}), (std::vector<uint8_t>{s[2], s[1], s[0], s[3]}))
          << "pixel " << p << " filter " << int(filter);
    }
  }
  fe_release(image);
}

}  // namespace
