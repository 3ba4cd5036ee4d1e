// Geometry flags of a transform and of a rectangle drawn through it.

#include "compositor/context/filter_bits.h"

#include <cmath>

#include "compositor/context/image.h"
#include "toolkit/transform3d.h"

namespace LV::OGL {

namespace {

// Classifies how a transform disturbs pixel-exact sampling, as a set of flags. The transform's
// translation, scale and shape are tested first; the rectangle variant starts from those flags and
// maps two opposite corners to look for further off-grid edges. A coordinate within 0.001 of an
// integer counts as on the grid, so 10.0005 passes and 10.5 does not.
bool off_grid(double v) { return std::fabs(v - std::nearbyint(v)) > 0.001; }

DXPoint apply(LVTransform3D const &m, double x, double y) {
  double const w = m.m14 * x + m.m24 * y + m.m44;
  double const s = w != 0 ? 1 / w : 1;
  return {(m.m11 * x + m.m21 * y + m.m41) * s, (m.m12 * x + m.m22 * y + m.m42) * s};
}

}  // namespace

uint32_t transform_filter_bits(LVTransform3D const &m, bool translation_only) {
  double s = 1, s2 = 1;
  // The translation is divided by m44 before the grid test: m41 = 21 with m44 = 2 moves by 10.5,
  // off the grid.
  if (std::fabs(m.m44 - 1) >= 0.001) {
    s = 1 / m.m44;
    s2 = s * s;
  }
  uint32_t bits = 0;
  if (off_grid(s * m.m41)) bits |= kBindXOffGrid;
  if (off_grid(s * m.m42)) bits |= kBindYOffGrid;
  if (translation_only) return bits;
  double const x = m.m11 * m.m11 + m.m12 * m.m12 * s2;
  double const y = m.m21 * m.m21 + m.m22 * m.m22 * s2;
  if (x < 0.999) bits |= kBindXShrinks;
  if (x > 1.001) bits |= kBindXGrows;
  if (y < 0.999) bits |= kBindYShrinks;
  if (y > 1.001) bits |= kBindYGrows;
  // A rotation or skew by whole pixels still puts edges between pixels, so both axes are flagged.
  if (!(bits & (kBindXOffGrid | kBindYOffGrid)) && !LVTransform3DIsRectilinear(&m))
    bits |= kBindXOffGrid | kBindYOffGrid;
  return bits;
}

uint32_t rect_transform_filter_bits(DXRect const &r, LVTransform3D const &m, bool translation_only) {
  uint32_t bits = transform_filter_bits(m, translation_only);
  if ((bits & (kBindXOffGrid | kBindYOffGrid)) == (kBindXOffGrid | kBindYOffGrid)) return bits;
  // With no bits the transform moves by whole pixels: the corners keep
  // their fractions unmapped.
  DXPoint corners[2] = {r.origin, {r.origin.x + r.size.width, r.origin.y + r.size.height}};
  if (bits)
    for (DXPoint &p : corners) p = apply(m, p.x, p.y);
  // Scaling can break the grid without any translation: a right edge at 3 scaled by 0.5 lands on
  // 1.5.
  for (DXPoint const &p : corners)
    if (!(bits & kBindXOffGrid) && off_grid(p.x)) bits |= kBindXOffGrid;
  for (DXPoint const &p : corners)
    if (!(bits & kBindYOffGrid) && off_grid(p.y)) bits |= kBindYOffGrid;
  return bits;
}

}  // namespace LV::OGL
