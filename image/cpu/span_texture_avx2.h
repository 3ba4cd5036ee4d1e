#ifndef HELVIN_IMAGE_CPU_SPAN_TEXTURE_AVX2_H
#define HELVIN_IMAGE_CPU_SPAN_TEXTURE_AVX2_H

// Eight-float forms of the span fetch's linear loops over RGBA_8 texels,
// for processors with AVX2: two samples a step where the SSE loops of
// span_texture.cpp take one. Every lane does the SSE loop's operations in
// its order (the texel's bytes converted to float and scaled by 1/255, each
// blend a + (b - a) w, no fused multiply-add), so both give the same bits;
// they run under the control word the caller has set.

#include <cstdint>

// Whether the span fetch takes these forms: the processor has AVX2 and they
// have not been switched off. Read on every stretch.
bool fe_span_wide_enabled();
// Switches the forms on (where the processor has AVX2) or off, for tests
// that compare them with the SSE loops; answers whether they are now on.
bool fe_span_set_wide_enabled(bool on);

// n samples blending each texel k of row0 with texel k of row1 by fy:
// the vertical blends of a line on texel centres across.
void fe_span_column_blend_rgba8_avx2(const uint8_t *row0, const uint8_t *row1, float fy, uint32_t n, float *out);

// n samples of a line along a row (no step across): sample k lies at
// x0 + k dx in 32.32 fixed point (from its lower neighbour's centre plus
// one half texel) and blends the texels of row0 and row1 (of the lower
// neighbour's row) by fy, then the two neighbours by its own weight. The
// rows hold width texels (from column 0), and every sample's two
// neighbours lie among them.
void fe_span_row_linear_rgba8_avx2(const uint8_t *row0, const uint8_t *row1, int32_t width, int64_t x0, int64_t dx,
                                   float fy, uint32_t n, float *out);

// While one lives on a thread, the row loop above keeps the columns it
// blended last (of one pair of rows by one weight, over a stretch somewhat
// wider than the line's) and serves later lines on the same rows and weight
// from them: the taps of a horizontal pass read the same row at offsets of
// a few texels. Each column's blend is the same wherever it is computed, so
// the samples keep their bits. Whoever opens one guarantees that no texture
// read while it lives changes. Scopes nest; the columns are forgotten when
// the outermost ends.
class fe_span_column_cache_scope {
 public:
  fe_span_column_cache_scope();
  ~fe_span_column_cache_scope();
  fe_span_column_cache_scope(const fe_span_column_cache_scope &) = delete;
  fe_span_column_cache_scope &operator=(const fe_span_column_cache_scope &) = delete;
};

#endif
