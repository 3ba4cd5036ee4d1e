#ifndef HELVIN_COMPOSITOR_SOFTWARE_SOURCE_OVER_H
#define HELVIN_COMPOSITOR_SOFTWARE_SOURCE_OVER_H

// The forms of source-over blending, S + scale (D, 256 - alpha (S)) per
// pixel: one for every processor and one for processors with AVX2. The
// blend functions run the AVX2 form where the processor has it; both give
// the same pixels.

#include <cstdint>

namespace LV::OGL {

// Blends n source pixels over n destination pixels.
void sw_source_over_generic(uint32_t const *source, uint32_t *destination, unsigned n);
// The same, eight pixels a step; only on a processor with AVX2.
void sw_source_over_avx2(uint32_t const *source, uint32_t *destination, unsigned n);
// Whether this processor runs the AVX2 form.
bool sw_has_avx2();

}  // namespace LV::OGL

#endif
