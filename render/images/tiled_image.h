// The tiled view of a render image: tiles of 256 × 256 pixels served as
// sub-images over the image's own pixels, one view per row order.
#pragma once

#include "platform/libsystem/spin_lock.h"
#include "render/images/tiled_texture.h"
#include "toolkit/hash_table.h"

namespace LV::Render {

class Image;

class TiledImage : public TiledTexture {
 public:
  static constexpr uint32_t kTileSize = 256;

  // A new view with one reference, or null.
  static TiledImage *new_tiled_image(Image *image, bool top_down);

  bool top_down() const { return top_down_; }
  // The image's sub-image of the tile (made on first request and kept), with
  // a reference for the caller and the image's current content seed; null
  // when the image is gone or the tile lies outside the level. Scale 1,
  // value 0.
  Ref<Texture> copy_subtexture(const FrameInfo *frame, int32_t level, int32_t tile_x, int32_t tile_y, uint32_t flag,
                               double *scale, uint32_t *value) override;

  // Called when the image goes first: forgets it and releases every tile.
  void image_will_deallocate();

  Type type() const override { return kTypeNil; }
  void finalize() override;

 protected:
  ~TiledImage() override;

 private:
  TiledImage(Image *image, bool top_down);
  void release_tiles();

  Image *image_;  // no reference
  x_hash_table *tiles_;
  sys::SpinLock lock_;
  bool top_down_;
};

}  // namespace LV::Render
