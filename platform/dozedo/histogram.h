#ifndef HELVIN_PLATFORM_DOZEDO_HISTOGRAM_H
#define HELVIN_PLATFORM_DOZEDO_HISTOGRAM_H

// Histograms of images of four 32-bit float channels, and of four 8-bit
// channels that stand for known float values.

#include <cstdint>

#include "platform/dozedo/buffer.h"

// Counts every channel of every pixel of the source into n equal bins from
// lo to hi: histogram[c] (n counters, added to, not cleared) receives channel
// c in memory order. A value below lo counts in bin 0, one at or above hi in
// bin n - 1, NaN in none. Rows are counted on the work queue. Flags are not
// used. Invalid parameters: a null buffer or array, n of 0, rows shorter than
// width x 16 bytes, or bounds that are not finite with lo < hi.
int32_t DozedoHistogramCalculation_ARGBFFFF(const DozedoBuffer *source, uint64_t *histogram[4], uint32_t n, float lo,
                                            float hi, uint32_t flags);

// Counts as DozedoHistogramCalculation_ARGBFFFF would count a float buffer
// in which byte k of channel c (memory order) of the 8-bit source reads as
// levels[c][k]: each byte is counted into one of 256 counters per channel,
// and each counter then adds to the bin that its level falls in by the
// float rule (NaN levels in none). Rows are counted on the work queue.
// Flags are not used. Invalid parameters: a null buffer, array or levels,
// n of 0, rows shorter than width x 4 bytes, or bounds that are not finite
// with lo < hi.
int32_t DozedoHistogramCalculation_ARGB8888Levels(const DozedoBuffer *source, uint64_t *histogram[4], uint32_t n,
                                                  float lo, float hi, const float levels[4][256], uint32_t flags);

#endif
