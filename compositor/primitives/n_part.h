#ifndef HELVIN_COMPOSITOR_PRIMITIVES_N_PART_H
#define HELVIN_COMPOSITOR_PRIMITIVES_N_PART_H

// Quads and rectangle grids: one quad under a full transform, and grids of
// n x m cells whose border cells carry anti-aliased edges or contents
// borders and whose centre may be drawn differently.

#include <cstdint>

#include "compositor/context/vertex.h"
#include "helvin/DXGeometry.h"
#include "helvin/LVPointRect.h"
#include "helvin/LVTransform3D.h"
#include "toolkit/bounds.h"

namespace LV::OGL {

class Context;

struct RectState {
  DXRect const *rect = nullptr;
  LVTransform3D const *transform = nullptr;
  bool translation_only = false;
  uint32_t flags = 0;      // 0x1 / 0x8 x / y edges off the pixel grid, 0x1000 opaque centre
  uint32_t edge_mask = 0;  // 0x1 min x, 0x2 max x, 0x4 min y, 0x8 max y
  void (*map)(RectState const &, Vertex *, unsigned) = nullptr;
};

enum : uint32_t {
  kEmitNoCentre = 0x800,
  kEmitCentreImageOnly = 0x2000,
  kEmitCentreColorOnly = 0x4000,
};

// The most cells along one axis of a grid (the vertex array bounds the
// whole grid as well).
inline constexpr int kMaxGridCells = 16;

void emit_quad(Context &c, double const r[4], LV::Bounds const &clip, LVTransform3D const &m,
               float const *tex0, float const *tex1);
// Fills the bounding box of the clip outside a convex quad (projected
// corners, in drawing order) with transparent black, up to eight quads per
// clip rectangle; a quad whose projection has no top-left corner to start
// from (degenerate) gets no surround.
void emit_quad_surround(Context &c, LVPoint const corners[4]);

// A rectangle under a translation-only transform, cut to the clip
// rectangle (and its texture rectangles with it) while the clip-rectangle
// test is on.
void emit_quad_simple(Context &c, double const *rect, LV::Bounds const &clip,
                      LVTransform3D const &m, float const *tex0, float const *tex1);
void emit_quad_indices(Context &c, uint16_t const *indices, unsigned count, unsigned first,
                       unsigned vertex_count);
void emit_mesh_with_center(Context &c, RectState const &rs, uint16_t const *indices,
                           unsigned count, unsigned centre_count, unsigned vertex_count,
                           uint32_t flags);
void emit_nine_part_rect(Context &c, RectState const &rs, double const xs[4], double const ys[4],
                         float const tx0[4], float const ty0[4], float const *tx1,
                         float const *ty1, uint32_t flags);
// A frame of eight cells (the 4 x 4 grid less its centre) and one of
// twenty-four (6 x 6 less its centre). Corner cells sample (tx0, ty0) in
// slot 0 and (tx1, ty1) in slot 1; top and bottom cells (tx0, ty1) and
// (tx1, ty0); left and right cells (tx1, ty0) and (tx0, ty1). With an edge
// off the pixel grid the hole grows by one pixel on every side.
void emit_eight_part_rect(Context &c, RectState const &rs, double const xs[4], double const ys[4],
                          float const tx0[4], float const ty0[4], float const tx1[4],
                          float const ty1[4]);
void emit_twenty_four_part_rect(Context &c, RectState const &rs, double const xs[6],
                                double const ys[6], float const tx0[6], float const ty0[6],
                                float const tx1[6], float const ty1[6]);
// Draws nothing for grids with fewer than one or more than kMaxGridCells
// cells along an axis, or with more vertices than the vertex array holds.
void emit_n_part_rect(Context &c, RectState const &rs, int nx, int ny, double const *xs,
                      double const *ys, float const *tx0, float const *ty0, float const *tx1,
                      float const *ty1, uint32_t flags);

// One axis of a contents centre: the cell boundaries and texture
// coordinates for the rectangle a0..a1 sliced at b0, b1. Returns 1 or 3
// cells. Centre fractions are clamped to [0, 1].
int prepare_9_slice(double a0, double a1, double b0, double b1, float const tex[4],
                    float const centre[4], double *pos, float *tc);

// One axis as prepare_9_slice, with an anti-aliasing band of width aa
// inside each end; aa_out receives the coverage coordinates (aa_tc[0] at an
// anti-aliased low end, edges & 1; aa_tc[1] at a high one, edges & 2; their
// middle elsewhere). Returns 3 or 5 cells.
int prepare_9_slice_aa(double a0, double a1, double b0, double b1, double aa, float const tex[4],
                       float const centre[4], float const aa_tc[2], unsigned edges, double *pos,
                       float *tc, float *aa_out);

// The nine-part grid of an anti-aliased rectangle: a band two device pixels
// wide (at most half the rectangle) inside each edge; pixel_area (may be
// null) receives the rectangle's area in device pixels.
void rect_nine_part_source_xy(RectState const &rs, double xs[4], double ys[4],
                              double *pixel_area);

}  // namespace LV::OGL

#endif
