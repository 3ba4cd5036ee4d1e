// The inlay: the well the button sits in, a band that follows the
// button's shape, shaded from the inlay map at the inlay opacity.

#include <algorithm>
#include <atomic>

#include "image/api/jx_sampler.h"
#include "uibundle/filters/full_button/full_button.h"
#include "uibundle/filters/full_button/material_shading.h"
#include "uibundle/filters/full_button/pass_support.h"
#include "uibundle/filters/generator_support.h"

using namespace full_button;
using namespace generator_support;

namespace {

// A band kernel: DISTANCE declares float dist (from the shape's core) and
// vec2 dir (the unit direction away from it); U maps the distance to the
// band's coordinate, -1 at its inner and +1 at its outer edge, over a band
// HALF wide on either side of its middle. The surface slopes down towards
// the button across the band.
#define HV_INLAY(NAME, PARAMS, DISTANCE, U, HALF)                                            \
  HV_SHADING_KERNEL(NAME, "inlay", PARAMS,                                                    \
                    DISTANCE "  float u = " U ";\n"                                          \
                    "  float sd = (abs(u) - 1.0) * (" HALF ");\n"                            \
                    "  vec2 n = dir * (-u);\n" HV_COVERAGE("cov", "sd"),                     \
                    "", "cov * opacity")
#define HV_BAND_U "(dist - start) * invWidth * 2.0 - 1.0"
#define HV_BAND_HALF "0.5 * width"
#define HV_RADIAL(Q) "  float dist = length(" Q ");\n  vec2 dir = dist > 0.0 ? " Q " / dist : vec2(0.0);\n"
// The signed distance from the rectangle lo-hi (negative inside).
#define HV_BOX_DISTANCE                                                                      \
  "  vec2 bc = 0.5 * (lo + hi);\n"                                                           \
  "  vec2 bq = abs(p - bc) - 0.5 * (hi - lo);\n"                                              \
  "  vec2 outside = max(bq, vec2(0.0));\n"                                                   \
  "  float ol = length(outside);\n"                                                          \
  "  float dist = ol + min(max(bq.x, bq.y), 0.0);\n"                                         \
  "  vec2 side = sign(p - bc);\n"                                                            \
  "  vec2 dir = ol > 0.0 ? outside / ol * side : (bq.x > bq.y ? vec2(side.x, 0.0) : vec2(0.0, side.y));\n"

const char kRound[] = HV_INLAY("roundInlay",
                               "vec2 center, float scale, float offset, float halfWidth, float opacity, vec2 msize",
                               HV_RADIAL("(p - center)"), "dist * scale + offset", "halfWidth");
const char kLozenge[] =
    HV_INLAY("lozengeInlay",
             "vec2 a, vec2 b, vec2 d, vec2 nrm, float start, float width, float invWidth, float opacity, vec2 msize",
             HV_SD_CAPSULE("core", "a", "b", "d", "0.0") HV_RADIAL("core_q"), HV_BAND_U, HV_BAND_HALF);
#define HV_RECT_BAND_PARAMS "vec2 lo, vec2 hi, float start, float width, float invWidth, float opacity, vec2 msize"
const char kRoundRect[] = HV_INLAY("roundRectInlay", HV_RECT_BAND_PARAMS,
                                   HV_SD_ROUND_BOX("core", "lo", "hi", "0.0") HV_RADIAL("core_q"), HV_BAND_U,
                                   HV_BAND_HALF);
const char kPane[] = HV_INLAY("paneInlay", HV_RECT_BAND_PARAMS,
                              HV_SD_ROUND_BOX("core", "lo", "hi", "0.0") HV_RADIAL("core_q"), HV_BAND_U, HV_BAND_HALF);
const char kRect[] = HV_INLAY("rectInlay", HV_RECT_BAND_PARAMS, HV_BOX_DISTANCE, HV_BAND_U, HV_BAND_HALF);
const char kPole[] = HV_INLAY("poleInlay", HV_RECT_BAND_PARAMS, HV_BOX_DISTANCE, HV_BAND_U, HV_BAND_HALF);
#undef HV_RECT_BAND_PARAMS
#undef HV_BOX_DISTANCE
#undef HV_RADIAL
#undef HV_BAND_HALF
#undef HV_BAND_U
#undef HV_INLAY

std::atomic<JXKernel*> g_round{nullptr}, g_lozenge{nullptr}, g_roundRect{nullptr}, g_pane{nullptr}, g_rect{nullptr},
    g_pole{nullptr};

Ref<JXFilterShape> box(float left, float bottom, float right, float top) {
  return JXFilterShape::shapeWithRect(DXRect{{left, bottom}, {right - left, top - bottom}});
}

}  // namespace

