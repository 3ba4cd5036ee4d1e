#ifndef HELVIN_PLATFORM_DOZEDO_AFFINE_WARP_H
#define HELVIN_PLATFORM_DOZEDO_AFFINE_WARP_H

// Affine warps of pixel buffers: every destination pixel takes the source
// sampled through the inverse of a transform that maps source to
// destination coordinates (origin at the top-left corner of the buffers).

#include <cstddef>
#include <cstdint>

#include "platform/dozedo/buffer.h"

// a, b, c, d, tx, ty: x' = a x + c y + tx, y' = b x + d y + ty.
struct DozedoAffineTransform {
  double a, b, c, d, tx, ty;
};

// Four 8-bit channels per pixel, treated alike.
int32_t DozedoAffineWarp_ARGB8888(const DozedoBuffer *source, const DozedoBuffer *destination,
                                  const DozedoAffineTransform *transform, uint32_t flags);
// One 8-bit channel per pixel.
int32_t DozedoAffineWarp_Planar8(const DozedoBuffer *source, const DozedoBuffer *destination,
                                 const DozedoAffineTransform *transform, uint32_t flags);

#endif
