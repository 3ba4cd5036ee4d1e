// A run of equal coverage bytes: the row sweeps write many short runs
// (an outline's strokes a few pixels wide), where the call to memset and
// its own dispatch on the length cost more than the stores themselves.
#ifndef HELVIN_TOOLKIT_SCAN_CONVERTER_FILL_H
#define HELVIN_TOOLKIT_SCAN_CONVERTER_FILL_H

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace LV::ScanConverter {

// Sets the n bytes from p to value: up to 16 with two overlapping stores
// of the largest width that fits, longer runs by memset.
[[gnu::always_inline]] inline void fill_run(uint8_t *p, uint8_t value, size_t n) {
  if (n > 16) {
    std::memset(p, value, n);
    return;
  }
  if (n >= 8) {
    const uint64_t v = uint64_t(value) * 0x0101010101010101u;
    std::memcpy(p, &v, 8);
    std::memcpy(p + n - 8, &v, 8);
  } else if (n >= 4) {
    const uint32_t v = uint32_t(value) * 0x01010101u;
    std::memcpy(p, &v, 4);
    std::memcpy(p + n - 4, &v, 4);
  } else if (n >= 2) {
    const uint16_t v = uint16_t(value * 0x0101u);
    std::memcpy(p, &v, 2);
    std::memcpy(p + n - 2, &v, 2);
  } else if (n == 1) {
    *p = value;
  }
}

}  // namespace LV::ScanConverter

#endif
