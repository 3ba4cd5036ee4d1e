#include <gtest/gtest.h>

#include <array>
#include <cfloat>
#include <cmath>
#include <limits>
#include <vector>

#include "tests/toolkit/scan_converter_test_util.h"
#include "toolkit/scan_converter_math.h"

namespace {

using LV::ScanConverter::Curve;
using LV::ScanConverter::Path;
using LV::ScanConverter::Point3;
using scan_test::Arena;
using scan_test::records;

TEST(ScanConverterPath, StartsEmpty) {
  Arena arena;
  Path p(arena.heap);
  EXPECT_EQ(p.count, 0u);
  // Fine enough that coverage masks follow curves to a few levels.
  EXPECT_EQ(p.tolerance, 0.05);
  EXPECT_EQ(p.bounding_box.x0, INFINITY);
  EXPECT_EQ(p.bounding_box.y1, -INFINITY);
  EXPECT_EQ(p.clip_box.y0, -INFINITY);
  EXPECT_EQ(p.clip_box.x1, INFINITY);
  EXPECT_FALSE(p.exit_pending);
  EXPECT_FALSE(p.entry_recorded);
}

TEST(ScanConverterPath, SquareKeepsOnlyItsVerticalSides) {
  Arena arena;
  Path p(arena.heap);
  scan_test::add_rect(p, 2, 2, 12, 12);
  const std::vector<Curve> r = records(p);
  ASSERT_EQ(r.size(), 2u);
  // (12, 2) -> (12, 12) runs down, (2, 12) -> (2, 2) runs up.
  EXPECT_EQ(r[0].top, 2);
  EXPECT_EQ(r[0].bottom, 12);
  EXPECT_EQ(r[0].direction, 1);
  EXPECT_EQ(r[0].x_at(7), 12);
  EXPECT_EQ(r[1].direction, -1);
  EXPECT_EQ(r[1].x_at(7), 2);
  EXPECT_EQ(r[1].a, 0);
  EXPECT_EQ(p.bounding_box.x0, 2);
  EXPECT_EQ(p.bounding_box.y0, 2);
  EXPECT_EQ(p.bounding_box.x1, 12);
  EXPECT_EQ(p.bounding_box.y1, 12);
}

TEST(ScanConverterPath, RepeatedPointsAndEmptySubpathsAddNothing) {
  Arena arena;
  Path p(arena.heap);
  p.moveto(3, 4, 1);
  p.lineto(3, 4, 1);
  p.closepath();
  p.moveto(5, 5, 1);
  p.moveto(6, 6, 1);
  p.closepath();
  p.closepath();
  EXPECT_EQ(p.count, 0u);
  EXPECT_EQ(p.bounding_box.x0, INFINITY);
}

TEST(ScanConverterPath, LineCoefficientsAndDirection) {
  Arena arena;
  Path p(arena.heap);
  p.add_line(0, 10, 5, 0);  // upwards
  p.add_line(1, 1, 7, 1);   // horizontal: vanishes
  p.add_line(2, 2, 2, 2);   // a point: vanishes
  const std::vector<Curve> r = records(p);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].direction, -1);
  EXPECT_EQ(r[0].top, 0);
  EXPECT_EQ(r[0].bottom, 10);
  EXPECT_FLOAT_EQ(r[0].b, -0.5f);
  EXPECT_FLOAT_EQ(r[0].c, 5);
  EXPECT_FLOAT_EQ(r[0].x_at(4), 3);
}

TEST(ScanConverterPath, RecordsFillBlocksOf41) {
  Arena arena;
  Path p(arena.heap);
  for (int i = 0; i < 100; i++) p.add_line(i, 0, i, 1);
  EXPECT_EQ(p.count, 100u);
  ASSERT_NE(p.first_block, nullptr);
  EXPECT_EQ(p.first_block->used, 41u);
  EXPECT_EQ(p.first_block->free, 0u);
  ASSERT_NE(p.first_block->next, nullptr);
  EXPECT_EQ(p.first_block->next->next, p.last_block);
  EXPECT_EQ(p.last_block->used, 18u);
  EXPECT_EQ(p.last_block->free, 23u);
  EXPECT_EQ(p.last_block->next, nullptr);
  const std::vector<Curve> r = records(p);
  for (int i = 0; i < 100; i++) EXPECT_EQ(r[i].c, float(i));
}

