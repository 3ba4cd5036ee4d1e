// The coverage textures and their run-length form.

#include "compositor/primitives/coverage.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace LV::OGL {

// Decodes run-length coded mipmaps and generates four coverage shapes as mipmaps of one byte per
// texel. Both kinds store their levels back to back, largest first, each half the size of the one
// before. rle_decode_mipmap decodes one stream per level and moves on by the bytes each reports as
// consumed, while coverage_mipmap has coverage_level paint each level on first use and keeps the
// result.
size_t rle_decode_bytes(uint8_t const *src, uint8_t *dst, size_t dst_size,
                        size_t bytes_per_texel, size_t *consumed) {
  size_t total = 0, at = 0;
  bool writing = true;
  // Zero ends the stream only at the start of a run; within a count or as a value it is data.
  while (src[at] != 0) {
    size_t count = 0;
    uint8_t b;
    // Counts come in groups of seven bits, highest first, with the top bit set on all but the
    // last. The bytes 0x81 0x00 0xff mean 128 texels of 255.
    do {
      b = src[at++];
      // Counts beyond any level's size stop growing instead of wrapping.
      if (count < (SIZE_MAX >> 8)) count = (count << 7) | (b & 0x7f);
    } while (b & 0x80);
    uint8_t const value = src[at++];
    size_t const n = count * bytes_per_texel;
    // After the first run that does not fit nothing more is written, but reading goes on so that
    // the total and the consumed length cover the whole stream.
    if (writing && total <= dst_size && n <= dst_size - total) {
      std::memset(dst + total, value, n);
    } else {
      writing = false;
    }
    total += n;
  }
  // The extra byte is the closing zero, so the next level's stream starts right after it.
  if (consumed) *consumed = at + 1;
  return total;
}

uint8_t *rle_decode_mipmap(size_t size, size_t levels, size_t bytes_per_texel,
                           uint8_t const *data) {
  size_t bytes = 0;
  for (size_t l = 0, s = size; l < levels; l++, s /= 2) bytes += s * s * bytes_per_texel;
  // Allocated with malloc, for the caller to free. At least one byte is requested, so null means
  // failure even for an empty mipmap.
  auto *out = static_cast<uint8_t *>(std::malloc(bytes ? bytes : 1));
  if (!out) return nullptr;
  uint8_t *dst = out;
  for (size_t l = 0, s = size; l < levels; l++, s /= 2) {
    size_t const n = s * s * bytes_per_texel;
    size_t read = 0;
    rle_decode_bytes(data, dst, n, bytes_per_texel, &read);
    data += read;
    dst += n;
  }
  return out;
}

namespace {

// The share of texel (i, j) of an s x s level covered by the disk of
// diameter s centred in it; texels cut by the edge are sampled 16 x 16.
uint8_t disk_coverage(size_t s, size_t i, size_t j) {
  double const r = double(s) / 2;
  double const cx = double(i) + 0.5 - r, cy = double(j) + 0.5 - r;
  double const d = std::sqrt(cx * cx + cy * cy);
  // 0.7072 is just over half a texel's diagonal, so beyond that distance from the edge a texel
  // lies wholly inside or outside.
  if (d <= r - 0.7072) return 255;
  if (d >= r + 0.7072) return 0;
  int inside = 0;
  for (int v = 0; v < 16; v++)
    for (int u = 0; u < 16; u++) {
      double const x = double(i) + (u + 0.5) / 16 - r, y = double(j) + (v + 0.5) / 16 - r;
      if (x * x + y * y <= r * r) inside++;
    }
  // Rounds 0 to 256 samples onto 0 to 255: 128 gives 128 and 256 gives 255.
  return uint8_t((inside * 255 + 128) / 256);
}

}  // namespace

void coverage_level(CoverageTable table, size_t s, uint8_t *out) {
  switch (table) {
    case CoverageTable::kSquareA:
      std::memset(out, 255, s * s);
      return;
    case CoverageTable::kSquareB:
      std::memset(out, 0, s * s);
      if (s == 2) out[0] = 255;
      // A centred square of half the width: at s = 8, rows and columns 2 to 5.
      if (s >= 4)
        for (size_t j = s / 4; j < 3 * s / 4; j++) std::memset(out + j * s + s / 4, 255, s / 2);
      return;
    case CoverageTable::kCircleA:
      if (s <= 2) {
        std::memset(out, 255, s * s);
        return;
      }
      for (size_t j = 0; j < s; j++)
        for (size_t i = 0; i < s; i++) out[j * s + i] = disk_coverage(s, i, j);
      return;
    case CoverageTable::kCircleB:
      if (s == 1) {
        out[0] = 255;
        return;
      }
      if (s == 2) {
        out[0] = out[1] = out[2] = 255, out[3] = 0;
        return;
      }
      std::memset(out, 0, s * s);
      // A disk of half the width, moved in by a quarter. At s = 4 the four middle texels are
      // simply full.
      for (size_t j = 0; j < s / 2; j++)
        for (size_t i = 0; i < s / 2; i++)
          out[(j + s / 4) * s + i + s / 4] = s / 2 <= 2 ? 255 : disk_coverage(s / 2, i, j);
      return;
  }
}

uint8_t const *coverage_mipmap(CoverageTable table) {
  static uint8_t *tables[4];
  uint8_t *&t = tables[static_cast<int>(table)];
  if (t) return t;
  size_t bytes = 0;
  for (size_t l = 0, s = kCoverageSize; l < kCoverageLevels; l++, s /= 2) bytes += s * s;
  t = static_cast<uint8_t *>(std::malloc(bytes));
  // The slot stays null on failure, so a later call tries again.
  if (!t) return nullptr;
  uint8_t *at = t;
  for (size_t l = 0, s = kCoverageSize; l < kCoverageLevels; l++, s /= 2) {
    coverage_level(table, s, at);
    at += s * s;
  }
  return t;
}

}  // namespace LV::OGL
