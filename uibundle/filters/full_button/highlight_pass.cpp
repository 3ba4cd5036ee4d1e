// The highlight: the button's shape shaded a second time from the
// highlight map, at the highlight opacity.

#include <atomic>

#include "image/api/jx_sampler.h"
#include "uibundle/filters/full_button/full_button.h"
#include "uibundle/filters/full_button/material_shading.h"
#include "uibundle/filters/full_button/pass_support.h"
#include "uibundle/filters/generator_support.h"

using namespace full_button;
using namespace generator_support;

namespace {

// PARAMS must declare opacity and msize, which the weight and the shared template read by name,
// along with the names that SHAPE uses. The template puts the map's sampler before PARAMS, so an
// argument list in computeHighlight starts with H and then follows PARAMS in order. The tint is
// empty: the looked-up colour is only scaled by coverage and opacity.
#define HV_HIGHLIGHT(NAME, PARAMS, SHAPE) \
  HV_SHADING_KERNEL(NAME, "highlight", PARAMS, SHAPE HV_INSIDE("inside", "sd"), "", "inside * opacity")

// The normal is the offset from the centre over the radius: with radius 10, a point 5 units to the
// right has slope (0.5, 0).
const char kRound[] = HV_HIGHLIGHT("roundHighlight",
                                   "vec2 center, float radius, float invRadius, float opacity, vec2 msize",
                                   HV_ROUND_SHAPE);
const char kLozenge[] = HV_HIGHLIGHT(
    "lozengeHighlight", "vec2 a, vec2 b, vec2 d, vec2 nrm, float radius, float invRadius, float opacity, vec2 msize",
    HV_LOZENGE_SHAPE);
// Q is the type of the profile q: vec3 for the horizontal kernels, vec2 for the vertical ones. The
// profile text reads only q.x and q.y. q comes last so that the pointer kernels can append their
// two edges after it.
#define HV_RR_PARAMS(Q) "vec2 lo, vec2 hi, float radius, float invRadius, float opacity, vec2 msize, " Q " q"
const char kRoundRectHoriz[] =
    HV_HIGHLIGHT("roundRectHighlightHoriz", HV_RR_PARAMS("vec3"), HV_ROUND_RECT_SHAPE(HV_PROFILE_X));
const char kRoundRectHorizPointer[] =
    HV_HIGHLIGHT("roundRectHighlightHorizPointer", HV_RR_PARAMS("vec3") ", vec3 e1, vec3 e2",
                 HV_ROUND_RECT_POINTER_SHAPE(HV_PROFILE_X));
const char kRoundRectVert[] =
    HV_HIGHLIGHT("roundRectHighlightVert", HV_RR_PARAMS("vec2"), HV_ROUND_RECT_SHAPE(HV_PROFILE_Y));
const char kRoundRectVertPointer[] =
    HV_HIGHLIGHT("roundRectHighlightVertPointer", HV_RR_PARAMS("vec2") ", vec3 e1, vec3 e2",
                 HV_ROUND_RECT_POINTER_SHAPE(HV_PROFILE_Y));
#undef HV_RR_PARAMS
const char kOdd[] = HV_HIGHLIGHT("oddHighlight",
                                 "vec3 el, vec3 er, vec3 eb, vec3 et, vec2 oc, float radius, float invRadius,"
                                 " float opacity, float halfLength, float curvature, vec2 msize",
                                 HV_ODD_SHAPE);
// Takes no radius: the slope is the difference of opposite edge ramps, so it is 1 at the right
// edge and 0 from hr inwards, and q then adds a vertical profile.
const char kRect[] = HV_HIGHLIGHT(
    "rectHighlight", "vec3 el, vec3 er, vec3 eb, vec3 et, float opacity, float hr, float vr, vec3 q, vec2 msize",
    HV_RECT_SHAPE);
const char kPane[] = HV_HIGHLIGHT(
    "paneHighlight", "vec2 lo, vec2 hi, float radius, float invK, float negDOverK, float opacity, vec2 msize",
    HV_PANE_SHAPE);
const char kPole[] = HV_HIGHLIGHT("poleHighlight",
                                  "vec3 el, vec3 er, vec2 s0, vec2 d, vec2 nrm, float radius, float invRadius,"
                                  " float opacity, vec2 msize",
                                  HV_POLE_SHAPE);
#undef HV_HIGHLIGHT

// One slot for each kernel source, shared by all instances of the filter. Source and slot travel
// to applyKernel as a pair, so a new kernel needs a slot of its own.
std::atomic<JXKernel*> g_round{nullptr}, g_lozenge{nullptr}, g_rrh{nullptr}, g_rrhp{nullptr}, g_rrv{nullptr},
    g_rrvp{nullptr}, g_odd{nullptr}, g_rect{nullptr}, g_pane{nullptr}, g_pole{nullptr};

}  // namespace

