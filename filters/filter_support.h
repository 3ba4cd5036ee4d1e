// Small helpers the built-in filters share: attribute entries, the
// single-precision tolerance test of the identity shortcuts, handing out a
// result autoreleased and the test for numbers without a meaning.
#pragma once

#include <initializer_list>
#include <utility>

#include "image/api/filters/jx_filter.h"
#include "image/api/jx_image.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/number.h"
#include "platform/razador/string.h"

namespace filter_support {

inline Ref<MRString> S(const char* text) { return MRString::stringWithUTF8String(text); }

// An attribute dictionary of one input: the type (an attribute type name,
// or null for none) and number-valued entries by key.
Ref<MRDictionary> numberAttributes(const char* type, std::initializer_list<std::pair<const char*, double>> entries);

// An attribute dictionary of a position input: its type and a default.
Ref<MRDictionary> positionAttribute(double x, double y);

// The tolerance test of the identity shortcuts: the absolute value of a
// single-precision difference, widened to double, strictly below 0.001.
inline bool withinTolerance(float difference) {
  return static_cast<double>(difference < 0 ? -difference : difference) < 0.001;
}

// The image retained once and autoreleased, as outputImage hands it out;
// null stays null. The very object is returned, never a copy.
inline MRObject* autoreleased(const Ref<JXImage>& image) {
  return image ? Ref<JXImage>(image).leak()->autorelease() : nullptr;
}

// A number input read in single precision; nil reads as 0.
inline float floatOf(const MRNumber* number) { return number ? number->floatValue() : 0.0f; }

// True when one of the filter's inputs holds a number that is NaN or
// infinite: a number input (also one beyond the single-precision range,
// which reads as infinite with floatValue), a component of a vector or a
// colour, or an entry of an affine transform. Every built-in filter's
// outputImage hands back inputImage itself then (docs/filters.md).
bool hasNonFiniteNumber(JXFilter* filter);

}  // namespace filter_support
