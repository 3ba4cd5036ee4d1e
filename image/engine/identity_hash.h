#ifndef HELVIN_IMAGE_ENGINE_IDENTITY_HASH_H
#define HELVIN_IMAGE_ENGINE_IDENTITY_HASH_H

#include <atomic>
#include <cstdint>

// Identity hashes of images and kernels: a unique id drawn on first use from
// a counter, the object's address and a tag word.

// The object's id, drawing one from the counter when the stored id is 0
// (ids start at 1; 0 is never handed out). Threads hashing one object at
// the same time agree on a single id.
uint32_t fe_identity_uid(uint32_t &stored, std::atomic<uint32_t> &counter);

// Fills the digest {word0, low half of the address, high half, tag}.
void fe_identity_digest(uint32_t digest[4], uint32_t word0, const void *address, uint32_t tag);

#endif