Ref<JXImage> JXFullButton::computeHighlight() {
  if (!boolOf(inputShowHighlight.get())) return Ref<JXImage>();
  // An exact test for zero: a very small opacity still draws the layer.
  if (floatOf(inputHighlightOpacity.get()) == 0) return Ref<JXImage>();
  // Without its map there is nothing to shade from: no highlight layer.
  if (!inputHighlightMaterialMap) return Ref<JXImage>();
  // The argument lists below carry bare pointers, so this reference and the other local ones must
  // stay alive until shade returns.
  Ref<JXSampler> H = JXSampler::samplerWithImage(inputHighlightMaterialMap.get());
  const Geometry g = readGeometry(this);
  // This range check is what lets the switch treat its default case as the pole, type 6.
  if (!H || g.type < 0 || g.type > 6) return Ref<JXImage>();
  const double mapRadius = floatOf(inputHighlightMapRadius.get());
  Ref<JXVector> msize = JXVector::vectorWithX(2 * mapRadius, 2 * mapRadius);
  // The input's own number object goes to the kernel, so no local reference is needed to hold it.
  MRObject* opacity = inputHighlightOpacity.get();
  const float R = g.R;
  Ref<MRNumber> radius = number(R), inverse = number(1 / R);
  // Must name the highlight's region method with its two arguments; this pass hands over no user
  // info.
  const MRSelector region = MR_SELECTOR("highlightROI:forRect:");
  // Fixes what the cases share. The null is the place where the inlay pass gives a domain shape;
  // the highlight gives none.
  auto shade = [&](const char* source, std::atomic<JXKernel*>* slot, std::initializer_list<MRObject*> arguments) {
    return applyKernel(this, source, slot, arguments, nullptr, region);
  };
  switch (g.type) {
    case 0: {
      Ref<JXVector> centre = vector2(g.cx, g.cy);
      return shade(kRound, &g_round, {H.get(), centre.get(), radius.get(), inverse.get(), opacity, msize.get()});
    }
    case 1: {
      const LozengeVectors l = lozengeVectors(g);
      return shade(kLozenge, &g_lozenge,
                   {H.get(), l.a.get(), l.b.get(), l.d.get(), l.n.get(), radius.get(), inverse.get(), opacity,
                    msize.get()});
    }
    case 2: {
      // The pointer is worked out first because the frame, and through it the roundness profile,
      // depends on it.
      const Pointer pointer = pointerOfFilter(this, g);
      const RoundRectFrame frame = roundRectFrame(g, pointer, true);
      // The profile runs over the vertical extent for both orientations.
      const double h = 0.5 * static_cast<double>(frame.wy);
      const float rho = floatOf(inputButtonRoundness.get());
      const bool horizontal = boolOf(inputRoundRectangleHorizontal.get());
      // The profile is a straight line across the button, slope = q.x * position + q.y. For
      // example, q.x = 0.02 and q.y = -1 give slope 0 at position 50 and 1 at position 100. The
      // middle and the flag must match the axis of the kernel chosen below.
      Ref<JXVector> q = horizontal ? roundnessProfile(rho, h, frame.mx) : roundnessProfile(rho, h, frame.my, false);
      Ref<JXVector> lo = vector2(g.x0, g.y0), hi = vector2(g.x1, g.y1);
      // Without a valid pointer there are no edges to pass, so the kernels without e1 and e2 are
      // used, even if the pointer input is set.
      if (pointer.valid) {
        Ref<JXVector> e1 = vector3(pointer.e1), e2 = vector3(pointer.e2);
        return shade(horizontal ? kRoundRectHorizPointer : kRoundRectVertPointer, horizontal ? &g_rrhp : &g_rrvp,
                     {H.get(), lo.get(), hi.get(), radius.get(), inverse.get(), opacity, msize.get(), q.get(),
                      e1.get(), e2.get()});
      }
      return shade(horizontal ? kRoundRectHoriz : kRoundRectVert, horizontal ? &g_rrh : &g_rrv,
                   {H.get(), lo.get(), hi.get(), radius.get(), inverse.get(), opacity, msize.get(), q.get()});
    }
    case 3: {
      // The odd button brings its own radius and inverse from oddArguments; the ones made from R
      // above are not used here.
      const OddArguments o = oddArguments(this, g);
      const Ramps& e = o.ramps;
      return shade(kOdd, &g_odd,
                   {H.get(), e.left.get(), e.right.get(), e.bottom.get(), e.top.get(), o.centre.get(), o.radius.get(),
                    o.inverse.get(), opacity, o.half.get(), numberOrZero(inputButtonCurvature.get()), msize.get()});
    }
    case 4: {
      const RectArguments a = rectArguments(this, g);
      const Ramps& e = a.ramps;
      return shade(kRect, &g_rect,
                   {H.get(), e.left.get(), e.right.get(), e.bottom.get(), e.top.get(), opacity, a.hr.get(), a.vr.get(),
                    a.q.get(), msize.get()});
    }
    case 5: {
      const float hr = floatOf(inputButtonHorizontalRadius.get());
      // The bevel is flat up to d from the core and rises to 1 at R. With R = 12 and hr = 5, d = 7
      // and k = 5, so the kernel gets 0.2 and -1.4: at distance 7 it computes 1.4 - 1.4 = 0, at 12
      // it computes 2.4 - 1.4 = 1.
      const float d = R - hr, k = R - d;
      Ref<JXVector> lo = vector2(g.x0, g.y0), hi = vector2(g.x1, g.y1);
      Ref<MRNumber> ik = number(1 / k), ndk = number(-d / k);
      return shade(kPane, &g_pane,
                   {H.get(), lo.get(), hi.get(), radius.get(), ik.get(), ndk.get(), opacity, msize.get()});
    }
    default: {
      // The normal lies across the pole's axis only, so the shading does not change along its
      // length.
      const PoleVectors v = poleVectors(g, boolOf(inputPoleHorizontal.get()));
      return shade(kPole, &g_pole,
                   {H.get(), v.el.get(), v.er.get(), v.s0.get(), v.d.get(), v.n.get(), radius.get(), inverse.get(),
                    opacity, msize.get()});
    }
  }
}
