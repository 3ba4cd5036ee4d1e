/*
 * Turns an image into premultiplied 8-bit BGRA rows by one of four routes, tried in a fixed order.
 * Images with an image provider go through its block set, which calls back into the same function
 * once per usable block. Masks become black with coverage as alpha, and premultiplied 8-bit RGB
 * that needs no matching or decoding has its bytes rearranged. The rest is read pixel by pixel as
 * doubles, decoded, divided by alpha, matched through Little CMS where both spaces call for it,
 * then multiplied by alpha again and rounded. The caller owns the output and must supply height
 * rows of out_stride bytes.
 */
#include "platform/dizuzi/image_pixels.h"

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/dizuzi/color_intent.h"
#include "platform/dizuzi/image_provider.h"

namespace {

// Clamping comes before the cast, so out-of-range values from float samples or decode arrays
// saturate instead of wrapping. Halves round up: 0.5 gives 127.5 and so 128.
uint8_t to8(double v) { return uint8_t(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); }

// One sample of bits bits at bit offset within a row (most significant bit
// first), as 0..1.
double read_sample(const uint8_t *row, size_t bit, size_t bits, uint32_t info) {
  const uint8_t *p = row + bit / 8;
  switch (bits) {
    case 8:
      return p[0] / 255.0;
    case 16: {
      const uint16_t v = (info & 0x7000) == kDXBitmapByteOrder16Little ? uint16_t(p[0] | p[1] << 8)
                                                                       : uint16_t(p[0] << 8 | p[1]);
      return v / 65535.0;
    }
    // Float samples are returned unclamped, so values outside 0..1 can reach the callers; integers
    // are divided by the full 32-bit range.
    case 32: {
      float f;
      if (info & kDXBitmapFloatComponents) {
        std::memcpy(&f, p, 4);
        return f;
      }
      const uint32_t v = (info & 0x7000) == kDXBitmapByteOrder32Little
                             ? uint32_t(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24)
                             : uint32_t(uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]);
      return v / 4294967295.0;
    }
    default: {
      // Samples under 8 bits lie inside one byte, counted from its top. For bits 1 at bit 10, the
      // byte is row[1] and the shift is 8 - 1 - 2 = 5; for bits 4 at bit 4, the shift is 0 and the
      // low half is divided by 15.
      const size_t shift = 8 - bits - bit % 8;
      return ((p[0] >> shift) & ((1u << bits) - 1)) / double((1u << bits) - 1);
    }
  }
}

// The image's components of pixel x in memory order, as 0..1.
bool read_pixel(DXImageRef image, const uint8_t *row, size_t x, size_t count, double *out) {
  const size_t bpc = image->bitsPerComponent();
  const size_t bpp = image->bitsPerPixel();
  const uint32_t info = image->bitmapInfo();
  const uint32_t order = info & 0x7000;
  // Packed 5-bit pixels straddle byte boundaries, so they are assembled as one 16-bit value here
  // instead of going through read_sample.
  if (bpc == 5 && bpp == 16) {
    const uint8_t *p = row + 2 * x;
    const uint16_t v = order == kDXBitmapByteOrder16Little ? uint16_t(p[0] | p[1] << 8) : uint16_t(p[0] << 8 | p[1]);
    // x rrrrr ggggg bbbbb (or rrrrr ggggg bbbbb x with the skip last).
    const uint32_t alpha = info & kDXBitmapAlphaInfoMask;
    // With the spare bit last, shifting right by one brings the colours to the same places as in
    // the other layout: 0xF800 becomes 0x7C00, whose red field is 31, or 1.0.
    const uint16_t bits = alpha == kDXImageAlphaNoneSkipLast || alpha == kDXImageAlphaPremultipliedLast ||
                                  alpha == kDXImageAlphaLast
                              ? uint16_t(v >> 1)
                              : v;
    const double r = ((bits >> 10) & 31) / 31.0, g = ((bits >> 5) & 31) / 31.0, b = (bits & 31) / 31.0;
    const double a = (alpha == kDXImageAlphaNoneSkipFirst || alpha == kDXImageAlphaNoneSkipLast ||
                      alpha == kDXImageAlphaNone)
                         ? 1.0
                         : double((v >> 15) & 1);
    const bool first = alpha == kDXImageAlphaFirst || alpha == kDXImageAlphaPremultipliedFirst ||
                       alpha == kDXImageAlphaNoneSkipFirst;
    if (count != 4) return false;
    if (first) {
      out[0] = a, out[1] = r, out[2] = g, out[3] = b;
    } else {
      out[0] = r, out[1] = g, out[2] = b, out[3] = a;
    }
    return true;
  }
  if (bpc != 1 && bpc != 2 && bpc != 4 && bpc != 8 && bpc != 16 && bpc != 32) return false;
  // Pixels may be wider than their components, the rest being padding, but never narrower, or
  // reading one pixel would run into the next.
  if (bpp < count * bpc) return false;
  // A 32-bit little-endian pixel of four bytes is stored back to front, so component i sits at
  // byte 3 - i: ARGB lies in memory as B, G, R, A, and component 0 (alpha) is read from byte 3.
  const bool reversed = bpp == 32 && bpc == 8 && order == kDXBitmapByteOrder32Little;
  for (size_t i = 0; i < count; ++i) {
    const size_t index = reversed ? 3 - i : i;
    if (reversed && count != 4) return false;
    out[i] = read_sample(row, x * bpp + index * bpc, bpc, info);
  }
  return true;
}

}  // namespace

