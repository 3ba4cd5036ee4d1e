// Clipping and scan conversion of the software rasteriser's polygons.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "compositor/software/poly.h"

namespace LV::OGL {
namespace {

// One run of n pixels starting at column x on row y. Equality lets a test compare whole vectors of
// spans, order included.
struct Span {
  int x, y, n;
  bool operator==(Span const &o) const { return x == o.x && y == o.y && n == o.n; }
};

// Entry i of spans, values, dx and masks belongs to the i-th recorded span. dy and dxy grow only
// when the scan passes those derivatives, so their sizes also show whether it did.
struct Recorder {
  std::vector<Span> spans;
  std::vector<ogl_poly_vert> values, dx, dy, dxy;
  std::vector<unsigned> masks;
};

// Vertices are copied out here, so what the scan does with its own afterwards cannot alter the
// record. info must point to a Recorder.
void record(int x, int y, int n, ogl_poly_vert *values, ogl_poly_vert *dx, ogl_poly_vert *dy, ogl_poly_vert *dxy,
            unsigned mask, void *info) {
  auto &r = *static_cast<Recorder *>(info);
  r.spans.push_back({x, y, n});
  r.values.push_back(*values);
  r.dx.push_back(*dx);
  if (dy) r.dy.push_back(*dy);
  if (dxy) r.dxy.push_back(*dxy);
  r.masks.push_back(mask);
}

// Attributes start at zero except w and q, which are 1, so a plain polygon is affine. Tests that
// need texture coordinates or another w or q set them on the returned polygon.
ogl_poly polygon(std::vector<std::pair<float, float>> const &points, unsigned mask = kPolyMaskPosition) {
  ogl_poly p;
  p.count = uint16_t(points.size());
  p.mask = uint16_t(mask);
  for (size_t i = 0; i < points.size(); i++) {
    p.v[i] = ogl_poly_vert{};
    p.v[i].f[kPolyX] = points[i].first;
    p.v[i].f[kPolyY] = points[i].second;
    p.v[i].f[kPolyW] = 1;
    p.v[i].f[kPolyQ] = 1;
  }
  return p;
}

// Takes the polygon by value because ogl_poly_scan wants a mutable pointer. The rectangle is
// half-open: the defaults admit columns and rows 0 to 15.
std::vector<Span> scan(ogl_poly p, int x0 = 0, int y0 = 0, int x1 = 16, int y1 = 16) {
  Recorder r;
  ogl_poly_scan(&p, 0, x0, y0, x1, y1, record, &r);
  return r.spans;
}

TEST(PolyScan, CoverageRuleOnPixelCentres) {
  struct Case {
    char const *name;
    std::vector<std::pair<float, float>> points;
    std::vector<Span> spans;
  } const cases[] = {
      {"integer square", {{0, 0}, {4, 0}, {4, 4}, {0, 4}}, {{0, 0, 4}, {0, 1, 4}, {0, 2, 4}, {0, 3, 4}}},
      {"centres on the edges", {{0.5f, 0.5f}, {2.5f, 0.5f}, {2.5f, 2.5f}, {0.5f, 2.5f}}, {{0, 1, 2}, {0, 2, 2}}},
      {"triangle, long edge through centres", {{0, 0}, {4, 0}, {0, 4}}, {{0, 0, 3}, {0, 1, 2}, {0, 2, 1}}},
      {"other winding", {{0, 4}, {4, 0}, {0, 0}}, {{0, 0, 3}, {0, 1, 2}, {0, 2, 1}}},
      {"twice-area 0.9", {{0, 0}, {0.9f, 0}, {0, 1}}, {}},
      {"clipped by the rectangle", {{-2, -2}, {20, -2}, {20, 1}, {-2, 1}}, {{0, 0, 16}}},
  };
  for (auto const &c : cases) EXPECT_EQ(scan(polygon(c.points)), c.spans) << c.name;
}

TEST(PolyScan, TooManyVerticesDrawNothing) {
  std::vector<std::pair<float, float>> points;
  // Steps of 0.571 radians carry eleven points almost exactly once round a circle of radius 6
  // about (8, 8), well inside the scan rectangle.
  for (int i = 0; i < 11; i++)
    points.push_back({8 + 6 * std::cos(i * 0.571f), 8 + 6 * std::sin(i * 0.571f)});
  EXPECT_TRUE(scan(polygon(points)).empty());
  // Ten of the same points do draw, so it was the vertex count that emptied the scan before, not
  // the shape.
  points.pop_back();
  EXPECT_FALSE(scan(polygon(points)).empty());
}

TEST(PolyScan, HugePolygonsAreClippedAndSpansStayInTheRectangle) {
  for (float extent : {100000.0f, 30000.0f}) {
    // Only rows 2, 3 and 4 have centres between y = 2 and y = 5, and each is cut to columns 4 to
    // 11.
    auto spans = scan(polygon({{-extent, 2}, {extent, 2}, {extent, 5}, {-extent, 5}}), 4, 0, 12, 16);
    ASSERT_EQ(spans.size(), 3u) << extent;
    for (Span const &s : spans) {
      EXPECT_EQ(s.x, 4);
      EXPECT_EQ(s.n, 8);
    }
    EXPECT_EQ(spans.front().y, 2);
  }
  // Wholly outside, and beyond one side.
  EXPECT_TRUE(scan(polygon({{-100000, 20}, {100000, 20}, {100000, 50}, {-100000, 50}})).empty());
}

TEST(PolyScan, RowsAboveTheRectangleAreSkipped) {
  // A tall triangle whose rows lie above y0 except its last stretch.
  auto spans = scan(polygon({{0, -20000}, {16, 10}, {0, 10}}), 0, 5, 16, 16);
  ASSERT_FALSE(spans.empty());
  // The apex lies some 20000 rows higher, yet the first span reported is on y0 itself. The last is
  // row 9, whose centre 9.5 is still short of the edge at y = 10.
  EXPECT_EQ(spans.front().y, 5);
  EXPECT_EQ(spans.back().y, 9);
}

// One bad coordinate in a single vertex discards the whole polygon.
TEST(PolyScan, NonFinitePositionsDrawNothing) {
  EXPECT_TRUE(scan(polygon({{NAN, 0}, {4, 0}, {4, 4}})).empty());
  EXPECT_TRUE(scan(polygon({{INFINITY, 0}, {4, 0}, {4, 4}})).empty());
}

TEST(PolyScan, AttributesAtPixelCentresAndTheirDerivatives) {
  // s = x / 16, t = y / 8 across a quad: affine in x and y.
  ogl_poly p = polygon({{0, 0}, {16, 0}, {16, 8}, {0, 8}}, kPolyMaskPosition | kPolyMaskImage0);
  float const st[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (int i = 0; i < 4; i++) p.v[i].f[kPolyS0] = st[i][0], p.v[i].f[kPolyT0] = st[i][1];
  Recorder r;
  // The second argument asks for the derivatives in y. With x0 = 2 the first centre is 2.5, so s
  // must start at 2.5 / 16 = 0.15625 and not at the polygon's edge value of 0.
  ogl_poly_scan(&p, 1, 2, 0, 16, 16, record, &r);
  ASSERT_EQ(r.spans.size(), 8u);
  ASSERT_EQ(r.dy.size(), 8u);
  for (size_t i = 0; i < r.spans.size(); i++) {
    // The polygon's mask also held the position bit, which is not passed on to the span function.
    EXPECT_EQ(r.masks[i], unsigned(kPolyMaskImage0));
    EXPECT_NEAR(r.values[i].f[kPolyS0], 2.5f / 16, 1e-6);
    EXPECT_NEAR(r.values[i].f[kPolyT0], (r.spans[i].y + 0.5f) / 8, 1e-6);
    EXPECT_NEAR(r.dx[i].f[kPolyS0], 1.0f / 16, 1e-6);
    EXPECT_NEAR(r.dy[i].f[kPolyT0], 1.0f / 8, 1e-6);
    // Neither s nor t has a term in x times y, so the mixed derivative is zero.
    EXPECT_NEAR(r.dxy[i].f[kPolyS0], 0, 1e-6);
    EXPECT_NEAR(r.dxy[i].f[kPolyT0], 0, 1e-6);
  }
}

// Runs of rows handed to a rows function, spelt out row by row as its
// contract says, next to the rows the span function alone gets.
struct RunRecorder : Recorder {
  // Counts calls of the rows function, not rows; the rows themselves land in the inherited
  // vectors.
  int runs = 0;
};

void record_run(int x, int y, int n, int rows, ogl_poly_vert *values, ogl_poly_vert *dx, ogl_poly_vert const *step,
                unsigned mask, void *info) {
  auto &r = *static_cast<RunRecorder *>(info);
  r.runs++;
  ogl_poly_vert v = *values;
  for (int k = 0; k < rows; k++) {
    // One step is added per row, never k steps at once: float sums depend on how they are taken,
    // and the results are compared exactly with the row-by-row scan.
    if (k) ogl_poly_scan_increment_n(v.f, step->f, mask, 1);
    record(x, y + k, n, &v, dx, nullptr, nullptr, mask, info);
  }
}

// A run needs rows with the same columns and the same change of s and t along x. A quarter turn of
// the texture keeps that; sloped edges or a shear do not. In the last case the rows beside the
// vertical edges form a run and those past y = 8 come singly, so both callbacks feed one recorder.
TEST(PolyScan, RunsOfRowsGiveEachRowTheSpanOfTheRowByRowScan) {
  unsigned const textured = kPolyMaskPosition | kPolyMaskImage0;
  struct Case {
    char const *name;
    std::vector<std::pair<float, float>> points;
    std::vector<std::array<float, 2>> st;  // s, t per vertex
    unsigned mask;
    int x0, y0, x1, y1;
    bool run;  // whether a run is expected
  } const cases[] = {
      {"rectangle", {{0, 0}, {16, 0}, {16, 12}, {0, 12}}, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, textured, 0, 0, 16, 16, true},
      {"rectangle, rows flipped, fractional edges",
       {{0.3f, 1.7f}, {13.6f, 1.7f}, {13.6f, 14.2f}, {0.3f, 14.2f}},
       {{0, 1}, {1, 1}, {1, 0}, {0, 0}},
       textured, 0, 0, 16, 16, true},
      {"rectangle, texture turned a quarter",
       {{2, 1}, {14, 1}, {14, 15}, {2, 15}},
       {{0, 1}, {0, 0}, {1, 0}, {1, 1}},
       textured, 0, 0, 16, 16, true},
      {"rectangle cut by the scan rectangle",
       {{-5, -3}, {30, -3}, {30, 40}, {-5, 40}},
       {{0, 0}, {1, 0}, {1, 1}, {0, 1}},
       textured, 3, 2, 11, 13, true},
      {"trapezoid", {{2, 0}, {14, 0}, {16, 12}, {0, 12}}, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, textured, 0, 0, 16, 16,
       false},
      {"rectangle whose texture is sheared across rows",
       {{0, 0}, {16, 0}, {16, 12}, {0, 12}},
       {{0, 0}, {1, 0}, {1.5f, 1}, {0, 1}},
       textured, 0, 0, 16, 16, false},
      {"vertical, then one sloped edge",
       {{2, 0}, {14, 0}, {14, 15}, {2, 8}},
       {{0, 0}, {1, 0}, {1, 1}, {0, 8.0f / 15}},
       textured, 0, 0, 16, 16, true},
  };
  for (auto const &c : cases) {
    ogl_poly p = polygon(c.points, c.mask);
    for (size_t i = 0; i < c.st.size(); i++) p.v[i].f[kPolyS0] = c.st[i][0], p.v[i].f[kPolyT0] = c.st[i][1];
    // The scan may change the polygon it is given, so the second scan gets its own copy of the
    // same vertices.
    ogl_poly q = p;
    Recorder rows;
    ogl_poly_scan(&p, 0, c.x0, c.y0, c.x1, c.y1, record, &rows);
    RunRecorder runs;
    ogl_poly_scan(&q, 0, c.x0, c.y0, c.x1, c.y1, record, &runs, record_run);
    EXPECT_EQ(runs.runs > 0, c.run) << c.name;
    // Fatal on a mismatch, because the loop below indexes both recorders by the same i.
    ASSERT_EQ(runs.spans, rows.spans) << c.name;
    ASSERT_FALSE(rows.spans.empty()) << c.name;
    for (size_t i = 0; i < rows.spans.size(); i++) {
      EXPECT_EQ(runs.masks[i], rows.masks[i]) << c.name << " row " << rows.spans[i].y;
      for (unsigned a : {unsigned(kPolyS0), unsigned(kPolyT0)}) {
        // Exact equality is intended: a run has to give the very floats of the single rows, not
        // near ones.
        EXPECT_EQ(runs.values[i].f[a], rows.values[i].f[a]) << c.name << " row " << rows.spans[i].y << " attr " << a;
        EXPECT_EQ(runs.dx[i].f[a], rows.dx[i].f[a]) << c.name << " row " << rows.spans[i].y << " attr " << a;
      }
    }
  }
}

TEST(PolyScan, RunsAreNotUsedWithDerivativesOrAMovingQ) {
  ogl_poly p = polygon({{0, 0}, {8, 0}, {8, 8}, {0, 8}}, kPolyMaskPosition | kPolyMaskImage0 | kPolyMaskQ);
  RunRecorder derivatives;
  ogl_poly copy = p;
  // With derivatives requested the rows function goes unused even though it is supplied, and the
  // eight rows arrive one by one.
  ogl_poly_scan(&copy, 1, 0, 0, 16, 16, record, &derivatives, record_run);
  EXPECT_EQ(derivatives.runs, 0);
  EXPECT_EQ(derivatives.spans.size(), 8u);
  // 1/w changing down the rows: its run would be divided by on every row.
  for (int i : {2, 3}) p.v[i].f[kPolyQ] = 0.5f;
  RunRecorder moving_q;
  ogl_poly_scan(&p, 0, 0, 0, 16, 16, record, &moving_q, record_run);
  EXPECT_EQ(moving_q.runs, 0);
  EXPECT_EQ(moving_q.spans.size(), 8u);
}

// Corner 0 has w = 0 and lies behind the plane. Both edges that meet there are cut, so one corner
// is replaced by two: 4 - 1 + 2 = 5.
TEST(PolyClip, WPlaneAddsVerticesWithRecomputedQ) {
  ogl_poly p = polygon({{0, 0}, {4, 0}, {4, 4}, {0, 4}}, kPolyMaskPosition | kPolyMaskQ | kPolyMaskDividePending);
  p.v[0].f[kPolyW] = 0;
  ogl_poly out;
  ogl_poly const *r = ogl_poly_clip_w(&p, &out, 0.00001f);
  ASSERT_EQ(r, &out);
  ASSERT_EQ(out.count, 5);
  int made = 0;
  for (unsigned i = 0; i < out.count; i++) {
    float const w = out.v[i].f[kPolyW];
    if (w == 1.0f) continue;
    made++;
    EXPECT_NEAR(w, 0.00001f, 1e-9);
    // Both ends of a cut edge have q = 1, so interpolating would leave 1 here and a product of
    // 0.00001. A product of 1 shows that q was taken anew from the new w.
    EXPECT_NEAR(out.v[i].f[kPolyQ] * w, 1.0f, 1e-3);
  }
  EXPECT_EQ(made, 2);
  // None behind: the input itself; all behind: null.
  ogl_poly front = polygon({{0, 0}, {4, 0}, {4, 4}});
  // Callers have to use the returned pointer, not out: it may be the input or null.
  EXPECT_EQ(ogl_poly_clip_w(&front, &out, 0.00001f), &front);
  for (int i = 0; i < 3; i++) front.v[i].f[kPolyW] = -1;
  EXPECT_EQ(ogl_poly_clip_w(&front, &out, 0.00001f), nullptr);
}

TEST(PolyClip, PlaneKeepsThePositiveSide) {
  ogl_poly p = polygon({{0, 0}, {4, 0}, {4, 4}, {0, 4}});
  ogl_poly out;
  // Keeps points where 1 * x + 0 * y - 2 is not negative. Unlike the w clip, an empty result is
  // told by a count of 0.
  ogl_poly_clip_plane(&p, &out, 1, 0, -2);  // x >= 2
  ASSERT_EQ(out.count, 4);
  for (unsigned i = 0; i < out.count; i++) EXPECT_GE(out.v[i].f[kPolyX], 2.0f);
  ogl_poly_clip_plane(&p, &out, 1, 0, -10);
  EXPECT_EQ(out.count, 0);
}

}  // namespace
}  // namespace LV::OGL
