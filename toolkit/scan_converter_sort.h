#ifndef HELVIN_TOOLKIT_SCAN_CONVERTER_SORT_H
#define HELVIN_TOOLKIT_SCAN_CONVERTER_SORT_H

// The orders both sweeps of the scan converter keep: the curve records of
// a path sorted by their top, and the lists of curves met in a row sorted
// by their x range there.

#include <cstddef>
#include <cstdint>

#include "toolkit/radix_sort.h"
#include "toolkit/scan_converter_path.h"

namespace LV::ScanConverter {

// The bits of a float made to sort as the float does: the sign bit flipped
// for positive values, every bit flipped for negative ones.
uint32_t curve_sort_key(float top);

// References to a path's records in ascending order of top (stable). The
// sort takes 32 bytes per record: inside this object up to 4096 bytes,
// from the heap above; ok() is false when that memory could not be had.
class SortedCurves {
 public:
  explicit SortedCurves(const CurveAccumulator &path);
  ~SortedCurves();
  SortedCurves(const SortedCurves &) = delete;
  SortedCurves &operator=(const SortedCurves &) = delete;

  bool ok() const { return ok_; }
  uint32_t size() const { return count_; }
  const Curve *operator[](uint32_t i) const {
    return reinterpret_cast<const Curve *>(static_cast<uintptr_t>(items_[i].value));
  }

 private:
  static constexpr size_t kLocalBytes = 4096;
  alignas(16) unsigned char local_[kLocalBytes];
  void *heap_ = nullptr;
  LVRadixSortItem *items_ = nullptr;
  uint32_t count_ = 0;
  bool ok_ = false;
};

// Lists of sweep records (fields next, next_crossing, min_x, max_x):
// insertion after every record whose key is <= the new one's, and the
// re-sort by min_x in passes of adjacent swaps (a pair swaps only when the
// first is strictly greater) until a pass swaps nothing, which costs
// little on lists that move little from row to row.
template <class T>
void insert_by_min_x(T *&list, T *r) {
  T **link = &list;
  while (*link && (*link)->min_x <= r->min_x) link = &(*link)->next;
  r->next = *link;
  *link = r;
}

template <class T>
void insert_by_max_x(T *&list, T *r) {
  T **link = &list;
  while (*link && (*link)->max_x <= r->max_x) link = &(*link)->next_crossing;
  r->next_crossing = *link;
  *link = r;
}

template <class T>
void sort_by_min_x(T *&list) {
  bool swapped;
  do {
    swapped = false;
    for (T **link = &list; *link && (*link)->next; link = &(*link)->next) {
      T *a = *link;
      T *b = a->next;
      if (a->min_x > b->min_x) {
        a->next = b->next;
        b->next = a;
        *link = b;
        swapped = true;
      }
    }
  } while (swapped);
}

}  // namespace LV::ScanConverter

#endif
