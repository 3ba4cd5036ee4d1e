#ifndef HELVIN_PLATFORM_DIZUZI_COLOR_INTENT_H
#define HELVIN_PLATFORM_DIZUZI_COLOR_INTENT_H

// How a rendering intent converts between two colour spaces, kept in one
// place so that every conversion of the 2D graphics layer (single colours,
// images drawn into contexts, colour cubes and the parametric code
// fragments that renderers run themselves) gives the same answer.
//
// The default intent is perceptual. Perceptual and saturation compensate
// the black point: the source's black is moved onto the destination's and
// white is kept, a scaling of the connection space's XYZ about the D50
// white. Relative colorimetric maps white onto white and nothing else.
// Absolute colorimetric keeps the media white points' XYZ apart.

#include <cstdint>

#include "platform/dizuzi/color_space.h"
#include "platform/dizuzi/image.h"

namespace dx {

// The lcms2 transform (a cmsHTRANSFORM) between the spaces' profiles for
// the intent, with the lcms2 pixel formats and extra lcms2 flags; null
// when either space has no profile or lcms2 refuses.
void *create_color_transform(DXColorSpace *source, uint32_t in_format, DXColorSpace *destination,
                             uint32_t out_format, DXColorRenderingIntent intent, uint32_t flags);

// What the intent does between the two profiles' connection spaces, as a
// per-component scale and offset on XYZ (D50): xyz' = scale · xyz +
// offset. The identity for relative colorimetric; false when a profile
// is missing.
bool connection_adjustment(DXColorSpace *source, DXColorSpace *destination, DXColorRenderingIntent intent,
                           double scale[3], double offset[3]);

}  // namespace dx

#endif
