/*
 * Checks the grid lines, vertices and index lists of the sliced-rectangle functions without
 * rasterising anything. The prepare functions turn slice positions along one axis into grid lines
 * and texture coordinates; the emit functions combine two such axes with a RectState and send
 * cells to a RecordingContext, whose list of draws the tests read. A Frame must exist before
 * anything is emitted, since it opens the scope with the 200 x 200 clip. Grid vertices are
 * numbered row by row: with four lines each way, column i of row j is vertex j * 4 + i.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "compositor/primitives/n_part.h"
#include "compositor/recording/recording_context.h"
#include "toolkit/shape.h"

namespace LV::OGL {
namespace {

struct Frame {
  Frame() : clip(LV::Bounds{0, 0, 200, 200}) {
    root.clip = &clip;
    root.transform = &identity;
    root.translation_only = true;
    root.blend_function = kBlendSourceOver;
    scope.emplace(c, &root);
    // Grid vertices carry the pending colour, which is why the first test reads 0xffffffff back
    // from each of them.
    c.pending_state().color = 0xffffffff;
  }
  RecordingContext c{true};  // quads: four indices a cell
  LV::Shape clip;
  LVTransform3D identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  Gstate root;
  // Destroyed before the members above it, so the scope closes while the context, clip and root
  // state are still there.
  std::optional<Context::FrameScope> scope;
};

// A 100 x 50 contents rectangle at (0, 0) sliced at x = 10, 90 and y = 10,
// 40, with the centre of the image at fractions (0.1, 0.2)-(0.9, 0.8).
struct NinePart {
  double xs[4], ys[4];
  float tx[4], ty[4];
  NinePart() {
    float const tex[4] = {0, 0, 1, 1};
    float const centre[4] = {0.1f, 0.2f, 0.9f, 0.8f};
    // The function reads elements 0 and 2 of tex and centre, the s range here; passing the arrays
    // from one element further on makes it read the t range instead. The result is the number of
    // cells, so one more line than that is filled in.
    EXPECT_EQ(prepare_9_slice(0, 100, 10, 90, tex, centre, xs, tx), 3);
    EXPECT_EQ(prepare_9_slice(0, 50, 10, 40, tex + 1, centre + 1, ys, ty), 3);
  }
};

TEST(NPart, NinePartGridWithCentreInsets) {
  Frame f;
  NinePart g;
  DXRect const rect{{0, 0}, {100, 50}};
  RectState rs;
  rs.rect = &rect;
  rs.transform = &f.identity;
  rs.translation_only = true;
  emit_nine_part_rect(f.c, rs, g.xs, g.ys, g.tx, g.ty, nullptr, nullptr, 0);
  ASSERT_EQ(f.c.draws.size(), 1u);
  auto const &d = f.c.draws[0];
  EXPECT_EQ(d.mode, kPrimitiveQuads);
  // The nine cells share these 16 vertices, and 36 indices pick the corners.
  ASSERT_EQ(d.vertices.size(), 16u);
  double const xs[4] = {0, 10, 90, 100}, ys[4] = {0, 10, 40, 50};
  float const ss[4] = {0, 0.1f, 0.9f, 1}, ts[4] = {0, 0.2f, 0.8f, 1};
  for (int j = 0; j < 4; j++)
    for (int i = 0; i < 4; i++) {
      Vertex const &v = d.vertices[size_t(j * 4 + i)];
      EXPECT_EQ(v.x, xs[i]);
      EXPECT_EQ(v.y, ys[j]);
      EXPECT_FLOAT_EQ(v.s0, ss[i]);
      EXPECT_FLOAT_EQ(v.t0, ts[j]);
      EXPECT_EQ(v.color, 0xffffffffu);
    }
  // Each cell runs top left, top right, bottom right, bottom left. The eight border cells come row
  // by row and the centre (5, 6, 10, 9) comes last, whatever its place in the grid, so it can be
  // left out or drawn on its own.
  std::vector<uint16_t> const want = {0, 1, 5,  4,  1, 2,  6,  5,  2,  3,  7,  6,
                                      4, 5, 9,  8,  6, 7,  11, 10, 8,  9,  13, 12,
                                      9, 10, 14, 13, 10, 11, 15, 14, 5, 6, 10, 9};
  EXPECT_EQ(d.indices, want);

  // The same grid through the n-part entry is the same draw.
  Frame h;
  // rs still points at the identity inside f, so f has to outlive this draw.
  emit_n_part_rect(h.c, rs, 3, 3, g.xs, g.ys, g.tx, g.ty, nullptr, nullptr, 0);
  ASSERT_EQ(h.c.draws.size(), 1u);
  EXPECT_EQ(h.c.draws[0].indices, want);
}

TEST(NPart, AntiAliasedEdgesMoveOnlyTheMaskedSides) {
  NinePart g;
  DXRect const rect{{0, 0}, {100, 50}};
  // With flags of 0 the edge mask alone must move nothing.
  for (uint32_t flags : {0u, 0x9u}) {
    Frame f;
    RectState rs;
    rs.rect = &rect;
    rs.transform = &f.identity;
    rs.translation_only = true;
    rs.flags = flags;
    rs.edge_mask = 0x5;  // min x and min y
    emit_nine_part_rect(f.c, rs, g.xs, g.ys, g.tx, g.ty, nullptr, nullptr, 0);
    ASSERT_EQ(f.c.draws.size(), 1u);
    auto const &v = f.c.draws[0].vertices;
    // An anti-aliased side moves outwards by one pixel.
    double const out = flags ? 1.0 : 0.0;
    EXPECT_NEAR(v[1].y, -out, 0.01);   // row 0 moved up
    EXPECT_NEAR(v[4].x, -out, 0.01);   // column 0 moved left
    // Vertex 3 is the top right corner: it rises with row 0, but its x belongs to an unmasked
    // side.
    EXPECT_NEAR(v[3].x, 100, 1e-9);    // max x untouched
    EXPECT_NEAR(v[13].y, 50, 1e-9);    // max y untouched
    EXPECT_NEAR(v[0].x, -out, 0.01);   // the corner moved twice
    EXPECT_NEAR(v[0].y, -out, 0.01);
  }
}

TEST(NPart, CoincidingGridLinesDoNotBreakAntiAliasing) {
  Frame f;
  DXRect const rect{{0, 0}, {10, 10}};
  // Neighbouring vertices fall on the same point, so the direction from one to the other has
  // length 0, and dividing by it would spread NaN or infinity through the grid.
  double const xs[4] = {0, 0, 10, 10}, ys[4] = {0, 0, 10, 10};  // zero-width border cells
  float const t[4] = {0, 0, 1, 1};
  RectState rs;
  rs.rect = &rect;
  rs.transform = &f.identity;
  rs.translation_only = true;
  rs.flags = 0x9;
  rs.edge_mask = 0xf;
  emit_nine_part_rect(f.c, rs, xs, ys, t, t, nullptr, nullptr, 0);
  ASSERT_EQ(f.c.draws.size(), 1u);
  for (auto const &v : f.c.draws[0].vertices) {
    EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y));
    EXPECT_TRUE(std::isfinite(v.s0) && std::isfinite(v.t0));
  }
}

TEST(NPart, CellCountsOfOtherGridsAndBounds) {
  struct Case {
    int nx, ny;
    // A grid of nx x ny cells needs (nx + 1) * (ny + 1) vertices: 169 for 12 x 12. The 17 x 1 grid
    // needs just 36, so it is refused for its number of columns. Refused, empty and negative grids
    // all draw nothing.
    size_t cells;
  } const cases[] = {{1, 1, 1}, {5, 1, 5}, {2, 4, 8}, {4, 4, 16}, {0, 3, 0}, {17, 1, 0},
                     {12, 12, 0} /* more vertices than the array holds */, {-3, 2, 0}};
  // Eighteen lines, enough for the 17 columns of the widest case.
  double pos[18];
  float tc[18];
  for (int i = 0; i < 18; i++) pos[i] = i * 10, tc[i] = float(i) / 17;
  for (auto const &k : cases) {
    Frame f;
    DXRect const rect{{0, 0}, {170, 170}};
    RectState rs;
    rs.rect = &rect;
    rs.transform = &f.identity;
    rs.translation_only = true;
    emit_n_part_rect(f.c, rs, k.nx, k.ny, pos, pos, tc, tc, nullptr, nullptr, 0);
    size_t indices = 0;
    for (auto const &d : f.c.draws) indices += d.indices.size();
    // The sum runs over all draws, so the test does not depend on how the cells are divided among
    // them.
    EXPECT_EQ(indices, 4 * k.cells) << k.nx << "x" << k.ny;
  }
}

