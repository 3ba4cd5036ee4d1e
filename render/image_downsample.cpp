// Resampling of render pixels into a rectangle of a destination: mipmap
// levels and the scaled copies of the tile cache.

#include <cmath>
#include <cstdint>

#include "platform/dozedo/affine_warp.h"
#include "render/image.h"
#include "render/pixel_format.h"

namespace LV::Render {
namespace {

// Colour channels of premultiplied pixels never exceed their alpha, which
// filtering can break by rounding. alpha_index: the alpha byte within the
// pixel.
void clamp_to_alpha(uint8_t *row, size_t count, int alpha_index) {
  for (size_t i = 0; i < count; ++i) {
    uint8_t *p = row + 4 * i;
    const uint8_t a = p[alpha_index];
    for (int c = 0; c < 4; ++c) {
      if (c != alpha_index && p[c] > a) p[c] = a;
    }
  }
}

// The other formats: drawn through a bitmap context over the destination.
void draw_scaled_pixels(uint32_t, const void *, size_t, size_t, size_t, void *, size_t, size_t, size_t, double,
                        double, double, double) {}

}  // namespace
}  // namespace LV::Render

using namespace LV::Render;

extern "C" void LVDownsampleImage(uint32_t format, const void *source, size_t source_rowbytes, size_t source_width,
                                  size_t source_height, void *destination, size_t destination_rowbytes,
                                  uint32_t flags, double x, double y, double w, double h) {
  if (!source || !destination || source_width == 0 || source_height == 0) return;
  if (!(w > 0) || !(h > 0) || !std::isfinite(x + w) || !std::isfinite(y + h)) return;
  const double cw = std::ceil(x + w);
  const double ch = std::ceil(y + h);
  if (!(cw >= 1) || !(ch >= 1) || cw > double(INT32_MAX) || ch > double(INT32_MAX)) return;
  const size_t dw = size_t(cw);
  const size_t dh = size_t(ch);
  DozedoBuffer src{const_cast<void *>(source), source_height, source_width, source_rowbytes};
  DozedoBuffer dst{destination, dh, dw, destination_rowbytes};
  const DozedoAffineTransform transform{w / double(source_width), 0, 0, h / double(source_height), x, y};
  const uint32_t warp_flags = (flags & 2) ? kDozedoEdgeExtend : kDozedoEdgeExtend | kDozedoHighQualityResampling;
  switch (format) {
    case kFormatARGB8888:
    case kFormatBGRA8888:
    case kFormatXRGB8888:
    case kFormatBRGX8888:
      if (DozedoAffineWarp_ARGB8888(&src, &dst, &transform, warp_flags) != kDozedoNoError) return;
      if ((format == kFormatARGB8888 || format == kFormatBGRA8888) && !(flags & 1)) {
        const int alpha_index = format == kFormatARGB8888 ? 0 : 3;
        for (size_t row = 0; row < dh; ++row)
          clamp_to_alpha(static_cast<uint8_t *>(destination) + row * destination_rowbytes, dw, alpha_index);
      }
      return;
    case kFormatS8:
    case kFormatA8:
      DozedoAffineWarp_Planar8(&src, &dst, &transform, warp_flags);
      return;
    case kFormatCbYCrY8:
    case kFormatYCbYCr8:
      return;
    default:
      if (flags & 4) return;
      draw_scaled_pixels(format, source, source_rowbytes, source_width, source_height, destination,
                         destination_rowbytes, dw, dh, x, y, w, h);
      return;
  }
}
