#ifndef HELVIN_COMPOSITOR_SOFTWARE_ROW_COPY_AVX2_H
#define HELVIN_COMPOSITOR_SOFTWARE_ROW_COPY_AVX2_H

// The AVX2 forms of the row copies (row_copy.h), for callers that have
// checked the processor has AVX2.

#include <cstddef>
#include <cstdint>

namespace LV::OGL {

// Copies bytes (at least 32) from in to out, from the end to the start;
// the two do not overlap.
void sw_copy_row_falling_avx2(uint8_t *out, uint8_t const *in, size_t bytes);
// The same from the start to the end.
void sw_copy_row_rising_avx2(uint8_t *out, uint8_t const *in, size_t bytes);

}  // namespace LV::OGL

#endif