bool DXImageCopyPremultipliedBGRA(DXImageRef image, DXColorSpaceRef target, uint8_t *out, size_t out_stride) {
  if (image != nullptr && out != nullptr && image->imageProvider() != nullptr) {
    // The whole image at its own size, from the provider's blocks.
    DXImageProvider *provider = image->imageProvider();
    // The rectangle and the size are equal, which asks for the image unscaled, one block pixel to
    // one image pixel.
    const DXRect whole = {{0, 0}, {double(image->width()), double(image->height())}};
    DXImageBlockSetRef set = provider->copyImageBlockSet(whole, whole.size);
    if (set == nullptr) return false;
    const bool ok = DXImageBlockSetCopyPremultipliedBGRA(set, provider, target, 0, 0, image->width(),
                                                         image->height(), out, out_stride);
    // The set belongs to this call and is released whether or not the copy succeeded.
    DXImageBlockSetRelease(set);
    return ok;
  }
  // From here on the pixels come from memory, which is also how the images wrapped around single
  // blocks are read.
  if (!image || !out || !image->dataProvider()) return false;
  const size_t w = image->width(), h = image->height();
  const uint8_t *bytes = static_cast<const uint8_t *>(image->dataProvider()->bytes());
  if (!bytes) return false;
  const uint32_t info = image->bitmapInfo();
  const uint32_t alpha = info & kDXBitmapAlphaInfoMask;
  const double *decode = image->decode();

  if (image->isMask()) {
    for (size_t y = 0; y < h; ++y) {
      const uint8_t *row = bytes + y * image->bytesPerRow();
      uint8_t *o = out + y * out_stride;
      for (size_t x = 0; x < w; ++x) {
        double s = read_sample(row, x * image->bitsPerPixel(), image->bitsPerComponent(), info);
        // Decoded coverage: (0, 1) paints where the sample is 0.
        const double d0 = decode ? decode[0] : 0, d1 = decode ? decode[1] : 1;
        // A mask sample says how much is held back, hence the subtraction. Without a decode array
        // sample 0 gives coverage 1 and alpha 255; with decode (1, 0) the same sample gives
        // coverage 0.
        const double coverage = 1.0 - (d0 + s * (d1 - d0));
        o[4 * x + 0] = o[4 * x + 1] = o[4 * x + 2] = 0;
        o[4 * x + 3] = to8(coverage);
      }
    }
    return true;
  }

  DXColorSpace *space = image->colorSpace();
  // An alpha-only image counts no colours whatever its space, so its single component is the
  // alpha.
  const size_t colours = alpha == kDXImageAlphaOnly ? 0 : (space ? space->componentCount() : 0);
  const bool has_alpha_slot = alpha != kDXImageAlphaNone;
  const size_t count = colours + (has_alpha_slot ? 1 : 0);
  if (count == 0 || count > 5) return false;
  const bool alpha_first =
      alpha == kDXImageAlphaFirst || alpha == kDXImageAlphaPremultipliedFirst || alpha == kDXImageAlphaNoneSkipFirst;
  const bool premultiplied = alpha == kDXImageAlphaPremultipliedFirst || alpha == kDXImageAlphaPremultipliedLast;
  // A skipped slot still takes up a component in count, which keeps the colour positions right,
  // but its value is ignored and the pixel is opaque.
  const bool real_alpha = has_alpha_slot && alpha != kDXImageAlphaNoneSkipFirst && alpha != kDXImageAlphaNoneSkipLast;

  // Colour matching between two calibrated spaces that differ.
  cmsHTRANSFORM transform = nullptr;
  const bool device = !space || space->kind() == DXColorSpace::Kind::DeviceGray ||
                      space->kind() == DXColorSpace::Kind::DeviceRGB;
  const bool target_device = !target || target->kind() == DXColorSpace::Kind::DeviceGray ||
                             target->kind() == DXColorSpace::Kind::DeviceRGB;
  // Matching needs two calibrated spaces that differ and an RGB target, as the transform writes
  // three doubles. In other cases, or when no transform comes back, the components are converted
  // by the plain rules in the loop below.
  if (colours > 0 && !device && !target_device && !DXColorSpaceEqualToColorSpace(space, target) &&
      target->model() == kDXColorSpaceModelRGB) {
    const cmsUInt32Number in = colours == 1 ? TYPE_GRAY_DBL : colours == 3 ? TYPE_RGB_DBL : TYPE_CMYK_DBL;
    transform = dx::create_color_transform(space, in, target, TYPE_RGB_DBL, image->renderingIntent(), 0);
  }

  // Premultiplied 8-bit RGB without matching or decoding: the bytes move
  // as they are (what the general path gives for them too).
  const uint32_t order = info & (kDXBitmapByteOrder16Little | kDXBitmapByteOrder32Little);
  if (!transform && colours == 3 && premultiplied && !decode && image->bitsPerComponent() == 8 &&
      image->bitsPerPixel() == 32 && (order == 0 || order == kDXBitmapByteOrder32Little)) {
    // Byte places of red, green, blue and alpha in a pixel.
    const bool little = order == kDXBitmapByteOrder32Little;
    // place[0] to place[3] index red, green, blue and alpha. For alpha first in little-endian
    // order they are 2, 1, 0, 3, which is already the output's own order.
    int place[4];
    if (alpha_first)
      little ? (place[0] = 2, place[1] = 1, place[2] = 0, place[3] = 3) : (place[0] = 1, place[1] = 2, place[2] = 3, place[3] = 0);
    else
      little ? (place[0] = 3, place[1] = 2, place[2] = 1, place[3] = 0) : (place[0] = 0, place[1] = 1, place[2] = 2, place[3] = 3);
    for (size_t y = 0; y < h; ++y) {
      const uint8_t *row = bytes + y * image->bytesPerRow();
      uint8_t *o = out + y * out_stride;
      for (size_t x = 0; x < w; ++x) {
        const uint8_t *p = row + 4 * x;
        const uint8_t a = p[place[3]];
        // The general path gives zero colour where alpha is zero, so stray colour bytes under a
        // transparent pixel are dropped here too. Elsewhere dividing and multiplying by alpha
        // cancel out, even for a colour of 200 over an alpha of 100.
        o[4 * x + 0] = a != 0 ? p[place[2]] : 0;
        o[4 * x + 1] = a != 0 ? p[place[1]] : 0;
        o[4 * x + 2] = a != 0 ? p[place[0]] : 0;
        o[4 * x + 3] = a;
      }
    }
    return true;
  }

  std::vector<double> px(count), colour(4), rgb(3);
  for (size_t y = 0; y < h; ++y) {
    const uint8_t *row = bytes + y * image->bytesPerRow();
    uint8_t *o = out + y * out_stride;
    for (size_t x = 0; x < w; ++x) {
      // Whether a layout can be read does not depend on x or y, so a refusal comes at the first
      // pixel, before any output is written. The transform has to be freed on this way out as
      // well.
      if (!read_pixel(image, row, x, count, px.data())) {
        if (transform) cmsDeleteTransform(transform);
        return false;
      }
      const size_t first = alpha_first ? 1 : 0;
      double a = real_alpha ? px[alpha_first ? 0 : colours] : 1.0;
      a = std::clamp(a, 0.0, 1.0);
      for (size_t c = 0; c < colours; ++c) {
        double v = px[first + c];
        if (decode) v = decode[2 * c] + v * (decode[2 * c + 1] - decode[2 * c]);
        // Matching works on straight colour, so alpha is divided out first: 0.25 at alpha 0.5
        // becomes 0.5. Alpha 0 gives 0 rather than a division by zero.
        if (premultiplied) v = a > 0 ? v / a : 0;
        colour[c] = v;
      }
      if (transform) {
        double in[4];
        // Little CMS takes CMYK doubles as ink percentages from 0 to 100, but grey and RGB doubles
        // as 0 to 1.
        for (size_t c = 0; c < colours; ++c) in[c] = colours == 4 ? colour[c] * 100.0 : colour[c];
        cmsDoTransform(transform, in, rgb.data(), 1);
      } else if (colours == 1) {
        rgb[0] = rgb[1] = rgb[2] = colour[0];
      } else if (colours == 3) {
        rgb[0] = colour[0], rgb[1] = colour[1], rgb[2] = colour[2];
      } else if (colours == 4) {
        // Unmatched CMYK adds black to each ink and caps the sum at full: cyan 0.2 with black 0.5
        // leaves red 0.3.
        for (int c = 0; c < 3; ++c) rgb[c] = 1.0 - std::min(1.0, colour[c] + colour[3]);
      } else {
        rgb[0] = rgb[1] = rgb[2] = 0;  // alpha only: black
      }
      // Alpha is multiplied back in before rounding, so each channel is rounded once: 0.5 at alpha
      // 0.5 is 63.75 and is stored as 64.
      o[4 * x + 0] = to8(rgb[2] * a);
      o[4 * x + 1] = to8(rgb[1] * a);
      o[4 * x + 2] = to8(rgb[0] * a);
      o[4 * x + 3] = to8(a);
    }
  }
  if (transform) cmsDeleteTransform(transform);
  return true;
}
