// The outline: a band of the outline colour along the button's edge, with
// a ring profile between an inner and an outer radius, optionally faded
// across the button in one direction.

#include <algorithm>
#include <atomic>
#include <cmath>

#include "filters/kernel_unit_clamp.h"
#include "uibundle/filters/full_button/full_button.h"
#include "uibundle/filters/full_button/pass_support.h"
#include "uibundle/filters/full_button/shape_kernels.h"
#include "uibundle/filters/generator_support.h"

using namespace full_button;
using namespace generator_support;

namespace {

// An outline kernel: RING declares float u, the position across the band
// (-1 at its inner edge, 0 in its middle, +1 at its outer edge). The
// profile is 1 - u² inside the band; the fade is the ramp of fade.xyz held
// to 0 … 1, or none when fade.w is 1.
#define HV_OUTLINE(NAME, PARAMS, RING)                                                   \
  "kernel vec4 " NAME "(" PARAMS ") {\n"                                                 \
  "  vec2 p = destCoord();\n" RING                                                       \
  "  float profile = max(1.0 - u * u, 0.0);\n"                                           \
  "  float ramp = clamp(dot(fade.xyz, vec3(p, 1.0)), 0.0, 1.0);\n"                       \
  "  float faded = fade.w > 0.5 ? 1.0 : ramp;\n"                                         \
  "  vec4 r = color * (opacity * profile * faded);\n"                                    \
  HV_KERNEL_UNIT_CLAMP("r", "rc")                                                        \
  "  return rc;\n"                                                                       \
  "}\n"
// The band about the distance inner + width / 2 from the shape's core.
#define HV_BAND(DIST) "  float u = (2.0 * (" DIST ") - 2.0 * inner - width) / width;\n"
// The shared tail of the parameter lists. Kernel arguments are matched by position, so the
// argument lists in computeOutline() must keep opacity, colour and fade in this order.
#define HV_COMMON "float opacity, __color color, vec4 fade"

const char kRound[] = HV_OUTLINE("roundOutline", "vec2 center, float scale, float offset, float halfWidth, " HV_COMMON,
                                 "  float u = length(p - center) * scale + offset;\n");
// A radius of 0 makes the capsule macro yield the bare distance from the segment, which HV_BAND
// maps to u: inner 8 and width 4 give -1 at distance 8, 0 at 10 and +1 at 12.
const char kLozenge[] = HV_OUTLINE("lozengeOutline", "vec2 a, vec2 b, vec2 d, float inner, float width, " HV_COMMON,
                                   HV_SD_CAPSULE("core", "a", "b", "d", "0.0") HV_BAND("core"));
const char kRoundRect[] = HV_OUTLINE("roundRectOutline", "vec2 lo, vec2 hi, float inner, float width, " HV_COMMON,
                                     HV_SD_ROUND_BOX("core", "lo", "hi", "0.0") HV_BAND("core"));
// The pointer's sides: e·p is width / 2 minus the side's ramp, so the
// distance outside a side is e·p - width / 2 + 0.5; the band follows the
// outermost of the rounded edge and the two sides.
const char kRoundRectPointer[] = HV_OUTLINE(
    "roundRectOutlinePointer", "vec2 lo, vec2 hi, float inner, float width, " HV_COMMON ", vec3 e1, vec3 e2",
    HV_SD_ROUND_BOX("core", "lo", "hi", "0.0")
    "  float x = core - inner - 0.5 * width;\n"
    "  x = max(x, max(dot(e1, vec3(p, 1.0)), dot(e2, vec3(p, 1.0))) - 0.5 * width + 0.5);\n"
    "  float u = 2.0 * x / width;\n");
// No inner radius here: u is 0 on the shape's edge and -1 at half the width inside it. HV_COMMON
// does not fit because halfLength stands between opacity and color.
const char kOdd[] = HV_OUTLINE(
    "oddOutline",
    "vec3 el, vec3 er, vec3 eb, vec3 et, vec2 oc, float width, float opacity, float halfLength, __color color,"
    " vec4 fade",
    HV_SD_RAMP_BOX("box", "el", "er", "eb", "et") HV_SD_BENT_SIDE("sd", "box", "el", "er", "eb", "et", "oc",
                                                                   "halfLength")
    "  float u = 2.0 * sd / width;\n");
// As with the odd shape, the band is centred on the edge itself; the domain ends at the rectangle,
// so the inner half of the band is what shows.
const char kRect[] = HV_OUTLINE("rectOutline", "vec3 el, vec3 er, vec3 eb, vec3 et, float width, " HV_COMMON,
                                HV_SD_RAMP_BOX("sd", "el", "er", "eb", "et") "  float u = 2.0 * sd / width;\n");
const char kPane[] = HV_OUTLINE("paneOutline", "vec2 lo, vec2 hi, float inner, float width, " HV_COMMON,
                                HV_SD_ROUND_BOX("core", "lo", "hi", "0.0") HV_BAND("core"));
// The cross product is the distance from the axis provided d has unit length. It knows nothing of
// the pole's ends: the domain cuts those off.
const char kPole[] = HV_OUTLINE("poleOutline", "vec2 s0, vec2 d, float inner, float width, " HV_COMMON,
                                HV_BAND("abs((p.x - s0.x) * d.y - (p.y - s0.y) * d.x)"));
#undef HV_COMMON
#undef HV_BAND
#undef HV_OUTLINE

// One slot per source: a kernel is compiled into its slot once, so two sources sharing a slot
// would draw with the same kernel.
std::atomic<JXKernel*> g_round{nullptr}, g_lozenge{nullptr}, g_roundRect{nullptr}, g_roundRectPointer{nullptr},
    g_odd{nullptr}, g_rect{nullptr}, g_pane{nullptr}, g_pole{nullptr};

// Takes the four edges, unlike the box() of shape_kernels.cpp, which takes a corner and a size.
Ref<JXFilterShape> box(float left, float bottom, float right, float top) {
  return JXFilterShape::shapeWithRect(DXRect{{left, bottom}, {right - left, top - bottom}});
}

}  // namespace

