// Resampling of render pixels into a rectangle of a destination: mipmap
// levels and the scaled copies of the tile cache.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/dozedo/affine_warp.h"
#include "render/images/image.h"
#include "render/images/pixel_format.h"
#include "toolkit/half_float.h"

namespace LV::Render {
namespace {

// Colour channels of premultiplied pixels never exceed their alpha, which
// filtering can break by rounding. alpha_index: the alpha byte within the
// pixel.
void clamp_to_alpha(uint8_t *row, size_t count, int alpha_index) {
  // Cuts the three colour bytes of each four-byte pixel down to its alpha: with alpha 100, a
  // colour of 101 becomes 100 and 99 stays.
  for (size_t i = 0; i < count; ++i) {
    uint8_t *p = row + 4 * i;
    const uint8_t a = p[alpha_index];
    for (int c = 0; c < 4; ++c) {
      if (c != alpha_index && p[c] > a) p[c] = a;
    }
  }
}

// Widens a 16-bit half by moving its bit fields: the exponent is rebased by 112, which is 127
// minus 15, and the mantissa moves up 13 bits. For 0x3C00, exponent 15 becomes 127 with mantissa
// 0, which is 1.0.
float half_to_float(uint16_t h) {
  const uint32_t sign = uint32_t(h & 0x8000) << 16;
  const uint32_t exponent = (h >> 10) & 0x1F;
  const uint32_t mantissa = h & 0x3FF;
  float f;
  // Exponent 0 holds zero and the subnormals, which have no implicit leading one, so the value is
  // the mantissa times 2 to the -24.
  if (exponent == 0) {
    f = std::ldexp(float(mantissa), -24);
    return sign ? -f : f;
  }
  // Exponent 31 stands for infinity and NaN and needs the all-ones float exponent; rebasing would
  // give 143, an ordinary number.
  const uint32_t bits = exponent == 31 ? sign | 0x7F800000u | (mantissa << 13)
                                       : sign | ((exponent + 112) << 23) | (mantissa << 13);
  std::memcpy(&f, &bits, 4);
  return f;
}

// Channels of one pixel of the formats that the warps do not take, as
// floats, and back.
int read_channels(uint32_t format, const uint8_t *p, float *c) {
  // Returns how many channels were put in c, at most 4; 0 means the format is not handled and c is
  // left unset. The 5-bit channels keep their 0 to 31 scale, which write_channels expects back.
  switch (format) {
    case kFormatXRGB1555:
    case kFormatBGRX5551: {
      const uint16_t v = format == kFormatXRGB1555 ? uint16_t(p[0] << 8 | p[1]) : uint16_t(p[0] | p[1] << 8);
      c[0] = float((v >> 10) & 31), c[1] = float((v >> 5) & 31), c[2] = float(v & 31);
      return 3;
    }
    case kFormatRGBAh:
    case kFormatAh: {
      const int n = format == kFormatRGBAh ? 4 : 1;
      for (int i = 0; i < n; ++i) {
        uint16_t h;
        std::memcpy(&h, p + 2 * i, 2);
        c[i] = half_to_float(h);
      }
      return n;
    }
    case kFormatRGBAf:
    case kFormatAf: {
      const int n = format == kFormatRGBAf ? 4 : 1;
      std::memcpy(c, p, size_t(n) * 4);
      return n;
    }
    default:
      return 0;
  }
}

void write_channels(uint32_t format, uint8_t *p, const float *c) {
  switch (format) {
    case kFormatXRGB1555:
    case kFormatBGRX5551: {
      // Interpolated values are fractions, so they are rounded and held in 0 to 31; a larger one
      // would spill into the next channel's bits.
      auto q = [](float v) { return uint16_t(std::lround(std::clamp(v, 0.0f, 31.0f))); };
      const uint16_t v = uint16_t(q(c[0]) << 10 | q(c[1]) << 5 | q(c[2]));
      if (format == kFormatXRGB1555) {
        p[0] = uint8_t(v >> 8), p[1] = uint8_t(v);
      } else {
        p[0] = uint8_t(v), p[1] = uint8_t(v >> 8);
      }
      return;
    }
    case kFormatRGBAh:
    case kFormatAh: {
      const int n = format == kFormatRGBAh ? 4 : 1;
      for (int i = 0; i < n; ++i) {
        const uint16_t h = LV::HalfFloat::from_float(c[i]);
        std::memcpy(p + 2 * i, &h, 2);
      }
      return;
    }
    case kFormatRGBAf:
    case kFormatAf:
      std::memcpy(p, c, format == kFormatRGBAf ? 16 : 4);
      return;
    default:
      return;
  }
}

// The other formats: bilinear sampling at pixel centres through the inverse
// of the mapping, with edges extended, as the warps do.
void draw_scaled_pixels(uint32_t format, const void *source, size_t source_rowbytes, size_t sw, size_t sh,
                        void *destination, size_t destination_rowbytes, size_t dw, size_t dh, double x, double y,
                        double w, double h) {
  const size_t bpp = format_bpp(format) / 8;
  // Rows too short for their pixels leave the destination untouched. sw and sh must be at least 1,
  // or sw - 1 and sh - 1 would wrap.
  if (bpp == 0 || source_rowbytes < sw * bpp || destination_rowbytes < dw * bpp) return;
  const auto *src = static_cast<const uint8_t *>(source);
  auto *dst = static_cast<uint8_t *>(destination);
  const double sx = double(sw) / w, sy = double(sh) / h;
  for (size_t row = 0; row < dh; ++row) {
    const double fy = std::clamp((double(row) + 0.5 - y) * sy - 0.5, 0.0, double(sh - 1));
    const size_t y0 = size_t(fy), y1 = std::min(y0 + 1, sh - 1);
    const float ty = float(fy - double(y0));
    for (size_t col = 0; col < dw; ++col) {
      // The half pixels line up centres instead of corners. Shrinking 4 columns to 2 at x 0 gives
      // sx 2, so column 0 samples at 0.5 and column 1 at 2.5: the averages of source columns 0 and
      // 1, and of 2 and 3. The clamp extends the edges.
      const double fx = std::clamp((double(col) + 0.5 - x) * sx - 0.5, 0.0, double(sw - 1));
      const size_t x0 = size_t(fx), x1 = std::min(x0 + 1, sw - 1);
      const float tx = float(fx - double(x0));
      float c00[4], c01[4], c10[4], c11[4], out[4];
      const int n = read_channels(format, src + y0 * source_rowbytes + x0 * bpp, c00);
      read_channels(format, src + y0 * source_rowbytes + x1 * bpp, c01);
      read_channels(format, src + y1 * source_rowbytes + x0 * bpp, c10);
      read_channels(format, src + y1 * source_rowbytes + x1 * bpp, c11);
      for (int i = 0; i < n; ++i) {
        const float top = c00[i] + (c01[i] - c00[i]) * tx;
        const float bottom = c10[i] + (c11[i] - c10[i]) * tx;
        out[i] = top + (bottom - top) * ty;
      }
      write_channels(format, dst + row * destination_rowbytes + col * bpp, out);
    }
  }
}

}  // namespace
}  // namespace LV::Render