// Without an arena block every record goes to the path's own spare slot
// and is lost; two paths never share that slot.
TEST(ScanConverterPath, LostRecordsGoToThePathsOwnSpare) {
  Path a(nullptr), b(nullptr);
  EXPECT_EQ(a.append(), &a.spare);
  EXPECT_EQ(b.append(), &b.spare);
  EXPECT_NE(&a.spare, &b.spare);
  a.add_line(0, 0, 0, 10);
  EXPECT_EQ(a.count, 0u);
  EXPECT_EQ(a.first_block, nullptr);
  // A lost record does not grow the bounding box.
  EXPECT_EQ(a.bounding_box.y0, INFINITY);
}

TEST(ScanConverterPath, ClipBoxDropsRecordsWhollyAboveOrBelow) {
  Arena arena;
  Path p(arena.heap);
  p.clip_box = {0, 0, 100, 10};
  p.add_line(0, 11, 0, 20);  // below
  p.add_line(0, -5, 0, -1);  // above
  EXPECT_EQ(p.count, 0u);
  EXPECT_EQ(p.bounding_box.y0, INFINITY);
  p.add_line(0, 10, 0, 20);  // touches the edge: kept
  p.add_line(0, -5, 0, 0);
  p.add_line(500, 5, 500, 6);  // the x limits are not applied
  EXPECT_EQ(p.count, 3u);
  EXPECT_EQ(p.bounding_box.y0, -5);
  EXPECT_EQ(p.bounding_box.y1, 20);
  EXPECT_EQ(p.bounding_box.x1, 500);
}

TEST(ScanConverterPath, HeightIsJudgedInFloats) {
  Arena arena;
  Path p(arena.heap);
  p.add_line(0, 1, 3, 1 + 1e-9);  // equal ends once rounded
  EXPECT_EQ(p.count, 0u);
}

// Records are rounded to the nearest float; what lies beyond the float
// range becomes an infinity of its sign, NaN stays NaN.
TEST(ScanConverterPath, ToFloatRoundsToNearest) {
  using LV::ScanConverter::to_float;
  const double just_above_one = 1 + 0x1p-24 + 0x1p-40;  // nearer 1 + 2^-23 than 1
  const struct {
    double in;
    float out;
  } cases[] = {{0, 0.0f},
               {1.0 / 3, 1.0f / 3},
               {just_above_one, 1 + 0x1p-23f},
               {-just_above_one, -(1 + 0x1p-23f)},
               {FLT_MAX, FLT_MAX},
               {-double(FLT_MAX), -FLT_MAX},
               {1e39, INFINITY},
               {-1e300, -INFINITY},
               {INFINITY, INFINITY},
               {-INFINITY, -INFINITY}};
  for (const auto &c : cases) EXPECT_EQ(to_float(c.in), c.out) << c.in;
  EXPECT_TRUE(std::isnan(to_float(NAN)));
}

// The parabola x = y^2 as a cubic fails the flat test but fits in one piece.
TEST(ScanConverterPath, ParabolaIsOneRecord) {
  Arena arena;
  Path p(arena.heap);
  p.moveto(0, 0, 1);
  p.cubeto(0, 1.0 / 3, 1, 1.0 / 3, 2.0 / 3, 1, 1, 1, 1);
  const std::vector<Curve> r = records(p);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].top, 0);
  EXPECT_EQ(r[0].bottom, 1);
  EXPECT_NEAR(r[0].a, 1, 1e-6);
  EXPECT_NEAR(r[0].b, 0, 1e-6);
  EXPECT_NEAR(r[0].c, 0, 1e-6);
  EXPECT_EQ(r[0].direction, 1);
}

