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

#endif
