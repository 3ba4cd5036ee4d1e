#ifndef HELVIN_IMAGE_CPU_JIT_CHUNK_SAMPLER_H
#define HELVIN_IMAGE_CPU_JIT_CHUNK_SAMPLER_H

// The last texture read of the wide form's body taken out of its group
// loop. A program whose body ends in a two-dimensional read whose colour
// goes unchanged into one output computes the coordinates of every group of
// the chunk first, into that output, and then samples the whole chunk in
// one loop here. The arithmetic of the next group no longer waits behind
// the texel reads of this one, and the reads of neighbouring groups, with
// little else between them, overlap their cache misses. Each group is
// sampled by the routine, with the coordinates and under the control word,
// that the group loop would have called, so the pixels keep their bits.

#include <cstdint>

struct fe_jit_sampler_state;

// Samples bytes / 128 groups of eight pixels from out on, in place: group
// g's 128 bytes at out + 32 g hold its eight x coordinates and then its
// eight y coordinates on entry, and on return the four 32-byte vectors the
// unit's eight-pixel routine writes (or, without one, that two calls of
// its four-pixel routine write, pixels 0 to 3 into the first 16 bytes of
// each vector and 4 to 7 into the second). Called from generated code of
// the wide form, under its control word; a last group of fewer than eight
// pixels (bytes not a multiple of 128) is sampled whole.
using fe_jit_chunk_sampler_fn = void (*)(const fe_jit_sampler_state *state, float *out, int32_t bytes);

// The chunk sampler where it is on and the processor has AVX2, else null
// (the code then keeps its group loop).
fe_jit_chunk_sampler_fn fe_jit_chunk_sampler();

// Whether the chunk sampler is used. Tests and benchmarks switch it to
// compare; answers whether it is now on.
bool fe_jit_chunk_sampling_enabled();
bool fe_jit_set_chunk_sampling_enabled(bool on);

// The groups of eight pixels the chunk sampler has sampled since the
// process began, for tests that check it ran; and the count's step.
uint64_t fe_jit_chunk_sampled_groups();
void fe_jit_count_chunk_groups(int32_t groups);

// The AVX2 loop (chunk_sampler_avx2.cpp); only for processors with AVX2.
void fe_jit_sample_chunk_avx2(const fe_jit_sampler_state *state, float *out, int32_t bytes);

#endif
