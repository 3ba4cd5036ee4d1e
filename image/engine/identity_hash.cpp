/*
 * Draws object ids with atomic operations and packs them with an address and a tag into four-word
 * digests.
 */
#include "image/engine/identity_hash.h"

uint32_t fe_identity_uid(uint32_t &stored, std::atomic<uint32_t> &counter) {
  std::atomic_ref<uint32_t> uid(stored);
  uint32_t current = uid.load();
  if (current != 0) return current;
  uint32_t drawn;
  // When the counter wraps from 0xFFFFFFFF the sum is 0, which means "no id yet", so another is
  // drawn.
  do {
    drawn = counter.fetch_add(1) + 1;
  } while (drawn == 0);
  // On failure the exchange loads the winner's id into current; the number drawn here goes unused.
  if (uid.compare_exchange_strong(current, drawn)) return drawn;
  return current;  // another thread's id won
}

void fe_identity_digest(uint32_t digest[4], uint32_t word0, const void *address, uint32_t tag) {
  uint64_t bits = reinterpret_cast<uintptr_t>(address);
  digest[0] = word0;
  digest[1] = static_cast<uint32_t>(bits);
  digest[2] = static_cast<uint32_t>(bits >> 32);
  digest[3] = tag;
}
