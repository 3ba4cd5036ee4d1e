// The source picture of the image benchmarks: side × side RGBA8 pixels of
// random opaque colours (the same pixels every run), and images over them
// without colour matching.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "helvin/JXImageFormats.h"
#include "image/api/jx_image.h"
#include "platform/dizuzi/geometry.h"
#include "platform/razador/data.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/null.h"
#include "platform/razador/string.h"

namespace bench {

inline std::vector<uint8_t> random_opaque_rgba8(int side) {
  std::vector<uint8_t> bytes(size_t(side) * size_t(side) * 4);
  std::mt19937 rng(7);
  for (size_t i = 0; i < bytes.size(); i += 4) {
    const uint32_t v = rng();
    bytes[i] = uint8_t(v), bytes[i + 1] = uint8_t(v >> 8), bytes[i + 2] = uint8_t(v >> 16), bytes[i + 3] = 255;
  }
  return bytes;
}

// A new image over the bytes, which must outlive it (nothing is copied).
inline Ref<JXImage> rgba8_image_over(const std::vector<uint8_t> &bytes, int side) {
  Ref<MRData> data = MRData::dataWithBytesNoCopy(const_cast<uint8_t *>(bytes.data()), bytes.size(), false);
  Ref<MRDictionary> unmatched = MRDictionary::dictionaryWithPairs(
      {{MRString::stringWithUTF8String("color_space").get(), MRNull::null()}});
  return JXImage::imageWithBitmapData(data.get(), side * 4, DXSizeMake(side, side), kJXFormatRGBA8, unmatched.get());
}

// The random picture and one image over it, made once a process.
struct RandomImage {
  std::vector<uint8_t> bytes;
  Ref<JXImage> image;
  explicit RandomImage(int side) : bytes(random_opaque_rgba8(side)), image(rgba8_image_over(bytes, side)) {}
};

}  // namespace bench
