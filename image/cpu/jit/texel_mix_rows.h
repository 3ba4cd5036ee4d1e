#ifndef HELVIN_IMAGE_CPU_JIT_TEXEL_MIX_ROWS_H
#define HELVIN_IMAGE_CPU_JIT_TEXEL_MIX_ROWS_H

// The byte loops of fused texel mixes (texel_mix.h): runs of texels of two
// images of one 8-bit four-channel format mixed into a run of the same
// format, each byte as the fetch, the generated code and the writer
// compute it:
//   A = a * 1/255, B = b * 1/255          (single precision, to nearest)
//   S = B * second + A * first           (each operation rounding down)
//   out = trunc(min(max(S, 0), 1) * 255 + 0.5)   (to nearest)
// with flush-to-zero and denormals-are-zero throughout, every channel
// alike (so the byte order does not matter). Each switches the control
// word between its steps, block by block, and hands the caller's back.

#include <immintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "image/cpu/fp_control.h"

namespace fe_jit {

struct MixWeights {
  float first, second;  // of the first image and of the second
  // Whether S may lie outside [0, 1] (or be a NaN) and so is clamped;
  // without the clamp S must lie in [0, 1] (mix_weights).
  bool clamp;
};

// The weights of a mix: the clamp is left out where both weights are
// finite, at least 0 and at most 1 together, which keeps every S in
// [0, 1] (each product and the sum round down).
MixWeights mix_weights(float first, float second);

// out[k] = the mix of a[k] and b[k], for n pixels of four bytes. The
// generic form needs SSE2, the other AVX2 (fe_cpu_has_avx2).
void texel_mix_run(const uint8_t *a, const uint8_t *b, uint32_t n, const MixWeights &w, uint8_t *out);
void texel_mix_run_avx2(const uint8_t *a, const uint8_t *b, uint32_t n, const MixWeights &w, uint8_t *out);

// The steps of one block of a run, for texel_mix_blocks: count pixels (a
// multiple of the form's group) of both images read into floats, mixed
// into the first floats, written as bytes.
using MixRead = void (*)(const uint8_t *a, const uint8_t *b, uint32_t count, float *fa, float *fb);
using MixSum = void (*)(float *first, const float *second, uint32_t count, float w_first, float w_second);
using MixWrite = void (*)(const float *mixed, uint32_t count, bool clamp, uint8_t *out);

// Pixels of a block: both images' floats stay in the first-level cache.
constexpr uint32_t kMixBlock = 256;

// The run in blocks, each step under its control word; the last pixels
// (fewer than a group) through padded copies. The steps are functions of
// their own, so that no operation moves across a change of the word.
template <uint32_t Group, MixRead Read, MixSum Sum, MixWrite Write>
void texel_mix_blocks(const uint8_t *a, const uint8_t *b, uint32_t n, const MixWeights &w, uint8_t *out) {
  static_assert(kMixBlock % Group == 0);
  alignas(32) float fa[4 * kMixBlock], fb[4 * kMixBlock];
  const uint32_t saved = _mm_getcsr();
  const uint32_t nearest = (saved & fe_pixel::kControlKeep) | fe_pixel::kControlPixels;
  const uint32_t down = (saved & fe_pixel::kControlKeep) | fe_pixel::kControlFloor;
  const auto block = [&](const uint8_t *pa, const uint8_t *pb, uint32_t m, uint8_t *po) {
    _mm_setcsr(nearest);
    Read(pa, pb, m, fa, fb);
    _mm_setcsr(down);
    Sum(fa, fb, m, w.first, w.second);
    _mm_setcsr(nearest);
    Write(fa, m, w.clamp, po);
  };
  const uint32_t whole = n / Group * Group;
  for (uint32_t k = 0; k < whole; k += kMixBlock)
    block(a + 4 * size_t{k}, b + 4 * size_t{k}, std::min(kMixBlock, whole - k), out + 4 * size_t{k});
  if (const uint32_t rest = n - whole; rest != 0) {
    uint8_t ta[4 * Group] = {}, tb[4 * Group] = {}, to[4 * Group];
    std::memcpy(ta, a + 4 * size_t{whole}, 4 * size_t{rest});
    std::memcpy(tb, b + 4 * size_t{whole}, 4 * size_t{rest});
    block(ta, tb, Group, to);
    std::memcpy(out + 4 * size_t{whole}, to, 4 * size_t{rest});
  }
  _mm_setcsr(saved);
}

}  // namespace fe_jit

#endif
