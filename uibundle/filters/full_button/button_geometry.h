// The geometry every pass of the whole-button filter works from, in single
// precision as the passes compute it: the round centre, the lozenge
// points, the rectangle's edges and centre, moved by an offset; the unit
// axis between two points; the pointer triangle of a rounded rectangle; the
// bent side of the odd button; the pole's ends and axis; and the edge
// ramps the kernels take as vectors.
#pragma once

#include <cstdint>

#include "image/api/jx_vector.h"
#include "platform/razador/number.h"

class JXFullButton;

namespace full_button {

struct Geometry {
  float R = 0;
  float cx = 0, cy = 0;                  // round button centre
  float ax = 0, ay = 0, bx = 0, by = 0;  // lozenge points A and B
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // rectangle edges
  float mx = 0, my = 0;                  // rectangle centre
  int32_t type = 0;
};

// The geometry read from the filter's inputs (unset ones read 0), every
// point and edge moved by (-ox, -oy).
Geometry readGeometry(const JXFullButton* f, float ox = 0, float oy = 0);

// The unit vector D from b to a (zero for a zero length) and N, D turned a
// quarter turn anticlockwise.
struct Axis {
  float dx = 0, dy = 0, nx = 0, ny = 0;
};
Axis unitAxis(float ax, float ay, float bx, float by);

// The pointer of a rounded rectangle: a triangle with sides 10 long whose
// apex lies on the edge of the given direction (0 top, 1 right, 2 bottom,
// 3 left) and whose base lies inside. E1 and E2 are the edge ramps of its
// two slanted sides (0.5 on the side, growing by 1 per unit towards the
// triangle). valid is false for another direction (no pointer).
struct Pointer {
  bool valid = false;
  int32_t direction = 0;
  float s = 0, c = 0;  // 10 sin and 10 cos of half the apex angle
  double e1[3] = {0, 0, 0}, e2[3] = {0, 0, 0};
};
Pointer pointerOf(const Geometry& g, float pointiness, int32_t direction);

// The bent side of the odd button: its middle and half its length; zero
// (no bent side) for a direction outside 0-3.
struct OddSide {
  float ox = 0, oy = 0, half = 0;
};
OddSide oddSideOf(const Geometry& g, int32_t direction);

// The pole's start S0 and end S1 on its axis, horizontal or vertical.
struct Pole {
  float s0x = 0, s0y = 0, s1x = 0, s1y = 0;
};
Pole poleOf(const Geometry& g, bool horizontal);

// Edge ramps as three-component vectors (u, v, w) for u x + v y + w.
// Distances inward from the rectangle's four edges (0 on the edge).
struct Ramps {
  Ref<JXVector> left, right, bottom, top;
};
Ramps distanceRamps(const Geometry& g);
// Ramps that are 1 on the edge and 0 at hr (left and right) or vr (bottom,
// top) inside it.
Ramps radiusRamps(const Geometry& g, float hr, float vr);

// The pole's kernel vectors: its end ramps (distances inward from its
// two ends), its start S0 and its axis D with the normal N.
struct PoleVectors {
  Ref<JXVector> el, er, s0, d, n;
};
PoleVectors poleVectors(const Geometry& g, bool horizontal);

// The lozenge's kernel vectors: A, B, the axis D from B to A and its
// normal N.
struct LozengeVectors {
  Ref<JXVector> a, b, d, n;
};
LozengeVectors lozengeVectors(const Geometry& g);

// The rounded rectangle's extent with the corner radius on both sides
// (wx, wy) and centre, as its roundness profile sees them: a pointer takes
// R off the extent across its side and moves the centre by R/2 away from
// it; sideways (left and right) the extent is kept when keepWidth is set.
struct RoundRectFrame {
  float wx = 0, wy = 0, mx = 0, my = 0;
};
RoundRectFrame roundRectFrame(const Geometry& g, const Pointer& p, bool keepWidth);

// The roundness profile rho (position - centre) / half along one axis, as
// (rho / half, -centre rho / half) with a third component 0 when asked.
Ref<JXVector> roundnessProfile(float rho, double half, float centre, bool threeComponents = true);

// The pointer of the filter's rounded rectangle, when its pointer shape is
// on (invalid otherwise).
Pointer pointerOfFilter(const JXFullButton* f, const Geometry& g);

// A radius that edge ramps run over: below 0.001 it is 0.001, so that the
// reciprocals stay finite and a radius of 0 gives a hard edge.
inline float atLeastAThousandth(float r) { return static_cast<double>(r) < 0.001 ? 0.001f : r; }

// The shaded odd button's arguments (body and highlight): its radius ramps
// over R (at least 0.001), R and 1/R as numbers, its bent side's middle
// and half length.
struct OddArguments {
  Ramps ramps;
  Ref<JXVector> centre;
  Ref<MRNumber> radius, inverse, half;
};
OddArguments oddArguments(const JXFullButton* f, const Geometry& g);

// The shaded rectangle's arguments: its radius ramps over hr and vr (each
// at least 0.001), the two radii as numbers and its roundness profile along
// y.
struct RectArguments {
  Ramps ramps;
  Ref<MRNumber> hr, vr;
  Ref<JXVector> q;
};
RectArguments rectArguments(const JXFullButton* f, const Geometry& g);

// Kernel arguments made from single-precision values.
inline Ref<MRNumber> number(float v) { return MRNumber::numberWithFloat(v); }
inline Ref<JXVector> vector2(float x, float y) { return JXVector::vectorWithX(x, y); }
inline Ref<JXVector> vector3(const double v[3]) { return JXVector::vectorWithX(v[0], v[1], v[2]); }

}  // namespace full_button
