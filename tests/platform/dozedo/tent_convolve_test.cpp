// The tent convolution against the tent summed tap by tap: the same bytes
// for every kernel size, offset and destination size, the edges extended.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "platform/dozedo/tent_convolve.h"

namespace {

// Tap-by-tap: each axis a tent of width 2m - 1 (weights 1 .. m .. 1) over
// the clamped source, rounded to bytes after each axis.
std::vector<uint8_t> by_taps(const std::vector<uint8_t> &src, size_t sw, size_t sh, size_t ox, size_t oy,
                             size_t dw, size_t dh, size_t kh, size_t kw) {
  // Half-widths of the tents, centre tap included: a kernel of 5 gives m = 3 and weights 1 2 3 2
  // 1. The weights add up to m * m, here 9, which is the divisor after each pass.
  const long mx = long(kw + 1) / 2, my = long(kh + 1) / 2;
  auto weight = [](long d, long m) { return std::labs(d) >= m ? 0 : m - std::labs(d); };
  auto clamp = [](long v, long n) { return v < 0 ? 0 : v >= n ? n - 1 : v; };
  // The horizontal pass keeps every source row, not just the dh wanted ones, because the vertical
  // taps reach above and below the destination's rows.
  std::vector<uint8_t> across(sh * dw * 4), out(dh * dw * 4);
  for (size_t y = 0; y < sh; y++)
    for (size_t x = 0; x < dw; x++)
      for (int c = 0; c < 4; c++) {
        uint64_t sum = 0;
        for (long d = -(mx - 1); d <= mx - 1; d++)
          sum += uint64_t(weight(d, mx)) * src[(y * sw + size_t(clamp(long(ox + x) + d, long(sw)))) * 4 + size_t(c)];
        const uint64_t total = uint64_t(mx) * uint64_t(mx);
        // Adding half the divisor rounds to nearest: with a total of 9, a sum of 13 gives 1 and 14
        // gives 2.
        across[(y * dw + x) * 4 + size_t(c)] = uint8_t((sum + total / 2) / total);
      }
  for (size_t y = 0; y < dh; y++)
    for (size_t x = 0; x < dw; x++)
      for (int c = 0; c < 4; c++) {
        uint64_t sum = 0;
        // These taps read bytes already rounded by the horizontal pass, so swapping the two axes
        // could change the result.
        for (long d = -(my - 1); d <= my - 1; d++)
          sum += uint64_t(weight(d, my)) * across[(size_t(clamp(long(oy + y) + d, long(sh))) * dw + x) * 4 + size_t(c)];
        const uint64_t total = uint64_t(my) * uint64_t(my);
        out[(y * dw + x) * 4 + size_t(c)] = uint8_t((sum + total / 2) / total);
      }
  return out;
}

// The cases run from a 1x1 kernel, which copies, to a 15x15 one on a 3x3 picture, where taps reach
// 7 pixels out and most land on extended edges. Comparison is exact, with no tolerance.
TEST(TentConvolve, EqualsTheTentSummedTapByTap) {
  struct Case {
    size_t sw, sh, ox, oy, dw, dh, kh, kw;
  } cases[] = {{37, 23, 0, 0, 37, 23, 1, 1},  {37, 23, 3, 2, 30, 18, 5, 3},  {37, 23, 0, 0, 37, 23, 9, 7},
               {70, 9, 5, 0, 65, 9, 1, 41},   {9, 70, 0, 4, 9, 60, 61, 1},   {130, 5, 1, 1, 129, 3, 3, 3},
               {3, 3, 0, 0, 3, 3, 15, 15}};
  std::mt19937 random(3);
  for (const Case &k : cases) {
    SCOPED_TRACE(testing::Message() << k.sw << "x" << k.sh << " kernel " << k.kh << "x" << k.kw);
    std::vector<uint8_t> src(k.sw * k.sh * 4);
    for (uint8_t &b : src) b = uint8_t(random());
    std::vector<uint8_t> out(k.dw * k.dh * 4, 0xAA);
    const DozedoBuffer in{src.data(), k.sh, k.sw, k.sw * 4}, dst{out.data(), k.dh, k.dw, k.dw * 4};
    // Kernel height comes before width, while the offsets go x first.
    ASSERT_EQ(DozedoTentConvolve_ARGB8888(&in, &dst, nullptr, k.ox, k.oy, uint32_t(k.kh), uint32_t(k.kw), nullptr,
                                          kDozedoEdgeExtend),
              kDozedoNoError);
    EXPECT_EQ(out, by_taps(src, k.sw, k.sh, k.ox, k.oy, k.dw, k.dh, k.kh, k.kw));
  }
}

}  // namespace
