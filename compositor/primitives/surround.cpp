// Keeping the destination transparent around a convex quad, for blend
// functions in which a transparent source still changes the destination.

#include <algorithm>
#include <cmath>

#include "compositor/context/context.h"
#include "compositor/primitives/n_part.h"
#include "toolkit/shape.h"

namespace LV::OGL {

namespace {

// Covers the part of the clip's bounding box that lies outside a projected quad with quads of
// colour 0. The corners are divided by w, put into one winding and renumbered from a start corner
// as A, B, C, D. For each clip rectangle up to eight quads then follow, corner pieces alternating
// with the pieces along the edges. The context state is pushed before and popped after, so the
// function set here does not leak out.
struct P {
  double x, y;
};

}  // namespace

void emit_quad_surround(Context &c, LVPoint const corners[4]) {
  Gstate const *g = c.gstate();
  if (!g || !g->clip) return;
  P p[4];
  for (int i = 0; i < 4; i++) {
    double const w = corners[i].w;
    // A w of 0 or less gives an infinite k; the corner is then not finite, and the test after the
    // renumbering drops the whole surround.
    double const k = std::fabs(w - 1) < 0.001 ? 1 : w > 0 ? 1 / w : INFINITY;
    p[i] = {k * corners[i].x, k * corners[i].y};
  }
  // A negative cross product means the opposite winding; the two swaps reverse the order so that
  // the start search and the edge pieces can rely on one direction.
  if ((p[2].y - p[1].y) * (p[1].x - p[0].x) - (p[2].x - p[1].x) * (p[1].y - p[0].y) < 0) {
    std::swap(p[0], p[3]);
    std::swap(p[1], p[2]);
  }
  int start = -1;
  for (int i = 0; i < 4 && start < 0; i++)
    if (p[i].x <= p[(i + 1) % 4].x && p[i].y <= p[(i + 3) % 4].y) start = i;
  // A degenerate projection has no start corner: no surround is drawn.
  if (start < 0) return;
  P const A = p[start], B = p[(start + 1) % 4], C = p[(start + 2) % 4], D = p[(start + 3) % 4];
  for (P const &q : {A, B, C, D})
    if (!std::isfinite(q.x) || !std::isfinite(q.y)) return;

  LV::Bounds box;
  g->clip->get_bounds(box);
  // Added as doubles, so a very large clip box cannot overflow an integer.
  double const L = box.x, T = box.y, R = double(box.x) + box.width, Bt = double(box.y) + box.height;

  ContextState saved;
  c.push_context_state(&saved);
  c.pending_state().function = 0;
  Context::ClippedArray loop(c, false, true);
  LV::Bounds r;
  while (loop.next_rect(r)) {
    c.array_check(8);
    auto quad = [&](double x0, double y0, double x1, double y1, double x2, double y2, double x3,
                    double y3) {
      c.array_quad2d(x0, y0, x1, y1, x2, y2, x3, y3);
      c.array_color(0);
    };
    if (L < A.x && T < A.y) quad(L, T, A.x, T, A.x, A.y, L, A.y);
    if (T < std::max(A.y, B.y)) {
      // Reaches up to the box's top, or to the higher corner if that lies beyond it, which keeps
      // the piece from folding over a slanted edge.
      double const top = std::min({A.y, B.y, T});
      quad(A.x, top, B.x, top, B.x, B.y, A.x, A.y);
    }
    if (R > B.x && T < B.y) quad(B.x, T, R, T, R, B.y, B.x, B.y);
    if (R > std::min(B.x, C.x)) {
      double const right = std::max({R, B.x, C.x});
      quad(B.x, B.y, right, B.y, right, C.y, C.x, C.y);
    }
    if (R > C.x && Bt > C.y) quad(C.x, C.y, R, C.y, R, Bt, C.x, Bt);
    if (Bt > std::min(C.y, D.y)) {
      double const bottom = std::max({C.y, D.y, Bt});
      quad(D.x, D.y, C.x, C.y, C.x, bottom, D.x, bottom);
    }
    if (L < D.x && Bt > D.y) quad(L, D.y, D.x, D.y, D.x, Bt, L, Bt);
    if (L < std::max(A.x, D.x)) {
      double const left = std::min({L, A.x, D.x});
      quad(left, A.y, A.x, A.y, D.x, D.y, left, D.y);
    }
  }
  c.pop_context_state(&saved);
}

}  // namespace LV::OGL
