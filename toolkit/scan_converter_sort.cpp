/*
 * Sorts a path's curves by top without moving them: integer keys paired with the records'
 * addresses go through a radix sort, so the path's records must outlive the result.
 */
#include "toolkit/scan_converter_sort.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace LV::ScanConverter {

uint32_t curve_sort_key(float top) {
  uint32_t bits;
  std::memcpy(&bits, &top, sizeof bits);
  // Tops -2, -1 and 1 give 0x3FFFFFFF, 0x407FFFFF and 0xBF800000, ascending as unsigned integers.
  return (bits & 0x80000000u) ? ~bits : bits ^ 0x80000000u;
}

SortedCurves::SortedCurves(const CurveAccumulator &path) {
  if (path.count > UINT32_MAX || path.count > SIZE_MAX / (2 * sizeof(LVRadixSortItem))) return;
  const uint32_t count = static_cast<uint32_t>(path.count);
  const size_t bytes = size_t(count) * 2 * sizeof(LVRadixSortItem);
  void *memory = local_;
  if (bytes > kLocalBytes) {
    heap_ = std::malloc(bytes);
    if (!heap_) return;
    memory = heap_;
  }
  items_ = static_cast<LVRadixSortItem *>(memory);
  uint32_t n = 0;
  path.for_each([&](const Curve &curve) {
    if (n == count) return;
    items_[n].key = curve_sort_key(curve.top);
    items_[n].unused = 0;
    items_[n].value = reinterpret_cast<uintptr_t>(&curve);
    n++;
  });
  count_ = n;
  // The block's second half goes to the sort as well; the order is read back from the first.
  LVRadixSort(count_, items_, items_ + count);
  ok_ = true;
}

SortedCurves::~SortedCurves() { std::free(heap_); }

}  // namespace LV::ScanConverter
