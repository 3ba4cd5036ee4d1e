#ifndef HELVIN_IMAGE_CPU_TEXTURE_REF_H
#define HELVIN_IMAGE_CPU_TEXTURE_REF_H

// Texture reads of the CPU renderers through a unit's sampling record. Each
// writes count colours of four floats to out; a null unit reads as the
// unbound unit (transparent black).

#include <cstdint>

#include "image/cpu/fragment_state.h"

// The unit itself, or the unbound unit for null.
const fe_fragment_texture_unit *fe_fragment_unit_or_null(const fe_fragment_texture_unit *unit);

// Samples the unit at count coordinate vectors (x, y, z, w; w not read):
// scaled by the unit's size unless the target is a rectangle, converted to
// 16.16 fixed point, and handed to the sampler chooser. A linear read is
// sampled nearest when every coordinate's fraction (in 1/65536 texel) lies in
// [0x7F00, 0x8000), less than 1/256 texel before a texel centre (a quick test
// ORs x + 256 over the run and looks at bits 8 to 15, which also passes
// fractions just below a texel's edge; each coordinate is then looked at).
void fe_fragment_dependent_texture_ref__sse(const fe_fragment_texture_unit *unit, uint32_t count,
                                            float *out, const float *coordinates);

// Samples the unit along the span's current row at texture coordinate set
// `set`, for the pixels x, x + 1, ...: the set's values at the two edges give
// a start and a per-pixel step (double precision, at pixel centres), scaled
// by the unit's width and height for 2-D targets, by the width for 1-D ones
// (whose second coordinate is 0.5).
void fe_fragment_uniform_texture_ref__sse(const fe_fragment_texture_unit *unit, uint32_t count,
                                          const fe_span *span, int32_t x, float *out,
                                          uint32_t set);

// The first of count texels of one row that the span's row reads at
// coordinate set `set` from pixel x on, when those samples are the texels
// themselves: unit steps along a row from a texel centre, all inside the
// texture, of a nearest or linear rectangle or 2-D unit over 8-bit
// four-channel texels (BGRA_8, RGBA_8, ARGB_8); null otherwise. Sampling
// such a run gives each texel as the format's reader reads it.
const uint8_t *fe_fragment_aligned_texels(const fe_fragment_texture_unit *unit, uint32_t count, const fe_span *span,
                                          int32_t x, uint32_t set);

// Samples count points of the line (s, t) + i (ds, dt), in texels, under the
// unit's wrap mode: a clamped line in one piece; a black one without the
// samples that lie well outside the texture, which take the border colour
// unread; a periodic one cut into pieces that cross no edge of the texture.
void fe_fragment_vector_texture_ref__sse(const fe_fragment_texture_unit *unit, uint32_t count,
                                         float *out, double s, double t, double ds, double dt);

// Samples count points of one such piece with the given wrap code. The
// stretch whose filter footprint lies inside the texture is read by loops
// without wrapping (a unit step along a row by the format's row reader),
// stepping in 32.32 fixed point from its first sample, each sample's texel
// and weight cut from its one fixed-point position; the samples before and
// after it go through the sampler chooser, each from its own position.
void fe_fragment_texture_vector(const fe_fragment_texture_unit *unit, uint32_t wrap, float *out,
                                uint32_t count, double s, double t, double ds, double dt);

// The stretch of a line that the inside loops would read along one row of
// an RGBA_8 texture, filtering linearly, with lower neighbours one texel
// apart (a step below 1.5 texels) or two (a step from 1.5 to 3): samples
// [first, first + n) of the line, sample first + k at x0 + k dx in 32.32
// fixed point (row position y0), blending texels lower_of(x0) + k (or
// + 2 k) and the next one of rows lower_of(y0) and the next one; row0 and
// row1 point at texel lower_of(x0) of those rows.
struct fe_texture_stretch {
  uint32_t first = 0, n = 0;
  int64_t x0 = 0, y0 = 0, dx = 0;
  const uint8_t *row0 = nullptr, *row1 = nullptr;
  const fe_bitmap_struct *bitmap = nullptr;
  uint32_t mode = 0;
};

// fe_fragment_vector_texture_ref__sse, except that when the line has such a
// stretch its samples are left unwritten and the stretch is reported (n = 0
// when every sample was written). fe_fragment_texture_stretch_read writes
// samples [k0, k1) of a reported stretch (line indices) as the inside loops
// read them.
void fe_fragment_vector_texture_ref_around(const fe_fragment_texture_unit *unit, uint32_t count, float *out,
                                           double s, double t, double ds, double dt, fe_texture_stretch *stretch);
void fe_fragment_texture_stretch_read(const fe_texture_stretch &stretch, uint32_t k0, uint32_t k1, float *out);

#endif
