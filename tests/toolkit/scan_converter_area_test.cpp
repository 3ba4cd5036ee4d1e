// The area between a curve's parabola and a vertical line within a row,
// against a fine numerical integration: the line left of, right of and
// through the curve (once and twice), near its vertex, far from the origin.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "toolkit/scan_converter_area.h"

namespace {

using LV::ScanConverter::area_left_of;
using LV::ScanConverter::Curve;

double integrated(const Curve &c, double ya, double yb, double s) {
  constexpr int kSteps = 200000;
  const double h = (yb - ya) / kSteps;
  double sum = 0;
  for (int i = 0; i < kSteps; i++) {
    const double y = ya + (i + 0.5) * h;
    const double x = (double(c.a) * y + double(c.b)) * y + double(c.c);
    sum += std::max(s - x, 0.0) * h;
  }
  return sum;
}

// A curve and the part of its row the areas are taken over.
struct Case {
  Curve curve;
  double ya, yb;
};

}  // namespace

TEST(ScanConverterArea, AreaLeftOfALineMatchesTheIntegral) {
  // x = a y^2 + b y + c; the second turns at y = 10.5 within its row, the
  // third lies a thousand rows down, the last is straight.
  const Case cases[] = {
      {{3, 4, 0.8f, -5.6f, 14.0f, 1}, 3.0, 4.0},
      {{10, 11, 2.0f, -42.0f, 225.0f, -1}, 10.0, 11.0},
      {{1000, 1001, 0.5f, -1000.25f, 500380.0f, 1}, 1000.2, 1000.9},
      {{5, 6, 0.0f, 3.0f, -10.0f, 1}, 5.0, 6.0},
  };
  for (const Case &c : cases) {
    const double x_lo = std::min({c.curve.x_at(float(c.ya)), c.curve.x_at(float(c.yb))}) - 1.5;
    for (double s = x_lo; s < x_lo + 6; s += 0.37) {
      const double want = integrated(c.curve, c.ya, c.yb, s);
      EXPECT_NEAR(area_left_of(c.curve, c.ya, c.yb, s), want, 1e-5 + 1e-5 * std::fabs(want))
          << "curve at " << c.ya << ", s " << s;
    }
  }
}

// The same areas from a piece set up once for many lines.
TEST(ScanConverterArea, RowAreaMatchesTheIntegral) {
  // Opening to the right and to the left, turning within the row, steep,
  // far from the origin, straight, level.
  const Case cases[] = {
      {{3, 4, 0.8f, -5.6f, 14.0f, 1}, 3.0, 4.0},
      {{10, 11, 2.0f, -42.0f, 225.0f, -1}, 10.0, 11.0},
      {{10, 11, -2.0f, 42.0f, -205.0f, -1}, 10.2, 10.7},
      {{20, 21, 1.5f, -30.0f, 180.0f, 1}, 20.0, 20.05},
      {{1000, 1001, 0.5f, -1000.25f, 500380.0f, 1}, 1000.2, 1000.9},
      {{5, 6, 0.0f, 3.0f, -10.0f, 1}, 5.0, 6.0},
      {{5, 6, 0.0f, -3.0f, 30.0f, 1}, 5.0, 6.0},
      {{5, 6, 0.0f, 0.0f, 7.5f, 1}, 5.0, 6.0},
  };
  for (const Case &c : cases) {
    LV::ScanConverter::RowArea area;
    area.set(c.curve, c.ya, c.yb);
    const double x_lo = std::min({c.curve.x_at(float(c.ya)), c.curve.x_at(float(c.yb))}) - 1.5;
    for (double s = x_lo; s < x_lo + 6; s += 0.37) {
      const double want = integrated(c.curve, c.ya, c.yb, s);
      EXPECT_NEAR(area.left_of(s), want, 1e-5 + 1e-5 * std::fabs(want)) << "curve at " << c.ya << ", s " << s;
    }
  }
}

// Right of the whole piece the area is the integral of s - x over it.
TEST(ScanConverterArea, RowAreaRightOfThePieceIsTheWholeIntegral) {
  const Curve curve{10, 11, 2.0f, -42.0f, 225.0f, -1};
  LV::ScanConverter::RowArea area;
  area.set(curve, 10.2, 10.9);
  for (const double s : {7.0, 7.5, 12.25}) {
    // x(y) = 2 (y - 10.5)^2 + 4.5 stays below 4.7 on [10.2, 10.9].
    EXPECT_NEAR(area.left_of_all(s), integrated(curve, 10.2, 10.9, s), 1e-6);
    EXPECT_NEAR(area.left_of_all(s), area.left_of(s), 1e-9);
  }
}
