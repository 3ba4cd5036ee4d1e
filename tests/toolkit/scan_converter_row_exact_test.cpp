// The exact row sweep on its own, row by row, against the supersampled
// reference: crossings within a row, strands that begin and end within a
// row (pointed tops, a shape inside one row), windings beyond 1 under both
// rules, curves, and pieces that are not numbers.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tests/toolkit/scan_converter_reference.h"
#include "tests/toolkit/scan_converter_test_util.h"
#include "toolkit/scan_converter_row_exact.h"
#include "toolkit/scan_converter_row_straight.h"

namespace {

using LV::ScanConverter::Curve;
using LV::ScanConverter::ExactRow;
using LV::ScanConverter::RowPiece;
using scan_reference::Outline;

// The records of an outline's path, clipped to its box.
std::vector<Curve> records_of(const Outline &o) {
  scan_test::Arena arena;
  LV::ScanConverter::Path p(arena.heap);
  p.clip_box = {0, 0, double(o.width), double(o.height)};
  scan_reference::build_path(o, p);
  return scan_test::records(p);
}

// The pieces of row y as the mask's sweep hands them over: clipped to the
// row, with their ends, extents and whether they turn, by min_x.
std::vector<RowPiece> pieces_of(const std::vector<Curve> &curves, int y) {
  std::vector<RowPiece> out;
  const float fy = float(y);
  for (const Curve &c : curves) {
    if (!(c.top < fy + 1) || !(c.bottom > fy)) continue;
    RowPiece p;
    p.curve = &c;
    p.ya = std::max(fy, c.top);
    p.yb = std::min(fy + 1, c.bottom);
    p.xa = c.x_at(p.ya);
    p.xb = c.x_at(p.yb);
    p.min_x = std::min(p.xa, p.xb);
    p.max_x = std::max(p.xa, p.xb);
    const float h = p.yb - p.ya;
    p.curved = std::fabs(c.a) * h * h * 0.25f > 1.0f / 32;
    if (p.curved) {
      const float vy = -c.b / (2 * c.a);
      if (vy > p.ya && vy < p.yb) {
        p.min_x = std::min(p.min_x, c.x_at(vy));
        p.max_x = std::max(p.max_x, c.x_at(vy));
      }
    }
    out.push_back(p);
  }
  std::stable_sort(out.begin(), out.end(), [](const RowPiece &a, const RowPiece &b) { return a.min_x < b.min_x; });
  return out;
}

struct Difference {
  int worst = 0;
  double mean = 0;
  int refused = 0;  // rows left to the mask's other sweep
};

// The outline rendered row by row with the exact row sweep, against the
// reference, in levels.
Difference difference(const Outline &o, bool even_odd) {
  const std::vector<Curve> curves = records_of(o);
  const std::vector<uint8_t> reference = scan_reference::reference_mask(o, even_odd);
  ExactRow exact;
  Difference d;
  std::vector<uint8_t> row(size_t(o.width));
  for (int y = 0; y < o.height; y++) {
    std::fill(row.begin(), row.end(), 0);
    const std::vector<RowPiece> pieces = pieces_of(curves, y);
    if (!exact.render(pieces.data(), pieces.size(), row.data(), 0, o.width, y, even_odd)) {
      d.refused++;
      continue;
    }
    for (int x = 0; x < o.width; x++) {
      const int e = std::abs(int(row[size_t(x)]) - int(reference[size_t(y) * o.width + x]));
      d.worst = std::max(d.worst, e);
      d.mean += e;
    }
  }
  d.mean /= double(o.width) * o.height;
  return d;
}

struct Case {
  const char *name;
  Outline outline;
  int limit;  // levels; the reference's 16 x 16 samples alone miss an edge by up to 4
};

Outline polygon(std::initializer_list<std::pair<double, double>> points, int width, int height) {
  Outline o;
  o.width = width;
  o.height = height;
  bool first = true;
  for (const auto &[x, y] : points) {
    if (first)
      o.move(x, y);
    else
      o.line(x, y);
    first = false;
  }
  o.close();
  return o;
}

}  // namespace

