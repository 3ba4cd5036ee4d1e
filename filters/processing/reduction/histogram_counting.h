// The counting both CPU histograms share: an integral rectangle of an image
// rendered through the context that renders the promise, as 32-bit float
// RGBA, in tiles of bounded size, each channel counted into n bins
// (DozedoHistogramCalculation_ARGBFFFF), or, for an 8-bit bitmap image whose
// float render is one known value per byte, counted from its bytes with the
// same counts (eight_bit_counting.h); and the results kept as 16-bit RGBA
// histogram images.
#pragma once

#include <cstdint>
#include <vector>

#include "image/api/jx_image.h"
#include "platform/razador/data.h"

class JXContext;
class MRObject;

namespace reduction {

// The most bins a histogram takes; a larger count gives no histogram.
constexpr int64_t kMaxHistogramBins = 65536;
// The most pixels one histogram renders (the part of its area that the
// image covers); a larger part gives none.
constexpr double kMaxRenderedPixels = 2147483648.0;

// Counts of the four channels, channel-major: counts[c * n + i] is bin i of
// channel c (memory order R, G, B, A); pixels is the area's pixel count.
struct ChannelCounts {
  uint32_t n = 0;
  double pixels = 0;
  std::vector<uint64_t> counts;
  uint64_t at(uint32_t channel, uint32_t bin) const { return counts[size_t(channel) * n + bin]; }
};

// The integral rectangle (x0, y0, width, height) of the image rendered
// through the context (its working colour space when it has one, none when
// the option holds anything else, the default working space when it has no
// such option) and counted into n bins from lo to hi. Pixels outside the
// image's extent are clear, and counted as such without being rendered.
// False, with one log line naming the caller, when n is outside 1 to
// kMaxHistogramBins, the rendered part is larger than kMaxRenderedPixels,
// the area has more than 2^53 pixels, or memory cannot be had; false silently for an empty area or a missing context or
// image.
bool countArea(const char* caller, JXContext* context, JXImage* image, double x0, double y0, double width,
               double height, int64_t n, float lo, float hi, ChannelCounts* out);

// The context that renders a promise, from its invocation, or null.
JXContext* renderingContext(MRObject* invocation);

// 16-bit value of a scaled count: 0 for NaN and values not above 0,
// 65535 from there up, else truncated.
inline uint16_t clampedCount(double value) {
  if (!(value > 0)) return 0;
  return value >= 65535.0 ? uint16_t{65535} : static_cast<uint16_t>(value);
}

// An n x 1 RGBA_16 image over the data (n x 8 bytes), without colour space.
Ref<JXImage> histogramImage(const MRData* data, uint32_t width);

}  // namespace reduction
