// Clipping and scan conversion of the software rasteriser's polygons.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "compositor/software/poly.h"

namespace LV::OGL {
namespace {

struct Span {
  int x, y, n;
  bool operator==(Span const &o) const { return x == o.x && y == o.y && n == o.n; }
};

struct Recorder {
  std::vector<Span> spans;
  std::vector<ogl_poly_vert> values, dx, dy, dxy;
  std::vector<unsigned> masks;
};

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
  for (int i = 0; i < 11; i++)
    points.push_back({8 + 6 * std::cos(i * 0.571f), 8 + 6 * std::sin(i * 0.571f)});
  EXPECT_TRUE(scan(polygon(points)).empty());
  points.pop_back();
  EXPECT_FALSE(scan(polygon(points)).empty());
}

TEST(PolyScan, HugePolygonsAreClippedAndSpansStayInTheRectangle) {
  for (float extent : {100000.0f, 30000.0f}) {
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
  EXPECT_EQ(spans.front().y, 5);
  EXPECT_EQ(spans.back().y, 9);
}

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
  ogl_poly_scan(&p, 1, 2, 0, 16, 16, record, &r);
  ASSERT_EQ(r.spans.size(), 8u);
  ASSERT_EQ(r.dy.size(), 8u);
  for (size_t i = 0; i < r.spans.size(); i++) {
    EXPECT_EQ(r.masks[i], unsigned(kPolyMaskImage0));
    EXPECT_NEAR(r.values[i].f[kPolyS0], 2.5f / 16, 1e-6);
    EXPECT_NEAR(r.values[i].f[kPolyT0], (r.spans[i].y + 0.5f) / 8, 1e-6);
    EXPECT_NEAR(r.dx[i].f[kPolyS0], 1.0f / 16, 1e-6);
    EXPECT_NEAR(r.dy[i].f[kPolyT0], 1.0f / 8, 1e-6);
    EXPECT_NEAR(r.dxy[i].f[kPolyS0], 0, 1e-6);
    EXPECT_NEAR(r.dxy[i].f[kPolyT0], 0, 1e-6);
  }
}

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
    EXPECT_NEAR(out.v[i].f[kPolyQ] * w, 1.0f, 1e-3);
  }
  EXPECT_EQ(made, 2);
  // None behind: the input itself; all behind: null.
  ogl_poly front = polygon({{0, 0}, {4, 0}, {4, 4}});
  EXPECT_EQ(ogl_poly_clip_w(&front, &out, 0.00001f), &front);
  for (int i = 0; i < 3; i++) front.v[i].f[kPolyW] = -1;
  EXPECT_EQ(ogl_poly_clip_w(&front, &out, 0.00001f), nullptr);
}

TEST(PolyClip, PlaneKeepsThePositiveSide) {
  ogl_poly p = polygon({{0, 0}, {4, 0}, {4, 4}, {0, 4}});
  ogl_poly out;
  ogl_poly_clip_plane(&p, &out, 1, 0, -2);  // x >= 2
  ASSERT_EQ(out.count, 4);
  for (unsigned i = 0; i < out.count; i++) EXPECT_GE(out.v[i].f[kPolyX], 2.0f);
  ogl_poly_clip_plane(&p, &out, 1, 0, -10);
  EXPECT_EQ(out.count, 0);
}

}  // namespace
}  // namespace LV::OGL
