// Kernel-language text shared by the kernels that shade the button's shape
// from a material map (a lit ball of size msize whose extent starts at the
// origin): the body, highlight and inlay kernels, and the surface normals
// of the shapes they have in common.
#pragma once

#include "filters/kernel_unit_clamp.h"
#include "uibundle/filters/full_button/shape_kernels.h"

// A shading kernel NAME(sampler MAP, PARAMS): SHAPE declares float sd (the
// shape's signed distance) and vec2 n (the surface normal's slope, held to
// length 1 here); the map is looked up at the ball point of that normal;
// TINT may change the looked-up vec4 m; the result is m within the shape
// grown by one unit (the alpha mask makes the edge) times WEIGHT.
#define HV_SHADING_KERNEL(NAME, MAP, PARAMS, SHAPE, TINT, WEIGHT)                       \
  "kernel vec4 " NAME "(sampler " MAP ", " PARAMS ") {\n"                                \
  "  vec2 p = destCoord();\n" SHAPE                                                       \
  "  float nl = length(n);\n"                                                             \
  "  vec2 nn = nl > 1.0 ? n / nl : n;\n"                                                  \
  HV_KERNEL_SAFE_POINT("0.5 * msize + nn * (0.5 * msize.x - 1.0)", "at", "1e6")           \
  "  vec4 m = sample(" MAP ", samplerTransform(" MAP ", at));\n" TINT                     \
  "  vec4 r = m * (" WEIGHT ");\n"                                                        \
  HV_KERNEL_UNIT_CLAMP("r", "rc")                                                         \
  "  return rc;\n"                                                                        \
  "}\n"

// Shapes with their normals: the ball of the round button; the cylinder of
// the lozenge; the rounded rectangle's rim with the roundness profile q
// along x (HORIZ) or y (VERT); the pane's bevel of width k at its rim.
#define HV_ROUND_SHAPE HV_SD_DISC("sd", "center", "radius") "  vec2 n = (p - center) * invRadius;\n"
#define HV_LOZENGE_SHAPE HV_SD_CAPSULE("sd", "a", "b", "d", "radius") "  vec2 n = sd_q * invRadius;\n"
#define HV_ROUND_RECT_SHAPE(PROFILE) \
  HV_SD_ROUND_BOX("sd", "lo", "hi", "radius") "  vec2 n = sd_q * invRadius + " PROFILE ";\n"
#define HV_ROUND_RECT_POINTER_SHAPE(PROFILE)                                                \
  HV_SD_ROUND_BOX("box", "lo", "hi", "radius") HV_SD_POINTER("sd", "box", "e1", "e2")        \
  "  vec2 n = box_q * invRadius + " PROFILE ";\n"
#define HV_PROFILE_X "vec2(q.x * p.x + q.y, 0.0)"
#define HV_PROFILE_Y "vec2(0.0, q.x * p.y + q.y)"
#define HV_PANE_SHAPE                                                                        \
  HV_SD_ROUND_BOX("sd", "lo", "hi", "radius")                                                \
  "  float t = length(sd_q);\n"                                                              \
  "  float bevel = clamp(t * invK + negDOverK, 0.0, 1.0);\n"                                 \
  "  vec2 n = t > 0.0 ? sd_q * (bevel / t) : vec2(0.0);\n"

// The rectangle of ramps that are 1 on the edge and 0 at HR (left, right)
// or VR (bottom, top) inside: the normal slopes over that band.
#define HV_RAMP_RECT_SHAPE(HR, VR)                                                            \
  "  vec3 dl = " HV_RAMP_AS_DISTANCE("el", HR) ", dr = " HV_RAMP_AS_DISTANCE("er", HR) ";\n"  \
  "  vec3 db = " HV_RAMP_AS_DISTANCE("eb", VR) ", dt = " HV_RAMP_AS_DISTANCE("et", VR) ";\n"  \
  HV_SD_RAMP_BOX("box", "dl", "dr", "db", "dt")                                               \
  "  vec3 ph = vec3(p, 1.0);\n"                                                               \
  "  vec2 n = vec2(clamp(dot(er, ph), 0.0, 1.0) - clamp(dot(el, ph), 0.0, 1.0),\n"            \
  "                clamp(dot(et, ph), 0.0, 1.0) - clamp(dot(eb, ph), 0.0, 1.0));\n"
// The odd button: the ramp rectangle with its bent side, where the normal
// turns about the bend's centre by the curvature.
#define HV_ODD_SHAPE                                                                          \
  HV_RAMP_RECT_SHAPE("radius", "radius")                                                      \
  HV_SD_BENT_SIDE("sd", "box", "dl", "dr", "db", "dt", "oc", "halfLength")                    \
  "  n = sd_b > 0.5 ? (p - sd_c) * (curvature / halfLength) : n;\n"
#define HV_RECT_SHAPE HV_RAMP_RECT_SHAPE("hr", "vr") "  float sd = box;\n  n = n + " HV_PROFILE_Y ";\n"
// The pole: a cylinder about its axis.
#define HV_POLE_SHAPE \
  HV_SD_POLE("sd", "el", "er", "s0", "d", "radius") "  vec2 n = nrm * (dot(p - s0, nrm) * invRadius);\n"
