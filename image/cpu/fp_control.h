#ifndef HELVIN_IMAGE_CPU_FP_CONTROL_H
#define HELVIN_IMAGE_CPU_FP_CONTROL_H

// The processor's floating-point control (MXCSR) around vector routines.

#include <cstdint>

#if defined(__SSE2__)
#include <immintrin.h>

namespace fe_pixel {

// Bits kept from the caller's control word: the exception flags and the
// bits above the control fields.
inline constexpr uint32_t kControlKeep = 0xFFFF003F;
// Rounding to nearest, flush-to-zero, denormals-are-zero, exceptions masked.
// The vector pixel routines run so: their float-to-integer conversions
// truncate values that are never negative (which is the floor), while the
// multiplications and additions round as the scalar members' do, so both give
// the same bytes.
inline constexpr uint32_t kControlPixels = 0x9FC0;
// Rounding toward minus infinity, flush-to-zero, denormals-are-zero,
// exceptions masked.
inline constexpr uint32_t kControlFloor = 0xBFC0;

// Sets the control word for a scope and restores the caller's at its end.
class ScopedControl {
 public:
  explicit ScopedControl(uint32_t bits) : saved_(_mm_getcsr()) {
    _mm_setcsr((saved_ & kControlKeep) | bits);
  }
  ~ScopedControl() { _mm_setcsr(saved_); }
  ScopedControl(const ScopedControl &) = delete;
  ScopedControl &operator=(const ScopedControl &) = delete;

 private:
  uint32_t saved_;
};

}  // namespace fe_pixel

#endif

#endif
