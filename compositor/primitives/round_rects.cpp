// Rounded rectangles: filled, textured and stroked, their corners cut from
// the circle coverage texture.

#include <initializer_list>

#include "compositor/context/context.h"
#include "compositor/primitives/rect_fills.h"

namespace LV::OGL {

namespace {

// Draws rounded rectangles by laying grid lines over the rectangle and giving the corner parts
// texture coordinates into a circle. Each entry point first hands small radii to its plain
// rectangle counterpart, then chooses a texture function, binds the circle and asks whether that
// function is supported, falling back to a plain fill if not. Otherwise it works out the grid
// lines, merges overlapping corners where they can occur, emits the parts, and finally unbinds the
// circle and sets the pending function back to 0.
bool has_area(RectState const &rs) {
  return rs.rect->size.width > 0 && rs.rect->size.height > 0;
}

// For a = 10, size = 100 and radius = 20 the lines are 10, 30, 90 and 110. A radius above half the
// size makes the two inner lines cross, which merge_corner_bands mends.
void corner_lines(double a, double size, double radius, double out[4]) {
  out[0] = a, out[1] = a + radius, out[2] = a + size - radius, out[3] = a + size;
}

// Corner bands that overlap meet in the middle; the inner coordinates of
// each slot (when given) are pulled toward the outer ones by the share of
// the band that remains.
void merge_corner_bands(double pos[4], float *slot0, float *slot1) {
  if (!(pos[1] > pos[2])) return;
  double const m = float((pos[1] + pos[2]) / 2);
  double const f = (m - pos[0]) / (pos[1] - pos[0]);
  pos[1] = pos[2] = m;
  for (float *c : {slot0, slot1}) {
    if (!c) continue;
    c[1] = float(c[0] + (c[1] - c[0]) * f);
    c[2] = float(c[3] + (c[2] - c[3]) * f);
  }
}

}  // namespace

void fill_round_rect(Context &c, RectState const &rs, double radius) {
  if (radius < 1) {
    fill_rect(c, rs);
    return;
  }
  if (!has_area(rs)) return;
  ContextState &s = c.pending_state();
  c.texture_function_image();
  float range[2];
  c.bind_circle(0, range);
  // The circle is bound by now, so the fallback has to release unit 0 first.
  if (!c.function_supported(s.function)) {
    c.unbind_image(nullptr, 0);
    fill_rect(c, rs);
    return;
  }
  DXRect const &r = *rs.rect;
  double xs[4], ys[4];
  corner_lines(r.origin.x, r.size.width, radius, xs);
  corner_lines(r.origin.y, r.size.height, radius, ys);
  // Both inner lines use the circle's centre, so each corner part spans one quarter of it and the
  // parts between stay on its centre lines.
  float const mid = range[0] + (range[1] - range[0]) * 0.5f;
  float tx[4] = {range[0], mid, mid, range[1]}, ty[4] = {range[0], mid, mid, range[1]};
  merge_corner_bands(xs, tx, nullptr);
  merge_corner_bands(ys, ty, nullptr);
  emit_nine_part_rect(c, rs, xs, ys, tx, ty, nullptr, nullptr, 0);
  c.unbind_image(nullptr, 0);
  s.function = 0;
}

void fill_round_rect_tex(Context &c, RectState const &rs, double radius, float const tex[4]) {
  if (radius < 1) {
    fill_rect_tex(c, rs, tex);
    return;
  }
  if (!has_area(rs)) return;
  ContextState &s = c.pending_state();
  s.function = 3;
  float range[2];
  c.bind_circle(1, range);
  if (!c.function_supported(s.function)) {
    c.unbind_image(nullptr, 1);
    // Cleared so that the fallback does not start from the unsupported function.
    s.function = 0;
    fill_rect_tex(c, rs, tex);
    return;
  }
  DXRect const &r = *rs.rect;
  double xs[4], ys[4];
  corner_lines(r.origin.x, r.size.width, radius, xs);
  corner_lines(r.origin.y, r.size.height, radius, ys);
  // The radius as a share of each side keeps the image evenly stretched over the parts: radius 20
  // on a width of 100 puts the inner lines of a 0 to 1 image at 0.2 and 0.8. has_area has ruled
  // out a zero divisor.
  float const fx = float(radius / r.size.width), fy = float(radius / r.size.height);
  float tx0[4] = {tex[0], tex[0] + (tex[2] - tex[0]) * fx, tex[2] + (tex[0] - tex[2]) * fx, tex[2]};
  float ty0[4] = {tex[1], tex[1] + (tex[3] - tex[1]) * fy, tex[3] + (tex[1] - tex[3]) * fy, tex[3]};
  float const mid = range[0] + (range[1] - range[0]) * 0.5f;
  float tx1[4] = {range[0], mid, mid, range[1]}, ty1[4] = {range[0], mid, mid, range[1]};
  merge_corner_bands(xs, tx0, tx1);
  merge_corner_bands(ys, ty0, ty1);
  emit_nine_part_rect(c, rs, xs, ys, tx0, ty0, tx1, ty1, 0);
  c.unbind_image(nullptr, 1);
  s.function = 0;
}

void stroke_round_rect(Context &c, RectState const &rs, double radius, double width) {
  if (radius < 1.001) {
    stroke_rect(c, rs, width);
    return;
  }
  DXRect const &r = *rs.rect;
  double const w = r.size.width, h = r.size.height;
  // A border at least half as wide as either side leaves no hole, so the shape is filled whole; a
  // width of up to 0.001 takes the same path.
  if (width <= 0.001 || 2 * width >= w || 2 * width >= h) {
    fill_round_rect(c, rs, radius);
    return;
  }
  if (!has_area(rs)) return;
  ContextState &s = c.pending_state();
  double const d = radius - width;  // the inner corner radius
  if (d > 0.01)
    s.function = 4;
  else
    c.texture_function_image();
  float range[2];
  c.bind_circle(0, range);
  if (!c.function_supported(s.function)) {
    c.unbind_image(nullptr, 0);
    fill_rect(c, rs);
    return;
  }
  float const lo = range[0], hi = range[1], mid = lo + (hi - lo) * 0.5f;
  double const x = r.origin.x, y = r.origin.y;
  double xs[4], ys[4];
  corner_lines(x, w, radius, xs);
  corner_lines(y, h, radius, ys);
  if (d > 0.01) {
    float range1[2];
    c.bind_circle(1, range1);
    // The inner disk scaled so that its edge lies d from the corner centre.
    float const k = float((1 - radius / d) * 0.5);
    float tx0[4] = {lo, mid, mid, hi}, ty0[4] = {lo, mid, mid, hi};
    // With radius 10 and width 5, k is -0.5, so a circle range of 0 to 1 gives -0.5 at the outer
    // line and 0.5 at the corner centre; the disk's edge at 0 then falls 5 from that centre.
    float tx1[4] = {lo + k * (hi - lo), mid, mid, hi + k * (lo - hi)};
    float ty1[4] = {tx1[0], mid, mid, tx1[3]};
    merge_corner_bands(xs, tx0, tx1);
    merge_corner_bands(ys, ty0, ty1);
    emit_nine_part_rect(c, rs, xs, ys, tx0, ty0, tx1, ty1, kEmitNoCentre);
    c.unbind_image(nullptr, 1);
  } else if (d >= -0.01) {
    float const t0[4] = {lo, mid, mid, hi}, t1[4] = {lo, hi, lo, hi};
    emit_eight_part_rect(c, rs, xs, ys, t0, t0, t1, t1);
  } else {
    // Here the border is wider than the corner radius, so the hole has square corners and needs
    // lines of its own. Since radius < width and 2 * width < w, the lines ascend without merging:
    // w = 100, radius 10 and width 20 give 0, 10, 20, 80, 90, 100.
    double const xs6[6] = {x, x + radius, x + width, x + w - width, x + w - radius, x + w};
    double const ys6[6] = {y, y + radius, y + width, y + h - width, y + h - radius, y + h};
    float const t0[6] = {lo, mid, mid, mid, mid, hi}, t1[6] = {lo, mid, hi, lo, mid, hi};
    emit_twenty_four_part_rect(c, rs, xs6, ys6, t0, t0, t1, t1);
  }
  s.function = 0;
  c.unbind_image(nullptr, 0);
}

}  // namespace LV::OGL
