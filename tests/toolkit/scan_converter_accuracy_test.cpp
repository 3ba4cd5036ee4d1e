// Coverage masks against a supersampled reference (16 x 16 samples per
// pixel): glyph-like outlines with curves, a 1000-segment star under both
// fill rules and large ellipses. Where several edges cross a pixel, or a
// curve turns within a row, the mask must still follow the fill rule.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/toolkit/scan_converter_reference.h"
#include "tests/toolkit/scan_converter_test_util.h"

namespace {

using LV::ScanConverter::FillRule;
using LV::ScanConverter::kFillRuleEvenOdd;
using LV::ScanConverter::kFillRuleNonZero;
using scan_reference::Outline;

std::vector<uint8_t> render(const Outline &o, FillRule rule) {
  scan_test::Arena arena;
  LV::ScanConverter::Path p(arena.heap);
  p.clip_box = {0, 0, double(o.width), double(o.height)};
  scan_reference::build_path(o, p);
  std::vector<uint8_t> mask(size_t(o.width) * o.height);
  LV::ScanConverter::render_mask(p, rule, mask.data(), o.width, 0, 0, o.width, o.height);
  return mask;
}

scan_reference::Error error_of(const Outline &o, FillRule rule) {
  const std::vector<uint8_t> reference = scan_reference::reference_mask(o, rule != kFillRuleNonZero);
  const std::vector<uint8_t> mask = render(o, rule);
  return scan_reference::compare(reference, mask.data(), o.width, o.height, o.width);
}

struct Case {
  const char *name;
  Outline outline;
  FillRule rule;
};

}  // namespace

TEST(ScanConverterAccuracy, FollowsTheSupersampledReference) {
  const Case cases[] = {
      {"glyphs", scan_reference::glyph_line(), kFillRuleNonZero},
      {"glyphs even-odd", scan_reference::glyph_line(), kFillRuleEvenOdd},
      {"star non-zero", scan_reference::star(), kFillRuleNonZero},
      {"star even-odd", scan_reference::star(), kFillRuleEvenOdd},
      {"small star even-odd", scan_reference::star(200, 67, 96), kFillRuleEvenOdd},
      {"ellipses", scan_reference::ellipses(0.25), kFillRuleNonZero},
      {"ellipses even-odd", scan_reference::ellipses(0.25), kFillRuleEvenOdd},
  };
  for (const Case &c : cases) {
    const scan_reference::Error e = error_of(c.outline, c.rule);
    std::printf("%-20s mean %.3f  max %3d  over 8: %.3f%%\n", c.name, e.mean, e.max, e.over_8);
    EXPECT_LE(e.mean, 1.5) << c.name;
    EXPECT_LE(e.over_8, 2.0) << c.name;
  }
}

// The ring of a 28-pixel "O": its top and bottom, where the outline runs
// level across many pixels of one row, and its sides.
TEST(ScanConverterAccuracy, RingOfAnOKeepsItsCurves) {
  Outline o;
  o.width = 28;
  o.height = 36;
  o.ellipse(13.2, 17.6, 9, 14);
  o.ellipse(13.2, 17.6, 5.5, 10.5, true);
  const scan_reference::Error e = error_of(o, kFillRuleNonZero);
  std::printf("ring mean %.3f  max %3d  over 8: %.3f%%\n", e.mean, e.max, e.over_8);
  EXPECT_LE(e.max, 24);
  EXPECT_LE(e.over_8, 2.0);
}

// A dense star whose rows go to the exact sweep, with rows that leave it
// and come back: an ellipse over the middle rows (pieces that turn), a
// row holding 80 small triangles (more pieces beginning and ending within
// it than the sweep of straight rows takes) and rows below the star with
// few crossings. No curve may be lost or misplaced on the way.
TEST(ScanConverterAccuracy, RowsLeavingTheExactSweepKeepTheirCurves) {
  Outline o = scan_reference::star(200, 67, 96);
  o.height = 120;
  o.ellipse(48, 48, 30, 6);
  for (int k = 0; k < 80; k++) {
    const double x = 4 + k * 1.1;
    o.move(x, 70.2);
    o.line(x + 0.9, 70.4);
    o.line(x + 0.3, 70.9);
    o.close();
  }
  o.move(10.5, 100.25);
  o.line(80.5, 102.75);
  o.line(40.25, 118.5);
  o.close();
  for (const FillRule rule : {kFillRuleEvenOdd, kFillRuleNonZero}) {
    const scan_reference::Error e = error_of(o, rule);
    std::printf("hand-overs %-9s mean %.3f  max %3d  over 8: %.3f%%\n", rule == kFillRuleEvenOdd ? "even-odd" : "non-zero",
                e.mean, e.max, e.over_8);
    EXPECT_LE(e.mean, 1.5);
    EXPECT_LE(e.over_8, 2.0);
  }
}

// Pieces that turn within a row, a little and a lot: small circles, whose
// pieces near their tops and bottoms bend by a few hundredths of a pixel's
// area within a row, and flat wide ellipses, whose tops bend by whole
// pixels within a row. The first are taken along chords, the others along
// the curve itself; both must follow the reference closely. (The records
// are checked to hold both kinds: the area between a piece and its chord
// is |a| h^3 / 6 for a piece of height h within the row.)
TEST(ScanConverterAccuracy, PiecesTurningWithinARowFollowTheirCurves) {
  Outline o;
  o.width = 260;
  o.height = 64;
  for (int k = 0; k < 8; k++) o.ellipse(12 + k * 13.3, 12.4 + 0.3 * k, 2.5 + 0.6 * k, 2.5 + 0.6 * k);
  for (int k = 0; k < 3; k++) o.ellipse(150.3 + 0.4 * k, 10.2 + 16.3 * k, 100 - 8 * k, 6.3 - 1.1 * k);
  o.ellipse(150.3, 42.8, 70, 2.6, true);
  scan_test::Arena arena;
  LV::ScanConverter::Path p(arena.heap);
  p.clip_box = {0, 0, double(o.width), double(o.height)};
  scan_reference::build_path(o, p);
  int slight = 0, sharp = 0;
  p.for_each([&](const LV::ScanConverter::Curve &c) {
    for (int y = int(std::floor(c.top)); y < c.bottom; y++) {
      const double h = std::min<double>(y + 1, c.bottom) - std::max<double>(y, c.top);
      const double area = std::fabs(c.a) * h * h * h / 6;
      if (area > 0.05 && area < 0.5) slight++;
      if (area > 1) sharp++;
    }
  });
  std::printf("turning pieces: %d row pieces bending slightly, %d sharply\n", slight, sharp);
  EXPECT_GE(slight, 8);
  EXPECT_GE(sharp, 8);
  const scan_reference::Error e = error_of(o, kFillRuleNonZero);
  std::printf("turning pieces mean %.3f  max %3d  over 8: %.3f%%\n", e.mean, e.max, e.over_8);
  EXPECT_LE(e.mean, 0.5);
  EXPECT_LE(e.max, 24);
  EXPECT_LE(e.over_8, 1.0);
}
