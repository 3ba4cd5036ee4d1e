#ifndef HELVIN_IMAGE_ENGINE_MD5_H
#define HELVIN_IMAGE_ENGINE_MD5_H

#include <cstdint>

// The MD5 state and compression function, used as a fast 128-bit mixing step
// by the engine's object hashes. Only the compression of one 64-byte block is
// offered: the engine never pads or finalises its digests.

// Sets the four state words to the MD5 initial values.
void fe_md5_init(uint32_t state[4]);

// Runs the MD5 compression of one block of sixteen 32-bit little-endian words
// over the state.
void fe_md5_transform(uint32_t state[4], const uint32_t block[16]);

#endif