// A piece is one record exactly when, for each third of it, the area
// between the third and the parabola through both ends that encloses the
// piece's own area, divided by the third's chord, is within the tolerance.
// The errors are integrated numerically here, far from the origin.
TEST(ScanConverterPath, OneRecordExactlyWhenEachThirdFits) {
  const double ox = 300.25, oy = 200.5;
  const double cx[4] = {0, 2, 1, 4}, cy[4] = {0, 0.5, 2.5, 3};
  auto bez = [](const double v[4], double t) {
    const double s = 1 - t;
    return s * s * s * v[0] + 3 * s * s * t * v[1] + 3 * s * t * t * v[2] + t * t * t * v[3];
  };
  auto bez_slope = [](const double v[4], double t) {
    const double s = 1 - t;
    return 3 * (s * s * (v[1] - v[0]) + 2 * s * t * (v[2] - v[1]) + t * t * (v[3] - v[2]));
  };
  // Simpson's rule of f over [t0, t1].
  auto integrate = [](auto f, double t0, double t1) {
    const int n = 2000;
    const double h = (t1 - t0) / n;
    double sum = f(t0) + f(t1);
    for (int i = 1; i < n; i++) sum += f(t0 + i * h) * (i % 2 ? 4 : 2);
    return sum * h / 3;
  };
  const double v3 = cy[3], s = cx[3] / cy[3];
  const double area = integrate([&](double t) { return bez(cx, t) * bez_slope(cy, t); }, 0, 1);
  // u = s*v + k*v*(v - v3) encloses s*v3^2/2 - k*v3^3/6.
  const double k = (s * v3 * v3 / 2 - area) * 6 / (v3 * v3 * v3);
  double worst = 0;
  for (int i = 0; i < 3; i++) {
    const double t0 = i / 3.0, t1 = (i + 1) / 3.0;
    const double e = integrate(
        [&](double t) {
          const double v = bez(cy, t);
          return (bez(cx, t) - (s * v + k * v * (v - v3))) * bez_slope(cy, t);
        },
        t0, t1);
    const double chord = std::hypot(bez(cx, t1) - bez(cx, t0), bez(cy, t1) - bez(cy, t0));
    worst = std::fmax(worst, std::fabs(e) / chord);
  }
  ASSERT_GT(worst, 0.01);
  for (const double scale : {1.001, 0.999}) {
    Arena arena;
    Path p(arena.heap);
    p.tolerance = worst * scale;
    p.moveto(ox + cx[0], oy + cy[0], 1);
    p.cubeto(ox + cx[1], oy + cy[1], 1, ox + cx[2], oy + cy[2], 1, ox + cx[3], oy + cy[3], 1);
    const std::vector<Curve> r = records(p);
    if (scale > 1) {
      ASSERT_EQ(r.size(), 1u) << worst;
      EXPECT_NEAR(r[0].a, k, 1e-5);
    } else {
      EXPECT_GT(r.size(), 1u) << worst;
    }
  }
}

TEST(ScanConverterPath, QuadIsItsEqualCubic) {
  Arena a1, a2;
  Path q(a1.heap), c(a2.heap);
  q.moveto(0, 0, 1);
  q.quadto(30, 60, 1, 90, 10, 1);
  c.moveto(0, 0, 1);
  c.cubeto(20, 40, 1, 50, 130.0 / 3, 1, 90, 10, 1);
  const std::vector<Curve> rq = records(q), rc = records(c);
  ASSERT_EQ(rq.size(), rc.size());
  ASSERT_GE(rq.size(), 2u);  // cut where y turns
  for (size_t i = 0; i < rq.size(); i++) {
    EXPECT_FLOAT_EQ(rq[i].top, rc[i].top);
    EXPECT_FLOAT_EQ(rq[i].bottom, rc[i].bottom);
    EXPECT_FLOAT_EQ(rq[i].direction, rc[i].direction);
  }
}

