#include "platform/dozedo/histogram.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/libsystem/work_group.h"

namespace {

// The bin of one value: floor(v * scale + offset) in double precision,
// clamped to the bins, so that below lo is bin 0 and at or above hi the last
// bin. Truncating after the clamp at 0 is the floor (the baseline processor
// has no rounding instruction for it).
struct Binning {
  double scale, offset, last;

  // Returns false for NaN, which is not counted.
  bool bin(float value, uint32_t *out) const {
    if (value != value) return false;
    double t = static_cast<double>(value) * scale + offset;
    if (t < 0) t = 0;
    if (t > last) t = last;
    *out = static_cast<uint32_t>(t);
    return true;
  }
};

// Counts rows first to end into counts (lanes sets of 4 x n counters, set
// x mod lanes for pixel x): consecutive pixels of one value (an opaque
// image's alpha) then add to different counters instead of waiting on one.
// With SSE2 the four channels of a pixel are binned two at a time, with the
// same double-precision operations in the same order as one at a time.
void countRows(const DozedoBuffer &source, size_t first, size_t end, const Binning &binning, uint64_t *counts,
               uint32_t n, size_t lanes) {
  const size_t set = size_t(n) * 4;
#if defined(__SSE2__)
  const __m128d scale = _mm_set1_pd(binning.scale), offset = _mm_set1_pd(binning.offset);
  const __m128d zero = _mm_setzero_pd(), last = _mm_set1_pd(binning.last);
#endif
  for (size_t y = first; y < end; y++) {
    const auto *row = reinterpret_cast<const float *>(static_cast<const uint8_t *>(source.data) + y * source.rowBytes);
    for (size_t x = 0; x < source.width; x++) {
      uint64_t *lane = counts + (x % lanes) * set;
#if defined(__SSE2__)
      const __m128 v = _mm_loadu_ps(row + x * 4);
      const int nan = _mm_movemask_ps(_mm_cmpunord_ps(v, v));
      // t = v * scale + offset, then max(t, 0) and min(t, last): the
      // second operand wins a tie, so -0 becomes 0 as the scalar form's
      // truncation makes it.
      __m128d rg = _mm_add_pd(_mm_mul_pd(_mm_cvtps_pd(v), scale), offset);
      __m128d ba = _mm_add_pd(_mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(v, v)), scale), offset);
      rg = _mm_min_pd(_mm_max_pd(rg, zero), last);
      ba = _mm_min_pd(_mm_max_pd(ba, zero), last);
      const __m128i bins = _mm_unpacklo_epi64(_mm_cvttpd_epi32(rg), _mm_cvttpd_epi32(ba));
      alignas(16) uint32_t b[4];
      _mm_store_si128(reinterpret_cast<__m128i *>(b), bins);
      if (nan == 0) {
        lane[b[0]]++;
        lane[size_t(n) + b[1]]++;
        lane[size_t(n) * 2 + b[2]]++;
        lane[size_t(n) * 3 + b[3]]++;
        continue;
      }
      for (uint32_t c = 0; c < 4; c++)
        if (!(nan & (1 << c))) lane[size_t(c) * n + b[c]]++;
#else
      for (uint32_t c = 0; c < 4; c++) {
        uint32_t b;
        if (binning.bin(row[x * 4 + c], &b)) lane[size_t(c) * n + b]++;
      }
#endif
    }
  }
}

// Counts rows first to end of an 8-bit buffer into counts (4 x 256 per
// channel and byte value): into four lanes of 32-bit counters (lane x mod 4
// for pixel x, so that runs of one value add to different counters), which
// are added to counts before any of them could overflow.
void countRows8(const DozedoBuffer &source, size_t first, size_t end, uint64_t *counts) {
  constexpr size_t kLanes = 4, kSet = 4 * 256;
  // Below 2^32 increments of one counter between two flushes.
  constexpr size_t kFlushPixels = size_t(1) << 31;
  std::vector<uint32_t> lanes(kLanes * kSet, 0);
  size_t pending = 0;
  auto flush = [&] {
    for (size_t lane = 0; lane < kLanes; lane++)
      for (size_t i = 0; i < kSet; i++) counts[i] += lanes[lane * kSet + i];
    std::fill(lanes.begin(), lanes.end(), 0u);
    pending = 0;
  };
  uint32_t *l0 = lanes.data(), *l1 = l0 + kSet, *l2 = l1 + kSet, *l3 = l2 + kSet;
  for (size_t y = first; y < end; y++) {
    const uint8_t *row = static_cast<const uint8_t *>(source.data) + y * source.rowBytes;
    for (size_t x0 = 0; x0 < source.width; x0 += kFlushPixels) {
      const size_t x1 = std::min(source.width, x0 + kFlushPixels);
      if (pending + (x1 - x0) > kFlushPixels) flush();
      pending += x1 - x0;
      size_t x = x0;
      for (; x + 4 <= x1; x += 4) {
        const uint8_t *p = row + x * 4;
        l0[p[0]]++, l0[256 + p[1]]++, l0[512 + p[2]]++, l0[768 + p[3]]++;
        l1[p[4]]++, l1[256 + p[5]]++, l1[512 + p[6]]++, l1[768 + p[7]]++;
        l2[p[8]]++, l2[256 + p[9]]++, l2[512 + p[10]]++, l2[768 + p[11]]++;
        l3[p[12]]++, l3[256 + p[13]]++, l3[512 + p[14]]++, l3[768 + p[15]]++;
      }
      for (; x < x1; x++) {
        const uint8_t *p = row + x * 4;
        l0[p[0]]++, l0[256 + p[1]]++, l0[512 + p[2]]++, l0[768 + p[3]]++;
      }
    }
  }
  flush();
}

