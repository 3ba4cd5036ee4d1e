// Textures drawn tile by tile, level of detail by level of detail.
#pragma once

#include <cstdint>

#include "helvin/DXGeometry.h"
#include "render/images/frame.h"
#include "render/images/image_texture.h"

namespace LV::Render {


class TiledTexture : public Texture {
 public:
  uint32_t tile_width() const { return tile_width_; }
  uint32_t tile_height() const { return tile_height_; }
  int32_t level_count() const { return level_count_; }
  int32_t base_level() const { return base_level_; }

  // Sizes of a level: larger below the base level, smaller above it; 0 out
  // of range.
  uint32_t lod_width(int32_t level) const;
  uint32_t lod_height(int32_t level) const;
  // (level width / width, level height / height), (0, 0) out of range.
  DXSize lod_scale(int32_t level) const;
  // The halvings of the smaller side until it is below 2, plus 1.
  static int32_t max_lod(uint32_t width, uint32_t height);

  TiledTexture *tiled_texture_cast() override { return this; }
  // The texture of one tile, with a reference for the caller, or null.
  virtual Ref<Texture> copy_subtexture(const FrameInfo *frame, int32_t level, int32_t tile_x, int32_t tile_y, uint32_t flag,
                                       double *scale, uint32_t *value) = 0;

 protected:
  TiledTexture(Type type, uint16_t flags, uint32_t width, uint32_t height, DXColorSpace *space, uint32_t tile_width,
               uint32_t tile_height, int32_t level_count, int32_t base_level)
      : Texture(type, flags, width, height, space),
        tile_width_(tile_width),
        tile_height_(tile_height),
        level_count_(level_count),
        base_level_(base_level) {}

 private:
  uint32_t tile_width_;
  uint32_t tile_height_;
  int32_t level_count_;
  int32_t base_level_;
};

}  // namespace LV::Render
