// Helpers the distortion filters share: numbers made from floats, vector
// components read as doubles, attribute entries, and the answer to inputs
// whose arithmetic has no result.
#pragma once

#include <initializer_list>
#include <utility>

#include "filters/filter_support.h"
#include "image/api/filters/jx_filter.h"
#include "image/api/jx_image.h"
#include "image/api/jx_vector.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/number.h"

namespace effects {

inline Ref<MRNumber> floatNumber(float v) { return MRNumber::numberWithFloat(v); }

// A vector component as a double; a nil vector or a missing component
// reads as 0.
inline double component(const JXVector* v, size_t i) { return v && i < v->count() ? v->valueAtIndex(i) : 0.0; }

using filter_support::positionAttribute;

// Inputs whose arithmetic divides by zero. When the effect is then empty
// the input is handed back unchanged, otherwise there is no result; either
// way one line names the filter's class and the input.
MRObject* unchangedFor(JXFilter* filter, const char* input, const Ref<JXImage>& image);
MRObject* noResultFor(JXFilter* filter, const char* input);

}  // namespace effects
