// The named linear members of the sampler family, instances of the loops of
// sample_kernels.h.

#include "image/cpu/sampler/sample_kernels.h"
#include "image/cpu/sampler/sampler_family.h"

using namespace fe_sampler;

// Pastes one function per dimension, format and wrap mode: LINEAR(2D, RGB_8, CLAMP, false) defines
// sample_linear_2D_RGB_8_CLAMP. F is both part of the name and the texel type that the loop loads
// through.
#define LINEAR(D, F, W, IS3D)                                                                    \
  void sample_linear_##D##_##F##_##W(const fe_bitmap_struct *bitmap, const int32_t *fixed,       \
                                     const float *coordinates, const float *scale,               \
                                     const float *border, float *out, int32_t count) {           \
    sample_linear<F, FE_WRAP_##W, IS3D>(bitmap, fixed, coordinates, scale, border, out, count);  \
  }
// 3D comes with CLAMP alone, since the 3D loop clamps its indices on all three axes.
#define LINEAR_ALL(F)                                                               \
  LINEAR(2D, F, BLACK, false) LINEAR(2D, F, CLAMP, false) LINEAR(2D, F, PERIODIC, false) \
  LINEAR(3D, F, CLAMP, true)

// Must list the same formats as sampler_family.h: the chooser's tables take the address of each
// member.
LINEAR_ALL(INTENSITY_8)
LINEAR_ALL(INTENSITY_16)
LINEAR_ALL(INTENSITY_F)
LINEAR_ALL(RGB_8)
LINEAR_ALL(RGB_16)
LINEAR_ALL(RGB_F)
LINEAR_ALL(BGRA_8)
LINEAR_ALL(ARGB_8)
LINEAR_ALL(RGBA_8)
LINEAR_ALL(RGBA_16)
LINEAR_ALL(RGBA_F)
