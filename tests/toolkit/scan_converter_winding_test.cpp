#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "toolkit/scan_converter_winding.h"

namespace {

using LV::ScanConverter::kSamples;
using LV::ScanConverter::PassedWinding;
using LV::ScanConverter::sample_y;

struct Piece {
  float ya, yb;
  int32_t dir;
};

// The winding at each sample row, counted piece by piece.
int32_t winding_at(const std::vector<Piece> &pieces, float row, int s) {
  const float y = sample_y(row, s);
  int32_t w = 0;
  for (const Piece &p : pieces)
    if (!(y < p.ya) && y < p.yb) w += p.dir;
  return w;
}

void expect_samples(const PassedWinding &passed, const std::vector<Piece> &pieces, float row, const char *what) {
  for (int s = 0; s < kSamples; s++)
    EXPECT_EQ(passed.at_sample(row, s), winding_at(pieces, row, s)) << what << ": sample " << s;
}

// Pieces passed in the row beyond the profile's room: the winding at each
// sample row stays that of the pieces passed, whichever of a piece's two
// steps finds the profile full.
TEST(ScanConverterWinding, SamplesTakeOverWithoutCountingAPieceTwice) {
  const float row = 5;
  // Disjoint short pieces fill the profile with two steps each.
  std::vector<Piece> filling;
  for (int i = 0; i < PassedWinding::kSteps / 2; i++) {
    const float ya = row + float(i) / 32 + 0.001f;
    filling.push_back({ya, ya + 0.01f, i % 3 ? 1 : -1});
  }
  const struct {
    const char *what;
    Piece last;
  } cases[] = {
      // Its top merges into a step already there, its bottom finds no room.
      {"first step merged, second overflows", {filling[1].ya, row + 0.515f, 1}},
      {"first step merged, second overflows, downwards", {filling[3].ya, row + 0.8f, -1}},
      // Neither step has room.
      {"both steps overflow", {row + 0.2f, row + 0.7f, 1}},
  };
  for (const auto &c : cases) {
    PassedWinding passed;
    std::vector<Piece> pieces = filling;
    for (const Piece &p : filling) passed.add(p.ya, p.yb, p.dir, int32_t(row));
    ASSERT_EQ(passed.steps(), PassedWinding::kSteps);
    ASSERT_FALSE(passed.overflowed());
    passed.add(c.last.ya, c.last.yb, c.last.dir, int32_t(row));
    pieces.push_back(c.last);
    EXPECT_TRUE(passed.overflowed()) << c.what;
    expect_samples(passed, pieces, row, c.what);
    // Pieces passed after the overflow go to the samples as well.
    const Piece after[] = {{row + 0.1f, row + 0.6f, -1}, {row, row + 0.3f, 1}, {row + 0.45f, row + 1, 1}};
    for (const Piece &p : after) {
      passed.add(p.ya, p.yb, p.dir, int32_t(row));
      pieces.push_back(p);
    }
    expect_samples(passed, pieces, row, c.what);
    // The share inside follows the same samples.
    int inside = 0;
    for (int s = 0; s < kSamples; s++) inside += winding_at(pieces, row, s) != 0;
    EXPECT_FLOAT_EQ(passed.share_inside(false, row), float(inside) / kSamples) << c.what;
  }
}

// A step at the row's top holds for the whole row and one at its bottom
// for none of it: neither leaves the winding varying within the row.
TEST(ScanConverterWinding, StepsAtTheRowsEdgesDoNotVary) {
  const float row = 3;
  const struct {
    const char *what;
    std::vector<Piece> pieces;
    int32_t full;
  } cases[] = {
      // A curve through the row's top and the next one of its outline, meeting
      // within the row.
      {"outline turning within the row", {{row, row + 0.4f, 1}, {row + 0.4f, row + 1, 1}}, 1},
      // The same, running upwards and meeting at the row's bottom.
      {"outline turning at the row's bottom", {{row + 0.7f, row + 1, -1}, {row, row + 0.7f, -1}}, -1},
      // The two sides of a spike pointing down into the row.
      {"spike from above", {{row, row + 0.3f, 1}, {row, row + 0.3f, -1}}, 0},
  };
  for (const auto &c : cases) {
    PassedWinding passed;
    for (const Piece &p : c.pieces) passed.add(p.ya, p.yb, p.dir, int32_t(row));
    EXPECT_FALSE(passed.varies()) << c.what;
    EXPECT_EQ(passed.steps(), 0) << c.what;
    EXPECT_EQ(passed.full(), c.full) << c.what;
    int32_t lo = 99, hi = 99;
    ASSERT_TRUE(passed.range(&lo, &hi)) << c.what;
    EXPECT_EQ(lo, c.full) << c.what;
    EXPECT_EQ(hi, c.full) << c.what;
    expect_samples(passed, c.pieces, row, c.what);
  }
  // A piece through the row's top ending within it still varies, by the
  // part below its end only.
  PassedWinding passed;
  passed.add(row, row + 0.5f, 1, int32_t(row));
  EXPECT_TRUE(passed.varies());
  EXPECT_EQ(passed.steps(), 1);
  int32_t lo = 0, hi = 0;
  ASSERT_TRUE(passed.range(&lo, &hi));
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 1);
  EXPECT_FLOAT_EQ(passed.share_inside(false, row), 0.5f);
  // With -1 below a quarter: 0 from a quarter to the half, -1 below it.
  EXPECT_FLOAT_EQ(passed.share_inside(false, row, row + 0.25f, row + 1, -1), 0.75f);
}

}  // namespace
