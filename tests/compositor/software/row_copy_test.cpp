// Copying rows of pixels: every length, direction and distance between
// source and destination gives memmove's bytes and touches nothing else.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "compositor/software/row_copy.h"
#include "compositor/software/scanline.h"

namespace LV::OGL {
namespace {

// Bytes whose values differ from their neighbours' and from the fill.
std::vector<uint8_t> pattern(size_t n) {
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; i++) bytes[i] = uint8_t(i * 37 + i / 251 + 1);
  return bytes;
}

TEST(SWRowCopy, ApartRowsAtEveryDistanceAndDirection) {
  constexpr size_t kPage = 4096, kGuard = 64;
  // Source at a page start, destination a page or more after it at the
  // given distance, so that the distance modulo the page is the one named.
  std::vector<uint8_t> memory(8 * kPage + 2 * kGuard);
  uintptr_t const base = reinterpret_cast<uintptr_t>(memory.data());
  uint8_t *const page = memory.data() + ((kPage - base % kPage) % kPage);
  size_t const lengths[] = {0, 3, 4, 60, 255, 256, 260, 1027, 7680, 7683};
  size_t const distances[] = {0, 1, 4, 16, 31, 32, 63, 64, 2576, 4032, 4080, 4092};
  uint8_t *const src = page + kGuard;
  for (size_t n : lengths)
    for (size_t d : distances)
      for (bool descending : {false, true}) {
        uint8_t *const dst = page + 2 * kPage + kGuard + d;
        std::vector<uint8_t> const bytes = pattern(n + 1);  // never empty: data() is not null
        std::memcpy(src, bytes.data(), n);
        std::memset(dst - kGuard, 0xEE, n + 2 * kGuard);
        sw_copy_row(dst, src, n, descending);
        SCOPED_TRACE(testing::Message() << "length " << n << " distance " << d << " descending " << descending);
        EXPECT_EQ(std::memcmp(dst, bytes.data(), n), 0);
        for (size_t i = 0; i < kGuard; i++) {
          ASSERT_EQ(dst[-1 - ptrdiff_t(i)], 0xEE) << "written before the row";
          ASSERT_EQ(dst[n + i], 0xEE) << "written after the row";
        }
      }
}

TEST(SWRowCopy, OverlappingRowsMoveAsMemmove) {
  struct Case {
    ptrdiff_t shift;  // destination less source, in bytes
    size_t n;
  } const cases[] = {{4, 4000}, {16, 4000}, {-4, 4000}, {-16, 4000}, {64, 300}, {0, 4000}};
  for (auto const &c : cases)
    for (bool descending : {false, true}) {
      std::vector<uint8_t> memory = pattern(5000), expected = memory;
      uint8_t *const src = memory.data() + 200;
      std::memmove(expected.data() + 200 + c.shift, expected.data() + 200, c.n);
      sw_copy_row(src + c.shift, src, c.n, descending);
      EXPECT_EQ(memory, expected) << "shift " << c.shift << " descending " << descending;
    }
}

TEST(SWRowCopy, BottomUpTargetTakesTexelRowsWhole) {
  // A 300 x 3 BGRA texture drawn texel for texel into a target whose rows
  // run upwards in memory, through the copy of whole rows, from column 5;
  // upright (the texture's rows run down in memory as well) and flipped.
  constexpr int kW = 300, kH = 3, kX = 5;
  std::vector<uint32_t> texels(size_t(kW) * kH);
  for (size_t i = 0; i < texels.size(); i++) texels[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
  SWTexture tx;
  tx.data = reinterpret_cast<uint8_t const *>(texels.data());
  tx.rowbytes = kW * 4;
  tx.set_size(kW, kH);
  tx.min = tx.mag = sw_sampler_function(kGLNearest, 1);
  for (bool flipped : {false, true}) {
    std::vector<uint32_t> pixels(size_t(kW) * kH, 0);
    SWTarget target;
    target.color = reinterpret_cast<uint8_t *>(pixels.data() + size_t(kW) * (kH - 1));
    target.color_stride = -int64_t(kW) * 4;
    target.bytes_per_pixel = 4;
    target.x1 = kW;
    target.y1 = kH;
    SWScanInfo info;
    info.target = &target;
    info.textures[0] = tx;
    info.image_mask = 1;
    info.function = 1;
    info.flat_color = 0xFFFFFFFFu;
    // Texture row of target row y: y upright, kH - 1 - y flipped.
    auto source_row = [&](int y) { return flipped ? kH - 1 - y : y; };
    for (int y = 0; y < kH; y++) {
      ogl_poly_vert v{}, dx{};
      v.f[kPolyS0] = (kX + 0.5f) / kW, v.f[kPolyT0] = (float(source_row(y)) + 0.5f) / kH, v.f[kPolyQ] = 1;
      dx.f[kPolyS0] = 1.0f / kW;
      sw_scanline(kX, y, kW - kX, &v, &dx, nullptr, nullptr, kPolyMaskImage0, &info);
    }
    for (int y = 0; y < kH; y++) {
      uint32_t const *row = pixels.data() + size_t(kW) * (kH - 1 - y);
      uint32_t const *expected = texels.data() + size_t(kW) * size_t(source_row(y)) + kX;
      EXPECT_EQ(row[kX - 1], 0u) << "row " << y << " flipped " << flipped;
      EXPECT_EQ(std::memcmp(row + kX, expected, (kW - kX) * 4), 0) << "row " << y << " flipped " << flipped;
    }
  }
}

}  // namespace
}  // namespace LV::OGL
