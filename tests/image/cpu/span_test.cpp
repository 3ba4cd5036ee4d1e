/*
 * Runs polygons through the span iterator and the rectangle clipper and checks the rows, pixel
 * edges and attribute values that come out. The iterator hands spans to collect(), which advances
 * through their rows and appends what it finds to a Rows. The tests compare those lists with edges
 * worked out by hand, or with the lists of another run over the same polygon.
 */
#include "image/cpu/span.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Zeroes the whole vertex first, so that attributes other than s hold no stray values.
fe_vertex vertex(float x, float y, float s = 0) {
  fe_vertex v;
  std::memset(&v, 0, sizeof v);
  v.x = x, v.y = y, v.w = 1, v.count = 1;
  v.attr[0][0] = s;
  return v;
}

// Parallel lists with one entry per row. Later runs append to them, so a test that wants a single
// polygon's rows starts with a new one.
struct Rows {
  std::vector<int32_t> rows, left, right;
  std::vector<float> s_left;
};

// The span must be advanced to row y before its edges are read. end_row is exclusive.
void collect(fe_span *span, void *argument) {
  auto &r = *static_cast<Rows *>(argument);
  for (int32_t y = span->row; y < span->end_row; y++) {
    fe_span_advance(span, y);
    r.rows.push_back(y);
    r.left.push_back(span->left_pixel);
    r.right.push_back(span->right_pixel);
    r.s_left.push_back(span->left[0][0]);
  }
}

// At the centre of row 0 the right edge is at 7.5, which rounds to 8; at row 7 it is at 0.5, which
// rounds to 1.
TEST(Spans, TriangleWithAFlatTopCoversItsRowsOnce) {
  // Top edge from (0, 0) to (8, 0), apex at (0, 8); s runs with x.
  fe_vertex tri[3] = {vertex(0, 0, 0), vertex(8, 0, 8), vertex(0, 8, 0)};
  Rows r;
  fe_span_iterate(0, 3, tri, collect, &r);
  ASSERT_EQ(r.rows.size(), 8u);
  for (int y = 0; y < 8; y++) {
    EXPECT_EQ(r.rows[y], y);
    EXPECT_EQ(r.left[y], 0);
    // The right edge at the row centre: 8 - (y + 0.5), rounded.
    EXPECT_EQ(r.right[y], static_cast<int32_t>(std::lroundf(8 - (y + 0.5f)))) << y;
  }
}

// Both horizontal edges lie on row centres. Row 10, centred on the top edge, is left out and row
// 20, centred on the bottom edge, is kept, so quads stacked on such an edge would not share a row.
TEST(Spans, EdgesAtHalfRowsAndTheOrderOfTheVertices) {
  // A quad from 10.5 to 20.5, given clockwise and counter-clockwise.
  fe_vertex cw[4] = {vertex(1, 10.5f), vertex(5, 10.5f), vertex(5, 20.5f), vertex(1, 20.5f)};
  fe_vertex ccw[4] = {cw[3], cw[2], cw[1], cw[0]};
  for (const fe_vertex *q : {cw, ccw}) {
    Rows r;
    fe_span_iterate(0, 4, q, collect, &r);
    ASSERT_EQ(r.rows.size(), 10u);
    EXPECT_EQ(r.rows.front(), 11);
    EXPECT_EQ(r.rows.back(), 20);
    EXPECT_EQ(r.left.front(), 1);
    EXPECT_EQ(r.right.front(), 5);
  }
}

// A polygon without height, one with a NaN and one of two vertices share one list. Chiefly the
// calls must return; the bound of 8 is the height of the NaN triangle.
TEST(Spans, DegenerateAndMalformedPolygonsEnd) {
  Rows r;
  fe_vertex line[3] = {vertex(0, 0), vertex(4, 0), vertex(8, 0)};
  fe_span_iterate(0, 3, line, collect, &r);
  fe_vertex nan[3] = {vertex(0, 0), vertex(std::nanf(""), 3), vertex(0, 8)};
  fe_span_iterate(0, 3, nan, collect, &r);
  fe_span_iterate(0, 2, line, collect, &r);
  EXPECT_LE(r.rows.size(), 8u);
}

// s equals x at the corners, so after the cut it must still equal x at the new vertices.
TEST(Spans, ClippingAgainstARectangle) {
  fe_vertex quad[4] = {vertex(-5, -5, -5), vertex(15, -5, 15), vertex(15, 15, 15), vertex(-5, 15, -5)};
  const double rect[4] = {0, 0, 10, 10};
  std::vector<fe_vertex> out(fe_clip_rect_room(4));
  int32_t n = 0;
  fe_clip_polygon_rect(quad, 4, out.data(), &n, rect);
  ASSERT_EQ(n, 4);
  double bounds[4];
  fe_vertex_array_bounds(bounds, out.data(), n);
  EXPECT_EQ(bounds[0], 0);
  EXPECT_EQ(bounds[1], 0);
  EXPECT_EQ(bounds[2], 10);
  EXPECT_EQ(bounds[3], 10);
  for (int i = 0; i < n; i++) EXPECT_FLOAT_EQ(out[i].attr[0][0], out[i].x);  // attributes follow
  // The sign of the area depends on the vertex order, so only its size is compared: 10 by 10.
  EXPECT_FLOAT_EQ(std::fabs(fe_vertex_array_area(out.data(), n)), 100.0f);
  // Completely outside: nothing is left.
  fe_vertex far[4] = {vertex(20, 20), vertex(30, 20), vertex(30, 30), vertex(20, 30)};
  fe_clip_polygon_rect(far, 4, out.data(), &n, rect);
  EXPECT_EQ(n, 0);
  // A twisted quad keeps within the room it was given.
  fe_vertex twisted[4] = {vertex(-5, -5), vertex(15, 15), vertex(15, -5), vertex(-5, 15)};
  fe_clip_polygon_rect(twisted, 4, out.data(), &n, rect);
  EXPECT_LE(n, fe_clip_rect_room(4));
}

}  // namespace

// Cutting a polygon into row windows hands every row on once, with the
// values it has when the polygon is drawn whole.
TEST(Spans, RowWindowsChangeNoRow) {
  fe_vertex quad[4] = {vertex(3.3f, 1.7f, 0.1f), vertex(40.9f, 7.2f, 9.7f), vertex(33.1f, 45.6f, 3.3f),
                       vertex(1.2f, 30.4f, 5.9f)};
  Rows whole, cut;
  fe_span_iterate(7, 4, quad, collect, &whole);
  // The windows are [-10, 5), [5, 6), [6, 19), [19, 33) and [33, 100), without gap or overlap.
  // They include a single row and reach past the polygon at both ends. A change to this list needs
  // the matching change to the ends below.
  for (int32_t first : {-10, 5, 6, 19, 33}) {
    int32_t end = first == -10 ? 5 : first == 5 ? 6 : first == 6 ? 19 : first == 19 ? 33 : 100;
    fe_span_iterate_rows(7, first, end, 4, quad, collect, &cut);
  }
  EXPECT_EQ(cut.rows, whole.rows);
  EXPECT_EQ(cut.left, whole.left);
  EXPECT_EQ(cut.right, whole.right);
  // Exact float equality: a window that starts partway down an edge must reach the same s as the
  // undivided run.
  EXPECT_EQ(cut.s_left, whole.s_left);
  Rows none;
  // An empty window inside the polygon, then one wholly below its lowest vertex at 45.6.
  fe_span_iterate_rows(7, 10, 10, 4, quad, collect, &none);
  fe_span_iterate_rows(7, 60, 90, 4, quad, collect, &none);
  EXPECT_TRUE(none.rows.empty());
}
