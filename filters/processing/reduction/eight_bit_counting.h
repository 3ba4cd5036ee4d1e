// Counting an area of an image from the image's own 8-bit pixels, where
// the float render would give one known value per byte and channel: the
// same counts as rendering the area as 32-bit float RGBA and counting the
// floats, without the float bitmap.
#pragma once

#include <cstdint>

class DXColorSpace;
class JXContext;
class JXImage;

namespace reduction {

// Adds the counts of the image-space rectangle (x, y, width, height), which
// lies inside the image's extent, to channels (n bins each, from lo to hi,
// as DozedoHistogramCalculation_ARGBFFFF bins) and answers true when the
// image qualifies: a buffer image over one premultiplied RGBA_8 bitmap in
// memory, without colour space (so nothing matches its colours), decode
// array, opaque marks or unlimited region of interest, placed on whole
// pixels. The float each byte value becomes is read from a render of all
// 256 values through the same context into the space. False, nothing
// added, for any other image or when the counting cannot be done.
bool countEightBitPixels(JXContext* context, DXColorSpace* space, JXImage* image, double x, double y, double width,
                         double height, uint32_t n, float lo, float hi, uint64_t* channels[4]);

}  // namespace reduction
