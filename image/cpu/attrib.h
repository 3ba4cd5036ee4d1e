#ifndef HELVIN_IMAGE_CPU_ATTRIB_H
#define HELVIN_IMAGE_CPU_ATTRIB_H

#include <cstdint>

#include "image/cpu/fragment_state.h"

// Fills count vectors of a fragment attribute for the pixels x, x + 1, ...
// of the span's current row: 17 and 37 the state's primary colour, 18 and 38
// its secondary colour, 21 to 36 texture coordinate set (attribute - 21)
// interpolated at the pixel centres, value(p) = left + (p + 0.5 - left x) *
// (right - left) / (right x - left x), stepped by repeated addition. A set
// the span does not carry reads as zeros; other attributes leave out as it
// was.
void fe_fragment_attrib_n__sse(const fe_fragment_state *state, uint32_t count, const fe_span *span,
                               int32_t x, float *out, uint32_t attribute);

#endif
