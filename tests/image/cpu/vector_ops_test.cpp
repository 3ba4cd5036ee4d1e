/*
 * Runs the pixel kernels on one or two pixels and compares the results with values worked out by
 * hand. A pixel is four consecutive floats, and the count argument is in pixels. The mask test
 * puts the scalar and SSE versions through the same data, so both must agree.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "image/cpu/vector_ops.h"

namespace {

TEST(VectorOps, Mask) {
  for (auto fn : {fe_fragment_mask_n__scalar, fe_fragment_mask_n__sse}) {
    float d[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const float s[8] = {-1, -2, -3, -4, -5, -6, -7, -8};
    // Bit k of the mask takes component k from the source, so 0b1010 replaces components 1 and 3.
    fn(d, s, 2, 0b1010);
    const float expected[8] = {1, -2, 3, -4, 5, -6, 7, -8};
    for (int i = 0; i < 8; i++) EXPECT_EQ(d[i], expected[i]);
  }
}

TEST(VectorOps, Splat) {
  const float s[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  float d[8];
  fe_fragment_splat_n__sse(d, s, 2, 2);
  const float expected[8] = {3, 3, 3, 3, 7, 7, 7, 7};
  for (int i = 0; i < 8; i++) EXPECT_EQ(d[i], expected[i]);
}

TEST(VectorOps, Swizzle) {
  const float s[4] = {1, 2, 3, 4};
  float d[4];
  // x <- w, y <- -x, z <- 1, w <- 0; a selector of 7 picks 0 too.
  fe_fragment_swizzle_n__sse(d, s, 1, 0x04050803);
  // Selectors are read from the low byte up: 03, 08, 05, 04.
  EXPECT_EQ(d[0], 4);
  EXPECT_EQ(d[1], -1);
  EXPECT_EQ(d[2], 1);
  EXPECT_EQ(d[3], 0);
  fe_fragment_swizzle_n__sse(d, s, 1, 0x0D0C0707);
  EXPECT_EQ(d[0], 0);
  EXPECT_EQ(d[2], -0.0f);
  // Zero and minus zero compare equal, so the sign needs its own check.
  EXPECT_TRUE(std::signbit(d[2]));
  EXPECT_EQ(d[3], -1);
  // In place.
  float v[4] = {1, 2, 3, 4};
  fe_fragment_swizzle_n__sse(v, v, 1, 0x00010203);
  EXPECT_EQ(v[0], 4);
  EXPECT_EQ(v[3], 1);
}

TEST(VectorOps, ConvertCoordinates) {
  const float coords[8] = {0.5f, -0.25f, 2.0f, 9.0f, 1.0f, 0.0f, -1.5f, 9.0f};
  const float scale[3] = {2.0f, 1.0f, 0.5f};
  const int32_t bias[3] = {0, 16, 0};
  int32_t out[8];
  int32_t acc[3] = {-1, -1, -1};
  // Each output is coordinate * scale * 65536 without the bias: 0.5 * 2 * 65536 = 65536. The
  // accumulators OR together the biased values.
  fe_fragment_convert_coordinates__sse(out, coords, scale, 2, bias, acc);
  EXPECT_EQ(out[0], 65536);
  EXPECT_EQ(out[1], -16384);
  EXPECT_EQ(out[2], 65536);
  EXPECT_EQ(out[3], 0);
  EXPECT_EQ(out[4], 131072);
  EXPECT_EQ(out[6], -49152);  // truncated toward zero
  EXPECT_EQ(acc[0], 65536 | 131072);
  EXPECT_EQ(acc[1], (-16384 + 16) | 16);
  EXPECT_EQ(acc[2], 65536 | -49152);
  // With no pixels the accumulators are still reset, to zero.
  fe_fragment_convert_coordinates__sse(out, coords, scale, 0, bias, acc);
  EXPECT_EQ(acc[0], 0);
}

}  // namespace
