#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "tests/toolkit/scan_converter_test_util.h"

namespace {

using LV::ScanConverter::FillRule;
using LV::ScanConverter::kFillRuleEvenOdd;
using LV::ScanConverter::kFillRuleNonZero;
using LV::ScanConverter::Path;
using LV::ScanConverter::render_mask;
using scan_test::Arena;

struct Mask {
  int width, height;
  std::vector<uint8_t> bytes;
  Mask(int w, int h, uint8_t fill = 0) : width(w), height(h), bytes(size_t(w) * h, fill) {}
  uint8_t at(int x, int y) const { return bytes[size_t(y) * width + x]; }
};

Mask render(const Path &p, FillRule rule, int w, int h, uint8_t fill = 0) {
  Mask m(w, h, fill);
  render_mask(p, rule, m.bytes.data(), w, 0, 0, w, h);
  return m;
}

double coverage_sum(const Mask &m) {
  double sum = 0;
  for (uint8_t b : m.bytes) sum += b / 255.0;
  return sum;
}

TEST(ScanConverterMask, IntegralSquareUnderBothRules) {
  Arena arena;
  Path p(arena.heap);
  scan_test::add_rect(p, 2, 2, 12, 12);
  for (FillRule rule : {kFillRuleNonZero, kFillRuleEvenOdd}) {
    const Mask m = render(p, rule, 16, 16);
    for (int y = 0; y < 16; y++)
      for (int x = 0; x < 16; x++) {
        const bool inside = x >= 2 && x < 12 && y >= 2 && y < 12;
        EXPECT_EQ(m.at(x, y), inside ? 255 : 0) << x << "," << y << " rule " << rule;
      }
  }
}

// A byte is the coverage x 255.99 truncated: half a pixel gives 127.
TEST(ScanConverterMask, HalfCoveredColumns) {
  Arena arena;
  Path p(arena.heap);
  scan_test::add_rect(p, 2.5, 2, 12.5, 12);
  const Mask m = render(p, kFillRuleNonZero, 16, 16);
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 16; x++) {
      int want = 0;
      if (y >= 2 && y < 12) want = (x == 2 || x == 12) ? 127 : (x > 2 && x < 12 ? 255 : 0);
      EXPECT_EQ(m.at(x, y), want) << x << "," << y;
    }
}

TEST(ScanConverterMask, HalfCoveredRows) {
  Arena arena;
  Path p(arena.heap);
  scan_test::add_rect(p, 2, 2.5, 12, 12.5, false);
  const Mask m = render(p, kFillRuleEvenOdd, 16, 16);
  for (int x = 2; x < 12; x++) {
    EXPECT_EQ(m.at(x, 1), 0);
    EXPECT_EQ(m.at(x, 2), 127);
    EXPECT_EQ(m.at(x, 7), 255);
    EXPECT_EQ(m.at(x, 12), 127);
    EXPECT_EQ(m.at(x, 13), 0);
  }
  EXPECT_EQ(m.at(1, 7), 0);
  EXPECT_EQ(m.at(12, 7), 0);
}

TEST(ScanConverterMask, OverlapsUnderTheFillRules) {
  struct Case {
    bool same_orientation;
    FillRule rule;
    int overlap;
  };
  const Case cases[] = {
      {true, kFillRuleNonZero, 255},
      {true, kFillRuleEvenOdd, 0},
      {false, kFillRuleNonZero, 0},
      {false, kFillRuleEvenOdd, 0},
  };
  for (const Case &c : cases) {
    Arena arena;
    Path p(arena.heap);
    scan_test::add_rect(p, 2, 2, 10, 10);
    scan_test::add_rect(p, 6, 6, 14, 14, c.same_orientation);
    const Mask m = render(p, c.rule, 16, 16);
    EXPECT_EQ(m.at(7, 7), c.overlap) << c.same_orientation << " " << c.rule;
    EXPECT_EQ(m.at(9, 9), c.overlap);
    EXPECT_EQ(m.at(3, 3), 255);
    EXPECT_EQ(m.at(12, 12), 255);
    EXPECT_EQ(m.at(12, 3), 0);
  }
}