TEST(ScanConverterPath, CubicTurnsCutAtTheTurningPoints) {
  struct Case {
    double v[4];
    int cuts;
    double first;
  };
  const Case cases[] = {
      {{0, 1, 2, 3}, 0, 0},           // straight
      {{0, 1, 1, 0}, 1, 0.5},         // one bump
      {{0, 3, -2, 1}, 2, 0.2},        // an S: two turns
      {{5, 5, 5, 5}, 0, 0},           // constant
      {{0, 0, 1, 1}, 0, 0},           // flat only at the ends
  };
  for (const Case &c : cases) {
    double cuts[2];
    const int n = LV::ScanConverter::cubic_turns(c.v, cuts);
    EXPECT_EQ(n, c.cuts) << c.v[0] << " " << c.v[1] << " " << c.v[2] << " " << c.v[3];
    if (n == 1) {
      EXPECT_NEAR(cuts[0], c.first, 1e-12);
    }
    for (int i = 0; i < n; i++) {
      EXPECT_GE(cuts[i], 1e-10);
      EXPECT_LE(cuts[i], 0.9999999999);
    }
  }
  // The second cut of the S is given on the part after the first.
  double cuts[2];
  const double s[4] = {0, 3, -2, 1};
  ASSERT_EQ(LV::ScanConverter::cubic_turns(s, cuts), 2);
  const double t1 = cuts[0], t2 = t1 + cuts[1] * (1 - t1);
  EXPECT_NEAR(LV::ScanConverter::cubic_slope(s, t1), 0, 1e-9);
  EXPECT_NEAR(LV::ScanConverter::cubic_slope(s, t2), 0, 1e-9);
}

TEST(ScanConverterPath, SCurveBecomesMonotonicPieces) {
  Arena arena;
  Path p(arena.heap);
  p.moveto(0, 0, 1);
  p.cubeto(10, 90, 1, 20, -60, 1, 30, 30, 1);
  const std::vector<Curve> r = records(p);
  ASSERT_GE(r.size(), 3u);
  // Directions run +1, then -1, then +1 again.
  EXPECT_EQ(r.front().direction, 1);
  EXPECT_EQ(r.back().direction, 1);
  bool up = false;
  for (const Curve &c : r) up = up || c.direction < 0;
  EXPECT_TRUE(up);
  for (const Curve &c : r) EXPECT_LT(c.top, c.bottom);
}

// Flattened circles stay within about the tolerance of the true outline.
TEST(ScanConverterPath, FlattenedCircleFollowsTheOutline) {
  for (double tolerance : {0.25, 0.05}) {
    Arena arena;
    Path p(arena.heap);
    p.tolerance = tolerance;
    const double r0 = 200;
    scan_test::add_ellipse(p, 0, 0, r0, r0);
    EXPECT_NEAR(scan_test::net_flux(p), 0, 1e-3);
    double worst = 0;
    p.for_each([&](const Curve &c) {
      for (int i = 0; i <= 8; i++) {
        const double y = c.top + (c.bottom - c.top) * i / 8.0;
        const double x = c.x_at(float(y));
        worst = std::fmax(worst, std::fabs(std::hypot(x, y) - r0));
      }
    });
    // The four-cubic circle itself is off by 0.027% of the radius.
    EXPECT_LT(worst, 0.06 + 2 * tolerance) << tolerance;
    EXPECT_LT(p.count, tolerance > 0.1 ? 40u : 80u);
  }
}

TEST(ScanConverterPath, DegenerateCubics) {
  {
    // Everything within 0.0002: dropped.
    Arena arena;
    Path p(arena.heap);
    p.add_cube(std::array<DXPoint, 4>{{{0, 0}, {0, 0.00005}, {0, 0.00005}, {0, 0.0001}}}.data());
    EXPECT_EQ(p.count, 0u);
  }
  {
    // The controls sit on the start: the chord.
    Arena arena;
    Path p(arena.heap);
    const DXPoint q[4] = {{0, 0}, {0.00002, 0}, {0.00002, 0.00001}, {10, 40}};
    p.add_cube(q);
    const std::vector<Curve> r = records(p);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].a, 0);
    EXPECT_FLOAT_EQ(r[0].b, 0.25f);
    EXPECT_EQ(r[0].top, 0);
    EXPECT_EQ(r[0].bottom, 40);
  }
  {
    // Coinciding controls far from both ends: still a curve.
    Arena arena;
    Path p(arena.heap);
    const DXPoint q[4] = {{0, 0}, {100, 50}, {100, 50}, {0, 100}};
    p.add_cube(q);
    const std::vector<Curve> r = records(p);
    ASSERT_GE(r.size(), 1u);
    bool curved = false;
    for (const Curve &c : r) curved = curved || c.a != 0;
    EXPECT_TRUE(curved);
    EXPECT_NEAR(scan_test::net_flux(p), 100, 1e-3);
  }
}

