#ifndef HELVIN_PLATFORM_DIZUZI_IMAGE_MASK_H
#define HELVIN_PLATFORM_DIZUZI_IMAGE_MASK_H

// Image masks (coverage samples without a colour space), the alpha test of
// images, and direct access to a data provider's bytes.

#include "platform/dizuzi/image.h"

// A mask of one component of bits_per_component (1, 2, 4 or 8) bits in
// bits_per_pixel, with the checks of DXImageCreate; decode: two values or
// null for (0, 1).
Ref<DXImage> DXImageMaskCreate(size_t width, size_t height, size_t bits_per_component, size_t bits_per_pixel,
                               size_t bytes_per_row, DXDataProvider *provider, const double *decode,
                               bool should_interpolate);
// Whether the image carries alpha (a mask counts as having it).
bool DXImageHasAlpha(DXImageRef image);

// The provider's bytes, or null; give them back with
// DXDataProviderReleaseBytePtr (the provider stays alive in between only
// while the caller holds it).
const void *DXDataProviderGetBytePtr(DXDataProviderRef provider);
void DXDataProviderReleaseBytePtr(DXDataProviderRef provider);

#endif
