// Affine warps of 8-bit pixel buffers.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/dozedo/affine_warp.h"

namespace {

// The source rows are 0, 200 and 100, 100, four bytes apart, so index 4 starts the second row. The
// 7s in the destination show up if the warp leaves a pixel unwritten.
TEST(DozedoAffineWarp, IdentityCopiesAndScalingInterpolates) {
  std::vector<uint8_t> src(4 * 2, 0);
  src[0] = 0;
  src[1] = 200;
  src[4] = 100;
  src[5] = 100;
  std::vector<uint8_t> dst(4 * 2, 7);
  DozedoBuffer s{src.data(), 2, 2, 4}, d{dst.data(), 2, 2, 4};
  const DozedoAffineTransform identity{1, 0, 0, 1, 0, 0};
  ASSERT_EQ(DozedoAffineWarp_Planar8(&s, &d, &identity, kDozedoEdgeExtend), kDozedoNoError);
  EXPECT_EQ(dst[1], 200);
  EXPECT_EQ(dst[4], 100);
  std::vector<uint8_t> one(4, 0);
  DozedoBuffer o{one.data(), 1, 1, 4};
  const DozedoAffineTransform half{0.5, 0, 0, 0.5, 0, 0};
  ASSERT_EQ(DozedoAffineWarp_Planar8(&s, &o, &half, kDozedoEdgeExtend), kDozedoNoError);
  // Halving puts the one destination pixel over all four source pixels: (0 + 200 + 100 + 100) / 4
  // = 100, with 1 allowed for rounding.
  EXPECT_NEAR(one[0], 100, 1);
}

TEST(DozedoAffineWarp, BadParametersAreRefused) {
  uint32_t pixel = 0;
  DozedoBuffer b{&pixel, 1, 1, 4};
  // A zero determinant means the transform has no inverse to find source positions with.
  const DozedoAffineTransform singular{0, 0, 0, 0, 0, 0};
  EXPECT_EQ(DozedoAffineWarp_ARGB8888(&b, &b, &singular, 0), kDozedoInvalidParameter);
  const DozedoAffineTransform identity{1, 0, 0, 1, 0, 0};
  // Two ARGB pixels need 8 bytes, but the row stride is 4.
  DozedoBuffer short_rows{&pixel, 1, 2, 4};
  EXPECT_EQ(DozedoAffineWarp_ARGB8888(&short_rows, &b, &identity, 0), kDozedoInvalidParameter);
  EXPECT_EQ(DozedoAffineWarp_ARGB8888(nullptr, &b, &identity, 0), kDozedoInvalidParameter);
}

}  // namespace