TEST(ScanConverterRowExact, FollowsTheReferenceRowByRow) {
  Outline squares = polygon({{1.3, 1.2}, {9.7, 1.2}, {9.7, 7.6}, {1.3, 7.6}}, 14, 10);
  for (const auto &e : polygon({{3.6, 2.5}, {12.2, 2.5}, {12.2, 9.1}, {3.6, 9.1}}, 14, 10).elements)
    squares.elements.push_back(e);
  Outline tiny = polygon({{2.2, 3.1}, {4.9, 3.3}, {3.1, 3.8}}, 8, 6);
  Outline ring;
  ring.width = 28;
  ring.height = 36;
  ring.ellipse(13.2, 17.6, 9, 14);
  ring.ellipse(13.2, 17.6, 5.5, 10.5, true);
  const Case cases[] = {
      // Two edges crossing within one row, as a bow tie.
      {"bow tie", polygon({{1.2, 2.1}, {9.6, 2.9}, {9.4, 2.2}, {1.5, 2.8}}, 12, 5), 6},
      // Pointed tops and bottoms within rows.
      {"diamond", polygon({{6.3, 0.4}, {11.7, 5.5}, {6.3, 10.6}, {0.9, 5.5}}, 13, 12), 6},
      // A triangle that begins and ends within one row.
      {"tiny", tiny, 6},
      // Overlapping squares running the same way: winding 2 where both are.
      {"squares", squares, 8},
      {"star", scan_reference::star(13, 5, 24), 10},
      {"dense star", scan_reference::star(101, 37, 40), 24},
      {"ring", ring, 24},
  };
  for (const Case &c : cases) {
    for (const bool even_odd : {false, true}) {
      const Difference d = difference(c.outline, even_odd);
      const int worst = d.worst;
      EXPECT_EQ(d.refused, 0) << c.name;
      EXPECT_LE(worst, c.limit) << c.name << (even_odd ? " even-odd" : " non-zero");
      std::printf("%-12s %-9s worst %d\n", c.name, even_odd ? "even-odd" : "non-zero", worst);
    }
  }
}

// Pieces whose coordinates are not numbers or not finite: the row ends
// without reading or writing outside its pixels (the sanitizers watch).
TEST(ScanConverterRowExact, PiecesThatAreNotNumbersEndTheRow) {
  const Curve nan_curve{0.0f, 1.0f, 0.0f, NAN, NAN, 1.0f};
  const Curve inf_curve{0.0f, 1.0f, 0.0f, INFINITY, -INFINITY, -1.0f};
  const Curve line_down{0.0f, 1.0f, 0.0f, 0.0f, 3.5f, 1.0f};
  const Curve line_up{0.0f, 1.0f, 0.0f, 0.0f, 6.5f, -1.0f};
  std::vector<Curve> curves = {line_down, nan_curve, inf_curve, line_up};
  const std::vector<RowPiece> pieces = pieces_of(curves, 0);
  ExactRow exact;
  for (const bool even_odd : {false, true}) {
    std::vector<uint8_t> row(10, 0);
    EXPECT_TRUE(exact.render(pieces.data(), pieces.size(), row.data(), 0, 10, 0, even_odd));
  }
}

// Random outlines crossing themselves many times, straight or of cubics
// that loop and turn within rows, with vertices on and off pixel edges:
// the rows the sweep takes stay with the reference (as far as the
// flattening allows), and it leaves few to the other sweep.
TEST(ScanConverterRowExact, RandomPolygonsFollowTheReference) {
  uint32_t state = 12345;
  auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return double(state >> 8) / double(1u << 24);
  };
  double mean_sum = 0;
  int worst = 0, count = 0, refused = 0;
  for (int k = 0; k < 600; k++) {
    Outline o;
    o.width = 24;
    o.height = 20;
    const int vertices = 3 + k % 17;
    for (int v = 0; v < vertices; v++) {
      // Some vertices on whole or half pixels, as outlines often are.
      double x = 1 + next() * 22, y = 1 + next() * 18;
      if (v % 3 == 0) y = std::floor(y * 2) / 2;
      if (v % 4 == 0) x = std::floor(x);
      if (v == 0)
        o.move(x, y);
      else if (k % 2) {
        const double c1x = 1 + next() * 22, c1y = 1 + next() * 18;
        const double c2x = 1 + next() * 22, c2y = 1 + next() * 18;
        o.cubic(c1x, c1y, c2x, c2y, x, y);
      }
      else
        o.line(x, y);
    }
    o.close();
    for (const bool even_odd : {false, true}) {
      const Difference d = difference(o, even_odd);
      worst = std::max(worst, d.worst);
      mean_sum += d.mean;
      refused += d.refused;
      count++;
      EXPECT_LE(d.worst, k % 2 ? 40 : 16) << "outline " << k << (even_odd ? " even-odd" : " non-zero");
    }
  }
  std::printf("random polygons: mean %.3f worst %d, rows refused %d\n", mean_sum / count, worst, refused);
  EXPECT_LE(mean_sum / count, 0.6);
  EXPECT_LE(refused, 4);
}

