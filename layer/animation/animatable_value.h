// Arithmetic of animatable values, as client-side evaluation of animations
// needs it: interpolation toward another value, addition of a multiple of
// another value, and the distance to another value (for paced keyframes).
// Numbers, points, sizes, rectangles, 3D and affine transforms, arrays,
// 2D-graphics colours and paths, and the image API's colour and vector
// classes (recognised by class name, "JXColor" and "JXVector"). Other
// values switch from the receiver to the other at fraction 0.5.
//
// Every result is a new reference (possibly to one of the operands);
// operands are never changed.
#pragma once

#include <cstdint>

#include "platform/runtime/object.h"
#include "platform/runtime/ref.h"

// The value between a (fraction 0) and b (fraction 1).
Ref<MRObject> LV_interpolateValue(MRObject* a, MRObject* b, float fraction);
// a + k × b.
Ref<MRObject> LV_addValue(MRObject* a, MRObject* b, int32_t k);
// The distance from a to b (1 for kinds without a measure).
double LV_distanceToValue(MRObject* a, MRObject* b);
