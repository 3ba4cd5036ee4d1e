/*
 * Builds mask images once the provider is known to hold all their rows, tells whether an image
 * carries alpha, and lends out a provider's bytes.
 */
#include "platform/dizuzi/image_mask.h"

#include <cstdint>

Ref<DXImage> DXImageMaskCreate(size_t width, size_t height, size_t bits_per_component, size_t bits_per_pixel,
                               size_t bytes_per_row, DXDataProvider *provider, const double *decode,
                               bool should_interpolate) {
  if (width == 0 || height == 0 || !provider) return Ref<DXImage>();
  if (bits_per_component != 1 && bits_per_component != 2 && bits_per_component != 4 && bits_per_component != 8)
    return Ref<DXImage>();
  // The first test also keeps the divisor from being 0.
  if (bits_per_pixel < bits_per_component || width > SIZE_MAX / bits_per_pixel) return Ref<DXImage>();
  const size_t row = (width * bits_per_pixel + 7) / 8;
  if (bytes_per_row < row) return Ref<DXImage>();
  // The last row needs only its used bytes, not a full stride: 3 rows of 2 bytes at a stride of 4
  // take 2 * 4 + 2 = 10. Dividing here keeps that sum from wrapping in the next test.
  if (height - 1 > (SIZE_MAX - row) / bytes_per_row) return Ref<DXImage>();
  if (provider->size() < (height - 1) * bytes_per_row + row) return Ref<DXImage>();
  Ref<DXImage> image = MRMake<DXImage>();
  image->is_mask_ = true;
  image->width_ = width;
  image->height_ = height;
  image->bits_per_component_ = bits_per_component;
  image->bits_per_pixel_ = bits_per_pixel;
  image->bytes_per_row_ = bytes_per_row;
  image->provider_ = Ref<DXDataProvider>(provider);
  image->interpolate_ = should_interpolate;
  if (decode) {
    image->has_decode_ = true;
    image->decode_[0] = decode[0];
    image->decode_[1] = decode[1];
  }
  return image;
}

bool DXImageHasAlpha(DXImageRef image) {
  if (!image) return false;
  // Masks are answered before the bitmap info is looked at.
  if (image->isMask()) return true;
  const uint32_t alpha = image->bitmapInfo() & kDXBitmapAlphaInfoMask;
  return alpha != kDXImageAlphaNone && alpha != kDXImageAlphaNoneSkipFirst && alpha != kDXImageAlphaNoneSkipLast;
}

const void *DXDataProviderGetBytePtr(DXDataProviderRef provider) { return provider ? provider->bytes() : nullptr; }

// Nothing to undo, since DXDataProviderGetBytePtr() only passes on the provider's own pointer.
void DXDataProviderReleaseBytePtr(DXDataProviderRef) {}