TEST(ScanConverterMask, NestedWindingsUnderEvenOdd) {
  Arena arena;
  Path p(arena.heap);
  scan_test::add_rect(p, 0, 0, 16, 16);
  scan_test::add_rect(p, 2, 2, 14, 14);
  scan_test::add_rect(p, 4, 4, 12, 12);
  const Mask eo = render(p, kFillRuleEvenOdd, 16, 16);
  const Mask nz = render(p, kFillRuleNonZero, 16, 16);
  EXPECT_EQ(eo.at(1, 8), 255);  // winding 1
  EXPECT_EQ(eo.at(3, 8), 0);    // 2
  EXPECT_EQ(eo.at(8, 8), 255);  // 3
  EXPECT_EQ(nz.at(1, 8), 255);
  EXPECT_EQ(nz.at(3, 8), 255);
  EXPECT_EQ(nz.at(8, 8), 255);
}

// Curves left of the mask still give their winding to the pixels on their
// right.
TEST(ScanConverterMask, CurvesLeftOfTheMaskCount) {
  Arena arena;
  Path p(arena.heap);
  scan_test::add_rect(p, -30, 3, 40, 9);  // sides left and right of the mask
  scan_test::add_ellipse(p, -100, 12, 20, 3);  // wholly left, closed: no winding
  const Mask m = render(p, kFillRuleNonZero, 16, 16);
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 16; x++) EXPECT_EQ(m.at(x, y), (y >= 3 && y < 9) ? 255 : 0) << x << "," << y;
}

TEST(ScanConverterMask, RowsAndRunsWithoutCoverageAreNotWritten) {
  Arena arena;
  Path p(arena.heap);
  scan_test::add_rect(p, 2, 2, 6, 5);
  scan_test::add_rect(p, 9, 9, 13, 12);
  const Mask m = render(p, kFillRuleNonZero, 16, 16, 7);
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 16; x++) {
      const bool a = x >= 2 && x < 6 && y >= 2 && y < 5;
      const bool b = x >= 9 && x < 13 && y >= 9 && y < 12;
      EXPECT_EQ(m.at(x, y), (a || b) ? 255 : 7) << x << "," << y;
    }
}

TEST(ScanConverterMask, DiagonalEdgeHalfCoversItsPixels) {
  Arena arena;
  Path p(arena.heap);
  p.moveto(0, 0, 1);
  p.lineto(8, 0, 1);
  p.lineto(0, 8, 1);
  p.closepath();
  const Mask m = render(p, kFillRuleNonZero, 8, 8);
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 8; x++) {
      const int want = x + y < 7 ? 255 : (x + y == 7 ? 127 : 0);
      EXPECT_NEAR(m.at(x, y), want, 1) << x << "," << y;
    }
}

// Straight edges at any angle get their exact area, up to the truncation
// of each edge pixel's byte.
TEST(ScanConverterMask, PolygonAreaIsExact) {
  Arena arena;
  Path p(arena.heap);
  const double pts[][2] = {{3.3, 7.1}, {40.7, 2.2}, {61.5, 30.9}, {35.25, 58.8}, {9.6, 44.4}};
  double area = 0;
  for (int i = 0; i < 5; i++) {
    const auto &a = pts[i], &b = pts[(i + 1) % 5];
    area += a[0] * b[1] - b[0] * a[1];
    if (i == 0)
      p.moveto(a[0], a[1], 1);
    else
      p.lineto(a[0], a[1], 1);
  }
  p.closepath();
  area = std::fabs(area) / 2;
  const Mask m = render(p, kFillRuleNonZero, 64, 64);
  // About 250 edge pixels, each truncated by less than 1/255.
  EXPECT_LT(area - coverage_sum(m), 1.2);
  EXPECT_GT(area - coverage_sum(m), -0.1);
}

// The exact area of a simple polygon within pixel [x, x + 1) x [y, y + 1):
// the polygon clipped to the pixel's four sides, then its shoelace area.
double pixel_area(std::vector<std::array<double, 2>> poly, int x, int y) {
  auto clip = [&](int axis, double at, bool keep_above) {
    std::vector<std::array<double, 2>> out;
    for (size_t i = 0; i < poly.size(); i++) {
      const auto &a = poly[(i + poly.size() - 1) % poly.size()], &b = poly[i];
      const bool a_in = keep_above ? a[axis] >= at : a[axis] <= at;
      const bool b_in = keep_above ? b[axis] >= at : b[axis] <= at;
      if (a_in != b_in) {
        const double t = (at - a[axis]) / (b[axis] - a[axis]);
        out.push_back({a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t});
      }
      if (b_in) out.push_back(b);
    }
    poly = out;
  };
  clip(0, x, true);
  clip(0, x + 1, false);
  clip(1, y, true);
  clip(1, y + 1, false);
  double area = 0;
  for (size_t i = 0; i < poly.size(); i++) {
    const auto &a = poly[i], &b = poly[(i + 1) % poly.size()];
    area += a[0] * b[1] - b[0] * a[1];
  }
  return std::fabs(area) / 2;
}