using namespace LV::Render;

// Maps the whole source onto the rectangle x, y, w, h, through a platform warp or
// draw_scaled_pixels depending on the format. Nothing is reported: rejected arguments, the two
// YCbCr formats and a failed warp just return.
extern "C" void LVDownsampleImage(uint32_t format, const void *source, size_t source_rowbytes, size_t source_width,
                                  size_t source_height, void *destination, size_t destination_rowbytes,
                                  uint32_t flags, double x, double y, double w, double h) {
  if (!source || !destination || source_width == 0 || source_height == 0) return;
  if (!(w > 0) || !(h > 0) || !std::isfinite(x + w) || !std::isfinite(y + h)) return;
  // The drawn area runs from the destination's origin to the far edge of the rectangle, rounded
  // up, and the buffer must hold all of it: x 0.5 and w 3 cover 4 columns.
  const double cw = std::ceil(x + w);
  const double ch = std::ceil(y + h);
  if (!(cw >= 1) || !(ch >= 1) || cw > double(INT32_MAX) || ch > double(INT32_MAX)) return;
  const size_t dw = size_t(cw);
  const size_t dh = size_t(ch);
  DozedoBuffer src{const_cast<void *>(source), source_height, source_width, source_rowbytes};
  DozedoBuffer dst{destination, dh, dw, destination_rowbytes};
  const DozedoAffineTransform transform{w / double(source_width), 0, 0, h / double(source_height), x, y};
  // Flag 2 gives up the high quality filter, flag 1 skips the alpha clamp below, and flag 4 leaves
  // the formats without a warp undrawn.
  const uint32_t warp_flags = (flags & 2) ? kDozedoEdgeExtend : kDozedoEdgeExtend | kDozedoHighQualityResampling;
  switch (format) {
    case kFormatARGB8888:
    case kFormatBGRA8888:
    case kFormatXRGB8888:
    case kFormatBRGX8888:
      if (DozedoAffineWarp_ARGB8888(&src, &dst, &transform, warp_flags) != kDozedoNoError) return;
      // Of the four formats just these two carry alpha; in the others the fourth byte sets no
      // limit for the colours.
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