TEST(NPart, NoCentreAndColourOnlyCentre) {
  NinePart g;
  DXRect const rect{{0, 0}, {100, 50}};
  Frame f;
  RectState rs;
  rs.rect = &rect;
  rs.transform = &f.identity;
  rs.translation_only = true;
  f.c.pending_state().function = 1;
  emit_nine_part_rect(f.c, rs, g.xs, g.ys, g.tx, g.ty, nullptr, nullptr, kEmitNoCentre);
  ASSERT_EQ(f.c.draws.size(), 1u);
  // Eight border cells of four indices each.
  EXPECT_EQ(f.c.draws[0].indices.size(), 32u);
  f.c.draws.clear();
  emit_nine_part_rect(f.c, rs, g.xs, g.ys, g.tx, g.ty, nullptr, nullptr, kEmitCentreColorOnly);
  // The centre needs another function than the border, hence a draw of its own: the border keeps
  // function 1 and the centre gets 0, its plain colour without the texture.
  ASSERT_EQ(f.c.draws.size(), 2u);
  EXPECT_EQ(f.c.draws[0].state.function, 1);
  EXPECT_EQ(f.c.draws[1].state.function, 0);
  EXPECT_EQ(f.c.draws[1].indices, (std::vector<uint16_t>{5, 6, 10, 9}));
  EXPECT_EQ(f.c.pending_state().function, 1);  // restored
}

