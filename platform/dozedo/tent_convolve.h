#ifndef HELVIN_PLATFORM_DOZEDO_TENT_CONVOLVE_H
#define HELVIN_PLATFORM_DOZEDO_TENT_CONVOLVE_H

// Tent convolution: every destination pixel is the weighted mean of the
// source pixels within half the kernel size, weights falling linearly from
// the centre (a separable kernel of width w = 2m - 1 with weights
// 1, 2, ..., m, ..., 2, 1 along each axis).

#include <cstddef>
#include <cstdint>

#include "platform/dozedo/buffer.h"

// The destination is the region of the source that starts at
// (offset_x, offset_y) and has the destination's size. Kernel sizes must be
// odd. Samples outside the source take the nearest edge pixel
// (kDozedoEdgeExtend; the only edge mode, so the flag is implied), and the
// background colour is not used. temp is not used (memory is taken as
// needed). Four 8-bit channels per pixel, treated alike.
int32_t DozedoTentConvolve_ARGB8888(const DozedoBuffer *source, const DozedoBuffer *destination, void *temp,
                                    size_t offset_x, size_t offset_y, uint32_t kernel_height,
                                    uint32_t kernel_width, const uint8_t *background, uint32_t flags);

#endif
