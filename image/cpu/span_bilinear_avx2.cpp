// The AVX2 form of the span fetch's slanted RGBA_8 bilinear loop: the two
// texels of each row of a footprint are read and converted in one 256-bit
// register, and both rows are blended down in one step. Compiled for AVX2
// on its own and called only on processors that have it. It uses
// intrinsics and its own helpers only: an inline function shared with the
// generic code, compiled here with AVX2, could be the copy the linker keeps
// for every caller.

#include <immintrin.h>

#include <bit>

#include "image/cpu/span_bilinear.h"
#include "image/cpu/avx2_functions.h"

HV_AVX2_FUNCTIONS_BEGIN

namespace {

constexpr int64_t kHalf = int64_t{1} << 31;
// The single-precision 1/255 of the texel readers.
constexpr uint32_t kInv255Bits = 0x3B808081u;

}  // namespace

void fe_span_bilinear_RGBA_8_avx2(const uint8_t *data, int64_t rowbytes, int64_t x0, int64_t y0, int64_t dx,
                                  int64_t dy, uint32_t n, float *out) {
  const __m256 scale = _mm256_set1_ps(std::bit_cast<float>(kInv255Bits));
  const __m128 unit = _mm_set1_ps(0x1p-24f);
  uint64_t x = static_cast<uint64_t>(x0), y = static_cast<uint64_t>(y0);
  for (uint32_t k = 0; k < n; k++, x += static_cast<uint64_t>(dx), y += static_cast<uint64_t>(dy)) {
    const uint64_t xs = x - kHalf, ys = y - kHalf;
    const auto i = static_cast<int32_t>(static_cast<int64_t>(xs) >> 32);
    const auto j = static_cast<int32_t>(static_cast<int64_t>(ys) >> 32);
    const uint64_t bx = static_cast<uint32_t>(xs) >> 8, by = static_cast<uint32_t>(ys) >> 8;
    const __m128 f = _mm_mul_ps(_mm_cvtepi32_ps(_mm_cvtsi64_si128(static_cast<int64_t>(bx | (by << 32)))), unit);
    const __m128 fx = _mm_shuffle_ps(f, f, _MM_SHUFFLE(0, 0, 0, 0));
    const __m256 fy = _mm256_broadcastss_ps(_mm_shuffle_ps(f, f, _MM_SHUFFLE(1, 1, 1, 1)));
    const uint8_t *p = data + static_cast<int64_t>(j) * rowbytes + static_cast<int64_t>(i) * 4;
    const __m256 top = _mm256_mul_ps(
        _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(p)))), scale);
    const __m256 bottom = _mm256_mul_ps(
        _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(p + rowbytes)))),
        scale);
    // lerp(a, d, fy) in the low half, lerp(b, e, fy) in the high half.
    const __m256 v = _mm256_add_ps(top, _mm256_mul_ps(_mm256_sub_ps(bottom, top), fy));
    const __m128 left = _mm256_castps256_ps128(v), right = _mm256_extractf128_ps(v, 1);
    _mm_storeu_ps(out + 4 * size_t{k}, _mm_add_ps(left, _mm_mul_ps(_mm_sub_ps(right, left), fx)));
  }
}

HV_AVX2_FUNCTIONS_END
