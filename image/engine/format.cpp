/*
 * Describes each pixel format by one constant row and answers questions about formats from those
 * rows. A format code is the index of its row, so the table's order must follow the codes. The
 * one-field accessors go through fe_format_row, which accepts any number. The raise field links a
 * format to the next one to try when it lacks something; fe_format_ensure_alpha takes one such
 * step, and fe_format_max follows the links until its conditions hold.
 */
#include "image/engine/format.h"

#include <algorithm>

namespace {

// OpenGL enumerations (the float and half-float ones from the ARB float
// texture extensions) and the platform's YCbCr 4:2:2 extension.
enum : uint32_t {
  ALPHA = 0x1906, RGB = 0x1907, RGBA = 0x1908, LUMINANCE = 0x1909, LUMINANCE_ALPHA = 0x190A,
  BGRA = 0x80E1,
  UNSIGNED_BYTE = 0x1401, UNSIGNED_SHORT = 0x1403, FLOAT = 0x1406, HALF_FLOAT = 0x140B,
  UINT_8888 = 0x8035, UINT_8888_REV = 0x8367,
  ALPHA8 = 0x803C, ALPHA16 = 0x803E, LUMINANCE8 = 0x8040, LUMINANCE16 = 0x8042,
  LUMINANCE8_ALPHA8 = 0x8045, LUMINANCE16_ALPHA16 = 0x8048, INTENSITY8 = 0x804B,
  INTENSITY16 = 0x804D, RGB8 = 0x8051, RGB16 = 0x8054, RGBA8 = 0x8058, RGBA16 = 0x805B,
  RGBA32F = 0x8814, RGB32F = 0x8815, ALPHA32F = 0x8816, INTENSITY32F = 0x8817,
  LUMINANCE32F = 0x8818, LUMINANCE_ALPHA32F = 0x8819, RGBA16F = 0x881A, RGB16F = 0x881B,
  ALPHA16F = 0x881C, INTENSITY16F = 0x881D, LUMINANCE16F = 0x881E, LUMINANCE_ALPHA16F = 0x881F,
  YCBCR_422 = 0x85B9, USHORT_88 = 0x85BA, USHORT_88_REV = 0x85BB,
};

// name, GL internal, GL format, GL type, conversion format, conversion type,
// float, alpha, bits/pixel, bits/component, bitmap info, raise
constexpr fe_format_info kFormats[FE_FORMAT_COUNT] = {
    {"NIL", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {"CbYCrY_8", RGBA8, YCBCR_422, USHORT_88, 16, 25, 0, 0, 16, 8, 0, 22},
    {"YCbYCr_8", RGBA8, YCBCR_422, USHORT_88_REV, 16, 26, 0, 0, 16, 8, 0, 22},
    {"ALPHA_8", ALPHA8, ALPHA, UNSIGNED_BYTE, 3, 0, 0, 1, 8, 8, 0, 22},
    {"ALPHA_16", ALPHA16, ALPHA, UNSIGNED_SHORT, 3, 2, 0, 1, 16, 16, 0, 27},
    {"ALPHA_H", ALPHA16F, ALPHA, HALF_FLOAT, 3, 6, 1, 1, 16, 16, 0, 31},
    {"ALPHA_F", ALPHA32F, ALPHA, FLOAT, 3, 7, 1, 1, 32, 32, 0, 34},
    {"LUM_8", LUMINANCE8, LUMINANCE, UNSIGNED_BYTE, 10, 0, 0, 0, 8, 8, 0, 22},
    {"LUM_16", LUMINANCE16, LUMINANCE, UNSIGNED_SHORT, 10, 2, 0, 0, 16, 16, 0, 27},
    {"LUM_H", LUMINANCE16F, LUMINANCE, HALF_FLOAT, 10, 6, 1, 0, 16, 16, 0, 31},
    {"LUM_F", LUMINANCE32F, LUMINANCE, FLOAT, 10, 7, 1, 0, 32, 32, 0, 34},
    {"INTEN_8", INTENSITY8, LUMINANCE, UNSIGNED_BYTE, 10, 0, 0, 1, 8, 8, 0, 22},
    {"INTEN_16", INTENSITY16, LUMINANCE, UNSIGNED_SHORT, 10, 2, 0, 1, 16, 16, 0, 27},
    {"INTEN_H", INTENSITY16F, LUMINANCE, HALF_FLOAT, 10, 6, 1, 1, 16, 16, 0, 31},
    {"INTEN_F", INTENSITY32F, LUMINANCE, FLOAT, 10, 7, 1, 1, 32, 32, 0, 34},
    {"LUM_ALPHA_8", LUMINANCE8_ALPHA8, LUMINANCE_ALPHA, UNSIGNED_BYTE, 11, 0, 0, 1, 16, 8, 0, 22},
    {"LUM_ALPHA_16", LUMINANCE16_ALPHA16, LUMINANCE_ALPHA, UNSIGNED_SHORT, 11, 2, 0, 1, 32, 16, 0, 27},
    {"LUM_ALPHA_H", LUMINANCE_ALPHA16F, LUMINANCE_ALPHA, HALF_FLOAT, 11, 6, 1, 1, 32, 16, 0, 31},
    {"LUM_ALPHA_F", LUMINANCE_ALPHA32F, LUMINANCE_ALPHA, FLOAT, 11, 7, 1, 1, 64, 32, 0, 34},
    {"RGB_8", RGB8, RGB, UNSIGNED_BYTE, 8, 0, 0, 0, 24, 8, 0, 22},
    {"BGRX_8", RGB8, BGRA, UINT_8888_REV, 6, 19, 0, 0, 32, 8, 0x2006, 22},
    {"XRGB_8", RGB8, BGRA, UINT_8888, 6, 18, 0, 0, 32, 8, 0x6, 22},
    {"BGRA_8", RGBA8, BGRA, UINT_8888_REV, 6, 19, 0, 1, 32, 8, 0x2002, 23},
    {"ARGB_8", RGBA8, BGRA, UINT_8888, 6, 18, 0, 1, 32, 8, 0x2, 27},
    {"RGBA_8", RGBA8, RGBA, UNSIGNED_BYTE, 4, 0, 0, 1, 32, 8, 0x1, 22},
    {"RGB_16", RGB16, RGB, UNSIGNED_SHORT, 8, 2, 0, 0, 48, 16, 0x1000, 27},
    {"ARGB_16", RGBA16, 0, UNSIGNED_SHORT, 5, 2, 0, 1, 64, 16, 0x1002, 27},
    {"RGBA_16", RGBA16, RGBA, UNSIGNED_SHORT, 4, 2, 0, 1, 64, 16, 0x1001, 31},
    {"RGBA_14v0", RGBA16, RGBA, UNSIGNED_SHORT, 4, 2, 0, 1, 64, 16, 0, 31},
    {"RGBA_14", RGBA16, RGBA, UNSIGNED_SHORT, 4, 2, 0, 1, 64, 16, 0, 31},
    {"RGB_H", RGB16F, RGB, HALF_FLOAT, 8, 6, 1, 0, 48, 16, 0, 31},
    {"RGBA_H", RGBA16F, RGBA, HALF_FLOAT, 4, 6, 1, 1, 64, 16, 0, 34},
    {"RGB_F", RGB32F, RGB, FLOAT, 8, 7, 1, 0, 96, 32, 0x2100, 34},
    {"ARGB_F", RGBA32F, 0, FLOAT, 5, 7, 1, 1, 128, 32, 0, 34},
    {"RGBA_F", RGBA32F, RGBA, FLOAT, 4, 7, 1, 1, 128, 32, 0x2101, 0},
};

inline bool defined_code(uint32_t code) { return code >= 1 && code < FE_FORMAT_COUNT; }

}  // namespace

const fe_format_info &fe_format_row(uint32_t format) {
  // Only the low six bits select the row, so 64 + 22 reads the same row as 22. Codes from
  // FE_FORMAT_COUNT to 63 fall back to row 0, whose fields are all zero apart from the name.
  uint32_t code = format & 63;
  return kFormats[code < FE_FORMAT_COUNT ? code : 0];
}

const char *fe_format_name(uint32_t format) {
  // Unlike fe_format_row this does not mask: 64 + 22 gives null here, while code 0 gives "NIL".
  return format < FE_FORMAT_COUNT ? kFormats[format].name : nullptr;
}

uint32_t fe_format_gl_internal_format(uint32_t format) { return fe_format_row(format).gl_internal_format; }
// Zero does not prove an undefined code: ARGB_16 and ARGB_F have no GL format either, though their
// other fields are filled.
uint32_t fe_format_gl_format(uint32_t format) { return fe_format_row(format).gl_format; }
uint32_t fe_format_gl_type(uint32_t format) { return fe_format_row(format).gl_type; }
uint32_t fe_format_tvg_format(uint32_t format) { return fe_format_row(format).tvg_format; }
uint32_t fe_format_tvg_type(uint32_t format) { return fe_format_row(format).tvg_type; }
bool fe_format_float_p(uint32_t format) { return fe_format_row(format).float_p != 0; }
bool fe_format_has_alpha_p(uint32_t format) { return fe_format_row(format).alpha_p != 0; }
uint16_t fe_format_bits_per_pixel(uint32_t format) { return fe_format_row(format).bits_per_pixel; }
uint16_t fe_format_bits_per_component(uint32_t format) { return fe_format_row(format).bits_per_component; }
uint32_t fe_format_DXBitmapInfo(uint32_t format) { return fe_format_row(format).bitmap_info; }
// The links need not go to a higher code: RGBA_8 (24) raises to BGRA_8 (22), then to 23, 27, 31,
// 34 and 0. Every chain must end in 0, as a cycle could make the loops of fe_format_max run
// forever.
uint32_t fe_format_raise(uint32_t format) { return fe_format_row(format).raise; }

uint32_t fe_format_ensure_alpha(uint32_t format) {
  // One step is enough, because each defined format without alpha raises directly to one with
  // alpha: RGB_8 to BGRA_8, RGB_F to RGBA_F. An undefined code gives 0.
  return fe_format_has_alpha_p(format) ? format : fe_format_raise(format);
}

uint32_t fe_format_max(uint32_t a, uint32_t b) {
  a &= 63;
  b &= 63;
  if (a == b) return a;
  // An undefined code has no say: the other format wins, or 0 if both are undefined.
  if (!defined_code(a)) return defined_code(b) ? b : 0;
  if (!defined_code(b)) return a;

  uint32_t bpc = std::max(fe_format_bits_per_component(a), fe_format_bits_per_component(b));
  uint32_t candidate = std::max(a, b);
  // For LUM_16 (8) and BGRA_8 (22) the search starts at 22 and needs 16 bits per component, so it
  // passes ARGB_8 (23) and stops at RGBA_16 (27).
  while (candidate != 0 && fe_format_bits_per_component(candidate) < bpc)
    candidate = fe_format_raise(candidate);
  if (fe_format_has_alpha_p(a) || fe_format_has_alpha_p(b)) {
    while (candidate != 0 && !fe_format_has_alpha_p(candidate)) candidate = fe_format_raise(candidate);
  }
  // Raising never lowers the component size or drops alpha, so this loop cannot undo the two
  // before it. LUM_H with RGB_16 starts at RGB_16 (25), passes RGBA_16 and ends at RGBA_H, which
  // has alpha though neither input does. RGBA_F meets all three conditions, so the search goes no
  // further than that.
  if (fe_format_float_p(a) || fe_format_float_p(b)) {
    while (candidate != 0 && !fe_format_float_p(candidate)) candidate = fe_format_raise(candidate);
  }
  return candidate != 0 ? candidate : FE_FORMAT_BGRA_8;
}
