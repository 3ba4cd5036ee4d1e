// Level geometry of tiled textures.

#include "render/images/tiled_texture.h"

namespace LV::Render {
namespace {

// Positive d halves and drops the fraction, negative d doubles: 1000 gives 125 for d 3 and 4000
// for d −2. Shifting by 32 or more is undefined for a 32-bit value, so those cases return 0, as
// does a result above 32 bits.
uint32_t shifted(uint32_t size, int32_t d) {
  if (d >= 0) return d < 32 ? size >> d : 0;
  const int32_t up = -d;
  if (up >= 32) return 0;
  const uint64_t v = uint64_t(size) << up;
  return v > UINT32_MAX ? 0 : uint32_t(v);
}

}  // namespace

uint32_t TiledTexture::lod_width(int32_t level) const {
  if (level < 0 || level >= level_count_) return 0;
  return shifted(width(), level - base_level_);
}

uint32_t TiledTexture::lod_height(int32_t level) const {
  if (level < 0 || level >= level_count_) return 0;
  return shifted(height(), level - base_level_);
}

DXSize TiledTexture::lod_scale(int32_t level) const {
  if (level < 0 || level >= level_count_ || width() == 0 || height() == 0) return DXSize{0, 0};
  return DXSize{double(lod_width(level)) / width(), double(lod_height(level)) / height()};
}

// 256 × 1000 takes eight halvings of 256 and returns 9; a side of 0 or 1 returns 1.
int32_t TiledTexture::max_lod(uint32_t width, uint32_t height) {
  uint32_t side = width < height ? width : height;
  int32_t n = 1;
  while (side >= 2) {
    side >>= 1;
    ++n;
  }
  return n;
}

}  // namespace LV::Render