TEST(NPart, SliceLinesFromOutsideValuesStayInsideTheQuad) {
  float const tex[4] = {0, 0, 1, 1};
  double pos[4];
  float tc[4];
  float const centre[4] = {0.2f, 0, 0.8f, 0};
  // Both slices lie outside 0..100, so nothing is left to slice and a single cell remains.
  EXPECT_EQ(prepare_9_slice(0, 100, -5, 200, tex, centre, pos, tc), 1);
  // Slices that cross, 70 before 30, meet halfway at (70 + 30) / 2 = 50. There are still three
  // cells, the middle one with no width.
  EXPECT_EQ(prepare_9_slice(0, 100, 70, 30, tex, centre, pos, tc), 3);
  EXPECT_EQ(pos[1], 50.0);
  EXPECT_EQ(pos[2], 50.0);
  // One slice outside is not enough to give up slicing, since the other at 60 still counts.
  EXPECT_EQ(prepare_9_slice(0, 100, -50, 60, tex, centre, pos, tc), 3);
  EXPECT_EQ(pos[1], 0.0);  // a negative inset stops at the quad's edge
  // Centre fractions beyond the image stop at the ends of the texture range.
  float const wild[4] = {-3, 0, 7, 0};
  EXPECT_EQ(prepare_9_slice(0, 100, 10, 90, tex, wild, pos, tc), 3);
  EXPECT_EQ(tc[1], 0.f);
  EXPECT_EQ(tc[2], 1.f);
  // NaN positions fall back to one unsliced cell.
  EXPECT_EQ(prepare_9_slice(0, 100, NAN, NAN, tex, centre, pos, tc), 1);
}

TEST(NPart, SourceGridIsTwoPixelsInside) {
  LVTransform3D const id{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  DXRect const rect{{10, 20}, {30, 3}};
  RectState rs;
  rs.rect = &rect;
  rs.transform = &id;
  rs.translation_only = true;
  double xs[4], ys[4], area = 0;
  rect_nine_part_source_xy(rs, xs, ys, &area);
  // The rectangle covers x from 10 to 40 and y from 20 to 23. Two pixels in from each side gives
  // 12 and 38, but a height of 3 has no room for that, so both y lines meet at 20 + 1.5. The area
  // is 30 * 3.
  EXPECT_EQ(xs[1], 12.0);
  EXPECT_EQ(xs[2], 38.0);
  EXPECT_EQ(ys[1], 21.5);  // half the height when that is less than two pixels
  EXPECT_EQ(ys[2], 21.5);
  EXPECT_DOUBLE_EQ(area, 90.0);
}

TEST(NPart, QuadIsCulledOnlyOutsideTheClipRectangle) {
  Frame f;
  Context::ClippedArray loop(f.c, false, true);
  LV::Bounds r;
  int drawn = 0;
  // The loop yields one rectangle per part of the clip. The clip is a single box, so the body must
  // run once.
  while (loop.next_rect(r)) {
    double const inside[4] = {10, 10, 20, 20}, outside[4] = {300, 300, 310, 310};
    float const tex[4] = {0, 0, 1, 1};
    emit_quad(f.c, inside, r, f.identity, tex, nullptr);
    emit_quad(f.c, outside, r, f.identity, tex, nullptr);
    // No width, x from 5 to 5: nothing to draw even though it lies inside the clip.
    double const empty[4] = {5, 5, 5, 9};
    emit_quad(f.c, empty, r, f.identity, nullptr, nullptr);
    drawn++;
  }
  EXPECT_EQ(drawn, 1);
  ASSERT_EQ(f.c.draws.size(), 1u);
  EXPECT_EQ(f.c.draws[0].indices.size(), 4u);
  EXPECT_EQ(f.c.draws[0].vertices[2].x, 20.0);  // P0, P1, P3, P2
  EXPECT_EQ(f.c.draws[0].vertices[2].y, 20.0);
}

}  // namespace
}  // namespace LV::OGL