// Zigzag outlines whose edges pass through the top of a row and turn just
// below it, side by side, so that pixels right of one outline see the
// curves passed through the row's top: each pixel gets its exact area.
TEST(ScanConverterMask, EdgesTurningJustBelowARowTopAreExact) {
  // Each case: the outlines' first points.
  const std::vector<std::vector<std::array<double, 2>>> cases = {
      {{2, 2}, {12.13, 2.29}, {22.26, 2.58}},
      {{2.78, 16.03}, {12.91, 16.32}, {23.04, 16.61}, {33.17, 16.9}},
  };
  for (size_t which = 0; which < cases.size(); which++) {
    Arena arena;
    Path p(arena.heap);
    std::vector<std::vector<std::array<double, 2>>> outlines;
    for (const auto &at : cases[which]) {
      const double x = at[0], y = at[1];
      outlines.push_back({{x, y}, {x + 7.3, y + 0.45}, {x + 3.1, y + 1.7}, {x + 8.2, y + 3.3}, {x + 0.4, y + 9.6}});
      const auto &poly = outlines.back();
      for (size_t i = 0; i < poly.size(); i++) {
        if (i == 0)
          p.moveto(poly[i][0], poly[i][1], 1);
        else
          p.lineto(poly[i][0], poly[i][1], 1);
      }
      p.closepath();
    }
    for (FillRule rule : {kFillRuleNonZero, kFillRuleEvenOdd}) {
      const Mask m = render(p, rule, 48, 32);
      for (int y = 0; y < 32; y++)
        for (int x = 0; x < 48; x++) {
          double area = 0;
          for (const auto &poly : outlines) area += pixel_area(poly, x, y);
          const double want = std::floor(area * 255.99);
          EXPECT_NEAR(m.at(x, y), want, 1) << x << "," << y << " case " << which << " rule " << rule;
        }
    }
  }
}

// Within a row a curve counts as the straight piece between its ends in
// that row, so the sliver between arc and chord where the outline runs
// nearly level is lost.
TEST(ScanConverterMask, EllipseAreaIsClose) {
  for (double r : {5.3, 20.0, 61.7}) {
    Arena arena;
    Path p(arena.heap);
    scan_test::add_ellipse(p, 64.2, 64.9, r, r * 0.75);
    const Mask m = render(p, kFillRuleNonZero, 130, 130);
    const double area = M_PI * r * r * 0.75;
    EXPECT_NEAR(coverage_sum(m), area, 0.005 * area + 2.5) << r;
  }
}

// More records than fit the inline sort memory: the sort memory comes from
// the heap, with the same result.
TEST(ScanConverterMask, ManySegmentsSortOnTheHeap) {
  Arena arena;
  Path p(arena.heap);
  const int n = 2000;
  const double r = 40;
  p.moveto(50 + r, 50, 1);
  for (int i = 1; i < n; i++)
    p.lineto(50 + r * std::cos(2 * M_PI * i / n), 50 + r * std::sin(2 * M_PI * i / n), 1);
  p.closepath();
  ASSERT_GT(p.count, 1000u);
  const Mask m = render(p, kFillRuleNonZero, 100, 100);
  EXPECT_NEAR(coverage_sum(m), M_PI * r * r, 2 * M_PI * r / 255 + 1);
  EXPECT_EQ(m.at(50, 50), 255);
  EXPECT_EQ(m.at(5, 5), 0);
}

// Sort memory (32 bytes a record) and active records beyond a thread's
// stack: 300000 records, all active in the same rows.
TEST(ScanConverterMask, WorkingMemoryBeyondTheStack) {
  Arena arena;
  Path p(arena.heap);
  const int n = 300000;
  // Pairs of opposite sides left of the mask, added right to left so that
  // each joins the head of the active list.
  for (int i = 0; i < n; i++) {
    const double x = -1 - i;
    if (i % 2)
      p.add_line(x, 3, x, 0);
    else
      p.add_line(x, 0, x, 3);
  }
  scan_test::add_rect(p, 2, 1, 5, 2);
  ASSERT_EQ(p.count, uint64_t(n) + 2);
  const Mask m = render(p, kFillRuleNonZero, 8, 4);
  for (int y = 0; y < 4; y++)
    for (int x = 0; x < 8; x++) EXPECT_EQ(m.at(x, y), (y == 1 && x >= 2 && x < 5) ? 255 : 0);
}

