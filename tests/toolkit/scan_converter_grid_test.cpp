#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <tuple>
#include <vector>

#include "tests/toolkit/scan_converter_test_util.h"

namespace {

using LV::ScanConverter::Curve;
using LV::ScanConverter::Grid;
using LV::ScanConverter::Path;
using scan_test::Arena;
using scan_test::records;

std::vector<const Curve *> curves_of(const Grid::Cell &c) {
  std::vector<const Curve *> out;
  for (const Grid::CurveEntry *e = c.curves; e; e = e->next) out.push_back(e->curve);
  return out;
}

using SpanValue = std::tuple<double, double, int>;

std::vector<SpanValue> spans_of(const Grid::Span *s) {
  std::vector<SpanValue> out;
  for (; s; s = s->next) out.emplace_back(s->start, s->end, s->winding);
  return out;
}

bool is_zero(const Grid::Cell &c) { return !c.curves && !c.spans && c.winding == 0; }

// The record stored for the line at x (vertical lines only).
const Curve *record_at_x(const Path &p, float x) {
  const Curve *found = nullptr;
  p.for_each([&](const Curve &c) {
    if (c.a == 0 && c.b == 0 && c.c == x) found = &c;
  });
  return found;
}

TEST(ScanConverterGrid, StartsWithZeroCells) {
  Arena arena;
  Grid g(arena.heap, 4, 3, DXRect{{0, 0}, {64, 48}}, DXSize{1, 2});
  ASSERT_NE(g.cells, nullptr);
  EXPECT_EQ(g.cell_width, 16);
  EXPECT_EQ(g.cell_height, 16);
  for (uint32_t r = 0; r < 3; r++)
    for (uint32_t c = 0; c < 4; c++) EXPECT_TRUE(is_zero(g.cell(c, r)));
}

// A square from 8 to 56 in cells of 16: inner cells take the winding of
// the left side, crossed cells list the side, cells of the partial bands
// carry spans.
TEST(ScanConverterGrid, SquareInCells) {
  Arena arena;
  Path p(arena.heap);
  scan_test::add_rect(p, 8, 8, 56, 56);  // left side runs up: -1
  const Curve *left = record_at_x(p, 8), *right = record_at_x(p, 56);
  ASSERT_TRUE(left && right);
  Grid g(arena.heap, 6, 6, DXRect{{0, 0}, {96, 96}}, DXSize{0, 0});
  g.add_path(p);

  // Wholly inside and crossed by nothing.
  for (uint32_t c = 1; c <= 2; c++)
    for (uint32_t r = 1; r <= 2; r++) {
      const Grid::Cell &cell = g.cell(c, r);
      EXPECT_EQ(cell.winding, -1) << c << "," << r;
      EXPECT_EQ(cell.curves, nullptr);
      EXPECT_EQ(cell.spans, nullptr);
    }
  // Crossed by a side.
  EXPECT_EQ(curves_of(g.cell(0, 1)), std::vector<const Curve *>{left});
  EXPECT_EQ(g.cell(0, 1).winding, 0);
  EXPECT_EQ(curves_of(g.cell(3, 2)), std::vector<const Curve *>{right});
  EXPECT_EQ(g.cell(3, 2).winding, -1);
  // The side begins at y 8 inside band 0 and ends at 56 inside band 3.
  EXPECT_EQ(spans_of(g.cell(1, 0).spans), (std::vector<SpanValue>{{8, 16, -1}}));
  EXPECT_EQ(g.cell(1, 0).winding, 0);
  EXPECT_EQ(spans_of(g.cell(2, 3).spans), (std::vector<SpanValue>{{48, 56, -1}}));
  // Right of the square everything is back to zero.
  for (uint32_t r = 0; r < 6; r++) EXPECT_TRUE(is_zero(g.cell(4, r))) << r;
  // Bands without curves stay zero and are equal to each other.
  for (uint32_t c = 0; c < 6; c++) {
    EXPECT_TRUE(is_zero(g.cell(c, 4)));
    EXPECT_TRUE(g.cell(c, 4) == g.cell(0, 5));
  }
}

TEST(ScanConverterGrid, CellEquality) {
  Arena arena;
  Path p(arena.heap);
  scan_test::add_rect(p, 8, 8, 56, 56, false);  // left side runs down: +1
  Grid g(arena.heap, 6, 6, DXRect{{0, 0}, {96, 96}}, DXSize{0, 0});
  g.add_path(p);
  EXPECT_EQ(g.cell(1, 1).winding, 1);
  EXPECT_TRUE(g.cell(1, 1) == g.cell(2, 1));  // same winding, nothing else
  EXPECT_TRUE(g.cell(1, 0) == g.cell(2, 0));  // equal spans, separate lists
  EXPECT_NE(g.cell(1, 0).spans, g.cell(2, 0).spans);
  EXPECT_FALSE(g.cell(0, 1) == g.cell(1, 1));  // a curve, different winding
  EXPECT_FALSE(g.cell(1, 0) == g.cell(1, 1));  // spans against a winding
  // Same curve list: equal; another record: not.
  EXPECT_TRUE(g.cell(0, 1) == g.cell(0, 2));
  EXPECT_FALSE(g.cell(0, 1) == g.cell(3, 1));
  // Spans that differ only in winding are not equal.
  Grid::Span s1{nullptr, 0, 1, 1}, s2{nullptr, 0, 1, 2};
  Grid::Cell a{nullptr, &s1, 0}, b{nullptr, &s2, 0}, c{nullptr, nullptr, 0};
  EXPECT_FALSE(a == b);
  EXPECT_FALSE(a == c);
  EXPECT_TRUE(c == Grid::Cell{});
}

// A cell's curves come in reverse order of crossing (by max x).
TEST(ScanConverterGrid, CurvesOfACellInReverseCrossingOrder) {
  Arena arena;
  Path p(arena.heap);
  p.add_line(9, -4, 9, 40);
  p.add_line(2, -4, 2, 40);
  p.add_line(5, 40, 5, -4);
  const std::vector<Curve> r = records(p);
  Grid g(arena.heap, 2, 1, DXRect{{0, 0}, {32, 16}}, DXSize{0, 0});
  g.add_path(p);
  const std::vector<const Curve *> got = curves_of(g.cell(0, 0));
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0]->c, 9);
  EXPECT_EQ(got[1]->c, 5);
  EXPECT_EQ(got[2]->c, 2);
  EXPECT_EQ(g.cell(1, 0).winding, 1 - 1 + 1);
  EXPECT_EQ(g.cell(1, 0).curves, nullptr);
}

