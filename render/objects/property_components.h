// Components of structured render property values, as the layer's
// property access reads and writes them by the atoms after the property's
// own: the x of a point, the size of a rectangle, the rotation about z of
// a 3D transform, the scale of an affine transform. Reads return the
// number of values written into out (0 when the atoms name nothing); writes
// add to the component when additive is set.
#pragma once

#include <cstddef>

#include "helvin/DXGeometry.h"
#include "helvin/LVAtom.h"
#include "render/objects/vector.h"

namespace LV::Render {

size_t get_point_property(DXPoint point, size_t count, const LVAtom *atoms, double *out);
void set_point_property(DXPoint *point, size_t count, const LVAtom *atoms, bool additive, size_t n,
                        const double *values);

size_t get_size_property(DXSize size, size_t count, const LVAtom *atoms, double *out);
void set_size_property(DXSize *size, size_t count, const LVAtom *atoms, bool additive, size_t n,
                       const double *values);

// Rectangles as origin and size: ("origin") or ("size") with two values,
// ("origin", "x") or ("size", "width") and the like with one.
size_t get_rect_property(const DXRect &rect, size_t count, const LVAtom *atoms, double *out);
void set_rect_property(DXRect *rect, size_t count, const LVAtom *atoms, bool additive, size_t n,
                       const double *values);

// A rect vector (null: the unit rectangle) changed by set_rect_property: a
// new rect vector, or null when the result is the null rectangle.
Ref<Vector> set_rect_vector_property(const Vector *rect, size_t count, const LVAtom *atoms, bool additive, size_t n,
                                     const double *values);

// 3D transforms (null: the identity) through their decomposition with
// Euler angles: scale, translation and rotation, whole or by axis. Writing
// gives a new 16-value vector, also when nothing changed (null when the
// transform cannot be decomposed).
size_t get_transform_property(const Vector *transform, size_t count, const LVAtom *atoms, double *out);
Ref<Vector> set_transform_property(const Vector *transform, size_t count, const LVAtom *atoms, bool additive,
                                   size_t n, const double *values);

// Affine transforms (null: the identity) through scale, angle and the
// rest. Writing gives a new 6-value vector, or null for the identity.
size_t get_affine_property(const Vector *transform, size_t count, const LVAtom *atoms, double *out);
Ref<Vector> set_affine_property(const Vector *transform, size_t count, const LVAtom *atoms, bool additive,
                                size_t n, const double *values);

}  // namespace LV::Render
