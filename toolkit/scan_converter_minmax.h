// The lesser and greater of two floats and the 8-bit coverage of a value,
// without branches: the row sweeps compare values that go either way at
// random (a piece's two ends, an edge pixel's value against the bounds),
// where a branch would be mispredicted about half the time.
#ifndef HELVIN_TOOLKIT_SCAN_CONVERTER_MINMAX_H
#define HELVIN_TOOLKIT_SCAN_CONVERTER_MINMAX_H

#include <cstdint>

namespace LV::ScanConverter {

// a < b ? a : b, and a > b ? a : b: b when either is NaN. (The SSE
// instructions themselves: the intrinsics would first clear the vector
// lanes the result never reads, and the compiler may turn a plain
// comparison back into a branch.)
[[gnu::always_inline]] inline float lesser(float a, float b) {
#if defined(__SSE__)
  asm("minss %1, %0" : "+x"(a) : "x"(b));
  return a;
#else
  return a < b ? a : b;
#endif
}
[[gnu::always_inline]] inline float greater(float a, float b) {
#if defined(__SSE__)
  asm("maxss %1, %0" : "+x"(a) : "x"(b));
  return a;
#else
  return a > b ? a : b;
#endif
}

// 0 to 255: the value times 255.99, truncated; 0 for NaN.
[[gnu::always_inline]] inline uint8_t coverage_byte(float value) {
  // (greater gives 0 for a NaN.)
  const float scaled = lesser(greater(value * 255.99f, 0.0f), 255.0f);
  return static_cast<uint8_t>(static_cast<int32_t>(scaled));
}

}  // namespace LV::ScanConverter

#endif
