// The per-call state of generated code: the sampler state of every texture
// unit, with the routine its record selects, and the kernel arguments.
#include <cstdio>
#include <cstring>

#include "image/cpu/jit/jit_program.h"
#include "image/cpu/jit/jit_thread_mode.h"
#include "image/cpu/jit/sampler_family.h"
#include "image/cpu/texture_ref.h"
#include "image/engine/bitmap.h"
#include "image/engine/format.h"

namespace {

thread_local uint32_t t_caller_control = 0x1F80;

// The family's name of a texel format, after folding the formats that
// share a layout; null for a format the family has no routine for.
const char *family_format(uint32_t format) {
  switch (format) {
    case FE_FORMAT_INTEN_8: return "INTENSITY_8";
    case FE_FORMAT_INTEN_16: return "INTENSITY_16";
    case FE_FORMAT_INTEN_F: return "INTENSITY_F";
    case FE_FORMAT_RGB_8: return "RGB_8";
    case FE_FORMAT_BGRA_8: case FE_FORMAT_BGRX_8: return "BGRA_8";
    case FE_FORMAT_ARGB_8: case FE_FORMAT_XRGB_8: return "ARGB_8";
    case FE_FORMAT_RGBA_8: return "RGBA_8";
    case FE_FORMAT_RGB_16: return "RGB_16";
    case FE_FORMAT_RGBA_16: case FE_FORMAT_RGBA_14v0: case FE_FORMAT_RGBA_14: return "RGBA_16";
    case FE_FORMAT_RGB_F: return "RGB_F";
    case FE_FORMAT_RGBA_F: return "RGBA_F";
    default: return nullptr;
  }
}

void put4(float *v, float f) {
  for (int k = 0; k < 4; k++) v[k] = f;
}
void put4_bits(float *v, uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, 4);
  put4(v, f);
}

}  // namespace

namespace fe_jit {

uint32_t caller_control() { return t_caller_control; }
CallerControl::CallerControl(uint32_t csr) : saved_(t_caller_control) { t_caller_control = csr; }
CallerControl::~CallerControl() { t_caller_control = saved_; }

}  // namespace fe_jit

const char *fe_jit_sampler_name(const fe_fragment_texture_unit *unit, char *buffer, size_t size) {
  const fe_bitmap_struct *b = unit ? unit->bitmap : nullptr;
  const char *format = b ? family_format(b->format & 0x3F) : nullptr;
  // Textures whose rows or slices are too far apart for the family's
  // 32-bit address arithmetic, or that run backwards, take the general
  // routine.
  bool addressable = b && b->data && b->rowbytes > 0 && b->rowbytes <= 65536 && b->imagebytes >= 0 &&
                     b->imagebytes <= 0x7FFFFFFF;
  if (format && addressable && unit->target == FE_TARGET_RECT &&
      (unit->filter == FE_FILTER_NEAREST || unit->filter == FE_FILTER_LINEAR) &&
      (unit->wrap == FE_WRAP_BLACK || unit->wrap == FE_WRAP_CLAMP)) {
    std::snprintf(buffer, size, "sample_rect_%s_%s_%s", unit->filter == FE_FILTER_NEAREST ? "nearest" : "linear",
                  unit->wrap == FE_WRAP_BLACK ? "black" : "clamp", format);
    return buffer;
  }
  if (format && addressable && unit->target == FE_TARGET_3D && unit->filter == FE_FILTER_LINEAR &&
      unit->wrap == FE_WRAP_CLAMP &&
      (!std::strcmp(format, "ARGB_8") || !std::strcmp(format, "RGBA_8") || !std::strcmp(format, "RGBA_F"))) {
    std::snprintf(buffer, size, "sample_3d_linear_clamp_%s", format);
    return buffer;
  }
  std::snprintf(buffer, size, "sample_any");
  return buffer;
}

fe_jit_sampler_fn fe_jit_sampler_for(const fe_fragment_texture_unit *unit) {
  char name[64];
  fe_jit_sampler_fn f = fe_jit_find_sampler(fe_jit_sampler_name(unit, name, sizeof name));
  return f ? f : fe_jit_sample_any;
}

void fe_jit_sample_any(const fe_jit_sampler_state *state, float *out0, float *out1, float *out2, float *out3,
                       __m128 x, __m128 y, __m128 z) {
  alignas(16) float xs[4], ys[4], zs[4];
  _mm_store_ps(xs, x);
  _mm_store_ps(ys, y);
  _mm_store_ps(zs, z);
  alignas(16) float coords[16], texels[16];
  for (int k = 0; k < 4; k++) {
    coords[4 * k] = xs[k];
    coords[4 * k + 1] = ys[k];
    coords[4 * k + 2] = zs[k];
    coords[4 * k + 3] = 0.0f;
  }
  // The state's texture field holds the unit's sampling record.
  const auto *unit = reinterpret_cast<const fe_fragment_texture_unit *>(state->texture);
  const uint32_t code = _mm_getcsr();
  _mm_setcsr(fe_jit::caller_control());
  fe_fragment_dependent_texture_ref__sse(unit, 4, texels, coords);
  _mm_setcsr(code);
  float *out[4] = {out0, out1, out2, out3};
  for (int k = 0; k < 4; k++) std::memcpy(out[k], texels + 4 * k, 16);
}

void fe_jit_prepare_state(const fe_jit_program *program, const fe_fragment_state *state, uint8_t *scratch) {
  auto *states = reinterpret_cast<fe_jit_sampler_state *>(scratch);
  for (int u = 0; u < FE_FRAGMENT_TEXTURE_UNITS; u++) {
    const fe_fragment_texture_unit *unit = fe_fragment_unit_or_null(state->units[u]);
    fe_jit_sampler_state &s = states[u];
    std::memset(&s, 0, sizeof s);
    s.routine = fe_jit_sampler_for(unit);
    s.texture = reinterpret_cast<const fe_sw_texture_struct *>(unit);
    const fe_bitmap_struct *b = unit->bitmap;
    s.data = b ? static_cast<const uint8_t *>(b->data) : nullptr;
    put4(s.width, unit->width);
    put4(s.height, unit->height);
    put4(s.depth, unit->depth);
    put4(s.width_limit, unit->width - 1.0f);
    put4(s.height_limit, unit->height - 1.0f);
    put4(s.depth_limit, unit->depth - 1.0f);
    std::memcpy(s.black, unit->border, 16);
    if (b) {
      s.rowbytes[0] = s.rowbytes[1] = static_cast<uint32_t>(b->rowbytes);
      s.imagebytes[0] = s.imagebytes[1] = static_cast<uint32_t>(b->imagebytes);
      uint32_t bpp = fe_format_bits_per_pixel(b->format & 0x3F) / 8u;
      for (uint32_t &v : s.bytes_per_texel) v = bpp;
    }
    put4(s.half, 0.5f);
    put4(s.one, 1.0f);
    put4_bits(s.almost_one, 0x3F7FBE77);
    put4_bits(s.epsilon, 0x3A83126F);
    put4_bits(s.inv_255, 0x3B808081);
    put4_bits(s.inv_65535, 0x37800080);
  }
  uint32_t given = state->params ? state->param_count : 0;
  auto *locals = reinterpret_cast<float *>(scratch + FE_JIT_LOCALS_OFFSET);
  for (uint32_t n = 0; n < program->locals; n++) {
    if (n < given)
      std::memcpy(locals + 4 * n, state->params + 4 * n, 16);
    else
      std::memset(locals + 4 * n, 0, 16);
  }
}
