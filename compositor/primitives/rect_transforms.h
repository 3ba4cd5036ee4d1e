#ifndef HELVIN_COMPOSITOR_PRIMITIVES_RECT_TRANSFORMS_H
#define HELVIN_COMPOSITOR_PRIMITIVES_RECT_TRANSFORMS_H

// Points, rectangles and transforms of the drawing code: joining a layer's
// transform to its parent's, mapping rectangles both ways (translation-only
// transforms only translate), the clip test, and the texture filter bits
// that say whether a rectangle's edges fall between device pixels.

#include <cstdint>

#include "compositor/context/filter_bits.h"
#include "compositor/context/gstate.h"
#include "helvin/DXGeometry.h"
#include "helvin/LVTransform3D.h"

namespace LV::OGL {

// a := a x b (a applied first). Two non-affine transforms join only when b
// is a 2D affine transform plus a z translation (which is then dropped);
// otherwise a is unchanged and the result is false.
bool maybe_concatenate(LVTransform3D &a, LVTransform3D const &b);
// A scale-free translation: the diagonal equals m44 and every other
// element but the translation row is 0 (within 0.001).
bool transform_simple_p(LVTransform3D const &m);
void point_apply_transform(DXPoint &p, LVTransform3D const &m, bool translation_only);
void rect_apply_transform(DXRect &r, LVTransform3D const &m, bool translation_only);
// Maps r back through the inverse of m (a failed inversion leaves r).
void rect_unapply_inverse_transform(DXRect &r, LVTransform3D const &m, bool translation_only);
// Whether r, rounded out to whole pixels, touches g's clip.
bool rect_intersects_clip_p(Gstate const &g, DXRect const &r);

// The identity, for Gstates that have no transform.
LVTransform3D const &gstate_transform(Gstate const &g);

}  // namespace LV::OGL

#endif
