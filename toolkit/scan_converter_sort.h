#ifndef HELVIN_TOOLKIT_SCAN_CONVERTER_SORT_H
#define HELVIN_TOOLKIT_SCAN_CONVERTER_SORT_H

// The curve records of a path sorted by their top, as both sweeps of the
// scan converter take them.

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

}  // namespace LV::ScanConverter

#endif
