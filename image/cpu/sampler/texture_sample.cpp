// The sampler chooser: one look-up per run by format, filter, dimension and
// wrap mode.

#include "image/cpu/sampler/sample_kernels.h"
#include "image/cpu/sampler/sampler_family.h"
#include "image/engine/format.h"

using namespace fe_sampler;

namespace {

using Nearest = void (*)(const fe_bitmap_struct *, const int32_t *, const float *, float *, int32_t);
using Linear = void (*)(const fe_bitmap_struct *, const int32_t *, const float *, const float *,
                        const float *, float *, int32_t);

// Members in the order 3D, BLACK, CLAMP, PERIODIC.
struct Members {
  // Both arrays share one index, so the table macros below and the index computed in
  // fe_fragment_texture_sample must keep this same order.
  Nearest nearest[4];
  Linear linear[4];
};

// The initializer order is the contract here: all entries have the same function type, so a
// swapped pair would compile and sample with the wrong wrap mode.
#define LINEAR_OF(F)                                                                        \
  {                                                                                         \
    sample_linear_3D_##F##_CLAMP, sample_linear_2D_##F##_BLACK, sample_linear_2D_##F##_CLAMP, \
        sample_linear_2D_##F##_PERIODIC                                                     \
  }
#define NEAREST_OF(F)                                                                          \
  {                                                                                            \
    sample_nearest_3D_##F##_CLAMP, sample_nearest_2D_##F##_BLACK, sample_nearest_2D_##F##_CLAMP, \
        sample_nearest_2D_##F##_PERIODIC                                                       \
  }
// Formats whose nearest sampling has no named member.
#define NEAREST_HERE(F)                                                                     \
  {                                                                                         \
    sample_nearest<F, FE_WRAP_CLAMP, true>, sample_nearest<F, FE_WRAP_BLACK, false>,        \
        sample_nearest<F, FE_WRAP_CLAMP, false>, sample_nearest<F, FE_WRAP_PERIODIC, false> \
  }

// One constant table per texel layout; formats that share a layout share a table through
// members_of.
const Members kIntensity8{NEAREST_HERE(INTENSITY_8), LINEAR_OF(INTENSITY_8)};
const Members kIntensity16{NEAREST_HERE(INTENSITY_16), LINEAR_OF(INTENSITY_16)};
const Members kIntensityF{NEAREST_OF(INTENSITY_F), LINEAR_OF(INTENSITY_F)};
// Written out because RGB_8 has a named nearest member for 2D BLACK only; the other three entries
// instantiate the template here.
const Members kRGB8{{sample_nearest<RGB_8, FE_WRAP_CLAMP, true>, sample_nearest_2D_RGB_8_BLACK,
                     sample_nearest<RGB_8, FE_WRAP_CLAMP, false>,
                     sample_nearest<RGB_8, FE_WRAP_PERIODIC, false>},
                    LINEAR_OF(RGB_8)};
const Members kRGB16{NEAREST_HERE(RGB_16), LINEAR_OF(RGB_16)};
const Members kRGBF{NEAREST_HERE(RGB_F), LINEAR_OF(RGB_F)};
const Members kBGRA8{NEAREST_OF(BGRA_8), LINEAR_OF(BGRA_8)};
const Members kARGB8{NEAREST_OF(ARGB_8), LINEAR_OF(ARGB_8)};
const Members kRGBA8{NEAREST_OF(RGBA_8), LINEAR_OF(RGBA_8)};
const Members kRGBA16{NEAREST_OF(RGBA_16), LINEAR_OF(RGBA_16)};
const Members kRGBAF{NEAREST_HERE(RGBA_F), LINEAR_OF(RGBA_F)};

// Null means that the format has no samplers, and the caller then leaves the output as it was.
const Members *members_of(uint32_t format) {
  switch (format) {
    case FE_FORMAT_INTEN_8: return &kIntensity8;
    case FE_FORMAT_INTEN_16: return &kIntensity16;
    case FE_FORMAT_INTEN_F: return &kIntensityF;
    case FE_FORMAT_RGB_8: return &kRGB8;
    // The X formats share the table of their alpha twins, so the fourth byte comes out as alpha
    // just as it is stored, whereas RGB_8 yields 1.0.
    case FE_FORMAT_BGRX_8:
    case FE_FORMAT_BGRA_8: return &kBGRA8;
    case FE_FORMAT_XRGB_8:
    case FE_FORMAT_ARGB_8: return &kARGB8;
    case FE_FORMAT_RGBA_8: return &kRGBA8;
    case FE_FORMAT_RGB_16: return &kRGB16;
    // The 14-bit formats are read as plain 16-bit words and scaled by 1/65535 like RGBA_16.
    case FE_FORMAT_RGBA_16:
    case FE_FORMAT_RGBA_14v0:
    case FE_FORMAT_RGBA_14: return &kRGBA16;
    case FE_FORMAT_RGB_F: return &kRGBF;
    case FE_FORMAT_RGBA_F: return &kRGBAF;
    default: return nullptr;
  }
}

}  // namespace

void fe_fragment_texture_sample(const fe_bitmap_struct *bitmap, uint32_t filter, uint32_t wrap,
                                const int32_t *fixed, const float *coordinates, float *out,
                                int32_t count, const float *scale, const float *border, bool is3D) {
  // Returns before the bitmap is read; the members themselves do not test it for null.
  if (!bitmap || count <= 0) return;
  // Only the low six bits select the format: 0x54 gives 0x14, which is code 20, so higher bits do
  // not disturb the choice.
  const Members *m = members_of(bitmap->format & 0x3F);
  if (!m) return;
  // The 3D test comes first, which is why the wrap mode has no effect on a 3D sample. A 2D sample
  // with CLAMP takes index 2.
  int which = is3D ? 0 : wrap == FE_WRAP_BLACK ? 1 : wrap == FE_WRAP_CLAMP ? 2 : 3;
  // Both calls go through a pointer once per run of count samples, so the cost of choosing does
  // not grow with the run.
  if (filter == FE_FILTER_LINEAR)
    m->linear[which](bitmap, fixed, coordinates, scale, border, out, count);
  else
    m->nearest[which](bitmap, fixed, border, out, count);
}
