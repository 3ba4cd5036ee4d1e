// The button's shapes, once for every pass: kernel-language text of one
// signed distance per shape (negative inside, in working-space units, at
// the point p), which the mask, body, highlight, inlay and outline kernels
// all build on so that they agree on the shape; and the eight shape-mask
// kernels that the alpha mask and both shadows draw.
#pragma once

#include "image/api/filters/jx_filter.h"
#include "image/api/jx_color.h"
#include "image/api/jx_image.h"
#include "platform/razador/number.h"
#include "uibundle/filters/full_button/button_geometry.h"

// Each macro declares float OUT (and helpers named OUT_...) from the
// kernel's vec2 p.

// A disc about C of radius R.
#define HV_SD_DISC(OUT, C, R) "  float " OUT " = length(p - " C ") - " R ";\n"

// The points within R of the segment from B to A, with D the unit vector
// from B to A (zero for a segment of no length: the disc about B). OUT_q
// is the offset from the nearest point of the segment.
#define HV_SD_CAPSULE(OUT, A, B, D, R)                                                          \
  "  float " OUT "_h = clamp(dot(p - " B ", " D "), 0.0, max(dot(" A " - " B ", " D "), 0.0));\n" \
  "  vec2 " OUT "_q = p - (" B " + " D " * " OUT "_h);\n"                                       \
  "  float " OUT " = length(" OUT "_q) - " R ";\n"

// The rectangle LO-HI grown by R with round corners. OUT_q is the offset
// from the nearest point of the rectangle (zero inside it).
#define HV_SD_ROUND_BOX(OUT, LO, HI, R)                            \
  "  vec2 " OUT "_q = p - clamp(p, " LO ", " HI ");\n"             \
  "  float " OUT " = length(" OUT "_q) - " R ";\n"

// The rectangle whose four edges are given as distance ramps (positive
// inside, 0 on the edge).
#define HV_SD_RAMP_BOX(OUT, EL, ER, EB, ET)                                                             \
  "  vec3 " OUT "_p = vec3(p, 1.0);\n"                                                                 \
  "  float " OUT " = -min(min(dot(" EL ", " OUT "_p), dot(" ER ", " OUT "_p)),\n"                      \
  "                      min(dot(" EB ", " OUT "_p), dot(" ET ", " OUT "_p)));\n"

// A ramp that is 1 on its edge and 0 at R inside turned into the distance
// ramp of the same edge.
#define HV_RAMP_AS_DISTANCE(E, R) "vec3(-(" E ").xy * " R ", (1.0 - (" E ").z) * " R ")"

// The shape SD (a ramp box of distance ramps) with the side whose middle is
// OC bent: beyond the centre of the disc of radius L that touches the side
// at OC, the shape keeps to that disc, so the side becomes a half round.
// A half length L that is not above 0 bends nothing. OUT_c is the disc's
// centre, OUT_u the unit vector from OC into the shape, OUT_b 1 where the
// bend applies.
#define HV_SD_BENT_SIDE(OUT, SD, EL, ER, EB, ET, OC, L)                                           \
  "  vec2 " OUT "_m = vec2(0.5 * ((" ER ").z - (" EL ").z), 0.5 * ((" ET ").z - (" EB ").z));\n" \
  "  vec2 " OUT "_v = " OUT "_m - " OC ";\n"                                                    \
  "  float " OUT "_n = length(" OUT "_v);\n"                                                    \
  "  vec2 " OUT "_u = " OUT "_n > 0.0 ? " OUT "_v / " OUT "_n : vec2(0.0);\n"                     \
  "  vec2 " OUT "_c = " OC " + " OUT "_u * " L ";\n"                                            \
  "  float " OUT "_b = " L " > 0.0 ? (dot(p - " OUT "_c, " OUT "_u) < 0.0 ? 1.0 : 0.0) : 0.0;\n"  \
  "  float " OUT " = " OUT "_b > 0.5 ? max(" SD ", length(p - " OUT "_c) - " L ") : " SD ";\n"

// The pole: between its two ends (distance ramps EL and ER), within R of
// its axis through S0 along D. OUT_o is the signed offset from the axis.
#define HV_SD_POLE(OUT, EL, ER, S0, D, R)                                                    \
  "  float " OUT "_o = (p.x - (" S0 ").x) * (" D ").y - (p.y - (" S0 ").y) * (" D ").x;\n"  \
  "  float " OUT " = max(-min(dot(" EL ", vec3(p, 1.0)), dot(" ER ", vec3(p, 1.0))), abs(" OUT "_o) - " R ");\n"

// The shape SD cut by the pointer's two sides (edge ramps E1 and E2, 0.5 on
// the side, growing by 1 per unit towards the triangle).
#define HV_SD_POINTER(OUT, SD, E1, E2) \
  "  float " OUT " = max(" SD ", max(0.5 - dot(" E1 ", vec3(p, 1.0)), 0.5 - dot(" E2 ", vec3(p, 1.0))));\n"

// Coverage of a pixel by the shape of signed distance SD: the share of a
// unit-wide pixel on the inside of a straight edge.
#define HV_COVERAGE(OUT, SD) "  float " OUT " = clamp(0.5 - " SD ", 0.0, 1.0);\n"

// The region the body and highlight kernels draw: the shape grown by one
// unit; the alpha mask gives the edge.
#define HV_INSIDE(OUT, SD) "  float " OUT " = " SD " < 1.0 ? 1.0 : 0.0;\n"

namespace full_button {

// The parameters of one shape mask: the geometry (already moved), the
// radius R' handed to the kernels and used to grow the domains, the
// opacity and the colour.
struct MaskParameters {
  Geometry g;
  float radius = 0;
  MRNumber* opacity = nullptr;
  JXColor* colour = nullptr;
};

// The shape mask of the geometry's button type drawn by its kernel with an
// explicit domain; null for a type outside 0-6. The rounded rectangle's
// pointer, the odd side and the pole's orientation are read from the
// filter.
Ref<JXImage> drawShapeMask(JXFullButton* filter, const MaskParameters& m);

}  // namespace full_button
