/*
 * Finds the engine format whose pixels are laid out exactly like a given image, by looking the
 * layout up in a constant table. Before the search, masked images are turned away, the byte order
 * is brought to one spelling, and the colour space must pass fe_color_space_supported_p, which
 * itself relies on fe_color_space_type for grey spaces. A result of 0 means that no format fits.
 */
#include "image/engine/direct_format.h"

#include "image/engine/format.h"

namespace {

constexpr uint32_t kByteOrderMask = 0x7000;
constexpr uint32_t kByteOrder16Big = 0x3000;
constexpr uint32_t kByteOrder32Big = 0x4000;

struct LayoutRow {
  DXColorSpaceModel model;
  uint32_t bits_per_component;
  uint32_t bits_per_pixel;
  uint32_t bitmap_info;
  uint32_t format;
  bool premultiplied;
};

constexpr DXColorSpaceModel MONO = kDXColorSpaceModelMonochrome;
constexpr DXColorSpaceModel RGB = kDXColorSpaceModelRGB;

// No two rows share all of model, sizes and bitmap info, so their order does not matter. The info
// is compared after the big-endian orders are cleared, so a row written with 0x3000 or 0x4000
// could never match.
constexpr LayoutRow kRows[] = {
    {MONO, 8, 8, 0, FE_FORMAT_LUM_8, true},
    {MONO, 16, 16, 0x1000, FE_FORMAT_LUM_16, true},
    {MONO, 8, 16, 1, FE_FORMAT_LUM_ALPHA_8, true},
    {MONO, 8, 16, 3, FE_FORMAT_LUM_ALPHA_8, false},
    {MONO, 16, 32, 0x1001, FE_FORMAT_LUM_ALPHA_16, true},
    {MONO, 16, 32, 0x1003, FE_FORMAT_LUM_ALPHA_16, false},
    {MONO, 16, 16, 0x1100, FE_FORMAT_LUM_H, true},
    {MONO, 32, 32, 0x2100, FE_FORMAT_LUM_F, true},
    {MONO, 16, 32, 0x1101, FE_FORMAT_LUM_ALPHA_H, true},
    {MONO, 16, 32, 0x1103, FE_FORMAT_LUM_ALPHA_H, false},
    {MONO, 32, 64, 0x2101, FE_FORMAT_LUM_ALPHA_F, true},
    {MONO, 32, 64, 0x2103, FE_FORMAT_LUM_ALPHA_F, false},
    {RGB, 8, 24, 0, FE_FORMAT_RGB_8, true},
    {RGB, 8, 32, 2, FE_FORMAT_ARGB_8, true},
    {RGB, 8, 32, 4, FE_FORMAT_ARGB_8, false},
    {RGB, 8, 32, 6, FE_FORMAT_XRGB_8, true},
    {RGB, 8, 32, 1, FE_FORMAT_RGBA_8, true},
    {RGB, 8, 32, 3, FE_FORMAT_RGBA_8, false},
    {RGB, 8, 32, 0x2002, FE_FORMAT_BGRA_8, true},
    {RGB, 8, 32, 0x2004, FE_FORMAT_BGRA_8, false},
    {RGB, 8, 32, 0x2006, FE_FORMAT_BGRX_8, true},
    {RGB, 16, 48, 0x1000, FE_FORMAT_RGB_16, true},
    {RGB, 16, 48, 0x1005, FE_FORMAT_RGB_16, true},
    {RGB, 16, 64, 0x1001, FE_FORMAT_RGBA_16, true},
    {RGB, 16, 64, 0x1003, FE_FORMAT_RGBA_16, false},
    {RGB, 16, 48, 0x1100, FE_FORMAT_RGB_H, true},
    {RGB, 16, 64, 0x1101, FE_FORMAT_RGBA_H, true},
    {RGB, 16, 64, 0x1103, FE_FORMAT_RGBA_H, false},
    {RGB, 32, 96, 0x2100, FE_FORMAT_RGB_F, true},
    {RGB, 32, 128, 0x2101, FE_FORMAT_RGBA_F, true},
    {RGB, 32, 128, 0x2103, FE_FORMAT_RGBA_F, false},
};

}  // namespace

int32_t fe_color_space_type(DXColorSpaceRef space) {
  if (space == nullptr) return -1;
  switch (space->kind()) {
    case DXColorSpace::Kind::DeviceGray:
      return 0;
    case DXColorSpace::Kind::DeviceRGB:
      return 1;
    case DXColorSpace::Kind::Named:
      return space->model() == kDXColorSpaceModelMonochrome ? 3 : 4;
    case DXColorSpace::Kind::CalibratedRGB:
      return 4;
    case DXColorSpace::Kind::ICC:
      return 6;
  }
  return -1;
}

bool fe_color_space_supported_p(DXColorSpaceRef space) {
  if (space == nullptr) return false;
  switch (DXColorSpaceGetModel(space)) {
    case kDXColorSpaceModelRGB:
      return true;
    case kDXColorSpaceModelMonochrome:
      // Only device grey has type 0; named grey (3) and ICC grey (6) are refused, while an RGB
      // space passes whatever its kind.
      return fe_color_space_type(space) == 0;
    default:
      return false;
  }
}

uint32_t fe_direct_format_for_layout(const fe_image_layout &layout, bool *premultiplied) {
  if (layout.has_mask) return 0;
  uint32_t info = layout.bitmap_info;
  // Big-endian 16- and 32-bit orders are the default order.
  uint32_t order = info & kByteOrderMask;
  // For 32-bit pixels, 0x4002 becomes 0x0002 and finds ARGB_8, while 0x2002 keeps its order bits
  // and finds BGRA_8. Without this step the explicit big-endian spelling would find no row.
  if (order == kByteOrder16Big || order == kByteOrder32Big) info &= ~kByteOrderMask;
  if (!fe_color_space_supported_p(layout.color_space)) return 0;

  DXColorSpaceModel model = DXColorSpaceGetModel(layout.color_space);
  for (const LayoutRow &row : kRows) {
    if (row.model == model && row.bits_per_component == layout.bits_per_component &&
        row.bits_per_pixel == layout.bits_per_pixel && row.bitmap_info == info) {
      if (premultiplied != nullptr) *premultiplied = row.premultiplied;
      return row.format;
    }
  }
  // The flag is set here although nothing matched, so it describes the pixels only when the
  // returned format is not 0.
  if (premultiplied != nullptr) *premultiplied = true;
  return 0;
}
