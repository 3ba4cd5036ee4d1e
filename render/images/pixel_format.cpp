// The table of render pixel formats.

#include "render/images/pixel_format.h"

namespace LV::Render {
namespace {

// Sizes are in bits, per pixel and per component. A pixel_format_type of 0 means the format has no
// video type.
struct FormatInfo {
  const char *name;
  uint32_t bpp;
  uint32_t bpc;
  bool alpha;
  bool native;
  uint32_t bitmap_info;
  uint32_t pixel_format_type;
};

// Indexed by PixelFormat code, so the rows must stay in the order of the enum, and a new format
// needs a row here, an enum value and a larger kFormatCount.
constexpr FormatInfo kFormats[kFormatCount] = {
    {"ARGB8888", 32, 8, true, false, 2, 0x20},
    {"BGRA8888", 32, 8, true, true, 0x2002, 0x42475241},
    {"XRGB8888", 32, 8, false, false, 6, 0},
    {"BRGX8888", 32, 8, false, true, 0x2006, 0},
    {"XRGB1555", 16, 5, false, false, 6, 0x10},
    {"BGRX5551", 16, 5, false, true, 0x1006, 0x4C353535},
    {"CbYCrY8", 16, 8, false, true, 0, 0x32767579},
    {"YCbYCr8", 16, 8, false, true, 0, 0x79757673},
    {"S8", 8, 8, true, true, 7, 0},
    {"A8", 8, 8, true, true, 0, 0},
    {"RGBAh", 64, 16, true, true, 0, 0},
    {"RGBAf", 128, 32, true, true, 0x101, 0},
    {"Ah", 16, 16, true, true, 0, 0},
    {"Af", 32, 32, true, true, 0, 0},
};

constexpr FormatInfo kUnknown = {"UNKNOWN", 0, 0, false, false, 0, 0};

// The one bounds check for the accessors below: a code of 14 or more reads the zero row instead of
// running past the table.
const FormatInfo &info(uint32_t format) { return format < kFormatCount ? kFormats[format] : kUnknown; }

// Kept apart from kFormats because it also lists types that no render format has, such as
// 0x41424752.
constexpr uint32_t kAlphaPixelFormatTypes[] = {
    0x20,       0x42475241, 0x41424752, 0x52474241, 0x34343434, 0x35353531,
    0x62363461, 0x62333261, 0x53333262, 0x73353531, 0x76343038, 0x72343038,
};

}  // namespace

const char *format_name(uint32_t format) { return info(format).name; }
uint32_t format_bpp(uint32_t format) { return info(format).bpp; }
uint32_t format_bpc(uint32_t format) { return info(format).bpc; }

size_t format_rowbytes(uint32_t format, size_t width) {
  const size_t bytes = size_t(info(format).bpp / 8) * width;
  // Adding 63 and clearing the low six bits rounds up: 100 pixels at 4 bytes are 400, which
  // becomes 448. A row of exactly 448 stays as it is.
  return (bytes + 63) & ~size_t(63);
}

uint32_t format_bitmap_info(uint32_t format) { return info(format).bitmap_info; }
bool format_has_alpha(uint32_t format) { return info(format).alpha; }
bool format_is_native(uint32_t format) { return info(format).native; }

// The opaque partner has the same pixel size, so the row bytes do not change.
int32_t format_opaque_format(uint32_t format) {
  if (format == kFormatARGB8888) return kFormatXRGB8888;
  if (format == kFormatBGRA8888) return kFormatBRGX8888;
  return -1;
}

uint32_t format_pixel_format_type(uint32_t format) { return info(format).pixel_format_type; }

int32_t pixel_format_type_format(uint32_t type) {
  // Zero marks rows without a video type, so without this test type 0 would match the first such
  // row, format 2.
  if (type == 0) return -1;
  for (uint32_t f = 0; f < kFormatCount; ++f) {
    if (kFormats[f].pixel_format_type == type) return int32_t(f);
  }
  return -1;
}

// Unlisted types, 0 included, count as having no alpha, and PixelBuffer then marks them opaque.
bool pixel_format_type_has_alpha(uint32_t type) {
  for (uint32_t t : kAlphaPixelFormatTypes) {
    if (t == type) return true;
  }
  return false;
}

}  // namespace LV::Render

extern "C" size_t LVRenderImageRowbytes(uint32_t format, size_t width) {
  return LV::Render::format_rowbytes(format, width);
}
