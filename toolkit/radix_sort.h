#ifndef HELVIN_TOOLKIT_RADIX_SORT_H
#define HELVIN_TOOLKIT_RADIX_SORT_H

// Stable least-significant-byte-first radix sort of records by a 32-bit key.

#include <cstdint>

struct LVRadixSortItem {
  uint32_t key;
  uint32_t unused;  // neither read nor written by the sort
  uint64_t value;   // carried with the key (a pointer or an index)
};

static_assert(sizeof(LVRadixSortItem) == 16, "radix-sort items are 16 bytes");

// Sorts count items in place by key, ascending and stable. scratch, when not
// null, holds count items of working space; otherwise up to 4096 bytes come
// from the stack and larger ones from the heap (the items stay unsorted when
// that allocation fails).
void LVRadixSort(uint32_t count, LVRadixSortItem *items, LVRadixSortItem *scratch);

#endif