// The checks both calculations share; the binning of n bins from lo to hi.
bool validParameters(const DozedoBuffer *source, uint64_t *histogram[4], uint32_t n, float lo, float hi) {
  if (source == nullptr || histogram == nullptr || n == 0) return false;
  for (int c = 0; c < 4; c++)
    if (histogram[c] == nullptr) return false;
  return std::isfinite(lo) && std::isfinite(hi) && lo < hi;
}

Binning binningOf(uint32_t n, float lo, float hi) {
  Binning binning;
  binning.scale = static_cast<double>(n) / (static_cast<double>(hi) - static_cast<double>(lo));
  binning.offset = -static_cast<double>(lo) * binning.scale;
  binning.last = static_cast<double>(n - 1);
  return binning;
}

}  // namespace

int32_t DozedoHistogramCalculation_ARGBFFFF(const DozedoBuffer *source, uint64_t *histogram[4], uint32_t n, float lo,
                                            float hi, uint32_t /*flags*/) {
  if (!validParameters(source, histogram, n, lo, hi)) return kDozedoInvalidParameter;
  const size_t width = source->width, height = source->height;
  if (width == 0 || height == 0) return kDozedoNoError;
  if (source->data == nullptr || width > SIZE_MAX / 16 || source->rowBytes < width * 16) return kDozedoInvalidParameter;
  const Binning binning = binningOf(n, lo, hi);

  // Bands of rows, each counted into counters of its own and added up at
  // the end; no more bands than keep the adding up small beside the
  // counting.
  const double pixels = static_cast<double>(width) * static_cast<double>(height);
  size_t bands = static_cast<size_t>(std::min(64.0, std::max(1.0, pixels / 65536.0)));
  bands = std::min<size_t>(bands, height);
  bands = std::min<size_t>(bands, std::max<size_t>(1, static_cast<size_t>(pixels / n)));
  const size_t perBand = (height + bands - 1) / bands;
  bands = (height + perBand - 1) / perBand;
  // Four sets of counters a band while they stay small.
  const size_t lanes = n <= 1024 ? 4 : 1;
  const size_t binsPerBand = size_t(n) * 4 * lanes;
  std::vector<uint64_t> counts;
  try {
    counts.assign(bands * binsPerBand, 0);
  } catch (const std::bad_alloc &) {
    return kDozedoMemoryAllocationError;
  }
  sys::apply(bands, [&](size_t band) {
    const size_t first = band * perBand, end = std::min(height, first + perBand);
    countRows(*source, first, end, binning, counts.data() + band * binsPerBand, n, lanes);
  });
  for (size_t band = 0; band < bands; band++)
    for (size_t lane = 0; lane < lanes; lane++) {
      const uint64_t *from = counts.data() + band * binsPerBand + lane * size_t(n) * 4;
      for (uint32_t c = 0; c < 4; c++)
        for (uint32_t b = 0; b < n; b++) histogram[c][b] += from[size_t(c) * n + b];
    }
  return kDozedoNoError;
}

int32_t DozedoHistogramCalculation_ARGB8888Levels(const DozedoBuffer *source, uint64_t *histogram[4], uint32_t n,
                                                  float lo, float hi, const float levels[4][256], uint32_t /*flags*/) {
  if (!validParameters(source, histogram, n, lo, hi) || levels == nullptr) return kDozedoInvalidParameter;
  const size_t width = source->width, height = source->height;
  if (width == 0 || height == 0) return kDozedoNoError;
  if (source->data == nullptr || width > SIZE_MAX / 4 || source->rowBytes < width * 4) return kDozedoInvalidParameter;
  const Binning binning = binningOf(n, lo, hi);

  // Bands of rows, each counted into 4 x 256 counters of its own.
  constexpr size_t kSet = 4 * 256;
  const double pixels = static_cast<double>(width) * static_cast<double>(height);
  size_t bands = static_cast<size_t>(std::min(64.0, std::max(1.0, pixels / 65536.0)));
  bands = std::min<size_t>(bands, height);
  const size_t perBand = (height + bands - 1) / bands;
  bands = (height + perBand - 1) / perBand;
  std::vector<uint64_t> counts;
  try {
    counts.assign(bands * kSet, 0);
  } catch (const std::bad_alloc &) {
    return kDozedoMemoryAllocationError;
  }
  std::atomic<bool> allocated{true};
  sys::apply(bands, [&](size_t band) {
    const size_t first = band * perBand, end = std::min(height, first + perBand);
    try {
      countRows8(*source, first, end, counts.data() + band * kSet);
    } catch (const std::bad_alloc &) {
      allocated = false;
    }
  });
  if (!allocated) return kDozedoMemoryAllocationError;
  for (size_t band = 1; band < bands; band++)
    for (size_t i = 0; i < kSet; i++) counts[i] += counts[band * kSet + i];
  // Each byte value's count goes where its level falls.
  for (uint32_t c = 0; c < 4; c++)
    for (uint32_t k = 0; k < 256; k++) {
      uint32_t b;
      const uint64_t count = counts[size_t(c) * 256 + k];
      if (count != 0 && binning.bin(levels[c][k], &b)) histogram[c][b] += count;
    }
  return kDozedoNoError;
}
