/*
 * Turns loosely typed option objects into floats, points, rectangles and transforms, and wraps
 * plain numbers back into objects. Two checked casts at the top decide whether a value has the
 * right type and length, and the converters fall back to a fixed default when it does not. Array
 * elements are read through the float converter, so they follow the same rules as single numbers.
 */
#include "image/engine/value_converters.h"

#include <cmath>

#include "image/engine/region_object.h"
#include "platform/dizuzi/geometry.h"
#include "platform/razador/array.h"
#include "platform/razador/number.h"

namespace {

// A number other than a boolean.
const MRNumber *number_of(const MRObject *value) {
  // dynamic_cast turns a null pointer into null, so the callers need no null check of their own.
  auto *number = dynamic_cast<const MRNumber *>(value);
  return number != nullptr && !number->isBoolean() ? number : nullptr;
}

// The array when it has exactly n elements.
const MRArray *array_of(const MRObject *value, size_t n) {
  auto *array = dynamic_cast<const MRArray *>(value);
  return array != nullptr && array->count() == n ? array : nullptr;
}

// The double result has float precision: 16777217 arrives as 16777216. An element that is not a
// number reads as 0, so {1, true, 3, 4} becomes a rectangle with y = 0 and is not rejected.
double element(const MRArray *array, size_t index) { return fe_BQNumber_to_float(array->objectAtIndex(index)); }

}  // namespace

float fe_float_value(const MRObject *value, float default_value) {
  const MRNumber *number = number_of(value);
  return number != nullptr ? number->floatValue() : default_value;
}

float fe_BQNumber_to_float(const MRObject *value) {
  const MRNumber *number = number_of(value);
  return number != nullptr ? number->floatValue() : 0.0f;
}

Ref<MRNumber> fe_int_to_BQNumber(int32_t value) { return MRNumber::numberWithInt(value); }

Ref<MRNumber> fe_float_to_BQNumber(float value) { return MRNumber::numberWithFloat(value); }

void fe_BQArray_to_DXAffineTransform(DXAffineTransform *out, const MRObject *value) {
  const MRArray *array = array_of(value, 6);
  if (array == nullptr) {
    *out = DXAffineTransform{1, 0, 0, 1, 0, 0};
    return;
  }
  *out = DXAffineTransform{element(array, 0), element(array, 1), element(array, 2),
                           element(array, 3), element(array, 4), element(array, 5)};
}

void fe_BQArray_to_DXRect(DXRect *out, const MRObject *value) {
  const MRArray *array = array_of(value, 4);
  if (array == nullptr) {
    *out = DXRectNull;
    return;
  }
  *out = DXRect{{element(array, 0), element(array, 1)}, {element(array, 2), element(array, 3)}};
}

DXPoint fe_BQArray_to_DXPoint(const MRObject *value) {
  const MRArray *array = array_of(value, 2);
  if (array == nullptr) return DXPoint{0, 0};
  return DXPoint{element(array, 0), element(array, 1)};
}

void fe_DXRectIntegralInterior(DXRect *out, DXRect rect) {
  rect = DXRectStandardize(rect);
  // The far edges are rounded down, not the size. With x = 0.5 and width 3, the edges 0.5 and 3.5
  // become 1 and 3, giving width 2.
  double x0 = std::ceil(rect.origin.x);
  double y0 = std::ceil(rect.origin.y);
  double x1 = std::floor(rect.origin.x + rect.size.width);
  double y1 = std::floor(rect.origin.y + rect.size.height);
  *out = DXRect{{x0, y0}, {x1 - x0, y1 - y0}};
}

bool fe_rect_value(const MRObject *value, DXRect *out) {
  if (value == nullptr) return false;
  if (dynamic_cast<const MRArray *>(value) != nullptr) {
    // True means that out was written, not that the array was well formed: three elements give
    // DXRectNull and still true.
    fe_BQArray_to_DXRect(out, value);
    return true;
  }
  // Region objects give their bounds; any other object is refused.
  if (BQGetTypeID(value) != fe_region_type_id()) return false;
  fe_region_bounds(out, value);
  return true;
}
