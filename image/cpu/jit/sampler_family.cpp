// The sampler routines by name, and the name of a unit's routine.

#include "image/cpu/jit/sampler_family.h"

#include <cstring>

#include "image/cpu/cpu_features.h"
#include "image/cpu/fragment_state.h"
#include "image/cpu/jit/sampler_setup.h"
#include "image/cpu/jit/samplers.h"
#include "image/engine/format.h"

namespace {

// Names are string literals, so a pointer handed out from these tables stays valid for the whole
// run and the caller never frees it.
struct Entry {
  const char *name;
  fe_jit_sampler_fn routine;
};

// One row per format, in the order of FE_JIT_SAMPLER_FORMATS; the columns
// are nearest clamp, nearest black, linear clamp, linear black.
#define FE_JIT_RECT_ROW(F)                                                                          \
  {{"sample_rect_nearest_clamp_" #F, sample_rect_nearest_clamp_##F},                                \
   {"sample_rect_nearest_black_" #F, sample_rect_nearest_black_##F},                                \
   {"sample_rect_linear_clamp_" #F, sample_rect_linear_clamp_##F},                                  \
   {"sample_rect_linear_black_" #F, sample_rect_linear_black_##F}},
// The row number must equal the format's index in kFormats, which holds because both expand the
// same list. fe_jit_sampler_name computes the column, so reordering the columns means changing
// that sum too.
const Entry kRect[][4] = {FE_JIT_SAMPLER_FORMATS(FE_JIT_RECT_ROW)};

#define FE_JIT_3D_ENTRY(F) {"sample_3d_linear_clamp_" #F, sample_3d_linear_clamp_##F},
const Entry k3D[] = {FE_JIT_SAMPLER_3D_FORMATS(FE_JIT_3D_ENTRY)};

const Entry kAny = {"sample_any", sample_any};

#define FE_JIT_FORMAT_NAME(F) #F,
const char *const kFormats[] = {FE_JIT_SAMPLER_FORMATS(FE_JIT_FORMAT_NAME)};
constexpr int kFormatCount = sizeof kFormats / sizeof kFormats[0];
static_assert(sizeof kRect / sizeof kRect[0] == kFormatCount);

// The routines' format that serves an engine format code, or null.
const char *member_format(uint32_t format) {
  // Only the low six bits choose the format; higher bits of the code are ignored here.
  switch (format & 0x3F) {
    case FE_FORMAT_INTEN_8: return "INTENSITY_8";
    case FE_FORMAT_INTEN_16: return "INTENSITY_16";
    case FE_FORMAT_INTEN_F: return "INTENSITY_F";
    case FE_FORMAT_RGB_8: return "RGB_8";
    case FE_FORMAT_BGRX_8:
    case FE_FORMAT_BGRA_8: return "BGRA_8";
    case FE_FORMAT_XRGB_8:
    case FE_FORMAT_ARGB_8: return "ARGB_8";
    case FE_FORMAT_RGBA_8: return "RGBA_8";
    case FE_FORMAT_RGB_16: return "RGB_16";
    case FE_FORMAT_RGBA_16:
    case FE_FORMAT_RGBA_14v0:
    case FE_FORMAT_RGBA_14: return "RGBA_16";
    case FE_FORMAT_RGB_F: return "RGB_F";
    case FE_FORMAT_RGBA_F: return "RGBA_F";
    default: return nullptr;
  }
}

// Gives -1 for an unlisted name. fe_jit_sampler_name indexes kRect with the result unchecked, so
// each rectangle format name that member_format returns must be in FE_JIT_SAMPLER_FORMATS.
int format_index(const char *name) {
  for (int i = 0; i < kFormatCount; i++)
    if (std::strcmp(kFormats[i], name) == 0) return i;
  return -1;
}


// The routines with a form for processors with AVX2, that form and its
// eight-pixel form. The nearest routines' four-pixel form is their own.
struct Wide {
  fe_jit_sampler_fn generic, avx2;
  fe_jit_sampler8_fn eight;
};
#define FE_JIT_WIDE_ROW(F)                                                                                \
  {sample_rect_linear_clamp_##F, sample_rect_linear_clamp_##F##_avx2, sample8_rect_linear_clamp_##F##_avx2}, \
      {sample_rect_linear_black_##F, sample_rect_linear_black_##F##_avx2, sample8_rect_linear_black_##F##_avx2}, \
      {sample_rect_nearest_clamp_##F, sample_rect_nearest_clamp_##F, sample8_rect_nearest_clamp_##F##_avx2},   \
      {sample_rect_nearest_black_##F, sample_rect_nearest_black_##F, sample8_rect_nearest_black_##F##_avx2},
const Wide kWide[] = {FE_JIT_WIDE_FORMATS(FE_JIT_WIDE_ROW)};

// Matches by function address. A routine without a row in kWide, or any routine on a processor
// without AVX2, comes back unchanged.
fe_jit_sampler_fn processor_form(fe_jit_sampler_fn routine) {
  if (fe_cpu_has_avx2())
    for (const Wide &w : kWide)
      if (w.generic == routine) return w.avx2;
  return routine;
}

}  // namespace

// Searches the avx2 column, so it expects a routine as fe_jit_find_sampler returned it. A generic
// linear routine finds no match and gives null, while a nearest one matches because both its
// columns hold the same function.
fe_jit_sampler8_fn fe_jit_eight_pixel_form(fe_jit_sampler_fn routine) {
  if (!routine || !fe_cpu_has_avx2()) return nullptr;
  for (const Wide &w : kWide)
    if (w.avx2 == routine) return w.eight;
  return nullptr;
}

// Names carry no processor suffix; the AVX2 form is chosen here, at lookup. An unknown or null
// name gives null.
fe_jit_sampler_fn fe_jit_find_sampler(const char *name) {
  if (!name) return nullptr;
  if (std::strcmp(name, kAny.name) == 0) return kAny.routine;
  for (const auto &row : kRect)
    for (const Entry &e : row)
      if (std::strcmp(e.name, name) == 0) return processor_form(e.routine);
  // These skip processor_form, since kWide lists rectangle routines only.
  for (const Entry &e : k3D)
    if (std::strcmp(e.name, name) == 0) return e.routine;
  return nullptr;
}

// Never returns null: any combination without a routine of its own gets the name of sample_any.
const char *fe_jit_sampler_name(uint32_t wrap, uint32_t filter, uint32_t format, uint32_t target) {
  const char *f = member_format(format);
  if (!f) return kAny.name;
  const bool linear = filter == FE_FILTER_LINEAR;
  // Linear with black wrap gives column 2 + 1 = 3, the linear black entry; nearest with clamp
  // gives 0.
  if (target == FE_TARGET_RECT && (linear || filter == FE_FILTER_NEAREST) &&
      (wrap == FE_WRAP_BLACK || wrap == FE_WRAP_CLAMP))
    return kRect[format_index(f)][(linear ? 2 : 0) + (wrap == FE_WRAP_BLACK ? 1 : 0)].name;
  // The format is compared after the prefix, which must stay the same as in FE_JIT_3D_ENTRY. A
  // format without a 3D entry leaves the loop and falls back to sample_any.
  if (target == FE_TARGET_3D && linear && wrap == FE_WRAP_CLAMP)
    for (const Entry &e : k3D)
      if (std::strcmp(e.name + std::strlen("sample_3d_linear_clamp_"), f) == 0) return e.name;
  return kAny.name;
}
