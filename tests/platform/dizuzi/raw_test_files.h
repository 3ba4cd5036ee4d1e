// RAW test files that the system LibRaw faults on, made from the test
// writer's DNG.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "examples/dng_writer.h"

namespace raw_test_files {

// The writer's DNG with its CFA pattern entry turned into a 36-entry one
// under the given tag, with no 6 x 6 repeat dimension announced (the
// system's LibRaw loops past its table on these).
inline std::vector<unsigned char> dngWith36EntryPattern(uint16_t tag) {
  dng_writer::Picture p;
  p.width = 16;
  p.height = 12;
  dng_writer::paint(&p, [](uint32_t, uint32_t, double* rgb) { rgb[0] = rgb[1] = rgb[2] = 0.5; });
  std::vector<unsigned char> b = dng_writer::write(p);
  const uint32_t ifd = b[4] | b[5] << 8 | b[6] << 16 | static_cast<uint32_t>(b[7]) << 24;
  const unsigned n = b[ifd] | b[ifd + 1] << 8;
  for (unsigned i = 0; i < n; ++i) {
    unsigned char* e = b.data() + ifd + 2 + 12 * i;
    if ((e[0] | e[1] << 8) != 33422) continue;
    const unsigned char entry[12] = {static_cast<unsigned char>(tag), static_cast<unsigned char>(tag >> 8), 1, 0, 36, 0,
                                     0, 0, 8, 0, 0, 0};
    std::copy(entry, entry + 12, e);
  }
  return b;
}

}  // namespace raw_test_files
