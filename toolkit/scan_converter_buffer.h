// The row sweeps' working arrays: plain heap arrays grown with realloc and
// kept from row to row.
#pragma once

#include <cstddef>
#include <cstdlib>

namespace LV::ScanConverter {

// Resizes p to n elements; false (p unchanged) when memory ran out.
template <class T>
bool grow(T *&p, size_t n) {
  void *q = std::realloc(p, n * sizeof(T));
  if (!q) return false;
  p = static_cast<T *>(q);
  return true;
}

// Makes p hold at least need elements, doubling its capacity (first when
// it has none); false (p and capacity unchanged) when memory ran out.
template <class T>
bool reserve_doubling(T *&p, size_t &capacity, size_t need, size_t first) {
  if (need <= capacity) return true;
  size_t n = capacity ? capacity : first;
  while (n < need) n *= 2;
  if (!grow(p, n)) return false;
  capacity = n;
  return true;
}

}  // namespace LV::ScanConverter
