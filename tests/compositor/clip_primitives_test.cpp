/*
 * Feeds small triangles, quads and strips to clip_primitives and checks the separate triangles
 * that come back. Results arrive through a callback, and Sink keeps each call as its own vector,
 * so a test can check both the vertices and how they were split into batches. The first test
 * compares exact positions and colours, while the later ones rely on vertex counts and limits. A
 * null scissor or plane leaves that kind of clipping out.
 */
#include <gtest/gtest.h>

#include <vector>

#include "compositor/clip/clip_primitives.h"

namespace LV::OGL {
namespace {

Vertex at(double x, double y, uint32_t color = 0) {
  Vertex v{};
  // With w at 1 the plane's constant d counts in full.
  v.x = x, v.y = y, v.w = 1, v.color = color;
  return v;
}

struct Sink {
  std::vector<std::vector<Vertex>> calls;
  static void take(Vertex *v, unsigned n, void *info) {
    // The vertices are copied, so the checks do not depend on the batch's storage after the
    // callback returns.
    static_cast<Sink *>(info)->calls.emplace_back(v, v + n);
  }
};

TEST(ClipPrimitives, TriangleAgainstOnePlaneFansAroundItsLastVertex) {
  // Only (2,0) lies beyond x = 1, so both of its edges are cut half-way, at (1,0) and (1,1). It
  // alone has a non-zero colour, which makes the interpolation visible at both cuts.
  Vertex const tri[3] = {at(0, 0, 0x00), at(2, 0, 0xff), at(0, 2, 0x00)};
  ClipPlane x_at_most_1;  // -x + w >= 0
  x_at_most_1.a = -1, x_at_most_1.d = 1;
  Sink s;
  clip_primitives(kPrimitiveTriangles, 3, nullptr, tri, nullptr, &x_at_most_1, nullptr, false,
                  nullptr, 0, &Sink::take, &s);
  ASSERT_EQ(s.calls.size(), 1u);
  auto const &v = s.calls[0];
  // The polygon (0,0), (1,0), (1,1), (0,2) as two triangles around (0,2).
  double const want[6][2] = {{0, 0}, {1, 0}, {0, 2}, {1, 0}, {1, 1}, {0, 2}};
  ASSERT_EQ(v.size(), 6u);
  for (int i = 0; i < 6; i++) {
    EXPECT_NEAR(v[i].x, want[i][0], 1e-6) << i;
    EXPECT_NEAR(v[i].y, want[i][1], 1e-6) << i;
  }
  // Colour bytes: p + floor((c - p) * round(t * 256) / 256).
  EXPECT_EQ(v[1].color, 127u);
  // The floor matters for the negative step: -127.5 becomes -128 and gives 127, where truncation
  // would give 128.
  EXPECT_EQ(v[4].color, 127u);  // from 0xff toward 0: 255 + floor(-255 * 128 / 256)
}

TEST(ClipPrimitives, QuadLosesCornersToOnePlane) {
  // The square (0,0)-(2,2) against a*x + b*y + d >= 0, losing one, two or
  // three corners.
  struct Case {
    float a, b, d;
    // The corners left after the cut. The first plane keeps x + y <= 3.5 and loses only (2,2),
    // whose two edges each gain a cut point: 4 - 1 + 2 = 5.
    size_t polygon;
  } const cases[] = {{-1, -1, 3.5f, 5}, {-1, 0, 1, 4}, {-1, -1, 1, 3}};
  Vertex const quad[4] = {at(0, 0), at(2, 0), at(2, 2), at(0, 2)};
  for (auto const &k : cases) {
    ClipPlane p;
    p.a = k.a, p.b = k.b, p.d = k.d;
    Sink s;
    clip_primitives(kPrimitiveQuads, 4, nullptr, quad, nullptr, &p, nullptr, false, nullptr, 0,
                    &Sink::take, &s);
    ASSERT_EQ(s.calls.size(), 1u);
    // A polygon of n corners fans into n - 2 triangles, so 5, 4 and 3 corners give 9, 6 and 3
    // vertices.
    EXPECT_EQ(s.calls[0].size(), 3 * (k.polygon - 2)) << k.polygon;
  }
}

TEST(ClipPrimitives, ScissorStripsBatchesAndBadModes) {
  // A strip of 5 vertices is three triangles.
  Vertex strip[5] = {at(0, 0), at(1, 0), at(0, 1), at(1, 1), at(0, 2)};
  Sink s;
  clip_primitives(kPrimitiveTriangleStrip, 5, nullptr, strip, nullptr, nullptr, nullptr, false,
                  nullptr, 0, &Sink::take, &s);
  ASSERT_EQ(s.calls.size(), 1u);
  EXPECT_EQ(s.calls[0].size(), 9u);

  // Scissor (10, 20, 100, 50): a triangle reaching y = 100 is cut at y = 70.
  LV::Bounds const sc{10, 20, 100, 50};
  Vertex tri[3] = {at(20, 30), at(60, 30), at(20, 100)};
  Sink t;
  clip_primitives(kPrimitiveTriangles, 3, nullptr, tri, &sc, nullptr, nullptr, false, nullptr, 0,
                  &Sink::take, &t);
  ASSERT_EQ(t.calls.size(), 1u);
  for (auto const &v : t.calls[0]) EXPECT_LE(v.y, 70.0 + 1e-4);

  // 100 triangles (300 vertices) through the 256-vertex local batch.
  std::vector<Vertex> many(300, at(50, 40));
  // Each triangle lies wholly inside the scissor, so nothing is cut and the total must stay 300.
  for (size_t i = 0; i < many.size(); i += 3) many[i + 1] = at(60, 40), many[i + 2] = at(50, 50);
  Sink u;
  clip_primitives(kPrimitiveTriangles, 300, nullptr, many.data(), &sc, nullptr, nullptr, false,
                  nullptr, 0, &Sink::take, &u);
  ASSERT_GE(u.calls.size(), 2u);
  size_t total = 0;
  for (auto const &c : u.calls) {
    // 256 is not a multiple of 3, so a batch has to end early for no triangle to be split between
    // two calls.
    EXPECT_EQ(c.size() % 3, 0u);
    total += c.size();
  }
  EXPECT_EQ(total, 300u);

  Sink none;
  // A mode value that is not supported must produce no callback at all.
  clip_primitives(PrimitiveMode(3), 3, nullptr, tri, nullptr, nullptr, nullptr, false, nullptr, 0,
                  &Sink::take, &none);
  EXPECT_TRUE(none.calls.empty());
}

}  // namespace
}  // namespace LV::OGL
