/*
 * Turns the filter's inputs into single-precision coordinates, and those into the vectors and
 * numbers that kernels take as arguments. Control starts at readGeometry, which applies the
 * caller's offset once; the other functions work from the Geometry it fills, so their results lie
 * in the same moved frame. Edge ramps are linear functions u x + v y + w, stored as their three
 * coefficients. The pointer is worked out before the rounded rectangle's frame, which depends on
 * it. No state is kept between calls.
 */
#include "uibundle/filters/full_button/button_geometry.h"

#include <cmath>

#include "uibundle/filters/full_button/full_button.h"
#include "uibundle/filters/generator_support.h"
#include "uibundle/filters/shading_filters.h"

using generator_support::component;
using generator_support::floatOf;

namespace full_button {

Geometry readGeometry(const JXFullButton* f, float ox, float oy) {
  Geometry g;
  g.R = floatOf(f->inputButtonRadius.get());
  g.cx = static_cast<float>(component(f->inputRoundButtonCenter.get(), 0)) - ox;
  g.cy = static_cast<float>(component(f->inputRoundButtonCenter.get(), 1)) - oy;
  g.ax = static_cast<float>(component(f->inputLozengeButtonPoint1.get(), 0)) - ox;
  g.ay = static_cast<float>(component(f->inputLozengeButtonPoint1.get(), 1)) - oy;
  g.bx = static_cast<float>(component(f->inputLozengeButtonPoint2.get(), 0)) - ox;
  g.by = static_cast<float>(component(f->inputLozengeButtonPoint2.get(), 1)) - oy;
  // The vector holds an origin and a size, not two corners: (10, 20, 100, 40) gives edges 10 and
  // 110, 20 and 60. The far edges are found before the offset comes off, so both edges of a pair
  // move by the same amount.
  const JXVector* r = f->inputRoundRectangleRect.get();
  const float x0 = static_cast<float>(component(r, 0)), y0 = static_cast<float>(component(r, 1));
  const float x1 = static_cast<float>(static_cast<double>(x0) + component(r, 2));
  const float y1 = static_cast<float>(static_cast<double>(y0) + component(r, 3));
  g.x0 = x0 - ox, g.x1 = x1 - ox, g.y0 = y0 - oy, g.y1 = y1 - oy;
  // Taken from the edges already moved, so the offset must not be subtracted again.
  g.mx = 0.5f * (g.x0 + g.x1);
  g.my = 0.5f * (g.y0 + g.y1);
  g.type = f->inputButtonType ? f->inputButtonType->intValue() : 0;
  return g;
}

Axis unitAxis(float ax, float ay, float bx, float by) {
  const float dx = ax - bx, dy = ay - by;
  const float length = std::sqrt(dx * dx + dy * dy);
  // Coincident points give a zero axis instead of a division by zero. Otherwise a = (3, 4) and b =
  // (0, 0) have length 5, D = (0.6, 0.8) and N = (-0.8, 0.6).
  const float inverse = length == 0 ? 0.0f : 1.0f / length;
  Axis a;
  a.dx = dx * inverse, a.dy = dy * inverse;
  a.nx = -a.dy, a.ny = a.dx;
  return a;
}

Pointer pointerOf(const Geometry& g, float pointiness, int32_t direction) {
  Pointer p;
  p.direction = direction;
  if (direction < 0 || direction > 3) return p;
  // Pointiness is the whole apex angle in radians. At pi/2, s and c are both about 7.07, so a top
  // apex at (50, 40) has its base corners near (42.9, 32.9) and (57.1, 32.9).
  const double theta = 0.5f * pointiness;
  p.s = static_cast<float>(10 * std::sin(theta));
  p.c = static_cast<float>(10 * std::cos(theta));
  const float s = p.s, c = p.c;
  float apex[2], b1[2], b2[2];
  switch (direction) {
    case 0: apex[0] = g.mx, apex[1] = g.y1, b1[0] = g.mx - s, b1[1] = g.y1 - c, b2[0] = g.mx + s, b2[1] = g.y1 - c; break;
    case 1: apex[0] = g.x1, apex[1] = g.my, b1[0] = g.x1 - c, b1[1] = g.my + s, b2[0] = g.x1 - c, b2[1] = g.my - s; break;
    case 2: apex[0] = g.mx, apex[1] = g.y0, b1[0] = g.mx + s, b1[1] = g.y0 + c, b2[0] = g.mx - s, b2[1] = g.y0 + c; break;
    default: apex[0] = g.x0, apex[1] = g.my, b1[0] = g.x0 + c, b1[1] = g.my - s, b2[0] = g.x0 + c, b2[1] = g.my + s; break;
  }
  // In each case b2, apex, b1 run anticlockwise with y upward. Passing the points in that order
  // makes both ramps grow towards the inside; swapping the ends of one side would turn its ramp
  // round.
  edge_function_coefficients(&p.e1[0], &p.e1[1], &p.e1[2], apex[0], apex[1], b1[0], b1[1], 1);
  edge_function_coefficients(&p.e2[0], &p.e2[1], &p.e2[2], b2[0], b2[1], apex[0], apex[1], 1);
  // A pointiness that makes a side of no length (NaN ramps) draws no
  // pointer either.
  for (int i = 0; i < 3; i++)
    if (!std::isfinite(p.e1[i]) || !std::isfinite(p.e2[i])) return p;
  p.valid = true;
  return p;
}

// The numbering is opposite to the pointer's: 0 is the bottom side here, 1 the left, 2 the top and
// 3 the right. Half is measured along the side, so it comes from the width for 0 and 2 and from
// the height for 1 and 3.
OddSide oddSideOf(const Geometry& g, int32_t direction) {
  OddSide o;
  switch (direction) {
    case 0: o.ox = g.mx, o.oy = g.y0, o.half = 0.5f * (g.x1 - g.x0); break;
    case 1: o.ox = g.x0, o.oy = g.my, o.half = 0.5f * (g.y1 - g.y0); break;
    case 2: o.ox = g.mx, o.oy = g.y1, o.half = 0.5f * (g.x1 - g.x0); break;
    case 3: o.ox = g.x1, o.oy = g.my, o.half = 0.5f * (g.y1 - g.y0); break;
    default: break;
  }
  return o;
}

Pole poleOf(const Geometry& g, bool horizontal) {
  if (horizontal) return {g.x0, g.my, g.x1, g.my};
  return {g.mx, g.y0, g.mx, g.y1};
}

Ramps distanceRamps(const Geometry& g) {
  return {JXVector::vectorWithX(1, 0, -g.x0), JXVector::vectorWithX(-1, 0, g.x1), JXVector::vectorWithX(0, 1, -g.y0),
          JXVector::vectorWithX(0, -1, g.y1)};
}

// With x0 = 10 and hr = 4 the left ramp is (-0.25, 0, 3.5), which is 1 at x = 10 and 0 at x = 14.
// Nothing is clamped, so values pass 1 outside the edge and drop below 0 further in. Both radii
// are divisors and must not be 0.
Ramps radiusRamps(const Geometry& g, float hr, float vr) {
  const double ih = 1 / static_cast<double>(hr), iv = 1 / static_cast<double>(vr);
  return {JXVector::vectorWithX(-ih, 0, static_cast<double>(g.x0 / hr) + 1),
          JXVector::vectorWithX(ih, 0, 1 - static_cast<double>(g.x1 / hr)),
          JXVector::vectorWithX(0, -iv, static_cast<double>(g.y0 / vr) + 1),
          JXVector::vectorWithX(0, iv, 1 - static_cast<double>(g.y1 / vr))};
}

PoleVectors poleVectors(const Geometry& g, bool horizontal) {
  const Pole pole = poleOf(g, horizontal);
  // D points from S1 back to S0, so a horizontal pole has D = (-1, 0) and N = (0, -1).
  const Axis axis = unitAxis(pole.s0x, pole.s0y, pole.s1x, pole.s1y);
  PoleVectors v;
  v.el = horizontal ? JXVector::vectorWithX(1, 0, -g.x0) : JXVector::vectorWithX(0, 1, -g.y0);
  v.er = horizontal ? JXVector::vectorWithX(-1, 0, g.x1) : JXVector::vectorWithX(0, -1, g.y1);
  v.s0 = vector2(pole.s0x, pole.s0y);
  v.d = vector2(axis.dx, axis.dy);
  v.n = vector2(axis.nx, axis.ny);
  return v;
}

LozengeVectors lozengeVectors(const Geometry& g) {
  const Axis axis = unitAxis(g.ax, g.ay, g.bx, g.by);
  return {vector2(g.ax, g.ay), vector2(g.bx, g.by), vector2(axis.dx, axis.dy), vector2(axis.nx, axis.ny)};
}

RoundRectFrame roundRectFrame(const Geometry& g, const Pointer& p, bool keepWidth) {
  const float R = g.R, ax = g.x0 - R, ay = g.y0 - R;
  // For x from 0 to 100, y from 0 to 40 and R = 10 the frame is 120 by 60 about (50, 20). A top
  // pointer makes it 120 by 50 about (50, 15): the lower bound stays at -10 while the upper one
  // comes in from 50 to 40.
  RoundRectFrame f{(R + g.x1) - ax, (R + g.y1) - ay, g.mx, g.my};
  if (!p.valid) return f;
  const double half = static_cast<double>(R) * 0.5;
  switch (p.direction) {
    case 0: f.wy -= R, f.my = static_cast<float>(f.my - half); break;
    case 1:
      if (!keepWidth) f.wx -= R;
      f.mx = static_cast<float>(f.mx - half);
      break;
    case 2: f.wy -= R, f.my = static_cast<float>(f.my + half); break;
    default:
      if (!keepWidth) f.wx -= R;
      f.mx = static_cast<float>(f.mx + half);
      break;
  }
  return f;
}

Ref<JXVector> roundnessProfile(float rho, double half, float centre, bool threeComponents) {
  // The profile runs from -rho to rho across the extent. With rho = 0.5, half = 20 and centre = 20
  // it is (0.025, -0.5), giving -0.5 at 0 and 0.5 at 40.
  const double a = rho / half, b = static_cast<double>(-centre * rho) / half;
  return threeComponents ? JXVector::vectorWithX(a, b, 0) : JXVector::vectorWithX(a, b);
}

Pointer pointerOfFilter(const JXFullButton* f, const Geometry& g) {
  // The default Pointer has direction 0, which is also a real direction, so callers must test
  // valid before they use direction.
  if (!generator_support::boolOf(f->inputRoundRectanglePointerShape.get())) return Pointer();
  return pointerOf(g, floatOf(f->inputRoundRectanglePointiness.get()),
                   f->inputRoundRectanglePointerDirection ? f->inputRoundRectanglePointerDirection->intValue() : 0);
}

OddArguments oddArguments(const JXFullButton* f, const Geometry& g) {
  // The floored radius feeds the ramps, the radius and its inverse alike, so the three agree: an R
  // of 0 gives 0.001 and about 1000.
  const float r = atLeastAThousandth(g.R);
  const OddSide side = oddSideOf(g, f->inputOddDirection ? f->inputOddDirection->intValue() : 0);
  return {radiusRamps(g, r, r), vector2(side.ox, side.oy), number(r), number(1 / r), number(side.half)};
}

RectArguments rectArguments(const JXFullButton* f, const Geometry& g) {
  const float hr = atLeastAThousandth(floatOf(f->inputButtonHorizontalRadius.get()));
  const float vr = atLeastAThousandth(floatOf(f->inputButtonVerticalRadius.get()));
  const float rho = floatOf(f->inputButtonRoundness.get());
  return {radiusRamps(g, hr, vr), number(hr), number(vr),
          roundnessProfile(rho, 0.5 * static_cast<double>(g.y1 - g.y0), 0.5f * (g.y0 + g.y1))};
}

}  // namespace full_button