TEST(ScanConverterMask, StarUnderBothRules) {
  Arena arena;
  Path p(arena.heap);
  // A five-pointed star drawn in one stroke: winding 2 in the middle.
  const double cx = 32, cy = 32, r = 30;
  for (int i = 0; i < 5; i++) {
    const double a = -M_PI / 2 + i * 4 * M_PI / 5;
    if (i == 0)
      p.moveto(cx + r * std::cos(a), cy + r * std::sin(a), 1);
    else
      p.lineto(cx + r * std::cos(a), cy + r * std::sin(a), 1);
  }
  p.closepath();
  EXPECT_EQ(render(p, kFillRuleNonZero, 64, 64).at(32, 32), 255);
  EXPECT_EQ(render(p, kFillRuleEvenOdd, 64, 64).at(32, 32), 0);
  EXPECT_EQ(render(p, kFillRuleEvenOdd, 64, 64).at(32, 6), 255);  // a point
}

TEST(ScanConverterMask, OffsetRectangleAndRowBytes) {
  Arena arena;
  Path p(arena.heap);
  scan_test::add_rect(p, 2.5, 2, 12.5, 12);
  // Pixels x 2..9, y 10..13 into rows of 12 bytes; the rest stays 9.
  const int row_bytes = 12;
  std::vector<uint8_t> buf(row_bytes * 4, 9);
  render_mask(p, kFillRuleNonZero, buf.data(), row_bytes, 2, 10, 10, 14);
  for (int y = 10; y < 14; y++)
    for (int x = 2; x < 14; x++) {
      const uint8_t b = buf[(y - 10) * row_bytes + (x - 2)];
      if (x >= 10)
        EXPECT_EQ(b, 9) << x << "," << y;  // beyond x1
      else if (y >= 12)
        EXPECT_EQ(b, 9) << x << "," << y;  // below the path
      else
        EXPECT_EQ(b, x == 2 ? 127 : 255) << x << "," << y;
    }
}

TEST(ScanConverterMask, NegativeRowBytesRunBottomUp) {
  Arena arena;
  Path p(arena.heap);
  scan_test::add_rect(p, 1, 1, 3, 2);
  std::vector<uint8_t> buf(4 * 4, 0);
  // Row y = 0 is the last row of the buffer.
  render_mask(p, kFillRuleNonZero, buf.data() + 12, -4, 0, 0, 4, 4);
  for (int i = 0; i < 16; i++) EXPECT_EQ(buf[i], (i == 9 || i == 10) ? 255 : 0) << i;
}

TEST(ScanConverterMask, RowsBeforeTheFirstCurveAreSkipped) {
  Arena arena;
  Path p(arena.heap);
  scan_test::add_rect(p, 1, 200.5, 5, 203);
  const Mask m = render(p, kFillRuleNonZero, 8, 210, 3);
  EXPECT_EQ(m.at(2, 199), 3);
  EXPECT_EQ(m.at(2, 200), 127);
  EXPECT_EQ(m.at(2, 202), 255);
  EXPECT_EQ(m.at(2, 203), 3);
  EXPECT_EQ(m.at(0, 201), 3);
}

TEST(ScanConverterMask, EmptyInputsWriteNothing) {
  Arena arena;
  Path empty(arena.heap);
  Mask m(4, 4, 5);
  render_mask(empty, kFillRuleNonZero, m.bytes.data(), 4, 0, 0, 4, 4);
  Path square(arena.heap);
  scan_test::add_rect(square, 0, 0, 4, 4);
  render_mask(square, kFillRuleNonZero, m.bytes.data(), 4, 0, 0, 0, 4);
  render_mask(square, kFillRuleNonZero, m.bytes.data(), 4, 2, 3, 1, 3);
  render_mask(square, kFillRuleNonZero, nullptr, 4, 0, 0, 4, 4);
  for (uint8_t b : m.bytes) EXPECT_EQ(b, 5);
}

TEST(ScanConverterMask, HugeCoordinatesCoverEverything) {
  Arena arena;
  Path p(arena.heap);
  scan_test::add_rect(p, -1e30, -1e30, 1e30, 1e30);
  const Mask m = render(p, kFillRuleNonZero, 8, 8);
  for (uint8_t b : m.bytes) EXPECT_EQ(b, 255);
}