// Turns the inputs into a fade vector and a band (inner radius and width), then picks the kernel
// and domain by button type. The result is null when the outline is hidden, its opacity is 0, the
// band has no width or the type is outside 0-6.
Ref<JXImage> JXFullButton::computeOutline() {
  const Geometry g = readGeometry(this);
  const float angle = floatOf(inputOutlineFadeAngle.get());
  // The ramp's slope is 1 / h, so the fade runs over h units, centred on (gx, gy). A fade width of
  // 40 gives h = 20: the ramp is 0 at 10 units before the centre, 0.5 on it and 1 at 10 units past
  // it. At angle 0 it rises along y.
  const double h = 0.5 * static_cast<double>(floatOf(inputOutlineFadeWidth.get()));
  const bool fading = boolOf(inputOutlineFade.get());
  float gx = g.mx, gy = g.my;
  // The disc fades about its own centre and the lozenge about the middle of its axis; the other
  // types use mx, my of the geometry.
  if (g.type == 0) gx = g.cx, gy = g.cy;
  if (g.type == 1) gx = 0.5f * (g.ax + g.bx), gy = 0.5f * (g.ay + g.by);
  if (!boolOf(inputShowOutline.get())) return Ref<JXImage>();
  if (floatOf(inputOutlineOpacity.get()) == 0) return Ref<JXImage>();
  // With h = 0 these quotients are not finite; the test below replaces them before F is built.
  float fx = static_cast<float>(static_cast<double>(std::sin(angle)) / h);
  float fy = static_cast<float>(static_cast<double>(std::cos(angle)) / h);
  float w = fading ? 0.0f : 1.0f;
  // A fade of no width would be a step of infinite slope: unfaded.
  if (h == 0) fx = 0, fy = 0, w = 1;
  const float r = floatOf(inputOutlineMaxRadius.get()), t = floatOf(inputOutlineThickness.get());
  // The band lies evenly about r: r = 10 and t = 0.25 give ri = 7.5, ro = 12.5 and d = 5.
  const float ri = static_cast<float>(static_cast<double>(r) * (1 - static_cast<double>(t)));
  const float ro = r + (r - ri), d = ro - ri;
  // A band of no width (thickness 0) draws no outline.
  if (d <= 0) return Ref<JXImage>();
  // The constant term makes the ramp exactly 0.5 at (gx, gy); w = 1 tells the kernel to ignore the
  // ramp.
  Ref<JXVector> F = JXVector::vectorWithX(fx, fy, 0.5f - (gx * fx + gy * fy), w);
  // Types outside 0-6 must leave here, because the default case of the switch draws the pole for
  // whatever reaches it.
  if (g.type < 0 || g.type > 6) return Ref<JXImage>();
  MRObject* opacity = inputOutlineOpacity.get();
  MRObject* colour = colourOrBlack(inputOutlineColor.get());
  Ref<MRNumber> inner = number(ri), width = number(d);
  // The argument lists hold bare pointers, so the Refs behind them have to stay alive in the
  // caller until the call returns.
  auto draw = [&](const char* source, std::atomic<JXKernel*>* slot, std::initializer_list<MRObject*> arguments,
                  const Ref<JXFilterShape>& domain) {
    return applyKernel(this, source, slot, arguments, domain.get());
  };
  Ref<JXVector> lo = vector2(g.x0, g.y0), hi = vector2(g.x1, g.y1);
  switch (g.type) {
    case 0: {
      Ref<JXVector> centre = vector2(g.cx, g.cy);
      // These map the distance from the centre to u: ri = 8 and ro = 12 give scale 0.5 and offset
      // -5, so distance 8 becomes -1, 10 becomes 0 and 12 becomes +1.
      Ref<MRNumber> scale = number(2 / d), offset = number(-(ro + ri) / d), half = number(0.5f * d);
      const double side = static_cast<double>(ro) + ro;
      Ref<JXFilterShape> domain = JXFilterShape::shapeWithRect(DXRect{{g.cx - ro, g.cy - ro}, {side, side}});
      return draw(kRound, &g_round, {centre.get(), scale.get(), offset.get(), half.get(), opacity, colour, F.get()},
                  domain);
    }
    case 1: {
      const LozengeVectors l = lozengeVectors(g);
      return draw(kLozenge, &g_lozenge,
                  {l.a.get(), l.b.get(), l.d.get(), inner.get(), width.get(), opacity, colour, F.get()},
                  box(std::min(g.ax, g.bx) - ro, std::min(g.ay, g.by) - ro, std::max(g.ax, g.bx) + ro,
                      std::max(g.ay, g.by) + ro));
    }
    case 2: {
      // The band reaches ro beyond the rectangle, so the domain grows by ro and not by r. The
      // pointer only cuts the shape, so both kernels can use this domain.
      Ref<JXFilterShape> domain = box(g.x0 - ro, g.y0 - ro, g.x1 + ro, g.y1 + ro);
      const Pointer p = pointerOfFilter(this, g);
      if (!p.valid)
        return draw(kRoundRect, &g_roundRect, {lo.get(), hi.get(), inner.get(), width.get(), opacity, colour, F.get()},
                    domain);
      // The side ramps turned round and moved by half the band.
      const double shift = -0.5 * static_cast<double>(d);
      // Negating the ramp and its shifted constant makes e·p equal d / 2 minus the ramp. With d =
      // 4, a point on the side (ramp 0.5) gives 1.5, and the kernel's - 2 + 0.5 brings that to 0,
      // the middle of the band.
      Ref<JXVector> e1 = JXVector::vectorWithX(-p.e1[0], -p.e1[1], -(p.e1[2] + shift));
      Ref<JXVector> e2 = JXVector::vectorWithX(-p.e2[0], -p.e2[1], -(p.e2[2] + shift));
      return draw(kRoundRectPointer, &g_roundRectPointer,
                  {lo.get(), hi.get(), inner.get(), width.get(), opacity, colour, F.get(), e1.get(), e2.get()},
                  domain);
    }
    case 3: {
      const Ramps e = distanceRamps(g);
      // An unset direction counts as 0.
      const OddSide side = oddSideOf(g, inputOddDirection ? inputOddDirection->intValue() : 0);
      Ref<JXVector> centre = vector2(side.ox, side.oy);
      Ref<MRNumber> half = number(side.half);
      return draw(kOdd, &g_odd,
                  {e.left.get(), e.right.get(), e.bottom.get(), e.top.get(), centre.get(), width.get(), opacity,
                   half.get(), colour, F.get()},
                  box(g.x0, g.y0, g.x1, g.y1));
    }
    case 4: {
      const Ramps e = distanceRamps(g);
      return draw(kRect, &g_rect,
                  {e.left.get(), e.right.get(), e.bottom.get(), e.top.get(), width.get(), opacity, colour, F.get()},
                  box(g.x0, g.y0, g.x1, g.y1));
    }
    // The same band as the rounded rectangle without a pointer, but the pointer is never looked up
    // for this type.
    case 5:
      return draw(kPane, &g_pane, {lo.get(), hi.get(), inner.get(), width.get(), opacity, colour, F.get()},
                  box(g.x0 - ro, g.y0 - ro, g.x1 + ro, g.y1 + ro));
    default: {
      const PoleVectors v = poleVectors(g, boolOf(inputPoleHorizontal.get()));
      return draw(kPole, &g_pole, {v.s0.get(), v.d.get(), inner.get(), width.get(), opacity, colour, F.get()},
                  box(g.x0, g.y0, g.x1, g.y1));
    }
  }
}
