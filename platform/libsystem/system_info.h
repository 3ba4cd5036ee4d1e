// Facts about the machine, each asked of the system once and cached.
#pragma once

#include <cstdint>

namespace sys {

// The number of processors online; at least 1.
int processor_count();

// The machine's physical memory in bytes (full 64-bit value); 0 when the
// system cannot tell.
uint64_t physical_memory();

}  // namespace sys
