#ifndef HELVIN_IMAGE_CPU_JIT_TAP_SUM_SWITCH_H
#define HELVIN_IMAGE_CPU_JIT_TAP_SUM_SWITCH_H

// The switch of generated code's fused tap sums (tap_sum.h), on its own so
// that code outside the CPU back end can turn it.

#include <cstdint>

// Whether compiled programs that are tap sums draw through the fused loop
// (processors with AVX2 only). Tests and benchmarks switch it to compare;
// answers whether it is now on.
bool fe_jit_tap_sums_enabled();
bool fe_jit_set_tap_sums_enabled(bool on);

// The pixels the fused loop has summed from texels since the process
// began (the rest of its pixels take their taps from the fetch), for tests
// that check the loop ran.
uint64_t fe_jit_tap_sum_inner_pixels();

#endif