namespace LV::OGL {
namespace {

// The frame is drawn in three steps: the four corners, then top and bottom, then left and right.
// Slot 0 starts with a on both axes and slot 1 with b. For top and bottom the slots exchange t,
// for left and right they exchange s, and the shared vertices must hold their first values again
// afterwards.
TEST(NPart, EightPartFrameSwapsCoordinatesPerSideAndRestoresThem) {
  double const xs[4] = {0, 2, 8, 10}, ys[4] = {0, 2, 8, 10};
  float const a[4] = {0, 0.1f, 0.2f, 0.3f}, b[4] = {0.5f, 0.6f, 0.7f, 0.8f};
  DXRect const rect{{0, 0}, {10, 10}};
  for (uint32_t flags : {0u, 0x1u}) {
    Frame f;
    RectState rs;
    rs.rect = &rect;
    rs.transform = &f.identity;
    rs.translation_only = true;
    rs.flags = flags;
    rs.edge_mask = 0;  // the hole grows even so
    emit_eight_part_rect(f.c, rs, xs, ys, a, a, b, b);
    ASSERT_EQ(f.c.draws.size(), 3u);
    EXPECT_EQ(f.c.draws[0].indices.size(), 16u);
    EXPECT_EQ(f.c.draws[1].indices, (std::vector<uint16_t>{1, 2, 6, 5, 9, 10, 14, 13}));
    // Top cell: (tx0, ty1) in slot 0.
    Vertex const &top = f.c.draws[1].vertices[1];
    EXPECT_EQ(top.s0, a[1]);
    EXPECT_EQ(top.t0, b[0]);
    Vertex const &left = f.c.draws[2].vertices[4];
    EXPECT_EQ(left.s0, b[0]);
    EXPECT_EQ(left.t0, a[1]);
    // Restored afterwards: as in the corner draw, made before any exchange.
    for (int i = 0; i < 16; i++) {
      // vertices_ is the context's working array, while a recorded draw holds its own copy from
      // the time it was made.
      Vertex const &after = f.c.vertices_[i], &before = f.c.draws[0].vertices[size_t(i)];
      EXPECT_EQ(after.s0, before.s0);
      EXPECT_EQ(after.t0, before.t0);
      EXPECT_EQ(after.s1, before.s1);
      EXPECT_EQ(after.t1, before.t1);
    }
    EXPECT_EQ(f.c.vertices_[2].s0, a[2]);
    EXPECT_EQ(f.c.vertices_[2].s1, b[2]);
    // An inner vertex moves one pixel away from its row neighbour, then one
    // pixel away from its (unmoved) column neighbour: (2, 2) -> (2, 3) ->
    // (2 + 2/sqrt 5, 3 + 1/sqrt 5).
    double const k = flags ? 1 / std::sqrt(5.0) : 0.0;
    double const row = flags ? 1.0 : 0.0;
    // Vertices 5 and 10 are opposite corners of the hole, so they move in opposite directions: (2,
    // 2) goes to about (2.89, 3.45) and (8, 8) to about (7.11, 6.55).
    EXPECT_NEAR(f.c.draws[0].vertices[5].x, 2 + 2 * k, 0.01);
    EXPECT_NEAR(f.c.draws[0].vertices[5].y, 2 + row + k, 0.01);
    EXPECT_NEAR(f.c.draws[0].vertices[10].x, 8 - 2 * k, 0.01);
    EXPECT_NEAR(f.c.draws[0].vertices[10].y, 8 - row - k, 0.01);
    EXPECT_NEAR(f.c.draws[0].vertices[0].x, 0.0, 1e-9);  // no outer edge without a mask
  }
}

TEST(NPart, TwentyFourPartFrameAntiAliasesAllOuterEdges) {
  // Six lines give 5 x 5 cells; without the middle one, 24 remain.
  double const xs[6] = {0, 1, 3, 7, 9, 10};
  float const t[6] = {0, 0.1f, 0.3f, 0.7f, 0.9f, 1};
  DXRect const rect{{0, 0}, {10, 10}};
  Frame f;
  RectState rs;
  rs.rect = &rect;
  rs.transform = &f.identity;
  rs.translation_only = true;
  rs.flags = 0x8;
  emit_twenty_four_part_rect(f.c, rs, xs, xs, t, t, t, t);
  ASSERT_EQ(f.c.draws.size(), 3u);
  // Twenty cells of four indices, which leaves four cells for the two later draws.
  EXPECT_EQ(f.c.draws[0].indices.size(), 80u);
  auto const &v = f.c.draws[0].vertices;
  EXPECT_NEAR(v[0].x, -1, 0.01);
  EXPECT_NEAR(v[35].y, 11, 0.01);
  double const k = 1 / std::sqrt(5.0);  // see the eight-part frame
  // With six vertices a row, 14 is row 2, column 2 at (3, 3) and 21 is row 3, column 3 at (7, 7),
  // two opposite corners of the hole.
  EXPECT_NEAR(v[14].x, 3 + 2 * k, 0.01);  // the hole grows
  EXPECT_NEAR(v[14].y, 4 + k, 0.01);
  EXPECT_NEAR(v[21].x, 7 - 2 * k, 0.01);
  EXPECT_NEAR(v[21].y, 6 - k, 0.01);
}

}  // namespace
}  // namespace LV::OGL

