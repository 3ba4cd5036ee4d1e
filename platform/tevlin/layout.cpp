/*
 * Turns a format code and a type code into the Layout that the row routines follow. YCbCr is
 * settled first, because it has types of its own and no component map. For other formats a table
 * gives the components and their order, and the type then fixes their storage and the size of a
 * pixel.
 */
#include "platform/tevlin/layout.h"

#include <algorithm>

#include "platform/tevlin/tevlin.h"

namespace tvg {

namespace {

struct FormatInfo {
  uint32_t format;
  uint8_t components;
  int8_t map[4];
};

// Entry i of a map is the channel held by stored component i, in memory order. Entries past the
// component count are padding.
constexpr FormatInfo kFormats[] = {
    {kTVGFormatAlpha, 1, {3}},
    {kTVGFormatRGBA, 4, {0, 1, 2, 3}},
    {kTVGFormatARGB, 4, {3, 0, 1, 2}},
    {kTVGFormatBGRA, 4, {2, 1, 0, 3}},
    {kTVGFormatRGB, 3, {0, 1, 2}},
    {kTVGFormatLuminance, 1, {kLuminance}},
    {kTVGFormatLuminanceAlpha, 2, {kLuminance, 3}},
};

}  // namespace

// The layout may be partly filled when the result is false, so use it only after true.
bool describe_layout(uint32_t format, uint32_t type, Layout *layout) {
  *layout = Layout{};
  if (format == kTVGFormatYCbCr422) {
    if (type != kTVGTypeCbYCrY && type != kTVGTypeYCbYCr) return false;
    layout->ycbcr = true;
    layout->luma_first = type == kTVGTypeYCbYCr;
    // An average: two pixels share four bytes.
    layout->pixel_bytes = 2;
    return true;
  }
  const FormatInfo *info = nullptr;
  for (const FormatInfo &f : kFormats) {
    if (f.format == format) info = &f;
  }
  if (info == nullptr) return false;
  layout->components = info->components;
  std::copy(info->map, info->map + 4, layout->map);
  layout->luminance = info->map[0] == kLuminance;
  uint32_t component_bytes = 0;
  switch (type) {
    case kTVGTypeUInt8: layout->type = Component::U8; component_bytes = 1; break;
    case kTVGTypeUInt16: layout->type = Component::U16; component_bytes = 2; break;
    case kTVGTypeHalf: layout->type = Component::Half; component_bytes = 2; break;
    case kTVGTypeFloat: layout->type = Component::F32; component_bytes = 4; break;
    case kTVGTypeUInt8888:
    case kTVGTypeUInt8888Rev:
      if (info->components != 4) return false;
      layout->type = Component::U8;
      component_bytes = 1;
      // ARGB {3, 0, 1, 2} becomes {2, 1, 0, 3}, bytes B, G, R, A. Reversing all four entries is
      // right only because the component count was checked above.
      if (type == kTVGTypeUInt8888) std::reverse(layout->map, layout->map + 4);
      break;
    default: return false;
  }
  layout->pixel_bytes = component_bytes * info->components;
  return true;
}

}  // namespace tvg
