// The named nearest members of the sampler family, instances of the loops of
// sample_kernels.h.

#include "image/cpu/sampler/sample_kernels.h"
#include "image/cpu/sampler/sampler_family.h"

using namespace fe_sampler;

// D only forms the name; IS3D picks the loop, so the two must agree, or a member named 3D would
// ignore z.
#define NEAREST(D, F, W, IS3D)                                                                \
  void sample_nearest_##D##_##F##_##W(const fe_bitmap_struct *bitmap, const int32_t *fixed,   \
                                      const float *border, float *out, int32_t count) {       \
    sample_nearest<F, FE_WRAP_##W, IS3D>(bitmap, fixed, border, out, count);                  \
  }
#define NEAREST_2D(F) NEAREST(2D, F, BLACK, false) NEAREST(2D, F, CLAMP, false) NEAREST(2D, F, PERIODIC, false)

// RGB_8 has BLACK alone. Its other nearest loops, and those of formats absent here, are
// instantiated in the chooser's tables.
NEAREST_2D(INTENSITY_F)
NEAREST(3D, INTENSITY_F, CLAMP, true)
NEAREST(2D, RGB_8, BLACK, false)
NEAREST_2D(BGRA_8)
NEAREST(3D, BGRA_8, CLAMP, true)
NEAREST_2D(ARGB_8)
NEAREST(3D, ARGB_8, CLAMP, true)
NEAREST_2D(RGBA_8)
NEAREST(3D, RGBA_8, CLAMP, true)
NEAREST_2D(RGBA_16)
NEAREST(3D, RGBA_16, CLAMP, true)