namespace LV::OGL {
namespace {

TEST(NPart, AntiAliasedSlices) {
  float const tex[4] = {0, 0, 1, 1};
  float const centre[4] = {0.25f, 0, 0.75f, 0};
  float const aa_tc[2] = {-1, 1};
  // Two slices and two bands make up to five cells, so the arrays need six entries.
  double pos[6];
  float tc[6], cov[6];
  // Unsliced: a band of 2 inside each end of 0..100.
  EXPECT_EQ(prepare_9_slice_aa(0, 100, -1, 101, 2, tex, centre, aa_tc, 1, pos, tc, cov), 3);
  EXPECT_EQ(pos[1], 2.0);
  EXPECT_EQ(pos[2], 98.0);
  // 2 of 100 along a texture range of 0 to 1.
  EXPECT_FLOAT_EQ(tc[1], 0.02f);
  // The mask argument picks the ends: 1 the low one, 2 the high one, 3 both. A chosen end takes
  // its coverage from aa_tc, the other gets 0.
  EXPECT_EQ(cov[0], -1.f);  // low end anti-aliased
  EXPECT_EQ(cov[3], 0.f);   // high end not
  // A band wider than the border collapses onto the slice line.
  EXPECT_EQ(prepare_9_slice_aa(0, 100, 1, 90, 2, tex, centre, aa_tc, 3, pos, tc, cov), 5);
  // The band would end at 2, past the slice at 1, so it stops at the slice. The two lines
  // coincide, and their texture and coverage values must match too.
  EXPECT_EQ(pos[1], pos[2]);
  EXPECT_EQ(tc[1], tc[2]);
  EXPECT_EQ(cov[1], cov[2]);
  EXPECT_EQ(cov[5], 1.f);
  // A slice on the end itself divides by nothing.
  EXPECT_EQ(prepare_9_slice_aa(0, 100, 0, 100, 2, tex, centre, aa_tc, 3, pos, tc, cov), 3);
  // The low border has no width, so its texture slope would be 0 / 0. With five cells all six
  // entries are filled in, and the loop below can check the whole array.
  EXPECT_EQ(prepare_9_slice_aa(0, 100, 0, 50, 2, tex, centre, aa_tc, 3, pos, tc, cov), 5);
  for (float t : tc) EXPECT_TRUE(std::isfinite(t));
}

}  // namespace
}  // namespace LV::OGL

