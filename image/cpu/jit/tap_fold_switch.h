#ifndef HELVIN_IMAGE_CPU_JIT_TAP_FOLD_SWITCH_H
#define HELVIN_IMAGE_CPU_JIT_TAP_FOLD_SWITCH_H

// The switch of generated code's fused tap folds (tap_fold.h), on its own
// so that code outside the CPU back end can turn it.

#include <cstdint>

// Whether compiled programs that are tap folds draw through the fused
// loop. Tests and benchmarks switch it to compare; answers whether it is
// now on.
bool fe_jit_tap_folds_enabled();
bool fe_jit_set_tap_folds_enabled(bool on);

// The pixels the fused loop has folded from texel bytes since the process
// began (the rest of its pixels fold the fetched samples), for tests that
// check the loop ran.
uint64_t fe_jit_tap_fold_inner_pixels();

#endif