// Two partial spans that together cover the band fold into the winding.
TEST(ScanConverterGrid, BandWideSpanFoldsIntoTheWinding) {
  Arena arena;
  Path p(arena.heap);
  p.add_line(2, 0, 2, 8);
  p.add_line(3, 8, 3, 20);
  p.add_line(4, 4, 4, 6);
  Grid g(arena.heap, 2, 1, DXRect{{0, 0}, {32, 16}}, DXSize{0, 0});
  g.add_path(p);
  const Grid::Cell &cell = g.cell(1, 0);
  EXPECT_EQ(cell.winding, 0);
  EXPECT_EQ(spans_of(cell.spans), (std::vector<SpanValue>{{0, 4, 1}, {4, 6, 2}, {6, 16, 1}}));
  EXPECT_EQ(curves_of(g.cell(0, 0)).size(), 3u);

  Path q(arena.heap);
  q.add_line(2, 0, 2, 8);
  q.add_line(3, 8, 3, 20);
  Grid h(arena.heap, 2, 1, DXRect{{0, 0}, {32, 16}}, DXSize{0, 0});
  h.add_path(q);
  EXPECT_EQ(h.cell(1, 0).winding, 1);
  EXPECT_EQ(h.cell(1, 0).spans, nullptr);
}

// The margin widens each cell on both sides in x and y.
TEST(ScanConverterGrid, MarginWidensCells) {
  Arena arena;
  Path p(arena.heap);
  p.add_line(16.5, -10, 16.5, 30);
  p.add_line(1, 17, 1, 30);  // begins inside the lower margin of band 0
  Grid g(arena.heap, 2, 1, DXRect{{0, 0}, {32, 16}}, DXSize{1.6, 1.6});
  g.add_path(p);
  ASSERT_EQ(curves_of(g.cell(0, 0)).size(), 2u);
  ASSERT_EQ(curves_of(g.cell(1, 0)).size(), 1u);
  EXPECT_EQ(curves_of(g.cell(1, 0))[0]->c, 16.5f);
  EXPECT_EQ(g.cell(1, 0).winding, 0);
  const std::vector<SpanValue> spans = spans_of(g.cell(1, 0).spans);
  ASSERT_EQ(spans.size(), 1u);
  EXPECT_EQ(std::get<0>(spans[0]), 17);
  EXPECT_NEAR(std::get<1>(spans[0]), 17.6, 1e-12);
}

TEST(ScanConverterGrid, UpdateEdgeClampsToTheBand) {
  Curve c{0, 10, 0, 1, 0, 1};  // x = y
  Grid::Edge e{nullptr, nullptr, &c, 0, 0};
  Grid::update_edge(e, 2, 4);
  EXPECT_EQ(e.min_x, 2);
  EXPECT_EQ(e.max_x, 4);
  Grid::update_edge(e, -5, 3);
  EXPECT_EQ(e.min_x, 0);
  EXPECT_EQ(e.max_x, 3);
  Curve d{0, 10, 0, -1, 10, -1};  // x = 10 - y
  e.curve = &d;
  Grid::update_edge(e, 8, 20);
  EXPECT_EQ(e.min_x, 0);
  EXPECT_EQ(e.max_x, 2);
}

