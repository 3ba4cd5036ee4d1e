// One cell of a platform pattern rendered to a platform image.

#include <cmath>

#include "platform/dizuzi/bitmap_context.h"
#include "platform/dizuzi/color.h"
#include "platform/dizuzi/context.h"
#include "platform/dizuzi/data_provider.h"
#include "render/images/image.h"
#include "render/images/pixel_format.h"
#include "render/objects/pattern.h"

namespace LV::Render {
namespace {

// Cells above this many pixels a side are not rendered.
constexpr double kMaxCellSide = 16384;

// The info pointer is not an address: it carries the length that aligned_malloc reported, which
// aligned_free needs along with the pixels.
void release_cell_pixels(void *info, const void *data, size_t) {
  aligned_free(const_cast<void *>(data), reinterpret_cast<size_t>(info));
}

}  // namespace

Ref<DXImage> create_pattern_image(DXPattern *pattern, DXColorSpace *space, DXRect rect) {
  // Non-finite, zero and negative sides are refused before they are converted to size_t. At the
  // limit of 16384 a side, with 4 bytes a pixel, a row takes 65536 bytes and the cell 1 GiB, so
  // the products below stay in range.
  if (!pattern || !std::isfinite(rect.size.width) || !std::isfinite(rect.size.height) ||
      !(rect.size.width > 0) || !(rect.size.height > 0) || rect.size.width > kMaxCellSide ||
      rect.size.height > kMaxCellSide)
    return nullptr;
  const uint32_t format = DXPatternIsOpaque(pattern) ? kFormatBRGX8888 : kFormatBGRA8888;
  // A fractional side gets a whole extra pixel: 10.5 wide gives 11 columns, 44 bytes, padded to a
  // 64-byte row.
  const size_t width = size_t(std::ceil(rect.size.width));
  const size_t height = size_t(std::ceil(rect.size.height));
  const size_t rowbytes = format_rowbytes(format, width);
  size_t length = 0;
  void *pixels = aligned_malloc(rowbytes * height, &length);
  if (!pixels) return nullptr;
  // Keeps the fallback colour space alive to the end of the function, since target is a plain
  // pointer used by both the context and the image.
  Ref<DXColorSpace> device;
  DXColorSpace *target = space;
  if (!target) {
    device = DXColorSpaceCreateDeviceRGB();
    target = device.get();
  }
  DXContextRef context = DXBitmapContextCreate(pixels, width, height, format_bpc(format), rowbytes, target,
                                               format_bitmap_info(format));
  // Until the provider exists, nothing else owns the pixels, so each early return has to free
  // them.
  if (!context) {
    aligned_free(pixels, length);
    return nullptr;
  }
  if (Ref<DXColor> color = DXColorCreateWithPattern(pattern, 1.0)) {
    DXContextSetFillColorWithColor(context, color.get());
    DXContextFillRect(context, DXRect{{0, 0}, rect.size});
  }
  // Drawing must be finished and the context gone before the pixels are protected; nothing here
  // writes to them afterwards.
  DXContextFlush(context);
  DXContextRelease(context);
  aligned_protect(pixels, length);
  // From here the provider owns the pixels and frees them through release_cell_pixels, so a
  // failing DXImageCreate needs no cleanup. Its size is the bytes of the rows, while info holds
  // the allocated length.
  Ref<DXDataProvider> provider = DXDataProviderCreateWithData(reinterpret_cast<void *>(length), pixels,
                                                              rowbytes * height, release_cell_pixels);
  if (!provider) {
    aligned_free(pixels, length);
    return nullptr;
  }
  return DXImageCreate(width, height, format_bpc(format), format_bpp(format), rowbytes, target,
                       format_bitmap_info(format), provider.get(), nullptr, true, kDXRenderingIntentDefault);
}

}  // namespace LV::Render
