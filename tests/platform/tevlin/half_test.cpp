#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

#include "platform/tevlin/half.h"

namespace {

TEST(TevlinHalf, EveryHalfRoundTrips) {
  for (uint32_t h = 0; h < 65536; h++) {
    float f = tvg::half_to_float(static_cast<uint16_t>(h));
    uint16_t back = tvg::half_from_float(f);
    if ((h & 0x7C00) == 0x7C00 && (h & 0x3FF) != 0) {
      EXPECT_TRUE(std::isnan(f));
      EXPECT_EQ(back & 0x7E00, 0x7E00);  // a quiet NaN
      EXPECT_EQ(back & 0x8000, h & 0x8000);
    } else {
      ASSERT_EQ(back, h) << std::hex << h;
    }
  }
}

TEST(TevlinHalf, RoundsToNearestEven) {
  struct Case {
    float in;
    uint16_t out;
  } cases[] = {
      {1.0f, 0x3C00},
      {-2.0f, 0xC000},
      {65504.0f, 0x7BFF},
      {65519.0f, 0x7BFF},
      {65520.0f, 0x7C00},  // half way to the next step: rounds to even, which overflows
      {1e10f, 0x7C00},
      {std::numeric_limits<float>::infinity(), 0x7C00},
      {1.0f + 1.0f / 2048.0f, 0x3C00},        // half an ulp above 1: even stays
      {1.0f + 3.0f / 2048.0f, 0x3C02},        // one and a half ulps: rounds to even
      {std::ldexp(1.0f, -24), 0x0001},        // the smallest subnormal
      {std::ldexp(1.0f, -25), 0x0000},        // half of it: rounds to even zero
      {std::ldexp(1.5f, -25), 0x0001},
      {std::ldexp(1.0f, -14), 0x0400},        // the smallest normal
      {std::ldexp(1023.5f, -24), 0x0400},     // a subnormal rounding up into the normals
      {-0.0f, 0x8000},
  };
  for (const Case &c : cases) EXPECT_EQ(tvg::half_from_float(c.in), c.out) << c.in;
  EXPECT_EQ(tvg::half_to_float(0x0001), std::ldexp(1.0f, -24));
  EXPECT_EQ(tvg::half_to_float(0x3555), 0.333251953125f);
}

}  // namespace
