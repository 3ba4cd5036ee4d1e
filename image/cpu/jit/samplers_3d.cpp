// The 3D linear clamp sampler routines.

#include "image/cpu/jit/sampler_kernels.h"
#include "image/cpu/jit/samplers.h"

// Defines the trilinear clamped routines, one for each format in the 3D list, by passing the four
// outputs and all three coordinates to linear_3d with that format's texel reader.
#define FE_JIT_DEFINE_3D(F)                                                                    \
  void sample_3d_linear_clamp_##F(FE_JIT_SAMPLER_ARGS) {                                       \
    fe_jit_sampling::linear_3d<fe_sampler::F>(state, fe_jit_sampling::Outputs{{out0, out1, out2, out3}}, \
                                              x, y, z);                                        \
  }

FE_JIT_SAMPLER_3D_FORMATS(FE_JIT_DEFINE_3D)