namespace LV::OGL {
namespace {

// The quad is cut to the clip before it is emitted, and the texture range is cut in the same
// proportion: the visible x range 0..50 is the right half of the rectangle, so s runs from 0.5 to
// 1. All of the height is visible, so t still reaches 1.
TEST(NPart, SimpleQuadHalfOutsideTheClipHalvesItsTextureRange) {
  Frame f;  // clip (0, 0, 200, 200)
  LVTransform3D m = f.identity;
  m.m41 = -50;  // the rectangle 0..100 moves to -50..50
  Context::ClippedArray loop(f.c, true, true);
  LV::Bounds r;
  while (loop.next_rect(r)) {
    double const rect[4] = {0, 0, 100, 100};
    float const tex[4] = {0, 0, 1, 1};
    emit_quad_simple(f.c, rect, r, m, tex, nullptr);
  }
  ASSERT_EQ(f.c.draws.size(), 1u);
  auto const &v = f.c.draws[0].vertices;
  EXPECT_EQ(v[0].x, 0.0);
  EXPECT_EQ(v[1].x, 50.0);
  EXPECT_FLOAT_EQ(v[0].s0, 0.5f);
  EXPECT_FLOAT_EQ(v[1].s0, 1.f);
  EXPECT_FLOAT_EQ(v[2].t0, 1.f);
}

}  // namespace
}  // namespace LV::OGL

namespace LV::OGL {
namespace {

TEST(NPart, SurroundFillsOnlyWhatTheQuadLeavesUncovered) {
  struct Case {
    double x0, y0, x1, y1;
    size_t quads;
  } const cases[] = {{-10, -10, 300, 300, 0}, {50, 50, 100, 100, 8}, {0, 0, 200, 100, 1}};
  for (auto const &k : cases) {
    Frame f;  // clip (0, 0, 200, 200)
    // A value other than the 0 used for the fill, so that a state left behind would show.
    f.c.pending_state().function = 2;
    LVPoint const q[4] = {{k.x0, k.y0, 0, 1}, {k.x1, k.y0, 0, 1}, {k.x1, k.y1, 0, 1}, {k.x0, k.y1, 0, 1}};
    emit_quad_surround(f.c, q);
    size_t vertices = 0;
    for (auto const &d : f.c.draws) {
      vertices += d.vertices.size();
      EXPECT_EQ(d.state.function, 0);
      // The surround is filled with transparent black, not with the pending colour.
      for (auto const &v : d.vertices) EXPECT_EQ(v.color, 0u);
    }
    EXPECT_EQ(vertices, 4 * k.quads) << k.x0;
    EXPECT_EQ(f.c.pending_state().function, 2);  // the pushed state is gone
  }
  // A projection behind the eye has no start corner: nothing is drawn.
  Frame f;
  // All four corners have w = -1.
  LVPoint const bad[4] = {{0, 0, 0, -1}, {1, 0, 0, -1}, {1, 1, 0, -1}, {0, 1, 0, -1}};
  emit_quad_surround(f.c, bad);
  EXPECT_TRUE(f.c.draws.empty());
}

}  // namespace
}  // namespace LV::OGL

namespace LV::OGL {
namespace {

// Under a copy blend the pixels around the grid must be replaced as well, by transparent ones, so
// a second draw follows. Source-over leaves them as they are and needs only the grid.
TEST(NPart, GridUnderACopyBlendClearsAroundItself) {
  NinePart g;
  DXRect const rect{{0, 0}, {100, 50}};
  Frame f;  // clip (0, 0, 200, 200)
  RectState rs;
  rs.rect = &rect;
  rs.transform = &f.identity;
  rs.translation_only = true;
  f.c.pending_state().blend = ContextState::kBlendEnabled | kBlendCopy;
  emit_nine_part_rect(f.c, rs, g.xs, g.ys, g.tx, g.ty, nullptr, nullptr, 0);
  ASSERT_EQ(f.c.draws.size(), 2u);
  EXPECT_EQ(f.c.draws[0].vertices.size(), 16u);
  // Right of the grid, and below it (the quad touches the clip's top-left).
  EXPECT_EQ(f.c.draws[1].vertices.size(), 4u * 3);
  f.c.draws.clear();
  f.c.pending_state().blend = ContextState::kBlendEnabled | kBlendSourceOver;
  emit_nine_part_rect(f.c, rs, g.xs, g.ys, g.tx, g.ty, nullptr, nullptr, 0);
  EXPECT_EQ(f.c.draws.size(), 1u);
}

}  // namespace
}  // namespace LV::OGL