// Paths with non-finite or enormous coordinates render without writing
// outside the rectangle.
TEST(ScanConverterMask, NonFiniteCoordinatesStayInsideTheMask) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double values[] = {nan, INFINITY, -INFINITY, 1e300, -1e38, 4e38, 1e20};
  for (double v : values) {
    for (FillRule rule : {kFillRuleNonZero, kFillRuleEvenOdd}) {
      Arena arena;
      Path p(arena.heap);
      p.moveto(1, 1, 1);
      p.lineto(v, 5, 1);
      p.lineto(10, v, 1);
      p.cubeto(v, 3, 1, 4, v, 1, 2, 12, 1);
      p.lineto(5.5, 7.25, 1);
      p.lineto(14, 0.5, 1);
      p.closepath();
      scan_test::add_rect(p, 3, 3, 9, 9);
      p.add_line(v, 0, v, 16);
      p.add_line(0, 0, 16, v);
      // A guard of 64 bytes on each side of a 16 x 16 mask.
      std::vector<uint8_t> buf(64 + 256 + 64, 0xAB);
      render_mask(p, rule, buf.data() + 64, 16, 0, 0, 16, 16);
      for (int i = 0; i < 64; i++) {
        EXPECT_EQ(buf[i], 0xAB) << v;
        EXPECT_EQ(buf[64 + 256 + i], 0xAB) << v;
      }
    }
  }
}

TEST(ScanConverterMask, FarRowsAndColumns) {
  Arena arena;
  Path p(arena.heap);
  const int32_t big = 2000000000;
  scan_test::add_rect(p, big + 0.5, big + 1, big + 40, big + 3);
  Mask m(8, 4, 1);
  render_mask(p, kFillRuleNonZero, m.bytes.data(), 8, big, big, big + 8, big + 4);
  // Floats this far out cannot tell neighbouring pixels apart; nothing may
  // be written outside the mask and the loops must end.
  SUCCEED();
  Mask n(8, 4, 1);
  render_mask(p, kFillRuleNonZero, n.bytes.data(), 8, INT32_MAX - 8, INT32_MAX - 4, INT32_MAX,
              INT32_MAX);
  render_mask(p, kFillRuleNonZero, n.bytes.data(), 8, INT32_MIN, INT32_MIN, INT32_MIN + 8,
              INT32_MIN + 4);
}

}  // namespace

// Straight edges crossing or meeting within one pixel, where the fill rule
// sees windings 1 and -1 side by side: two triangles of area 0.15 each,
// from (0, 0.2)-(0, 0.8) and (1, 0.2)-(1, 0.8) to the pixel's middle, as a
// bow tie of two crossing edges and as two triangles wound alike (0.3 of
// the pixel); and a flat bow tie from (0, 0.4)-(0, 0.46) and (1, 0.4)-
// (1, 0.46) (0.03 of it), which lies almost wholly between two of the
// pixel's sample rows.
TEST(ScanConverterMask, StraightEdgesCrossingInAPixelAreExact) {
  struct Case {
    const char *name;
    std::vector<std::vector<std::pair<double, double>>> outlines;
    int expected;
  };
  const Case cases[] = {
      {"bow tie", {{{2, 1.2}, {3, 1.8}, {3, 1.2}, {2, 1.8}}}, 76},
      {"two triangles", {{{2, 1.2}, {2, 1.8}, {2.5, 1.5}}, {{3, 1.2}, {2.5, 1.5}, {3, 1.8}}}, 76},
      {"flat bow tie", {{{2, 1.4}, {3, 1.46}, {3, 1.4}, {2, 1.46}}}, 7},
  };
  for (const Case &c : cases) {
    for (const FillRule rule : {kFillRuleNonZero, kFillRuleEvenOdd}) {
      Arena arena;
      Path p(arena.heap);
      for (const auto &outline : c.outlines) {
        p.moveto(outline[0].first, outline[0].second, 1);
        for (size_t i = 1; i < outline.size(); i++) p.lineto(outline[i].first, outline[i].second, 1);
        p.closepath();
      }
      const Mask m = render(p, rule, 5, 3);
      EXPECT_NEAR(m.at(2, 1), c.expected, 1) << c.name;
      EXPECT_EQ(m.at(1, 1) + m.at(3, 1) + m.at(2, 0) + m.at(2, 2), 0) << c.name;
    }
  }
}
