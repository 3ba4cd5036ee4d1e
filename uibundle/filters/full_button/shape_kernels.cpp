/*
 * Draws a button's shape as a flat mask in one colour, antialiased at the edge. The kernels are
 * put together from the signed-distance macros, and drawShapeMask() chooses one by button type,
 * builds its vectors from the geometry and bounds it with a domain. Kernel parameters and argument
 * lists are matched by position, so a change to one needs the same change in the other. The
 * compiled kernels are kept in slots shared by all calls.
 */
#include "uibundle/filters/full_button/shape_kernels.h"

#include <algorithm>
#include <atomic>

#include "filters/kernel_unit_clamp.h"
#include "image/api/jx_filter_shape.h"
#include "image/api/jx_kernel.h"
#include "uibundle/filters/full_button/full_button.h"
#include "uibundle/filters/full_button/pass_support.h"
#include "uibundle/filters/generator_support.h"

using namespace generator_support;

namespace full_button {

namespace {

// Every mask is the colour times the coverage times the opacity.
#define HV_MASK_KERNEL(NAME, PARAMS, SHAPE)          \
  "kernel vec4 " NAME "(" PARAMS ") {\n"             \
  "  vec2 p = destCoord();\n" SHAPE                  \
  HV_COVERAGE("cov", "sd")                           \
  "  vec4 r = color * (cov * opacity);\n"            \
  HV_KERNEL_UNIT_CLAMP("r", "rc")                    \
  "  return rc;\n"                                   \
  "}\n"

// Coverage is 0.5 - sd held to 0 … 1: with radius 10, a pixel 9.5 from the centre is fully
// covered, one at 10 half covered and one at 10.5 not at all.
const char kRoundAlpha[] = HV_MASK_KERNEL("roundAlpha", "vec2 center, float radius, float opacity, __color color",
                                          HV_SD_DISC("sd", "center", "radius"));
const char kLozengeAlpha[] =
    HV_MASK_KERNEL("lozengeAlpha", "vec2 a, vec2 b, vec2 d, vec2 n, float radius, float opacity, __color color",
                   HV_SD_CAPSULE("sd", "a", "b", "d", "radius"));
const char kRoundRectAlpha[] =
    HV_MASK_KERNEL("roundRectAlpha", "vec2 lo, vec2 hi, float radius, float opacity, __color color",
                   HV_SD_ROUND_BOX("sd", "lo", "hi", "radius"));
// The pointer's cut is a max() with the box distance, so it can take away from the rounded
// rectangle but never add to it.
const char kRoundRectAlphaPointer[] = HV_MASK_KERNEL(
    "roundRectAlphaPointer", "vec2 lo, vec2 hi, float radius, float opacity, __color color, vec3 e1, vec3 e2",
    HV_SD_ROUND_BOX("box", "lo", "hi", "radius") HV_SD_POINTER("sd", "box", "e1", "e2"));
const char kOddAlpha[] = HV_MASK_KERNEL(
    "oddAlpha", "vec3 el, vec3 er, vec3 eb, vec3 et, vec2 oc, float opacity, float halfLength, __color color",
    HV_SD_RAMP_BOX("box", "el", "er", "eb", "et") HV_SD_BENT_SIDE("sd", "box", "el", "er", "eb", "et", "oc",
                                                                   "halfLength"));
const char kRectAlpha[] =
    HV_MASK_KERNEL("rectAlpha", "vec3 el, vec3 er, vec3 eb, vec3 et, float opacity, __color color",
                   HV_SD_RAMP_BOX("sd", "el", "er", "eb", "et"));
const char kPaneAlpha[] = HV_MASK_KERNEL("paneAlpha", "vec2 lo, vec2 hi, float radius, float opacity, __color color",
                                         HV_SD_ROUND_BOX("sd", "lo", "hi", "radius"));
// The radius limits the distance from the axis, while the ramps el and er close the two ends.
const char kPoleAlpha[] =
    HV_MASK_KERNEL("poleAlpha", "vec3 el, vec3 er, vec2 s0, vec2 d, float radius, float opacity, __color color",
                   HV_SD_POLE("sd", "el", "er", "s0", "d", "radius"));
#undef HV_MASK_KERNEL

// Separate from the slots of the same names in outline_pass.cpp, since both sets sit in unnamed
// namespaces and hold different kernels.
std::atomic<JXKernel*> g_round{nullptr}, g_lozenge{nullptr}, g_roundRect{nullptr}, g_roundRectPointer{nullptr},
    g_odd{nullptr}, g_rect{nullptr}, g_pane{nullptr}, g_pole{nullptr};

Ref<JXFilterShape> box(float left, float bottom, float width, float height) {
  return JXFilterShape::shapeWithRect(DXRect{{left, bottom}, {width, height}});
}

// The rectangle grown by r on every side.
Ref<JXFilterShape> grown(const Geometry& g, float r) {
  // The size is taken from the already rounded left and bottom, so that the far edges land on x1 +
  // r and y1 + r: x from 10 to 50 grown by 5 gives left 5 and width 50.
  const float left = g.x0 - r, bottom = g.y0 - r;
  return box(left, bottom, (g.x1 + r) - left, (g.y1 + r) - bottom);
}

Ref<JXFilterShape> rectangle(const Geometry& g) { return box(g.x0, g.y0, g.x1 - g.x0, g.y1 - g.y0); }

}  // namespace

// The geometry comes ready moved in m, but the pointer, odd direction and pole orientation are
// read from the filter here, so a moved shadow takes the same values as the button. Opacity and
// colour go to the kernel as they are; a null one makes applyKernel() return null.
Ref<JXImage> drawShapeMask(JXFullButton* filter, const MaskParameters& m) {
  const Geometry& g = m.g;
  const float r = m.radius;
  Ref<MRNumber> radius = number(r);
  MRObject* o = m.opacity;
  MRObject* c = m.colour;
  auto run = [&](const char* source, std::atomic<JXKernel*>* slot, std::initializer_list<MRObject*> arguments,
                 const Ref<JXFilterShape>& domain) {
    return applyKernel(filter, source, slot, arguments, domain.get());
  };
  switch (g.type) {
    case 0: {
      Ref<JXVector> centre = vector2(g.cx, g.cy);
      // Doubled in double precision, which keeps the sum from being rounded to float.
      const double side = static_cast<double>(r) + r;
      Ref<JXFilterShape> domain = JXFilterShape::shapeWithRect(DXRect{{g.cx - r, g.cy - r}, {side, side}});
      return run(kRoundAlpha, &g_round, {centre.get(), radius.get(), o, c}, domain);
    }
    case 1: {
      const LozengeVectors l = lozengeVectors(g);
      // The two ends may come in either order, hence min and max: ends at x = 40 and x = 10 with r
      // = 5 give left 5 and width 40.
      const float left = std::min(g.ax, g.bx) - r, bottom = std::min(g.ay, g.by) - r;
      Ref<JXFilterShape> domain =
          box(left, bottom, (std::max(g.ax, g.bx) + r) - left, (std::max(g.ay, g.by) + r) - bottom);
      return run(kLozengeAlpha, &g_lozenge, {l.a.get(), l.b.get(), l.d.get(), l.n.get(), radius.get(), o, c}, domain);
    }
    case 2: {
      Ref<JXVector> lo = vector2(g.x0, g.y0), hi = vector2(g.x1, g.y1);
      // The pointer is worked out from the geometry passed in, so its sides move along with a
      // shadow's offset.
      const Pointer p = pointerOfFilter(filter, g);
      if (p.valid) {
        Ref<JXVector> e1 = vector3(p.e1), e2 = vector3(p.e2);
        return run(kRoundRectAlphaPointer, &g_roundRectPointer,
                   {lo.get(), hi.get(), radius.get(), o, c, e1.get(), e2.get()}, grown(g, r));
      }
      return run(kRoundRectAlpha, &g_roundRect, {lo.get(), hi.get(), radius.get(), o, c}, grown(g, r));
    }
    case 3: {
      // Types 3 and 4 take no radius: a scaled shadow radius changes nothing for them, and the
      // plain rectangle is domain enough.
      const Ramps e = distanceRamps(g);
      const OddSide side =
          oddSideOf(g, filter->inputOddDirection ? filter->inputOddDirection->intValue() : 0);
      Ref<JXVector> centre = vector2(side.ox, side.oy);
      Ref<MRNumber> half = number(side.half);
      // Here the half length goes between opacity and colour, as the kernel declares it.
      return run(kOddAlpha, &g_odd,
                 {e.left.get(), e.right.get(), e.bottom.get(), e.top.get(), centre.get(), o, half.get(), c},
                 rectangle(g));
    }
    case 4: {
      const Ramps e = distanceRamps(g);
      return run(kRectAlpha, &g_rect, {e.left.get(), e.right.get(), e.bottom.get(), e.top.get(), o, c},
                 rectangle(g));
    }
    case 5: {
      Ref<JXVector> lo = vector2(g.x0, g.y0), hi = vector2(g.x1, g.y1);
      return run(kPaneAlpha, &g_pane, {lo.get(), hi.get(), radius.get(), o, c}, grown(g, r));
    }
    case 6: {
      // The radius is the pole's half thickness, but the domain stays the ungrown rectangle, so a
      // radius reaching past it is cut off there.
      const PoleVectors v = poleVectors(g, generator_support::boolOf(filter->inputPoleHorizontal.get()));
      return run(kPoleAlpha, &g_pole, {v.el.get(), v.er.get(), v.s0.get(), v.d.get(), radius.get(), o, c}, rectangle(g));
    }
    default: return Ref<JXImage>();
  }
}

}  // namespace full_button
