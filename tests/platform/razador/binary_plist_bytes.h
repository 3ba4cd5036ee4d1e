// Binary property lists written byte by byte for the tests: the objects
// (each its bytes) in order, then their offset table and the trailer.
#pragma once

#include <cstdint>
#include <vector>

namespace mr {

inline void putBigEndian(std::vector<uint8_t>& out, uint64_t v, unsigned size) {
  for (unsigned i = size; i-- > 0;) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// With offsets and references of the given sizes.
inline std::vector<uint8_t> binaryPlistOf(const std::vector<std::vector<uint8_t>>& objects, uint64_t top = 0,
                                          unsigned refSize = 1, unsigned offsetSize = 1) {
  std::vector<uint8_t> out = {'b', 'p', 'l', 'i', 's', 't', '0', '0'};
  std::vector<uint64_t> offsets;
  for (const auto& o : objects) {
    offsets.push_back(out.size());
    out.insert(out.end(), o.begin(), o.end());
  }
  const uint64_t table = out.size();
  for (uint64_t offset : offsets) putBigEndian(out, offset, offsetSize);
  out.insert(out.end(), 6, 0);
  out.push_back(static_cast<uint8_t>(offsetSize));
  out.push_back(static_cast<uint8_t>(refSize));
  putBigEndian(out, objects.size(), 8);
  putBigEndian(out, top, 8);
  putBigEndian(out, table, 8);
  return out;
}

}  // namespace mr
