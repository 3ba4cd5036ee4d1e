// Bringing a libvips pipeline's result into memory for the benchmarks that
// time libvips: libvips evaluates lazily, so a timed run computes its
// pipeline into a memory image, and the comparison with our output reads
// that image's bytes.
#pragma once

#include <benchmark/benchmark.h>
#include <vips/vips8>

#include <cstdint>
#include <vector>

namespace bench {

// Computes the pipeline into a memory image.
inline vips::VImage compute(const vips::VImage &image) {
  vips::VImage memory = vips::VImage::new_memory();
  image.write(memory);
  benchmark::DoNotOptimize(memory.get_image());
  return memory;
}

// The bytes of a computed 8-bit image, or empty.
inline std::vector<uint8_t> vips_bytes(const vips::VImage &image) {
  size_t size = 0;
  if (image.format() != VIPS_FORMAT_UCHAR) return {};
  void *data = vips_image_write_to_memory(image.get_image(), &size);
  if (!data) return {};
  std::vector<uint8_t> bytes(static_cast<uint8_t *>(data), static_cast<uint8_t *>(data) + size);
  g_free(data);
  return bytes;
}

}  // namespace bench
