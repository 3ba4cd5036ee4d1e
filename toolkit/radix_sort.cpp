/*
 * Sorts in four passes of one key byte each, lowest first, moving the records between items and
 * scratch. The even number of passes leaves the result in items.
 */
#include "toolkit/radix_sort.h"

#include <cstdlib>

namespace {

constexpr uint32_t kStackItems = 4096 / sizeof(LVRadixSortItem);

void scatter(uint32_t count, const LVRadixSortItem *from, LVRadixSortItem *to, uint32_t *slots,
             int shift) {
  for (uint32_t i = 0; i < count; i++) {
    // Advancing the slot keeps records with equal bytes in their incoming order, which the later
    // passes rely on.
    LVRadixSortItem &dst = to[slots[(from[i].key >> shift) & 0xff]++];
    dst.key = from[i].key;
    dst.value = from[i].value;
  }
}

}  // namespace

void LVRadixSort(uint32_t count, LVRadixSortItem *items, LVRadixSortItem *scratch) {
  // All four histograms can be counted at once, as reordering records does not change them.
  uint32_t hist[4][256] = {};
  for (uint32_t i = 0; i < count; i++) {
    const uint32_t k = items[i].key;
    hist[0][k & 0xff]++;
    hist[1][(k >> 8) & 0xff]++;
    hist[2][(k >> 16) & 0xff]++;
    hist[3][k >> 24]++;
  }
  for (auto &h : hist) {
    uint32_t sum = 0;
    for (uint32_t &c : h) {
      const uint32_t n = c;
      // Counts become start positions: 2, 0, 3 turns into 0, 2, 2.
      c = sum;
      sum += n;
    }
  }

  LVRadixSortItem stack_scratch[kStackItems];
  LVRadixSortItem *heap_scratch = nullptr;
  if (!scratch) {
    if (count <= kStackItems) {
      scratch = stack_scratch;
    } else {
      heap_scratch = static_cast<LVRadixSortItem *>(
          std::malloc(static_cast<size_t>(count) * sizeof(LVRadixSortItem)));
      if (!heap_scratch) return;
      scratch = heap_scratch;
    }
  }

  scatter(count, items, scratch, hist[0], 0);
  scatter(count, scratch, items, hist[1], 8);
  scatter(count, items, scratch, hist[2], 16);
  scatter(count, scratch, items, hist[3], 24);

  std::free(heap_scratch);
}
