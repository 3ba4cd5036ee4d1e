// Whole pages of anonymous memory with a purgeable state.
//
// Linux has no pages that the system empties on its own and reports as lost,
// so purgeable blocks are emulated: each block allocated with the purgeable
// attribute carries a state. Volatile is a flag: the contents stay, but a
// memory-pressure hook (page_empty_volatile, also used by tests) releases the
// pages of every volatile block to the system, which reads them back as
// zeros, and marks the block empty. The next state change reports the block
// as having been empty, so its owner knows the contents are lost.
#pragma once

#include <cstddef>

namespace sys {

// The system's page size.
size_t page_size();

// size taken up to a multiple of the page size (0 stays 0; a size whose
// rounding overflows gives 0).
size_t page_round(size_t size);

// A block of page_round(size) zero-filled bytes at a page boundary, or null
// (size 0 or memory ran out). A purgeable block starts non-volatile.
void *page_allocate(size_t size, bool purgeable);

// Returns a block to the system; false when address is not the start of a
// block from page_allocate.
bool page_deallocate(void *address);

enum class PurgeableState { NonVolatile = 0, Volatile = 1, Empty = 2 };

// Sets the state of the purgeable block that contains address and reports
// the state it had. An empty block stays empty when made volatile again and
// becomes non-volatile (its pages zero) when made non-volatile. False for an
// address outside every purgeable block.
bool page_set_purgeable_state(const void *address, PurgeableState state,
                              PurgeableState *previous);

// Copies size bytes between page-aligned addresses; false (nothing copied)
// when either address is not at a page boundary.
bool page_copy(const void *source, void *destination, size_t size);

// The memory-pressure hook: empties every volatile block; returns the bytes
// given back.
size_t page_empty_volatile();

}  // namespace sys
