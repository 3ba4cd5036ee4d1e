#ifndef HELVIN_PLATFORM_DOZEDO_AFFINE_WARP_H
#define HELVIN_PLATFORM_DOZEDO_AFFINE_WARP_H

// Affine warps of pixel buffers: every destination pixel takes the source
// sampled through the inverse of a transform that maps source to
// destination coordinates (origin at the top-left corner of the buffers).

#include <cstddef>
#include <cstdint>

struct DozedoBuffer {
  void *data;
  size_t height;
  size_t width;
  size_t rowBytes;
};

// a, b, c, d, tx, ty: x' = a x + c y + tx, y' = b x + d y + ty.
struct DozedoAffineTransform {
  double a, b, c, d, tx, ty;
};

enum : uint32_t {
  // Samples outside the source take the nearest edge pixel (else they are
  // transparent).
  kDozedoEdgeExtend = 8,
  // The better filter for large scale changes (else bilinear).
  kDozedoHighQualityResampling = 16,
};

enum : int32_t {
  kDozedoNoError = 0,
  kDozedoInvalidParameter = -21773,
  kDozedoMemoryAllocationError = -21771,
};

// Four 8-bit channels per pixel, treated alike.
int32_t DozedoAffineWarp_ARGB8888(const DozedoBuffer *source, const DozedoBuffer *destination,
                                  const DozedoAffineTransform *transform, uint32_t flags);
// One 8-bit channel per pixel.
int32_t DozedoAffineWarp_Planar8(const DozedoBuffer *source, const DozedoBuffer *destination,
                                 const DozedoAffineTransform *transform, uint32_t flags);

#endif