// Lines across the near plane keep the visible part and close the outline
// along the edge of the visible region.
TEST(ScanConverterPath, TriangleWithAVertexBehindTheEye) {
  Arena arena;
  Path p(arena.heap);
  p.moveto(0, 0, 1);
  p.lineto(20, 10, -1);
  EXPECT_TRUE(p.exit_pending);
  // Crossing at t = 0.9999 / 2, where w = 0.0001.
  const double t = 0.9999 / 2;
  EXPECT_NEAR(p.exit_point.x, 20 * t / 0.0001, 1e-3);
  EXPECT_NEAR(p.exit_point.y, 10 * t / 0.0001, 1e-3);
  p.lineto(0, 20, 1);
  EXPECT_FALSE(p.exit_pending);
  EXPECT_FALSE(p.entry_recorded);
  p.closepath();
  // The two clipped sides, the joining line and the side (0, 20) -> (0, 0).
  const std::vector<Curve> r = records(p);
  ASSERT_EQ(r.size(), 4u);
  EXPECT_NEAR(scan_test::net_flux(p), 0, 1e-2);
  // The joining line is vertical at the exit point's x.
  EXPECT_NEAR(r[1].x_at(100000), 99990, 0.1);
  EXPECT_EQ(r[1].direction, 1);
}

TEST(ScanConverterPath, SubpathStartingBehindTheEyeIsJoinedAtClose) {
  Arena arena;
  Path p(arena.heap);
  p.moveto(10, 10, -1);
  p.lineto(10, 0, 1);
  EXPECT_TRUE(p.entry_recorded);
  const DXPoint entry = p.entry_point;
  EXPECT_NEAR(entry.x, 100000, 1e-3);
  EXPECT_NEAR(entry.y, 4.9995 / 0.0001, 1e-3);
  p.lineto(0, 5, 1);
  p.closepath();
  EXPECT_FALSE(p.entry_recorded);
  EXPECT_FALSE(p.exit_pending);
  EXPECT_NEAR(scan_test::net_flux(p), 0, 1e-2);
  // Three clipped or whole sides and the line from the exit to the entry.
  EXPECT_EQ(p.count, 4u);
}

TEST(ScanConverterPath, WhollyHiddenOutlineStoresNothing) {
  Arena arena;
  Path p(arena.heap);
  p.moveto(0, 0, -1);
  p.lineto(10, 0, 0);
  p.lineto(10, 10, 0.00009);
  p.cubeto(5, 5, -3, 2, 2, 0.00005, 0, 10, -1);
  p.closepath();
  EXPECT_EQ(p.count, 0u);
  EXPECT_FALSE(p.exit_pending);
}

// A cubic with every w exactly 1 is used as it is; w = 1.0000001 on one
// point sends it through the near-plane clip and its projection.
TEST(ScanConverterPath, CubicWithUnitWeightsSkipsTheClip) {
  Arena a1, a2;
  Path plain(a1.heap), weighted(a2.heap);
  plain.moveto(0, 0, 1);
  plain.cubeto(0, 3, 1, 0, 6, 1, 0, 9, 1);
  weighted.moveto(0, 0, 1);
  weighted.cubeto(0, 3, 1, 0, 6, 1, 0, 9, 1.0000001);
  ASSERT_EQ(plain.count, 1u);
  ASSERT_EQ(weighted.count, 1u);
  EXPECT_EQ(records(plain)[0].bottom, 9.0f);
  EXPECT_EQ(records(weighted)[0].bottom, float(9 / 1.0000001));
}

