// Tiled shape images: tiles made on demand, outside the lock.

#include "render/images/tiled_shape_image.h"

#include <cmath>
#include <mutex>
#include <new>

#include "render/objects/path.h"
#include "toolkit/hash_table.h"

namespace LV::Render {

size_t TiledShapeImage::KeyHash::operator()(const Key &k) const {
  // The level goes through uint32_t so that widening it does not spread a sign bit over the upper
  // half. Keys that mix to the same value are separated by the map through Key's equality.
  const uintptr_t mixed = (uintptr_t(k.x) << 10) ^ uintptr_t(k.y) ^ (uintptr_t(uint32_t(k.level)) << 20);
  return size_t(x_pointer_hash(reinterpret_cast<const void *>(mixed)));
}

// The level count follows the smaller side: bounds of 1000 × 300 give max_lod 9 and so 17 levels,
// 0 to 16.
TiledShapeImage::TiledShapeImage(Path *path, DXRect bounds, uint32_t width, uint32_t height)
    : TiledTexture(kTypeNil, 0, width, height, nullptr, kTileSize, kTileSize, max_lod(width, height) + 8,
                   kBaseLevel),
      path_(path),
      bounds_(bounds) {}

TiledShapeImage::~TiledShapeImage() {
  for (auto &entry : tiles_) entry.second->unref();
}

Ref<TiledShapeImage> TiledShapeImage::new_image(Path *path) {
  if (!path) return nullptr;
  const DXRect b = path->bounding_rect();
  // The upper limit keeps the casts to uint32_t below in range. A width of 0.5 passes and is cut
  // to 0, while bounds_ keeps the exact size for placing tiles.
  if (!std::isfinite(b.size.width) || !std::isfinite(b.size.height) || !(b.size.width > 0) ||
      !(b.size.height > 0) || b.size.width >= 4294967295.0 || b.size.height >= 4294967295.0)
    return nullptr;
  return Ref<TiledShapeImage>::adopt(new (std::nothrow) TiledShapeImage(
      path, b, uint32_t(b.size.width), uint32_t(b.size.height)));
}

DXRect TiledShapeImage::tile_rect(int32_t level, uint32_t tile_x, uint32_t tile_y) const {
  // Level 14 gives a scale of 4 and a side of 2048 path units, so tile (1, 0) starts 2048 to the
  // right of the bounds' origin; level 11 gives 0.5 and 256.
  const double s = std::ldexp(1.0, level - kBaseLevel);
  const double side = double(kTileSize) * s;
  return DXRect{{bounds_.origin.x + double(tile_x) * side, bounds_.origin.y + double(tile_y) * side}, {side, side}};
}

Ref<Texture> TiledShapeImage::copy_subtexture(const FrameInfo *, int32_t level, int32_t tile_x, int32_t tile_y, uint32_t,
                                              double *scale, uint32_t *value) {
  if (scale) *scale = 1.0;
  if (value) *value = 0;
  const Key key{level, uint32_t(tile_x), uint32_t(tile_y)};
  Ref<Path> path;
  {
    std::lock_guard<sys::SpinLock> guard(lock_);
    auto it = tiles_.find(key);
    // The lookup comes before any test of the path, which is why finished tiles are still served
    // after invalidate_path.
    if (it != tiles_.end()) return Ref<Texture>(it->second);
    // The path is held while the tile is built, in case it goes meanwhile.
    if (path_) path = Ref<Path>::adopt(static_cast<Path *>(path_->ref()));
  }
  if (!path || level < 0 || level > 62) return nullptr;
  const double s = std::ldexp(1.0, level - kBaseLevel);
  Ref<ShapeImage> made = ShapeImage::new_image(path.get(), kTileSize, kTileSize, tile_rect(level, key.x, key.y), s);
  // A miss is not remembered: it is tried again on the next request.
  if (!made) return nullptr;
  Ref<Texture> served;
  {
    std::lock_guard<sys::SpinLock> guard(lock_);
    auto it = tiles_.find(key);
    if (it != tiles_.end()) {
      // Another thread entered the tile first: its tile is served and this
      // one released after unlocking.
      served = Ref<Texture>(it->second);
    } else if (path_) {
      // The map takes a reference of its own beside the caller's. This is reached only while path_
      // is still set: if the path was invalidated during the build, the tile goes to this caller
      // but is not kept.
      tiles_.emplace(key, static_cast<ShapeImage *>(made->ref()));
    }
  }
  if (served) return served;
  return made;
}

void TiledShapeImage::invalidate_path() {
  // copy_subtexture reads and references path_ under this lock, so once this returns no later
  // request can take a new reference to the path from here.
  std::lock_guard<sys::SpinLock> guard(lock_);
  path_ = nullptr;
}

size_t TiledShapeImage::tile_count() const {
  std::lock_guard<sys::SpinLock> guard(lock_);
  return tiles_.size();
}

}  // namespace LV::Render
