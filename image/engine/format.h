#ifndef HELVIN_IMAGE_ENGINE_FORMAT_H
#define HELVIN_IMAGE_ENGINE_FORMAT_H

#include <cstdint>

// The engine's pixel formats. A format code is an index into one constant
// table of 35 rows (0 "NIL" to 34 "RGBA_F"); every lookup reads the low six
// bits of the code and treats 35 to 63 as "NIL".

enum fe_format : uint32_t {
  FE_FORMAT_NIL = 0,
  FE_FORMAT_CbYCrY_8 = 1,
  FE_FORMAT_YCbYCr_8 = 2,
  FE_FORMAT_ALPHA_8 = 3,
  FE_FORMAT_ALPHA_16 = 4,
  FE_FORMAT_ALPHA_H = 5,
  FE_FORMAT_ALPHA_F = 6,
  FE_FORMAT_LUM_8 = 7,
  FE_FORMAT_LUM_16 = 8,
  FE_FORMAT_LUM_H = 9,
  FE_FORMAT_LUM_F = 10,
  FE_FORMAT_INTEN_8 = 11,
  FE_FORMAT_INTEN_16 = 12,
  FE_FORMAT_INTEN_H = 13,
  FE_FORMAT_INTEN_F = 14,
  FE_FORMAT_LUM_ALPHA_8 = 15,
  FE_FORMAT_LUM_ALPHA_16 = 16,
  FE_FORMAT_LUM_ALPHA_H = 17,
  FE_FORMAT_LUM_ALPHA_F = 18,
  FE_FORMAT_RGB_8 = 19,
  FE_FORMAT_BGRX_8 = 20,
  FE_FORMAT_XRGB_8 = 21,
  FE_FORMAT_BGRA_8 = 22,
  FE_FORMAT_ARGB_8 = 23,
  FE_FORMAT_RGBA_8 = 24,
  FE_FORMAT_RGB_16 = 25,
  FE_FORMAT_ARGB_16 = 26,
  FE_FORMAT_RGBA_16 = 27,
  FE_FORMAT_RGBA_14v0 = 28,
  FE_FORMAT_RGBA_14 = 29,
  FE_FORMAT_RGB_H = 30,
  FE_FORMAT_RGBA_H = 31,
  FE_FORMAT_RGB_F = 32,
  FE_FORMAT_ARGB_F = 33,
  FE_FORMAT_RGBA_F = 34,
};

constexpr uint32_t FE_FORMAT_COUNT = 35;

// One row of the format table.
struct fe_format_info {
  char name[16];
  uint32_t gl_internal_format;
  uint32_t gl_format;
  uint32_t gl_type;
  uint32_t tvg_format;  // format code of the pixel conversion library
  uint32_t tvg_type;    // type code of the pixel conversion library
  uint8_t float_p;
  uint8_t alpha_p;
  uint16_t bits_per_pixel;
  uint16_t bits_per_component;
  uint32_t bitmap_info;  // 2D-graphics bitmap info; 0 when it cannot hold the format
  uint8_t raise;         // next wider format; 0 ends the chain
};

// The row of a code (the "NIL" row for undefined codes).
const fe_format_info &fe_format_row(uint32_t format);

// The name of a defined format, or null for a code of 35 or more (the code is
// not masked, so 64 + 22 has no name either).
const char *fe_format_name(uint32_t format);

uint32_t fe_format_gl_internal_format(uint32_t format);
uint32_t fe_format_gl_format(uint32_t format);
uint32_t fe_format_gl_type(uint32_t format);
uint32_t fe_format_tvg_format(uint32_t format);
uint32_t fe_format_tvg_type(uint32_t format);
bool fe_format_float_p(uint32_t format);
bool fe_format_has_alpha_p(uint32_t format);
uint16_t fe_format_bits_per_pixel(uint32_t format);
uint16_t fe_format_bits_per_component(uint32_t format);
uint32_t fe_format_DXBitmapInfo(uint32_t format);
uint32_t fe_format_raise(uint32_t format);

// The format itself when it has alpha, else its raise.
uint32_t fe_format_ensure_alpha(uint32_t format);

// The smallest format that can hold both: wide enough components, alpha when
// either has alpha, float when either is float; "BGRA_8" when the raise chain
// runs out.
uint32_t fe_format_max(uint32_t a, uint32_t b);

#endif
