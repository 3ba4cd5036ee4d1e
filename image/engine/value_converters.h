#ifndef HELVIN_IMAGE_ENGINE_VALUE_CONVERTERS_H
#define HELVIN_IMAGE_ENGINE_VALUE_CONVERTERS_H

#include <cstdint>

#include "helvin/DXGeometry.h"
#include "platform/runtime/ref.h"

// Converters between option values (base-library numbers and arrays) and the
// engine's plain values, with the defaults the engine relies on when a value
// has the wrong type. Values pass through 32-bit floats.

class MRNumber;
class MRObject;

// A number as a float; anything else (booleans and null included) gives the default.
float fe_float_value(const MRObject *value, float default_value);
// A number as a float; 0 for anything else.
float fe_BQNumber_to_float(const MRObject *value);

Ref<MRNumber> fe_int_to_BQNumber(int32_t value);
Ref<MRNumber> fe_float_to_BQNumber(float value);

// An array of exactly six elements as (a, b, c, d, tx, ty); else the identity.
void fe_BQArray_to_DXAffineTransform(DXAffineTransform *out, const MRObject *value);
// An array of exactly four elements as (x, y, width, height); else the null rectangle.
void fe_BQArray_to_DXRect(DXRect *out, const MRObject *value);
// An array of exactly two elements as (x, y); else (0, 0).
DXPoint fe_BQArray_to_DXPoint(const MRObject *value);

// The largest whole-pixel rectangle inside a rectangle (standardised first).
void fe_DXRectIntegralInterior(DXRect *out, DXRect rect);

// An array (converted as above, whatever its length) or a region object (its
// bounds) as a rectangle: true. Null or any other object: false, out untouched.
bool fe_rect_value(const MRObject *value, DXRect *out);

#endif