// Rows of straight pieces take their own sweep (each piece on its own, its
// parts summed as ramps); the exact row sweep with it turned off takes
// them by strands. Both are exact, so they agree within rounding on
// outlines crossing themselves many times, with vertices on pixel edges
// and on the row lines, edges running level, and pieces left and right of
// the pixels drawn (one steep and far to the left).
TEST(ScanConverterRowExact, StraightRowsAgreeWithTheStrandSweep) {
  uint32_t state = 777;
  auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return double(state >> 8) / double(1u << 24);
  };
  std::vector<Outline> outlines = {scan_reference::star(101, 37, 40), scan_reference::star(200, 67, 96), scan_reference::star()};
  // Far left of the pixels drawn, steep, crossing a shape within them.
  Outline far = polygon({{-1e6, 1.2}, {-999999.9, 18.7}, {20.5, 9.3}}, 24, 20);
  for (const auto &e : polygon({{3.1, 2.2}, {15.4, 17.9}, {21.2, 4.4}, {1.7, 12.6}}, 24, 20).elements)
    far.elements.push_back(e);
  outlines.push_back(far);
  // A wide row of spikes whose tips and feet lie level with each other far
  // apart, under long bars crossing them and each other: the pieces
  // beginning and ending within a row meet only the bars near them, and the
  // bars between and right of them take the tips' changes.
  Outline spikes;
  spikes.width = 200;
  spikes.height = 20;
  for (int k = 0; k < 12; k++) {
    const double x = 6 + k * 15.5;
    spikes.move(x, 17.5);
    spikes.line(x + 3.25, 4.5);
    spikes.line(x + 7.5, 17.5);
    spikes.close();
  }
  for (int k = 0; k < 6; k++) {
    spikes.move(-4 + 9 * k, 1 + k * 0.7);
    spikes.line(204 - 13 * k, 3 + k * 2.1);
    spikes.line(200 - 7 * k, 18.5 - k * 0.5);
    spikes.line(-2 + 11 * k, 9.5 + k);
    spikes.close();
  }
  outlines.push_back(spikes);
  for (int k = 0; k < 200; k++) {
    Outline o;
    o.width = 24;
    o.height = 20;
    const int vertices = 3 + k % 29;
    for (int v = 0; v < vertices; v++) {
      double x = -3 + next() * 30, y = 1 + next() * 18;
      if (v % 3 == 0) y = std::floor(y);
      if (v % 4 == 0) x = std::floor(x * 2) / 2;
      if (v % 5 == 1 && v > 0) y = o.elements.back().p[1];  // level with the one before
      if (v == 0)
        o.move(x, y);
      else
        o.line(x, y);
    }
    o.close();
    outlines.push_back(o);
  }
  int worst = 0, refused = 0;
  for (size_t k = 0; k < outlines.size(); k++) {
    const Outline &o = outlines[k];
    const std::vector<Curve> curves = records_of(o);
    LV::ScanConverter::StraightRow straight;
    ExactRow strands;
    strands.set_straight_rows(false);
    // A window that leaves pieces on both sides of it.
    const int x0 = 2, x1 = o.width - 3;
    for (const bool even_odd : {false, true}) {
      for (int y = 0; y < o.height; y++) {
        const std::vector<RowPiece> pieces = pieces_of(curves, y);
        std::vector<uint8_t> a(size_t(x1 - x0), 0), b(a.size(), 0);
        const bool took = straight.render(pieces.data(), pieces.size(), a.data(), x0, x1, y, even_odd);
        if (took) {
          // The pieces reaching the row's bottom, each once, by x there.
          std::vector<uint32_t> order(pieces.size() + 1, UINT32_MAX);
          const size_t count = straight.bottom_order(order.data());
          size_t reaching = 0;
          for (const RowPiece &q : pieces) reaching += q.yb >= float(y + 1) && q.yb > q.ya;
          ASSERT_EQ(count, reaching) << "outline " << k << " row " << y;
          std::vector<bool> seen(pieces.size(), false);
          for (size_t j = 0; j < count; j++) {
            ASSERT_LT(order[j], pieces.size());
            const RowPiece &q = pieces[order[j]];
            EXPECT_TRUE(q.yb >= float(y + 1) && !seen[order[j]]) << "outline " << k << " row " << y;
            seen[order[j]] = true;
            if (j > 0) {
              EXPECT_LE(pieces[order[j - 1]].xb, q.xb) << "outline " << k << " row " << y;
            }
          }
          // The sweep needs no order of the pieces: reversed, the same
          // row.
          std::vector<RowPiece> reversed(pieces.rbegin(), pieces.rend());
          std::vector<uint8_t> c(a.size(), 0);
          ASSERT_TRUE(straight.render(reversed.data(), reversed.size(), c.data(), x0, x1, y, even_odd));
          for (size_t x = 0; x < a.size(); x++)
            EXPECT_LE(std::abs(int(a[x]) - int(c[x])), 1) << "outline " << k << " row " << y << " reversed";
        }
        if (!strands.render(pieces.data(), pieces.size(), b.data(), x0, x1, y, even_odd) || !took) {
          refused++;
          continue;
        }
        for (size_t x = 0; x < a.size(); x++) {
          const int e = std::abs(int(a[x]) - int(b[x]));
          worst = std::max(worst, e);
          EXPECT_LE(e, 2) << "outline " << k << " row " << y << " pixel " << x0 + int(x)
                          << (even_odd ? " even-odd" : " non-zero");
        }
      }
    }
  }
  std::printf("straight rows against strands: worst %d, rows refused %d\n", worst, refused);
  EXPECT_LE(refused, 4);
}