TEST(ScanConverterGrid, SpanTreeInsertions) {
  struct Insert {
    double y0, y1;
    int w;
  };
  struct Case {
    std::vector<Insert> inserts;
    std::vector<SpanValue> spans;
    bool empty;
  };
  const Case cases[] = {
      {{{2, 5, 1}}, {{2, 5, 1}}, false},
      {{{2, 5, 1}, {5, 8, 1}}, {{2, 8, 1}}, false},  // adjacent equal merge
      {{{2, 5, 1}, {5, 8, -1}}, {{2, 5, 1}, {5, 8, -1}}, false},
      {{{2, 5, 1}, {2, 5, -1}}, {}, true},  // cancelled: an empty leaf again
      {{{2, 8, 1}, {4, 6, -1}}, {{2, 4, 1}, {6, 8, 1}}, false},
      {{{2, 8, 1}, {4, 6, -1}, {4, 6, 1}, {2, 8, -1}}, {}, true},
      {{{-5, 3, 2}, {7, 20, 1}}, {{0, 3, 2}, {7, 10, 1}}, false},  // clamped to the root
      {{{0, 10, 3}}, {{0, 10, 3}}, false},
      {{{12, 15, 1}, {4, 4, 1}}, {}, true},  // outside or empty: nothing
  };
  for (const Case &c : cases) {
    Arena arena;
    Grid g(arena.heap, 1, 1, DXRect{{0, 0}, {10, 10}}, DXSize{0, 0});
    Grid::SpanTree root{nullptr, nullptr, 0, 10, 0, nullptr};
    bool empty = true;
    for (const Insert &i : c.inserts) empty = g.insert_span(&root, i.y0, i.y1, i.w);
    EXPECT_EQ(empty, c.empty) << c.inserts.size();
    EXPECT_EQ(spans_of(g.copy_spans(&root)), c.spans) << c.inserts.size();
    if (c.empty) {
      EXPECT_TRUE(root.is_leaf());
    }
  }
}

TEST(ScanConverterGrid, SpanTreeSplitsNearTheMiddle) {
  Arena arena;
  Grid g(arena.heap, 1, 1, DXRect{{0, 0}, {10, 10}}, DXSize{0, 0});
  Grid::SpanTree root{nullptr, nullptr, 0, 10, 0, nullptr};
  g.insert_span(&root, 3, 4, 1);  // 4 lies nearer 5
  ASSERT_FALSE(root.is_leaf());
  EXPECT_EQ(root.left->end, 4);
  EXPECT_EQ(root.right->start, 4);
  EXPECT_EQ(root.left->right->start, 3);

  Grid::SpanTree tie{nullptr, nullptr, 0, 10, 0, nullptr};
  g.insert_span(&tie, 4, 6, 1);  // equally near: the upper end
  ASSERT_FALSE(tie.is_leaf());
  EXPECT_EQ(tie.left->end, 6);

  Grid::SpanTree top{nullptr, nullptr, 0, 10, 0, nullptr};
  g.insert_span(&top, 0, 7, 1);  // begins at the start: split at its end
  EXPECT_EQ(top.left->end, 7);
  EXPECT_EQ(top.left->winding, 1);
  EXPECT_EQ(top.right->winding, 0);
}

TEST(ScanConverterGrid, DeletedTreeNodesAreReused) {
  Arena arena;
  Grid g(arena.heap, 1, 1, DXRect{{0, 0}, {10, 10}}, DXSize{0, 0});
  Grid::SpanTree *root = static_cast<Grid::SpanTree *>(x_heap_malloc(arena.heap, sizeof(Grid::SpanTree)));
  *root = Grid::SpanTree{nullptr, nullptr, 0, 10, 0, nullptr};
  for (int i = 0; i < 9; i++) g.insert_span(root, i, i + 0.5, 1);
  int nodes = 0;
  g.delete_span_tree(root);
  for (Grid::SpanTree *n = g.free_tree_nodes; n; n = n->left) nodes++;
  EXPECT_GE(nodes, 19);
  // Taking nodes again empties the free list before the arena is asked.
  Grid::SpanTree fresh{nullptr, nullptr, 0, 10, 0, nullptr};
  for (int i = 0; i < 9; i++) g.insert_span(&fresh, i, i + 0.5, 1);
  int left = 0;
  for (Grid::SpanTree *n = g.free_tree_nodes; n; n = n->left) left++;
  EXPECT_EQ(left, 1);  // the old root stays free
}

