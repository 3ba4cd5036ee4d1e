// A path's shape images served as the tiles of a tiled texture (type 0):
// tiles of 512 × 512 pixels; level L has 2^(L − 12) path units per pixel
// (level 12 one unit a pixel, lower levels magnify up to 4096 times,
// higher ones shrink). Tiles are made on first request and kept until the
// tiled image dies; once the path is gone (invalidate_path) only the tiles
// already made are served.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "helvin/DXGeometry.h"
#include "platform/libsystem/spin_lock.h"
#include "render/images/shape_image.h"
#include "render/images/tiled_texture.h"

namespace LV::Render {

class Path;

class TiledShapeImage : public TiledTexture {
 public:
  static constexpr uint32_t kTileSize = 512;
  static constexpr int32_t kBaseLevel = 12;

  struct Key {
    int32_t level;
    uint32_t x, y;
    bool operator==(const Key &) const = default;
  };

  // A tiled image of the path's bounding rectangle (not referencing the
  // path); null when memory runs out or the path has no area.
  static Ref<TiledShapeImage> new_image(Path *path);

  DXRect path_bounds() const { return bounds_; }
  // The tile's shape image, referenced, or null (no path any more, a tile
  // that cannot be made). The scale is set to 1 and the value to 0. A tile
  // is built without the lock held; when two threads build the same tile,
  // the first one entered is kept and served to both.
  Ref<Texture> copy_subtexture(const FrameInfo *frame, int32_t level, int32_t tile_x, int32_t tile_y, uint32_t flag,
                               double *scale, uint32_t *value) override;
  // The rectangle of path space that a tile covers.
  DXRect tile_rect(int32_t level, uint32_t tile_x, uint32_t tile_y) const;
  // Forgets the path: no tile is made afterwards.
  void invalidate_path();
  size_t tile_count() const;

  Type type() const override { return kTypeNil; }

 private:
  TiledShapeImage(Path *path, DXRect bounds, uint32_t width, uint32_t height);
  ~TiledShapeImage() override;

  struct KeyHash {
    size_t operator()(const Key &k) const;
  };

  Path *path_;  // not referenced; cleared by invalidate_path
  DXRect bounds_;
  mutable sys::SpinLock lock_;
  std::unordered_map<Key, ShapeImage *, KeyHash> tiles_;  // one reference each
};

}  // namespace LV::Render