// A row handed over piece by piece (begin with room to spare, as the mask
// gives it, add, finish) is the row rendered from its pieces, byte for
// byte, with the same order at its bottom; and it refuses what render
// refuses: a piece that is not a number, a row too wide, steps that do not
// sum to nothing.
TEST(ScanConverterRowExact, StraightRowsFedPieceByPieceMatchTheirPieces) {
  std::vector<Outline> outlines = {scan_reference::star(101, 37, 40), scan_reference::star(200, 67, 96)};
  Outline open;  // one side of a shape only: its steps do not cancel
  open.width = 24;
  open.height = 8;
  open.move(3.5, 0.5);
  open.line(20.25, 6.5);
  open.line(3.5, 6.5);
  open.close();
  outlines.push_back(open);
  int fed_rows = 0, refused_rows = 0;
  for (size_t k = 0; k < outlines.size(); k++) {
    const Outline &o = outlines[k];
    std::vector<Curve> curves = records_of(o);
    if (k == 2) curves.pop_back();
    LV::ScanConverter::StraightRow given, fed;
    const int x0 = 1, x1 = o.width - 2;
    for (const bool even_odd : {false, true}) {
      for (int y = 0; y < o.height; y++) {
        std::vector<RowPiece> pieces = pieces_of(curves, y);
        if (pieces.empty()) continue;
        if (y == 3 && k == 1) pieces[pieces.size() / 2].xb = NAN;
        std::vector<uint8_t> a(size_t(x1 - x0), 7), b(a.size(), 7);
        const bool took = given.render(pieces.data(), pieces.size(), a.data(), x0, x1, y, even_odd);
        LV::ScanConverter::StraightRow::Feed feed = fed.begin(pieces.size() + 5, x0, x1, y);
        ASSERT_TRUE(feed.taken_by_begin());
        for (size_t i = 0; i < pieces.size(); i++)
          feed.add(uint32_t(i), pieces[i].ya, pieces[i].yb, pieces[i].xa, pieces[i].xb, pieces[i].curve->direction);
        ASSERT_EQ(fed.finish(feed, pieces.size(), b.data(), even_odd), took) << "outline " << k << " row " << y;
        EXPECT_EQ(a, b) << "outline " << k << " row " << y;
        if (!took) {
          refused_rows++;
          continue;
        }
        fed_rows++;
        std::vector<uint32_t> order_given(pieces.size()), order_fed(pieces.size());
        order_given.resize(given.bottom_order(order_given.data()));
        order_fed.resize(fed.bottom_order(order_fed.data()));
        EXPECT_EQ(order_given, order_fed) << "outline " << k << " row " << y;
      }
    }
    // Wider than the sweep takes: refused at once.
    EXPECT_FALSE(fed.begin(4, 0, 1 << 14, 0).taken_by_begin());
  }
  EXPECT_GT(fed_rows, 100);
  // The row with a piece not a number, and the open outline's rows.
  EXPECT_GE(refused_rows, 3);
}

