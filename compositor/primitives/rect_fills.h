#ifndef HELVIN_COMPOSITOR_PRIMITIVES_RECT_FILLS_H
#define HELVIN_COMPOSITOR_PRIMITIVES_RECT_FILLS_H

// One rectangle of the layer tree as a solid colour, a texture or a
// coverage mask: fills, strokes and rounded rectangles. Straight edges off
// the pixel grid sample the square coverage texture, rounded corners the
// circle one; both come from the back end's bind_square / bind_circle,
// which also give the coordinate range (lo, hi) of the coverage.
//
// Every operation ends with the pending function at 0 and the coverage
// texture unbound; fill_color_rect also clears the blending bit it set.

#include <cstdint>

#include "compositor/primitives/n_part.h"
#include "helvin/DXGeometry.h"

namespace LV::OGL {

class Context;

// One quad per clip rectangle, texture rectangle tex {s0, t0, s1, t1} in
// slot 0 (none when null); the transparent surround where the blend
// function needs it.
void emit_one_part_rect(Context &c, RectState const &rs, float const *tex);
// A texture bound by the caller to slot 0, anti-aliased through the square
// in slot 1 when an edge falls between pixels.
void fill_rect_tex(Context &c, RectState const &rs, float const *tex);
// A texture sliced by a contents centre: slice lines {x0, y0, x1, y1} in
// the rectangle's coordinates, the centre as fractions of tex.
void fill_rect_tex(Context &c, RectState const &rs, float const tex[4], double const slices[4],
                   float const centre[4]);

// The pending colour (anti-aliased when the rectangle asks for it).
void fill_rect(Context &c, RectState const &rs);
// One colour written 0xRRGGBBAA (premultiplied).
void fill_color_rect(Context &c, RectState const &rs, uint32_t rgba);
// The debug overlays (LV_COLOR_SUBPIXEL, LV_COLOR_OFFSCREEN,
// LV_COLOR_OPAQUE) over a rectangle already drawn.
void fill_color_rect(Context &c, DXRect const &rect, uint32_t flags, bool offscreen,
                     bool blended);
void stroke_rect(Context &c, RectState const &rs, double width);

void fill_round_rect(Context &c, RectState const &rs, double radius);
void fill_round_rect_tex(Context &c, RectState const &rs, double radius, float const tex[4]);
void stroke_round_rect(Context &c, RectState const &rs, double radius, double width);

// Debug-flag bits of the overlays.
inline constexpr uint32_t kDebugColorOpaque = 0x4;
inline constexpr uint32_t kDebugColorSubpixel = 0x4000;
inline constexpr uint32_t kDebugColorOffscreen = 0x20000;

}  // namespace LV::OGL

#endif