// Deep trees (many curves ending inside one band) need no deep recursion.
TEST(ScanConverterGrid, DeepSpanTrees) {
  Arena arena;
  Grid g(arena.heap, 1, 1, DXRect{{0, 0}, {1, 1}}, DXSize{0, 0});
  Grid::SpanTree root{nullptr, nullptr, 0, 1, 0, nullptr};
  const int n = 10000;
  for (int i = 0; i < n; i++) g.insert_span(&root, 0.5 + 0.4 * i / n, 1, 1);
  const std::vector<SpanValue> spans = spans_of(g.copy_spans(&root));
  EXPECT_EQ(spans.size(), size_t(n));
  EXPECT_EQ(std::get<2>(spans.back()), n);
  EXPECT_EQ(std::get<1>(spans.back()), 1);
}

TEST(ScanConverterGrid, ManyCurvesSortOnTheHeap) {
  Arena arena;
  Path p(arena.heap);
  const int n = 1500;
  p.moveto(100, 50, 1);
  for (int i = 1; i < n; i++)
    p.lineto(50 + 50 * std::cos(2 * M_PI * i / n), 50 + 50 * std::sin(2 * M_PI * i / n), 1);
  p.closepath();
  ASSERT_GT(p.count, 128u);
  Grid g(arena.heap, 10, 10, DXRect{{0, 0}, {100, 100}}, DXSize{1, 1});
  g.add_path(p);
  EXPECT_EQ(g.cell(4, 4).winding, -1);  // the left arc runs up
  EXPECT_EQ(g.cell(4, 4).curves, nullptr);
  EXPECT_NE(g.cell(0, 4).curves, nullptr);
  EXPECT_TRUE(is_zero(g.cell(9, 0)));
}

TEST(ScanConverterGrid, SortMemoryBeyondTheStack) {
  Arena arena;
  Path p(arena.heap);
  const int n = 300000;
  for (int i = 0; i < n; i++) {
    const double x = -1 - i * 1e-3;
    if (i % 2)
      p.add_line(x, 40, x, -8);
    else
      p.add_line(x, -8, x, 40);
  }
  p.add_line(-0.5, -8, -0.5, 40);  // one more running down
  Grid g(arena.heap, 2, 2, DXRect{{0, 0}, {32, 32}}, DXSize{0, 0});
  g.add_path(p);
  for (uint32_t r = 0; r < 2; r++)
    for (uint32_t c = 0; c < 2; c++) {
      EXPECT_EQ(g.cell(c, r).winding, 1);
      EXPECT_EQ(g.cell(c, r).curves, nullptr);
    }
}

// Whether every cell holds what a path can leave there: spans ascending in
// y, each non-empty, and windings no larger than the path's curves could
// sum to.
testing::AssertionResult well_formed(const Grid &g, int32_t max_winding) {
  for (uint32_t r = 0; r < g.rows; r++)
    for (uint32_t c = 0; c < g.columns; c++) {
      const Grid::Cell &cell = g.cell(c, r);
      if (cell.winding > max_winding || cell.winding < -max_winding)
        return testing::AssertionFailure() << "cell " << c << "," << r << " winding " << cell.winding;
      double last = -INFINITY;
      for (const Grid::Span *s = cell.spans; s; s = s->next) {
        if (!(s->start < s->end) || !(s->start >= last) || s->winding == 0)
          return testing::AssertionFailure() << "cell " << c << "," << r << " span " << s->start << ".." << s->end;
        last = s->end;
      }
    }
  return testing::AssertionSuccess();
}

TEST(ScanConverterGrid, NonFinitePathsEnd) {
  const double values[] = {std::numeric_limits<double>::quiet_NaN(), INFINITY, -INFINITY, 1e300};
  for (double v : values) {
    Arena arena;
    Path p(arena.heap);
    scan_test::add_rect(p, 3, 3, 40, 40);
    p.moveto(1, 1, 1);
    p.lineto(v, 5, 1);
    p.lineto(10, v, 1);
    p.cubeto(v, 3, 1, 4, v, 1, 2, 12, 1);
    p.closepath();
    Grid g(arena.heap, 4, 4, DXRect{{0, 0}, {64, 64}}, DXSize{1.6, 1.6});
    g.add_path(p);
    ASSERT_NE(g.cells, nullptr);
    // The rectangle's four edges and the stray outline's few pieces.
    EXPECT_TRUE(well_formed(g, 16)) << v;
  }
  // A grid over no area records nothing.
  Arena arena;
  Grid nan_rect(arena.heap, 2, 2, DXRect{{NAN, 0}, {NAN, 10}}, DXSize{0, 0});
  Path p(arena.heap);
  scan_test::add_rect(p, 1, 1, 5, 5);
  nan_rect.add_path(p);
  ASSERT_NE(nan_rect.cells, nullptr);
  for (uint32_t r = 0; r < 2; r++)
    for (uint32_t c = 0; c < 2; c++) EXPECT_TRUE(is_zero(nan_rect.cell(c, r))) << c << "," << r;
}

}  // namespace