// The steps of a row's pieces sum to nothing only where its outlines are
// closed: a row of a piece whose outline is left open is not taken, and
// nothing is written.
TEST(ScanConverterRowExact, StraightRowsRefuseStepsThatDoNotCancel) {
  Curve left{}, right{};
  left.top = right.top = 0;
  left.bottom = right.bottom = 4;
  left.b = 0.25f;
  left.c = 2;
  right.c = 7;
  left.direction = 1;
  right.direction = -1;
  const std::vector<Curve> curves = {left, right};
  for (const bool even_odd : {false, true}) {
    LV::ScanConverter::StraightRow straight;
    std::vector<RowPiece> pieces = pieces_of(curves, 1);
    std::vector<uint8_t> row(10, 7);
    ASSERT_TRUE(straight.render(pieces.data(), pieces.size(), row.data(), 0, 10, 1, even_odd));
    EXPECT_EQ(row[1], 7);
    EXPECT_EQ(row[5], 255);
    pieces.pop_back();
    std::vector<uint8_t> open(10, 7);
    EXPECT_FALSE(straight.render(pieces.data(), pieces.size(), open.data(), 0, 10, 1, even_odd));
    EXPECT_EQ(open, std::vector<uint8_t>(10, 7));
  }
}

// One StraightRow kept from row to row, over windows that narrow and
// widen in turn and through rows it refuses, renders every row byte for
// byte as a StraightRow of its own does: nothing a row leaves in the
// working arrays reaches the next.
TEST(ScanConverterRowExact, StraightRowsKeptFromRowToRowMatchFreshOnes) {
  const Outline o = scan_reference::star(200, 67, 96);
  const std::vector<Curve> curves = records_of(o);
  struct Window {
    int32_t x0, x1;
  };
  const Window windows[] = {{2, o.width - 3}, {30, 40}, {0, o.width}, {-5, o.width + 7}, {40, 41}};
  LV::ScanConverter::StraightRow kept;
  int taken = 0, refused = 0;
  for (const bool even_odd : {false, true}) {
    for (int y = 0; y < o.height; y++) {
      const Window w = windows[size_t(y) % std::size(windows)];
      std::vector<RowPiece> pieces = pieces_of(curves, y);
      if (y % 7 == 3 && !pieces.empty()) {
        // An outline left open: refused, after its ramps were summed.
        std::vector<RowPiece> open(pieces.begin() + 1, pieces.end());
        std::vector<uint8_t> row(size_t(w.x1 - w.x0), 9);
        EXPECT_FALSE(kept.render(open.data(), open.size(), row.data(), w.x0, w.x1, y, even_odd));
        EXPECT_EQ(row, std::vector<uint8_t>(row.size(), 9)) << "row " << y << ": written though refused";
        refused++;
      }
      std::vector<uint8_t> a(size_t(w.x1 - w.x0), 0), b(a.size(), 0);
      LV::ScanConverter::StraightRow fresh;
      const bool took = kept.render(pieces.data(), pieces.size(), a.data(), w.x0, w.x1, y, even_odd);
      ASSERT_EQ(took, fresh.render(pieces.data(), pieces.size(), b.data(), w.x0, w.x1, y, even_odd)) << "row " << y;
      EXPECT_EQ(a, b) << "row " << y << (even_odd ? " even-odd" : " non-zero");
      taken += took;
    }
  }
  EXPECT_GT(taken, o.height);
  EXPECT_GT(refused, 4);
}

