#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "compositor/primitives/coverage.h"

namespace LV::OGL {
namespace {

TEST(Coverage, RunLengthCountsAreBigEndianBase128) {
  uint8_t const src[] = {0x84, 0x80, 0x00, 0xFF, 0x00};
  std::vector<uint8_t> dst(65536, 0);
  size_t consumed = 0;
  EXPECT_EQ(rle_decode_bytes(src, dst.data(), dst.size(), 1, &consumed), 65536u);
  EXPECT_EQ(consumed, 5u);
  for (uint8_t b : dst) ASSERT_EQ(b, 255);
}

TEST(Coverage, RunsThatDoNotFitAreCountedButNotWritten) {
  // 3 x 7, then 2 x 9: the destination holds only 4 bytes.
  uint8_t const src[] = {3, 7, 2, 9, 0};
  uint8_t dst[6] = {1, 1, 1, 1, 1, 1};
  size_t consumed = 0;
  EXPECT_EQ(rle_decode_bytes(src, dst, 2, 1, &consumed), 5u);
  EXPECT_EQ(consumed, 5u);
  for (uint8_t b : dst) EXPECT_EQ(b, 1);  // the first run is already too long
  EXPECT_EQ(rle_decode_bytes(src, dst, 4, 2, &consumed), 10u);
  EXPECT_EQ(std::vector<uint8_t>(dst, dst + 6), (std::vector<uint8_t>{1, 1, 1, 1, 1, 1}));
  EXPECT_EQ(rle_decode_bytes(src, dst, 6, 2, &consumed), 10u);
  EXPECT_EQ(std::vector<uint8_t>(dst, dst + 6), (std::vector<uint8_t>{7, 7, 7, 7, 7, 7}));
}

TEST(Coverage, MipmapLevelsFollowOneAnother) {
  // 4 x 4 of 5, 2 x 2 of 6, 1 x 1 of 7.
  uint8_t const src[] = {16, 5, 0, 4, 6, 0, 1, 7, 0};
  uint8_t *m = rle_decode_mipmap(4, 3, 1, src);
  ASSERT_NE(m, nullptr);
  for (int i = 0; i < 16; i++) EXPECT_EQ(m[i], 5);
  for (int i = 16; i < 20; i++) EXPECT_EQ(m[i], 6);
  EXPECT_EQ(m[20], 7);
  std::free(m);
}

TEST(Coverage, TablesMatchTheirShapes) {
  uint8_t lvl[16 * 16];
  coverage_level(CoverageTable::kSquareB, 4, lvl);
  EXPECT_EQ(std::vector<uint8_t>(lvl, lvl + 16),
            (std::vector<uint8_t>{0, 0, 0, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 0, 0, 0}));
  coverage_level(CoverageTable::kSquareB, 2, lvl);
  EXPECT_EQ(std::vector<uint8_t>(lvl, lvl + 4), (std::vector<uint8_t>{255, 0, 0, 0}));
  coverage_level(CoverageTable::kCircleB, 2, lvl);
  EXPECT_EQ(std::vector<uint8_t>(lvl, lvl + 4), (std::vector<uint8_t>{255, 255, 255, 0}));
  coverage_level(CoverageTable::kCircleA, 16, lvl);
  EXPECT_EQ(lvl[0], 0);              // a corner lies outside the disk
  EXPECT_EQ(lvl[8 * 16 + 8], 255);   // the centre inside
  EXPECT_GT(lvl[8 * 16 + 0], 240);   // the texel at the edge's midpoint lies nearly inside
  EXPECT_GT(lvl[2 * 16 + 2], 20);    // the edge cuts the texels on the diagonal
  EXPECT_LT(lvl[2 * 16 + 2], 235);
  // The disk in the middle half of a level is the level of half the size.
  uint8_t half[8 * 8];
  coverage_level(CoverageTable::kCircleA, 8, half);
  coverage_level(CoverageTable::kCircleB, 16, lvl);
  for (int j = 0; j < 8; j++)
    for (int i = 0; i < 8; i++) ASSERT_EQ(lvl[(j + 4) * 16 + i + 4], half[j * 8 + i]);
  EXPECT_EQ(lvl[0], 0);
  uint8_t const *a = coverage_mipmap(CoverageTable::kSquareA);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a[0], 255);
  EXPECT_EQ(a[256 * 256 + 128 * 128 + 64 * 64 + 32 * 32 + 16 * 16 + 8 * 8 + 4 * 4 + 4], 255);
}

}  // namespace
}  // namespace LV::OGL
