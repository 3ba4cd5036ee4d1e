// Rectangles and affine transforms read uniformly from filter inputs
// (arrays of numbers, vectors or any other object), and arrays of numbers
// built from them. The reading methods are also installed by selector on
// every object ("JX_rect", "JX_affineTransform") and on arrays, with
// JXArrayUtilsInstall; JXVector answers them itself.
#pragma once

#include "helvin/DXGeometry.h"
#include "helvin/HelvinExport.h"
#include "platform/runtime/ref.h"

class MRArray;
class MRObject;

// An array of exactly 4 numbers gives (x, y, width, height), a vector its
// first four values; anything else the null rectangle. Array elements pass
// through 32-bit floats.
HELVIN_EXPORT DXRect JX_rect(const MRObject* object);
// An array of exactly 6 numbers gives (a, b, c, d, tx, ty), a vector its
// first six values; anything else the identity.
HELVIN_EXPORT DXAffineTransform JX_affineTransform(const MRObject* object);

// Arrays of 32-bit float numbers: x, y, width, height and a, b, c, d, tx, ty.
HELVIN_EXPORT Ref<MRArray> JX_arrayWithRect(DXRect rect);
HELVIN_EXPORT Ref<MRArray> JX_arrayWithAffineTransform(DXAffineTransform transform);

// Installs the categories MRObject(JXArrayUtils) and MRArray(JXArrayUtils)
// (once per process).
void JXArrayUtilsInstall();
