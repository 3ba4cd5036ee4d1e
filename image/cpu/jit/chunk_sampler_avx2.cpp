// The chunk sampler's loop (chunk_sampler.h): each group sampled by the
// unit's routine as the wide form's group loop calls it.

#include "image/cpu/jit/chunk_sampler.h"

#include <immintrin.h>

#include "image/cpu/avx2_functions.h"
#include "image/cpu/jit/sampler_avx2.h"
#include "image/cpu/jit/sampler_state.h"

HV_AVX2_FUNCTIONS_BEGIN

void fe_jit_sample_chunk_avx2(const fe_jit_sampler_state *s, float *out, int32_t bytes) {
  // A last group of fewer than eight pixels is sampled whole, as the group
  // loop runs it.
  const int32_t groups = (bytes + 127) / 128;
  // Bilinear 8-bit four-channel units have a two-pass loop of their own.
  if (const fe_jit_linear_chunk_fn chunk = fe_jit_linear_chunk_form_avx2(s->routine8)) {
    chunk(s, out, groups);
    fe_jit_count_chunk_groups(groups);
    return;
  }
  for (int32_t g = 0; g < groups; g++) {
    float *v = out + 32 * g;
    if (s->routine8) {
      s->routine8(s, v, v + 8, v + 16, v + 24);
      continue;
    }
    // Pixels 0 to 3 and then 4 to 7, as two calls of the four-pixel
    // routine; the first call leaves the second half's coordinates alone.
    for (int half = 0; half < 2; half++) {
      const __m128 x = _mm_loadu_ps(v + 4 * half), y = _mm_loadu_ps(v + 8 + 4 * half);
      s->routine(s, v + 4 * half, v + 8 + 4 * half, v + 16 + 4 * half, v + 24 + 4 * half, x, y, _mm_setzero_ps());
    }
  }
  fe_jit_count_chunk_groups(groups);
}

HV_AVX2_FUNCTIONS_END
