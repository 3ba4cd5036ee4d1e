// Quads and n-part rectangle grids.

#include "compositor/primitives/n_part.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "compositor/context/context.h"
#include "compositor/primitives/gradients.h"
#include "compositor/primitives/vertex_steps.h"
#include "helvin/LVPointRect.h"
#include "toolkit/transform3d.h"

namespace LV::OGL {

namespace {

// Turns rectangles into quads in the context's vertex and index arrays. emit_quad and
// emit_quad_simple append a single quad for one clip rectangle. The grid routines write all
// vertices once from the start of the array through write_grid, then select cells by index lists,
// which emit_quad_indices repeats for every clip rectangle. The prepare functions supply line
// positions and matching texture coordinates for one axis at a time, and return the number of
// cells, one less than the number of lines. Frames with a hole are drawn in three batches, with
// coordinates exchanged between them.
constexpr uint16_t kNinePartIndices[36] = {0, 1, 5,  4,  1, 2, 6,  5,  2,  3,  7,  6,
                                           4, 5, 9,  8,  6, 7, 11, 10, 8,  9,  13, 12,
                                           9, 10, 14, 13, 10, 11, 15, 14, 5, 6, 10, 9};

// Points with w at or below zero have no finite projection. The infinite factor pushes the
// bounding box outwards, so such a quad is not dropped because its box came out too small.
double project_factor(double w) {
  if (std::fabs(w - 1) < 0.001) return 1;
  return w > 0 ? 1 / w : INFINITY;
}

// NaN is tested first because std::clamp would pass it through.
float clamp_unit(float f) { return std::isnan(f) ? 0.f : std::clamp(f, 0.f, 1.f); }

// Anti-aliases the outer rows and columns of a grid of cols x rows vertices
// at the start of the vertex array.
void aa_outer_edges(Vertex *v, unsigned cols, unsigned rows, uint32_t edges) {
  long const vs = sizeof(Vertex);
  // An edge is adjusted against the line of vertices next to it. Rows step by one vertex and
  // columns by cols vertices, so a corner on two marked edges is adjusted once for each. In a 4 x
  // 4 grid, edge 0x8 pairs the row at 12 with the row at 8.
  if (edges & 0x4) aa_adjust_vertices(v, v + cols, vs, cols);
  if (edges & 0x8) aa_adjust_vertices(v + (rows - 1) * cols, v + (rows - 2) * cols, vs, cols);
  if (edges & 0x1) aa_adjust_vertices(v, v + 1, vs * cols, rows);
  if (edges & 0x2) aa_adjust_vertices(v + cols - 1, v + cols - 2, vs * cols, rows);
}

// Writes, colours, maps and transforms a grid; false when it does not fit.
// edges: the outer edges to anti-alias when the rectangle is off the grid.
bool write_grid(Context &c, RectState const &rs, unsigned nx, unsigned ny, double const *xs,
                double const *ys, float const *tx0, float const *ty0, float const *tx1,
                float const *ty1, uint32_t edges) {
  unsigned const cols = nx + 1, rows = ny + 1;
  // A 3 x 3 cell grid needs 16 vertices. When a grid does not fit, the callers draw nothing at
  // all.
  if (cols * rows > c.vertex_capacity_) return false;
  Vertex *v = c.vertices_;
  for (unsigned j = 0; j < rows; j++)
    for (unsigned i = 0; i < cols; i++) {
      Vertex &o = v[j * cols + i];
      o.x = xs[i], o.y = ys[j], o.z = 0, o.w = 1;
      o.s0 = tx0[i], o.t0 = ty0[j];
      if (tx1 && ty1) o.s1 = tx1[i], o.t1 = ty1[j];
    }
  LVTransform3D const &m = *rs.transform;
  // The order matters: colouring and the map hook work on untransformed positions, and the edges
  // are adjusted last, on transformed ones.
  color_vertices(c, v, cols * rows, m);
  if (rs.map) rs.map(rs, v, cols * rows);
  transform_vertices(v, cols * rows, m, rs.translation_only);
  if ((rs.flags & 0x9) && edges) aa_outer_edges(v, cols, rows, edges);
  return true;
}

// After a grid is drawn: keeps the destination transparent around it when
// the blend function needs that. The corners are copied out first, as the
// surround reuses the vertex array.
void surround_grid(Context &c, unsigned cols, unsigned rows) {
  if (!c.need_transparent_source()) return;
  Vertex const *v = c.vertices_;
  // Listed around the outline, which for a 4 x 4 grid is 0, 3, 15, 12.
  unsigned const at[4] = {0, cols - 1, cols * rows - 1, (rows - 1) * cols};
  LVPoint corners[4];
  for (int i = 0; i < 4; i++) corners[i] = {v[at[i]].x, v[at[i]].y, v[at[i]].z, v[at[i]].w};
  emit_quad_surround(c, corners);
}

enum class Swap { kS, kT };

// Exchanges the slot 0 and slot 1 coordinates s (or t) of every vertex.
void swap_coords(Vertex *v, unsigned n, Swap which) {
  for (unsigned i = 0; i < n; i++) {
    if (which == Swap::kS) std::swap(v[i].s0, v[i].s1);
    else std::swap(v[i].t0, v[i].t1);
  }
}

// Corners with (tx0, ty0 | tx1, ty1), then the top and bottom cells with
// the t coordinates exchanged, then the left and right ones with the s
// coordinates exchanged; the coordinates are restored afterwards.
void draw_frame(Context &c, unsigned vertex_count, uint16_t const *corners, unsigned n_corners,
                uint16_t const *edge0, unsigned n_edge0, uint16_t const *edge1, unsigned n_edge1) {
  Vertex *v = c.vertices_;
  emit_quad_indices(c, corners, n_corners, 0, vertex_count);
  // The exchange edits vertices that all three batches share, so undoing it after each batch is
  // what gives the next one the right coordinates.
  swap_coords(v, vertex_count, Swap::kT);
  emit_quad_indices(c, edge0, n_edge0, 0, vertex_count);
  swap_coords(v, vertex_count, Swap::kT);
  swap_coords(v, vertex_count, Swap::kS);
  emit_quad_indices(c, edge1, n_edge1, 0, vertex_count);
  swap_coords(v, vertex_count, Swap::kS);
}

// Vertices are numbered row by row, four to a row. These three lists cover eight cells and leave
// out the centre 5, 6, 10, 9, which is the hole.
constexpr uint16_t kCornerIndices[16] = {0, 1, 5, 4, 2, 3, 7, 6, 8, 9, 13, 12, 10, 11, 15, 14};
constexpr uint16_t kEdge0Indices[8] = {1, 2, 6, 5, 9, 10, 14, 13};
constexpr uint16_t kEdge1Indices[8] = {4, 5, 9, 8, 6, 7, 11, 10};
constexpr uint16_t kOuterIndices[80] = {
    0,  1,  7,  6,  1,  2,  8,  7,  2,  3,  9,  8,  3,  4,  10, 9,  4,  5,  11, 10,
    6,  7,  13, 12, 7,  8,  14, 13, 9,  10, 16, 15, 10, 11, 17, 16, 12, 13, 19, 18,
    16, 17, 23, 22, 18, 19, 25, 24, 19, 20, 26, 25, 21, 22, 28, 27, 22, 23, 29, 28,
    24, 25, 31, 30, 25, 26, 32, 31, 26, 27, 33, 32, 27, 28, 34, 33, 28, 29, 35, 34};
// In the 6 x 6 grid these are the cells above and below the centre, and the next list has those to
// its left and right. Together with the 20 outer cells they make 24, leaving 14, 15, 21, 20 empty.
constexpr uint16_t kInner0Indices[8] = {8, 9, 15, 14, 20, 21, 27, 26};
constexpr uint16_t kInner1Indices[8] = {13, 14, 20, 19, 15, 16, 22, 21};

}  // namespace

void emit_quad(Context &c, double const r[4], LV::Bounds const &clip, LVTransform3D const &m,
               float const *tex0, float const *tex1) {
  if (!(r[0] < r[2] && r[1] < r[3])) return;
  LVPoint p[4] = {{r[0], r[1], 0, 1}, {r[2], r[1], 0, 1}, {r[0], r[3], 0, 1}, {r[2], r[3], 0, 1}};
  LVPointArrayApplyTransform(p, sizeof(LVPoint), 4, &m);
  if (c.render_flags_ & kRenderClipRectTest) {
    // The quad is tested by the bounding box of its projected corners and is either dropped or
    // emitted whole; its sides are not cut to the clip.
    double x0 = INFINITY, x1 = -INFINITY, y0 = INFINITY, y1 = -INFINITY;
    for (auto const &q : p) {
      double const k = project_factor(q.w);
      x0 = std::min(x0, k * q.x), x1 = std::max(x1, k * q.x);
      y0 = std::min(y0, k * q.y), y1 = std::max(y1, k * q.y);
    }
    if (clip.x >= x1 || double(clip.x) + clip.width <= x0 || clip.y >= y1 ||
        double(clip.y) + clip.height <= y0)
      return;
  }
  c.array_check(1);
  // p is stored row by row, so the last two corners are exchanged here to go round the outline.
  // array_gradient depends on that order.
  c.array_quad(p[0], p[1], p[3], p[2]);
  if (tex0) c.array_tex_rect(0, tex0[0], tex0[1], tex0[2], tex0[3]);
  if (tex1) c.array_tex_rect(1, tex1[0], tex1[1], tex1[2], tex1[3]);
  c.array_color(c.pending_state().color);
  // Comes last because it overwrites the flat colour of the four vertices just appended.
  if (c.gstate() && c.gstate()->color_gradient) array_gradient(c, r[0], r[1], r[2], r[3], m);
}

void emit_quad_simple(Context &c, double const *rect, LV::Bounds const &clip,
                      LVTransform3D const &m, float const *tex0, float const *tex1) {
  // Reads nothing but the translation from m, so callers must have made sure the transform has no
  // other part.
  double x0 = rect[0] + m.m41, y0 = rect[1] + m.m42, x1 = rect[2] + m.m41, y1 = rect[3] + m.m42;
  if (!(x1 > x0 && y1 > y0)) return;
  float t[2][4] = {{0, 0, 0, 0}, {0, 0, 0, 0}};
  for (int i = 0; i < 4; i++) {
    if (tex0) t[0][i] = tex0[i];
    if (tex1) t[1][i] = tex1[i];
  }
  if (c.render_flags_ & kRenderClipRectTest) {
    double const bx0 = clip.x, by0 = clip.y;
    double const bx1 = bx0 + clip.width, by1 = by0 + clip.height;
    if (x0 >= bx1 || x1 <= bx0 || y0 >= by1 || y1 <= by0) return;
    // Each side that sticks out moves to the clip edge, the texture
    // rectangles cut in the same proportion.
    if (x0 < bx0) {
      // The fraction must be taken before x0 moves. For x 0 to 100 clipped at 25 with texture 0 to
      // 1, f is 0.25 and the left coordinate becomes 0.25.
      float const f = float((bx0 - x0) / (x1 - x0));
      for (auto &r : t) r[0] += (r[2] - r[0]) * f;
      x0 = bx0;
    }
    if (x1 > bx1) {
      // Uses the already clipped left side, so both cuts agree: continuing with a right clip at
      // 75, f = 25 / 75 and the right coordinate is 1 - 0.75 / 3 = 0.75.
      float const f = float((x1 - bx1) / (x1 - x0));
      for (auto &r : t) r[2] -= (r[2] - r[0]) * f;
      x1 = bx1;
    }
    if (y0 < by0) {
      float const f = float((by0 - y0) / (y1 - y0));
      for (auto &r : t) r[1] += (r[3] - r[1]) * f;
      y0 = by0;
    }
    if (y1 > by1) {
      float const f = float((y1 - by1) / (y1 - y0));
      for (auto &r : t) r[3] -= (r[3] - r[1]) * f;
      y1 = by1;
    }
  }
  c.array_check(1);
  c.array_rect(x0, y0, x1, y1);
  if (tex0) c.array_tex_rect(0, t[0][0], t[0][1], t[0][2], t[0][3]);
  if (tex1) c.array_tex_rect(1, t[1][0], t[1][1], t[1][2], t[1][3]);
  c.array_color(c.pending_state().color);
  if (c.gstate() && c.gstate()->color_gradient)
    array_gradient(c, x0 - m.m41, y0 - m.m42, x1 - m.m41, y1 - m.m42, m);
}

void emit_quad_indices(Context &c, uint16_t const *indices, unsigned count, unsigned first,
                       unsigned vertex_count) {
  Context::ClippedArray loop(c, false, true);
  LV::Bounds r;
  while (loop.next_rect(r)) {
    // Room for the quads in the current primitive mode (six per quad at most).
    unsigned const needed = count / 4 * 6;
    // Nine cells reserve 36 / 4 * 6 = 54 indices. A list that does not fit even after a flush is
    // given up.
    if (c.index_count_ + needed > c.index_capacity_) {
      c.array_flush();
      c.index_count_ = 0;
      if (needed > c.index_capacity_) break;
    }
    for (unsigned i = 0; i + 4 <= count; i += 4) c.array_indices_vec(indices + i);
    // The grid was written straight into the array rather than appended, so the vertex count is
    // set by hand, and again for each clip rectangle.
    c.vertex_count_ = first + vertex_count;
  }
}

void emit_mesh_with_center(Context &c, RectState const &rs, uint16_t const *indices,
                           unsigned count, unsigned centre_count, unsigned vertex_count,
                           uint32_t flags) {
  // The centre's indices must be the last centre_count of the list, since all cases here split it
  // at that point.
  if (flags & kEmitNoCentre) {
    emit_quad_indices(c, indices, count - centre_count, 0, vertex_count);
    return;
  }
  if (!(flags & (kEmitCentreImageOnly | kEmitCentreColorOnly)) && !(rs.flags & 0x1000)) {
    emit_quad_indices(c, indices, count, 0, vertex_count);
    return;
  }
  emit_quad_indices(c, indices, count - centre_count, 0, vertex_count);
  if (centre_count == 0) return;
  ContextState &s = c.pending_state();
  uint8_t saved[8];
  // Copies eight bytes starting at function, so this depends on the field layout of ContextState.
  // The state is put back after the centre, and later draws see no change.
  std::memcpy(saved, &s.function, sizeof saved);
  uint8_t const blend = s.blend;
  if (flags & kEmitCentreImageOnly) c.texture_function_image();
  if (flags & kEmitCentreColorOnly) s.function = 0;
  // Bit 0x1000 marks a centre that needs no blending, while the border cells before it are still
  // blended.
  if (s.blending() && (rs.flags & 0x1000)) s.blend &= uint8_t(~ContextState::kBlendEnabled);
  emit_quad_indices(c, indices + (count - centre_count), centre_count, 0, vertex_count);
  s.blend = blend;
  std::memcpy(&s.function, saved, sizeof saved);
}

void emit_nine_part_rect(Context &c, RectState const &rs, double const xs[4], double const ys[4],
                         float const tx0[4], float const ty0[4], float const *tx1,
                         float const *ty1, uint32_t flags) {
  if (!write_grid(c, rs, 3, 3, xs, ys, tx0, ty0, tx1, ty1, rs.edge_mask)) return;
  // The table's last four indices, 5, 6, 10, 9, are the centre cell.
  emit_mesh_with_center(c, rs, kNinePartIndices, 36, 4, 16, flags);
  surround_grid(c, 4, 4);
}

void emit_n_part_rect(Context &c, RectState const &rs, int nx, int ny, double const *xs,
                      double const *ys, float const *tx0, float const *ty0, float const *tx1,
                      float const *ty1, uint32_t flags) {
  if (nx == 3 && ny == 3) {
    emit_nine_part_rect(c, rs, xs, ys, tx0, ty0, tx1, ty1, flags);
    return;
  }
  // idx below is sized by kMaxGridCells, so larger grids have to be refused before any cell is
  // added.
  if (nx < 1 || ny < 1 || nx > kMaxGridCells || ny > kMaxGridCells) return;
  if (!write_grid(c, rs, unsigned(nx), unsigned(ny), xs, ys, tx0, ty0, tx1, ty1, rs.edge_mask))
    return;
  uint16_t idx[4 * kMaxGridCells * kMaxGridCells];
  unsigned n = 0;
  unsigned const cw = unsigned(nx) + 1;
  auto cell = [&](unsigned i, unsigned j) {
    unsigned const v = j * cw + i;
    idx[n++] = uint16_t(v), idx[n++] = uint16_t(v + 1);
    idx[n++] = uint16_t(v + cw + 1), idx[n++] = uint16_t(v + cw);
  };
  // First and last rows go in whole, then the side cells of the rows between. The ny and nx tests
  // stop a single row or column from being added twice.
  for (int i = 0; i < nx; i++) {
    cell(unsigned(i), 0);
    if (ny > 1) cell(unsigned(i), unsigned(ny - 1));
  }
  for (int j = 1; j + 1 < ny; j++) {
    cell(0, unsigned(j));
    if (nx > 1) cell(unsigned(nx - 1), unsigned(j));
  }
  unsigned const border = n;
  // Inner cells come last to form the centre. With nx = 5 and ny = 3 there are 12 border cells, 48
  // indices, then 3 inner cells, 12 indices.
  for (int j = 1; j + 1 < ny; j++)
    for (int i = 1; i + 1 < nx; i++) cell(unsigned(i), unsigned(j));
  emit_mesh_with_center(c, rs, idx, n, n - border, cw * unsigned(ny + 1), flags);
  surround_grid(c, cw, unsigned(ny) + 1);
}

void emit_eight_part_rect(Context &c, RectState const &rs, double const xs[4], double const ys[4],
                          float const tx0[4], float const ty0[4], float const tx1[4],
                          float const ty1[4]) {
  if (!write_grid(c, rs, 3, 3, xs, ys, tx0, ty0, tx1, ty1, rs.edge_mask)) return;
  Vertex *v = c.vertices_;
  long const vs = sizeof(Vertex);
  if (rs.flags & 0x9) {
    // The hole grows by one pixel on every side.
    aa_adjust_vertices(v + 5, v + 1, vs, 2);
    aa_adjust_vertices(v + 9, v + 13, vs, 2);
    // A stride of four vertices walks down a column, so this adjusts vertices 5 and 9 against 4
    // and 8.
    aa_adjust_vertices(v + 5, v + 4, 4 * vs, 2);
    aa_adjust_vertices(v + 6, v + 7, 4 * vs, 2);
  }
  draw_frame(c, 16, kCornerIndices, 16, kEdge0Indices, 8, kEdge1Indices, 8);
  surround_grid(c, 4, 4);
}

void emit_twenty_four_part_rect(Context &c, RectState const &rs, double const xs[6],
                                double const ys[6], float const tx0[6], float const ty0[6],
                                float const tx1[6], float const ty1[6]) {
  // Passes 0xf instead of the rectangle's edge mask, so all four outer sides are adjusted when the
  // flags ask for it.
  if (!write_grid(c, rs, 5, 5, xs, ys, tx0, ty0, tx1, ty1, 0xf)) return;
  Vertex *v = c.vertices_;
  long const vs = sizeof(Vertex);
  if (rs.flags & 0x9) {
    // The four calls treat the sides of the centre cell 14, 15, 20, 21, with a stride of six
    // vertices for its columns.
    aa_adjust_vertices(v + 14, v + 8, vs, 2);
    aa_adjust_vertices(v + 20, v + 26, vs, 2);
    aa_adjust_vertices(v + 14, v + 13, 6 * vs, 2);
    aa_adjust_vertices(v + 15, v + 16, 6 * vs, 2);
  }
  draw_frame(c, 36, kOuterIndices, 80, kInner0Indices, 8, kInner1Indices, 8);
  surround_grid(c, 6, 6);
}

// Reads elements 0 and 2 of tex and centre, which lets the caller handle y by passing pointers one
// float further on. pos and tc need room for four values.
int prepare_9_slice(double a0, double a1, double b0, double b1, float const tex[4],
                    float const centre[4], double *pos, float *tc) {
  // Slice lines that are not numbers do not slice.
  if (std::isnan(b0)) b0 = a0;
  if (std::isnan(b1)) b1 = a1;
  if (b0 <= a0 && b1 >= a1) {
    pos[0] = a0, pos[1] = a1;
    tc[0] = tex[0], tc[1] = tex[2];
    return 1;
  }
  double B0 = std::max(std::min(b0, a1), a0), B1 = std::max(std::min(b1, a1), a0);
  // Crossed slice lines meet halfway: on 0 to 100, lines at 70 and 40 both become 55, and the
  // centre has no width.
  if (B0 > B1) B0 = B1 = (B0 + B1) / 2;
  float const c0 = clamp_unit(centre[0]), c1 = clamp_unit(centre[2]);
  pos[0] = a0, pos[1] = B0, pos[2] = B1, pos[3] = a1;
  float const span = tex[2] - tex[0];
  // Centre fractions apply within the texture range: tex 0.2 to 0.8 with centre 0.25 and 0.75
  // gives 0.35 and 0.65.
  tc[0] = tex[0], tc[1] = tex[0] + span * c0, tc[2] = tex[0] + span * c1, tc[3] = tex[2];
  return 3;
}

void rect_nine_part_source_xy(RectState const &rs, double xs[4], double ys[4],
                              double *pixel_area) {
  double sx = 1, sy = 1;
  if (!rs.translation_only) LVTransform3DGetScaleRecip(rs.transform, &sx, &sy);
  DXRect const &r = *rs.rect;
  double const w = r.size.width, h = r.size.height;
  // The edge band is two device pixels wide, or half the side when that is less. At scale 2 it is
  // 1 unit, and on a side of 1 unit it is 0.5, where the inner lines meet.
  double const dx = std::min(2 * sx, w / 2), dy = std::min(2 * sy, h / 2);
  xs[0] = r.origin.x, xs[1] = r.origin.x + dx, xs[2] = r.origin.x + w - dx, xs[3] = r.origin.x + w;
  ys[0] = r.origin.y, ys[1] = r.origin.y + dy, ys[2] = r.origin.y + h - dy, ys[3] = r.origin.y + h;
  if (pixel_area) pixel_area[0] = w * h * double(1.0f / float(sx * sy));
}

// Adds an edge band at both ends, giving three cells without slicing and five with it, so the
// three outputs need room for six values.
int prepare_9_slice_aa(double a0, double a1, double b0, double b1, double aa, float const tex[4],
                       float const centre[4], float const aa_tc[2], unsigned edges, double *pos,
                       float *tc, float *aa_out) {
  if (std::isnan(b0)) b0 = a0;
  if (std::isnan(b1)) b1 = a1;
  float const m = aa_tc[0] + (aa_tc[1] - aa_tc[0]) / 2;
  float const lo = (edges & 1) ? aa_tc[0] : m, hi = (edges & 2) ? aa_tc[1] : m;
  float const span = tex[2] - tex[0];
  if (b0 <= a0 && b1 >= a1) {
    double const L = a1 - a0;
    pos[0] = a0, pos[1] = a0 + aa, pos[2] = a1 - aa, pos[3] = a1;
    float const r = L > 0 ? float(1 / L) : 0.f;
    tc[0] = tex[0];
    // On 0 to 100 with aa = 2 and tex 0 to 1, the lines at 0, 2, 98 and 100 get coordinates 0,
    // 0.02, 0.98 and 1, so the image is not distorted by the extra lines.
    tc[1] = tex[0] + float(aa) * r * span;
    tc[2] = tex[0] + float(a1 - aa - a0) * r * span;
    tc[3] = tex[2];
    aa_out[0] = lo, aa_out[1] = m, aa_out[2] = m, aa_out[3] = hi;
    if (pos[1] > pos[2]) pos[1] = pos[2] = (pos[1] + pos[2]) / 2;
    return 3;
  }
  double const B0 = std::max(std::min(b0, a1), a0), B1 = std::max(std::min(b1, a1), a0);
  float const c0 = clamp_unit(centre[0]), c1 = clamp_unit(centre[2]);
  float const T0 = tex[0], T5 = tex[2], T2 = tex[0] + span * c0, T3 = tex[0] + span * c1;
  // Zero-width borders give no texture step: the band starts where the border does.
  float const r0 = B0 > a0 ? float(aa / (B0 - a0)) : 0.f;
  // The share of the border taken by the band: 2 out of 20 gives 0.1, which places tc[4] a tenth
  // of the way from T5 to T3.
  float const r1 = a1 > B1 ? float(aa / (a1 - B1)) : 0.f;
  pos[0] = a0, pos[1] = a0 + aa, pos[2] = B0, pos[3] = B1, pos[4] = a1 - aa, pos[5] = a1;
  tc[0] = T0, tc[1] = T0 + r0 * (T2 - T0), tc[2] = T2, tc[3] = T3, tc[4] = T5 + r1 * (T3 - T5);
  tc[5] = T5;
  aa_out[0] = lo, aa_out[1] = aa_out[2] = aa_out[3] = aa_out[4] = m, aa_out[5] = hi;
  if (pos[2] > pos[3]) pos[2] = pos[3] = (pos[2] + pos[3]) / 2;
  // A border narrower than the band would make the positions run backwards. With a0 = 0, aa = 2
  // and B0 = 1, pos[1] drops from 2 to 1 and takes the slice line's coordinates. This has to
  // follow the line above, which can still move pos[2].
  if (pos[2] < pos[1]) pos[1] = pos[2], tc[1] = tc[2], aa_out[1] = aa_out[2];
  if (pos[3] > pos[4]) pos[4] = pos[3], tc[4] = tc[3], aa_out[4] = aa_out[3];
  return 5;
}

}  // namespace LV::OGL