Ref<JXImage> JXFullButton::computeInlay() {
  if (!boolOf(inputShowInlay.get())) return Ref<JXImage>();
  if (floatOf(inputInlayOpacity.get()) == 0) return Ref<JXImage>();
  // Without its map there is nothing to shade from: no inlay layer.
  if (!inputInlayMaterialMap) return Ref<JXImage>();
  Ref<JXSampler> I = JXSampler::samplerWithImage(inputInlayMaterialMap.get());
  const Geometry g = readGeometry(this);
  const double mapRadius = floatOf(inputInlayMapRadius.get());
  Ref<JXVector> msize = JXVector::vectorWithX(2 * mapRadius, 2 * mapRadius);
  const float r = floatOf(inputInlayRadius.get()), t = floatOf(inputInlayThickness.get());
  const float ri = static_cast<float>((1 - static_cast<double>(t)) * r), d = r - ri;
  if (!I || g.type < 0 || g.type > 6 || g.type == 3) return Ref<JXImage>();
  // A band of no width (radius or thickness 0) is no inlay.
  if (r == 0 || (g.type != 4 && g.type != 6 && d == 0)) return Ref<JXImage>();
  MRObject* opacity = inputInlayOpacity.get();
  const MRSelector region = MR_SELECTOR("inlayROI:forRect:");
  auto shade = [&](const char* source, std::atomic<JXKernel*>* slot, std::initializer_list<MRObject*> arguments,
                   const Ref<JXFilterShape>& domain) {
    return applyKernel(this, source, slot, arguments, domain.get(), region);
  };
  Ref<MRNumber> start = number(ri), width = number(d), invWidth = number(1 / d);
  switch (g.type) {
    case 0: {
      Ref<JXVector> centre = vector2(g.cx, g.cy);
      Ref<MRNumber> scale = number(2 / d), offset = number(-(r + ri) / d), half = number(0.5f * d);
      const double side = static_cast<double>(r) + r;
      Ref<JXFilterShape> domain = JXFilterShape::shapeWithRect(DXRect{{g.cx - r, g.cy - r}, {side, side}});
      return shade(kRound, &g_round, {I.get(), centre.get(), scale.get(), offset.get(), half.get(), opacity, msize.get()},
                   domain);
    }
    case 1: {
      const LozengeVectors l = lozengeVectors(g);
      return shade(kLozenge, &g_lozenge,
                   {I.get(), l.a.get(), l.b.get(), l.d.get(), l.n.get(), start.get(), width.get(), invWidth.get(),
                    opacity, msize.get()},
                   box(std::min(g.ax, g.bx) - r, std::min(g.ay, g.by) - r, std::max(g.ax, g.bx) + r,
                       std::max(g.ay, g.by) + r));
    }
    case 2:
    case 5: {
      // A rounded rectangle with a pointer has no inlay.
      if (g.type == 2 && boolOf(inputRoundRectanglePointerShape.get())) return Ref<JXImage>();
      Ref<JXVector> lo = vector2(g.x0, g.y0), hi = vector2(g.x1, g.y1);
      return shade(g.type == 2 ? kRoundRect : kPane, g.type == 2 ? &g_roundRect : &g_pane,
                   {I.get(), lo.get(), hi.get(), start.get(), width.get(), invWidth.get(), opacity, msize.get()},
                   box(g.x0 - r, g.y0 - r, g.x1 + r, g.y1 + r));
    }
    default: {
      // The rectangle and the pole: a band from -r to +r about the edges of
      // the rectangle inset by half a unit; the thickness plays no part.
      const float lx = g.x0 + 0.5f, ly = g.y0 + 0.5f, hx = g.x1 - 0.5f, hy = g.y1 - 0.5f;
      Ref<JXVector> lo = vector2(lx, ly), hi = vector2(hx, hy);
      const float minus = -r, twice = r - minus;
      Ref<MRNumber> s = number(minus), w = number(twice), iw = number(1 / twice);
      return shade(g.type == 4 ? kRect : kPole, g.type == 4 ? &g_rect : &g_pole,
                   {I.get(), lo.get(), hi.get(), s.get(), w.get(), iw.get(), opacity, msize.get()},
                   box(lx - r, ly - r, hx + r, hy + r));
    }
  }
}
