#ifndef HELVIN_IMAGE_CPU_JIT_TEXEL_MIX_SWITCH_H
#define HELVIN_IMAGE_CPU_JIT_TEXEL_MIX_SWITCH_H

// The switch of generated code's fused texel mixes (texel_mix.h), on its
// own so that code outside the CPU back end can turn it.

#include <cstdint>

// Whether compiled programs that are texel mixes draw through the fused
// loop. Tests and benchmarks switch it to compare; answers whether it is
// now on.
bool fe_jit_texel_mixes_enabled();
bool fe_jit_set_texel_mixes_enabled(bool on);

// The pixels the fused loop has mixed from texel bytes since the process
// began, for tests that check the byte loop ran.
uint64_t fe_jit_texel_mix_byte_pixels();

#endif
