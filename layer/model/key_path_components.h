// Components of structured values in key paths: the coordinates of points,
// the extents of sizes, the origin and size of rects, and the rotation,
// scale and translation of 3D and affine transforms.
#pragma once

#include "platform/runtime/object.h"
#include "platform/runtime/ref.h"

// The value type (point, size, rect or 3D transform) of an MRValue with
// exactly that encoding, kLVValueAffineTransform for an MRAffineTransform,
// else 0.
int LVStructuredValueType(const MRObject* value);

// The component of the structured value, boxed (numbers as 32-bit floats,
// origins as point values, sizes and translations as size values); null
// when the value has no such component. A transform that cannot be
// decomposed reads as 0.
Ref<MRObject> LVStructuredValueComponent(const MRObject* value, const char* component);

// A new value of the same kind with the component replaced (numbers by the
// new value's 32-bit float value, origins by its point, sizes and
// translations by its size); null when the value has no such component. A
// transform that cannot be decomposed comes back unchanged.
Ref<MRObject> LVStructuredValueWithComponent(const MRObject* value, const char* component, const MRObject* newValue);
