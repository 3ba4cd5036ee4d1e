// The rectangle sampler routines of every served format.

#include "image/cpu/jit/sampler_kernels.h"
#include "image/cpu/jit/samplers.h"

using fe_jit_sampling::linear_rect;
using fe_jit_sampling::nearest_rect;
using fe_jit_sampling::Outputs;

// Defines the rectangle routines by stamping out thin wrappers around nearest_rect and linear_rect
// for each listed format. The wrappers gather the four output pointers into Outputs and discard z,
// which is present only because all routines share one signature. The first flag after the format
// selects the black value outside the texture instead of the clamped texel alone. The _avx2
// variants set a further flag, with which linear_rect hands four pixels to AVX2 code when all
// their footprints lie inside, and otherwise continues on the common path.
#define FE_JIT_DEFINE_RECT(F)                                                          \
  void sample_rect_nearest_clamp_##F(FE_JIT_SAMPLER_ARGS) {                            \
    (void)z;                                                                           \
    nearest_rect<fe_sampler::F, false>(state, Outputs{{out0, out1, out2, out3}}, x, y); \
  }                                                                                    \
  void sample_rect_nearest_black_##F(FE_JIT_SAMPLER_ARGS) {                            \
    (void)z;                                                                           \
    nearest_rect<fe_sampler::F, true>(state, Outputs{{out0, out1, out2, out3}}, x, y);  \
  }                                                                                    \
  void sample_rect_linear_clamp_##F(FE_JIT_SAMPLER_ARGS) {                             \
    (void)z;                                                                           \
    linear_rect<fe_sampler::F, false>(state, Outputs{{out0, out1, out2, out3}}, x, y);  \
  }                                                                                    \
  void sample_rect_linear_black_##F(FE_JIT_SAMPLER_ARGS) {                             \
    (void)z;                                                                           \
    linear_rect<fe_sampler::F, true>(state, Outputs{{out0, out1, out2, out3}}, x, y);   \
  }

// For RGB_8 this yields sample_rect_nearest_clamp_RGB_8 and its three siblings, built on
// fe_sampler::RGB_8, so a format added to the list needs a texel reader of the same name. The
// declarations expand from the same list.
FE_JIT_SAMPLER_FORMATS(FE_JIT_DEFINE_RECT)

#define FE_JIT_DEFINE_WIDE(F)                                                                \
  void sample_rect_linear_clamp_##F##_avx2(FE_JIT_SAMPLER_ARGS) {                            \
    (void)z;                                                                                 \
    linear_rect<fe_sampler::F, false, true>(state, Outputs{{out0, out1, out2, out3}}, x, y); \
  }                                                                                          \
  void sample_rect_linear_black_##F##_avx2(FE_JIT_SAMPLER_ARGS) {                            \
    (void)z;                                                                                 \
    linear_rect<fe_sampler::F, true, true>(state, Outputs{{out0, out1, out2, out3}}, x, y);  \
  }

FE_JIT_WIDE_FORMATS(FE_JIT_DEFINE_WIDE)
