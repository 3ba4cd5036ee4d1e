#ifndef HELVIN_TOOLKIT_SCAN_CONVERTER_SORT_H
#define HELVIN_TOOLKIT_SCAN_CONVERTER_SORT_H

// The orders both sweeps of the scan converter keep: the curve records of
// a path sorted by their top, and the lists of curves met in a row sorted
// by their x range there.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <type_traits>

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

// Puts key and value into place among keys[0 .. n), values[0 .. n),
// which are in ascending order of key: after every key not greater than
// it, moving the greater ones (and their values) up by one.
template <class K, class V>
void insert_in_order(K *keys, V *values, size_t n, std::type_identity_t<K> key, std::type_identity_t<V> value) {
  size_t j = n;
  while (j > 0 && keys[j - 1] > key) {
    keys[j] = keys[j - 1];
    values[j] = values[j - 1];
    j--;
  }
  keys[j] = key;
  values[j] = value;
}

// The few records a[0 .. n) by their field t, by insertion: records at
// one t keep their order.
template <class T>
void insertion_sort_by_t(T *a, size_t n) {
  for (size_t k = 1; k < n; k++) {
    const T v = a[k];
    size_t j = k;
    while (j > 0 && a[j - 1].t > v.t) {
      a[j] = a[j - 1];
      j--;
    }
    a[j] = v;
  }
}

// The record pointers r[0 .. n) by min_x, by insertion: records of one
// min_x keep their order (cheap on records that are nearly in order).
template <class T>
void insertion_sort_by_min_x(T **r, size_t n) {
  for (size_t k = 1; k < n; k++) {
    T *c = r[k];
    size_t j = k;
    while (j > 0 && r[j - 1]->min_x > c->min_x) {
      r[j] = r[j - 1];
      j--;
    }
    r[j] = c;
  }
}

// Lists of sweep records (fields next, next_crossing, min_x, max_x):
// insertion after every record whose key is <= the new one's, and the
// re-sort by min_x, which costs little on lists that move little from row
// to row.
template <class T>
void insert_by_min_x(T *&list, T *r) {
  T **link = &list;
  while (*link && (*link)->min_x <= r->min_x) link = &(*link)->next;
  r->next = *link;
  *link = r;
}

// The records r[0 .. n) inserted one after another with insert_by_min_x,
// in one walk of the list: the same places, since each record goes after
// every record whose min_x is <= its own, among them the ones inserted
// before it. The records are put in order by a stable sort first; one
// whose min_x is not a number has no place in that order, so then they
// go in one by one (the caller may say there is none).
template <class T>
void insert_all_by_min_x(T *&list, T **r, size_t n, bool maybe_nan = true) {
  if (maybe_nan)
    for (size_t k = 0; k < n; k++)
      if (r[k]->min_x != r[k]->min_x) {
        for (k = 0; k < n; k++) insert_by_min_x(list, r[k]);
        return;
      }
  if (n > 16) {
    std::stable_sort(r, r + n, [](const T *a, const T *b) { return a->min_x < b->min_x; });
  } else {
    insertion_sort_by_min_x(r, n);
  }
  T **link = &list;
  for (size_t k = 0; k < n; k++) {
    while (*link && (*link)->min_x <= r[k]->min_x) link = &(*link)->next;
    r[k]->next = *link;
    *link = r[k];
    link = &r[k]->next;
  }
}

template <class T>
void insert_by_max_x(T *&list, T *r) {
  T **link = &list;
  while (*link && (*link)->max_x <= r->max_x) link = &(*link)->next_crossing;
  r->next_crossing = *link;
  *link = r;
}

// The re-sort as passes of adjacent swaps (a pair swapping only when the
// first is strictly greater) until a pass swaps nothing.
template <class T>
void sort_by_min_x_in_passes(T *&list) {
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

// The same order, reached by insertion in an array of the records, which
// moves each record back past the ones greater than it: one step per
// record and one per pair out of order, where the passes cost a whole pass
// for every place the furthest record moves. (Both swap only adjacent
// pairs in which the first is greater, and a record whose min_x is not a
// number never moves nor lets another cross it, so both end alike.) The
// passes serve when the array cannot be had.
template <class T>
void sort_by_min_x(T *&list) {
  constexpr size_t kInline = 512;
  T *inline_records[kInline];
  size_t n = 0;
  for (T *r = list; r; r = r->next) n++;
  if (n < 2) return;
  T **records = inline_records;
  if (n > kInline) {
    records = static_cast<T **>(std::malloc(n * sizeof(T *)));
    if (!records) return sort_by_min_x_in_passes(list);
  }
  size_t k = 0;
  for (T *r = list; r; r = r->next) records[k++] = r;
  insertion_sort_by_min_x(records, n);
  for (k = 0; k + 1 < n; k++) records[k]->next = records[k + 1];
  records[n - 1]->next = nullptr;
  list = records[0];
  if (records != inline_records) std::free(records);
}

}  // namespace LV::ScanConverter

#endif
