// Render pixel formats: codes 0 to 13 with their names, pixel and
// component sizes, alpha, whether the compositor uses them as they are,
// 2D-graphics bitmap info and video pixel format types.
#pragma once

#include <cstddef>
#include <cstdint>

namespace LV::Render {

enum PixelFormat : uint32_t {
  kFormatARGB8888 = 0,
  kFormatBGRA8888 = 1,
  kFormatXRGB8888 = 2,
  kFormatBRGX8888 = 3,
  kFormatXRGB1555 = 4,
  kFormatBGRX5551 = 5,
  kFormatCbYCrY8 = 6,
  kFormatYCbYCr8 = 7,
  kFormatS8 = 8,
  kFormatA8 = 9,
  kFormatRGBAh = 10,
  kFormatRGBAf = 11,
  kFormatAh = 12,
  kFormatAf = 13,
};
inline constexpr uint32_t kFormatCount = 14;

// "UNKNOWN" and zeros (no alpha, not native) above 13.
const char *format_name(uint32_t format);
uint32_t format_bpp(uint32_t format);
uint32_t format_bpc(uint32_t format);
// Bytes per pixel × width rounded up to a multiple of 64.
size_t format_rowbytes(uint32_t format, size_t width);
uint32_t format_bitmap_info(uint32_t format);
bool format_has_alpha(uint32_t format);
bool format_is_native(uint32_t format);
// 2 for format 0, 3 for format 1, -1 for the others.
int32_t format_opaque_format(uint32_t format);
// 0 when the format has none.
uint32_t format_pixel_format_type(uint32_t format);
// The format of a video pixel format type, -1 for other types.
int32_t pixel_format_type_format(uint32_t type);
bool pixel_format_type_has_alpha(uint32_t type);

}  // namespace LV::Render

extern "C" size_t LVRenderImageRowbytes(uint32_t format, size_t width);
