#ifndef HELVIN_COMPOSITOR_PRIMITIVES_COVERAGE_H
#define HELVIN_COMPOSITOR_PRIMITIVES_COVERAGE_H

// The coverage textures that anti-alias rectangle edges and round corners:
// 8-bit mipmaps of 256 x 256 texels with nine levels, and the run-length
// form they are stored in.
//
// A level is a sequence of runs ended by a zero byte. A run is a count, an
// unsigned big-endian base-128 number (bytes with the top bit set carry
// seven bits and are followed by more), then one value byte; it writes
// count x bytes_per_texel bytes of that value.

#include <cstddef>
#include <cstdint>

namespace LV::OGL {

// Decodes one level into dst. A run is written only while the total stays
// within dst_size (later runs are still read and counted); consumed
// receives the bytes read with the terminator. Returns the decoded length.
size_t rle_decode_bytes(uint8_t const *src, uint8_t *dst, size_t dst_size,
                        size_t bytes_per_texel, size_t *consumed);
// Every level of a mipmap of size x size texels (halved per level), one
// after the other in data; a new buffer the caller frees with free(),
// null when it cannot be allocated.
uint8_t *rle_decode_mipmap(size_t size, size_t levels, size_t bytes_per_texel,
                           uint8_t const *data);

enum class CoverageTable {
  kSquareA,  // 255 everywhere; sampled 0 to 1 (clamped to a clear border)
  kSquareB,  // the square in the middle half; sampled 0.25 to 0.75
  kCircleA,  // the inscribed disk; sampled 0 to 1
  kCircleB,  // the disk in the middle half; sampled 0.25 to 0.75
};

inline constexpr size_t kCoverageSize = 256;
inline constexpr size_t kCoverageLevels = 9;

// The nine levels of a table (256 x 256 first), made on first use and kept
// for the life of the process. Render thread only.
uint8_t const *coverage_mipmap(CoverageTable table);
// One level of size s x s of a table, written into out.
void coverage_level(CoverageTable table, size_t s, uint8_t *out);

}  // namespace LV::OGL

#endif
