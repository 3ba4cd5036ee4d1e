#ifndef HELVIN_COMPOSITOR_SOFTWARE_SW_TEXTURE_H
#define HELVIN_COMPOSITOR_SOFTWARE_SW_TEXTURE_H

// One texture unit resolved for a draw of the software rasteriser, and the
// samplers that turn a span's interpolated attributes into 0xAARRGGBB
// premultiplied pixels.

#include <cstdint>

#include "compositor/software/poly.h"

namespace LV::OGL {

struct SWTexture;

using SWSampler = void (*)(SWTexture const *texture, int image, unsigned mask, ogl_poly_vert const *values,
                           ogl_poly_vert const *dx, ogl_poly_vert const *dy, ogl_poly_vert const *dxy,
                           unsigned char lookup_mode, unsigned n, uint32_t *out);

struct SWTexture {
  uint8_t const *data = nullptr;
  int64_t rowbytes = 0;
  int32_t width = 1, height = 1;
  // The clamp limits of texel addressing in 16.16: width * 65536 - 1 and
  // height * 65536 - 1. Held in 64 bits, as are the texel coordinates, so
  // that textures of 32768 texels and coordinates beyond them do not
  // overflow.
  int64_t max_s = 65535, max_t = 65535;
  float rcp_width = 1, rcp_height = 1;
  SWSampler min = nullptr, mag = nullptr;
  void (*unlock)(void *) = nullptr;
  void *unlock_arg = nullptr;

  // Computes the limits and reciprocals from width and height.
  void set_size(int32_t w, int32_t h);
};

// OpenGL filter enums the samplers are chosen by.
inline constexpr unsigned kGLNearest = 0x2600;
inline constexpr unsigned kGLLinear = 0x2601;
inline constexpr unsigned kGLLinearMipmapLinear = 0x2703;

// Every table has an entry for each of the 14 render formats; formats
// without a sampler of their own (the half-float and float ones) sample
// as opaque white.
inline constexpr unsigned kSWSamplerFormats = 14;
extern SWSampler const sw_nearest_samplers[kSWSamplerFormats];
extern SWSampler const sw_linear_samplers[kSWSamplerFormats];

// The sampler of a filter and render format.
SWSampler sw_sampler_function(unsigned filter, unsigned format);
// The texture's minification or magnification sampler for a span, chosen
// by the footprint of one pixel step.
SWSampler sw_span_sampler(SWTexture const *texture, int image, unsigned mask, ogl_poly_vert const *values,
                          ogl_poly_vert const *dx, ogl_poly_vert const *dy);
// Runs the texture's minification or magnification sampler.
void sw_sample_texture(SWTexture const *texture, int image, unsigned mask, ogl_poly_vert const *values,
                       ogl_poly_vert const *dx, ogl_poly_vert const *dy, ogl_poly_vert const *dxy,
                       unsigned char lookup_mode, unsigned n, uint32_t *out);
// Where the span's n samples by sampler are n consecutive texels of one
// row, each taken as it is (one texel per pixel, none clamped, bilinear
// ones on texel centres), and those texels are 0xAARRGGBB words in memory:
// the first of them, so that a caller may read the samples in place.
// Null for every other span.
uint32_t const *sw_span_texels(SWTexture const *texture, SWSampler sampler, int image, unsigned mask,
                               ogl_poly_vert const *values, ogl_poly_vert const *dx, unsigned char lookup_mode,
                               unsigned n);
// sw_span_texels for count rows of a run (see ogl_poly_rows_function):
// texels[k] for the row of values after k steps of the attributes moving
// (step[i] added for the set bits of moving), values left at the last
// row's. A run whose texture coordinates move only in t tests its
// columns once.
void sw_run_texels(SWTexture const *texture, SWSampler sampler, int image, unsigned mask, ogl_poly_vert *values,
                   ogl_poly_vert const *dx, ogl_poly_vert const *step, unsigned moving, unsigned char lookup_mode,
                   unsigned n, int count, uint32_t const **texels);
// The interpolated vertex colour.
void sw_sample_color(unsigned mask, ogl_poly_vert const *values, ogl_poly_vert const *dx, unsigned n, uint32_t *out);
// Opaque white.
void sw_sample_incomplete(SWTexture const *, int, unsigned, ogl_poly_vert const *, ogl_poly_vert const *,
                          ogl_poly_vert const *, ogl_poly_vert const *, unsigned char, unsigned n, uint32_t *out);
// Coverage of |s| <= 1, |t| <= 1 and of s^2 + t^2 <= 1, in all four channels.
void sw_sample_square(SWTexture const *, int image, unsigned mask, ogl_poly_vert const *values,
                      ogl_poly_vert const *dx, ogl_poly_vert const *dy, ogl_poly_vert const *dxy, unsigned char,
                      unsigned n, uint32_t *out);
void sw_sample_circle(SWTexture const *, int image, unsigned mask, ogl_poly_vert const *values,
                      ogl_poly_vert const *dx, ogl_poly_vert const *dy, ogl_poly_vert const *dxy, unsigned char,
                      unsigned n, uint32_t *out);

// 4:2:2 video texels: pair points at the two-texel group (4 bytes), second
// says which of its two texels is wanted.
uint32_t LOAD_CbYCrY8(uint8_t const *pair, bool second);
uint32_t LOAD_YCbYCr8(uint8_t const *pair, bool second);

}  // namespace LV::OGL

#endif