// A straight row takes each piece's changes of the winding in order of
// height, those at one height in the order found, whatever order the
// crossings are found in: a band whose edges each cross a score of slivers
// leaning either way within a row (more changes than a piece keeps in its
// own slots), and lines through one point, which cross each other at one
// height, wound either way. Under both rules, with the pieces given in
// either order, the rows agree with the strand sweep's.
TEST(ScanConverterRowExact, StraightRowsOrderEachPiecesChangesByHeight) {
  auto quad = [](Outline &o, double x0, double y0, double x1, double y1, double x2, double y2, double x3, double y3,
                 bool reversed) {
    if (reversed) {
      std::swap(x1, x3);
      std::swap(y1, y3);
    }
    o.move(x0, y0);
    o.line(x1, y1);
    o.line(x2, y2);
    o.line(x3, y3);
    o.close();
  };
  struct Case {
    const char *name;
    Outline outline;
    int row;  // a row the straight sweep must take
    size_t least_changes;  // on one piece of it
  };
  std::vector<Case> cases;
  {
    Outline o;
    o.width = 66;
    o.height = 12;
    quad(o, 1, 1, 63, 9, 63, 11, 1, 3, false);
    for (int k = 0; k < 60; k++) {
      const double x = 2 + k * 0.6, lean = ((k * 7) % 5 - 2) * 0.45;
      quad(o, x, 0.5, x + 0.25, 0.5, x + 0.25 + lean, 11.5, x + lean, 11.5, k % 2 == 1);
    }
    cases.push_back({"band and slivers", o, 5, 13});
  }
  for (const std::vector<double> &slopes : {std::vector<double>{-2, -1, -0.5, 0.5, 1, 2}, std::vector<double>{-1, 0.5, 2}}) {
    Outline o;
    o.width = 32;
    o.height = 13;
    int k = 0;
    for (const double s : slopes)
      quad(o, 16 - 4 * s, 2.5, 16 + 4 * s, 10.5, 16 + 4 * s + 0.375, 10.5, 16 - 4 * s + 0.375, 2.5, k++ % 3 == 0);
    cases.push_back({"lines through one point", o, 6, slopes.size() - 1});
  }
  for (const Case &c : cases) {
    const Outline &o = c.outline;
    const std::vector<Curve> curves = records_of(o);
    LV::ScanConverter::StraightRow straight;
    ExactRow strands;
    strands.set_straight_rows(false);
    for (const bool even_odd : {false, true}) {
      for (const bool reversed : {false, true}) {
        for (int y = 0; y < o.height; y++) {
          // (The strand sweep takes them by least x, as the mask gives them.)
          const std::vector<RowPiece> pieces = pieces_of(curves, y);
          std::vector<RowPiece> given = pieces;
          if (reversed) std::reverse(given.begin(), given.end());
          std::vector<uint8_t> a(size_t(o.width), 0), b(a.size(), 0);
          const bool took = straight.render(given.data(), given.size(), a.data(), 0, o.width, y, even_odd);
          if (y == c.row) {
            ASSERT_TRUE(took) << c.name;
            // The changes found reach beyond a few on some piece.
            EXPECT_GE(straight.crossings(), c.least_changes) << c.name;
          }
          if (!took) continue;
          ASSERT_TRUE(strands.render(pieces.data(), pieces.size(), b.data(), 0, o.width, y, even_odd)) << c.name;
          for (size_t x = 0; x < a.size(); x++)
            EXPECT_LE(std::abs(int(a[x]) - int(b[x])), 2)
                << c.name << " row " << y << " pixel " << x << (even_odd ? " even-odd" : " non-zero")
                << (reversed ? " reversed" : "");
        }
      }
    }
  }
}