// Homogeneous x = 1 everywhere puts the projected x at 1/w, so the exit or
// entry point shows the w at which the crossing was taken: within 1e-6 of
// the plane, or for w values so large that their rounding hides the plane,
// at least never behind it.
TEST(ScanConverterPath, CubicClipFindsTheNearPlane) {
  struct Profile {
    double w[4];
    bool exact;
  };
  const Profile profiles[] = {
      {{1, 1.0 / 3, -1.0 / 3, -1}, true},  // linear: Newton at once
      {{2, -2, 2, -2}, true},              // flat at the middle: bisection
      {{1, 1, 1, -1e6}, true},             // steep at the far end
      {{1, 1, 1, -1e12}, false},
      {{0.001, 0.001, 0.001, -1}, true},
      {{1, 0.5, 0.0001, 0.0000999}, true},
  };
  for (const Profile &profile : profiles) {
    for (bool leaving : {true, false}) {
      Arena arena;
      Path p(arena.heap);
      Point3 q[4];
      for (int i = 0; i < 4; i++) {
        const double wi = leaving ? profile.w[i] : profile.w[3 - i];
        q[i] = Point3{1, double(i), wi};
      }
      p.add_cube_clip(q);
      const DXPoint at = leaving ? p.exit_point : p.entry_point;
      EXPECT_EQ(p.exit_pending, leaving);
      EXPECT_EQ(p.entry_recorded, !leaving);
      const double lowest = profile.exact ? 1 / (0.0001 + 1e-6) - 1e-6 : 0;
      const double highest = 1 / (0.0001 - 1e-6) + 1e-6;
      EXPECT_GT(at.x, lowest) << profile.w[3] << " " << leaving;
      EXPECT_LT(at.x, highest) << profile.w[3] << " " << leaving;
    }
  }
}

TEST(ScanConverterPath, CurveAcrossTheNearPlaneStaysClosed) {
  Arena arena;
  Path p(arena.heap);
  p.moveto(0, 0, 1);
  p.cubeto(50, 0, 0.5, 50, 50, -0.5, 0, 50, -1);  // leaves
  p.lineto(-10, 25, 1);                            // comes back
  p.closepath();
  EXPECT_FALSE(p.exit_pending);
  EXPECT_NEAR(scan_test::net_flux(p) / (p.bounding_box.y1 - p.bounding_box.y0), 0, 1e-5);
}

// w turning inside the curve cuts it before clipping.
TEST(ScanConverterPath, CubicCutWhereWTurns) {
  Arena arena;
  Path p(arena.heap);
  p.moveto(0, 0, 1);
  p.cubeto(5, 10, -2, 10, 20, -2, 15, 30, 1);  // dips behind the eye and back
  EXPECT_FALSE(p.exit_pending);  // the entry joined the exit
  EXPECT_FALSE(p.entry_recorded);
  p.closepath();
  EXPECT_GT(p.count, 0u);
}

// Huge, infinite and NaN coordinates end (the flattening depth is bounded)
// without storing records that could not be rendered.
TEST(ScanConverterPath, NonFiniteAndEnormousCoordinatesEnd) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = INFINITY;
  const double values[] = {1e30, -1e300, 1e300, inf, -inf, nan, 3e38, 1e15};
  for (double v : values) {
    Arena arena;
    Path p(arena.heap);
    p.moveto(0, 0, 1);
    p.cubeto(v, 1, 1, -v, 2, 1, 5, v, 1);
    p.cubeto(v, v, 1, 0, v, 0.5, 1, 1, 2);
    p.quadto(v, 0, 1, 0, v, 1);
    p.lineto(v, v, 1);
    p.lineto(1, v, v);
    p.closepath();
    // Three cubic pieces at most per curve, each at most 2^16 records.
    EXPECT_LE(p.count, 16u * 3 * (1u << LV::ScanConverter::kMaxFlattenDepth)) << v;
    p.for_each([&](const Curve &c) {
      EXPECT_TRUE(c.top < c.bottom) << v;
      EXPECT_TRUE(c.direction == 1 || c.direction == -1);
    });
  }
}

TEST(ScanConverterPath, FlatteningDepthIsBounded) {
  Arena arena;
  Path p(arena.heap);
  p.tolerance = 1e-300;  // never fits
  p.moveto(0, 0, 1);
  p.cubeto(100, 30, 1, -100, 60, 1, 0, 100, 1);
  EXPECT_LE(p.count, 3u << LV::ScanConverter::kMaxFlattenDepth);
  EXPECT_NEAR(scan_test::net_flux(p), 100, 1e-3);
}

}  // namespace
