// Tiles of render images as sub-images, kept per (level, x, y).

#include "render/images/tiled_image.h"

#include <mutex>

#include "render/images/image.h"
#include "toolkit/allocator.h"

namespace LV::Render {
namespace {

struct TileKey {
  int32_t level, x, y;
};

constexpr int kKeyBucket = x_mem_class_of_size(sizeof(TileKey));

uint64_t key_hash(const void *key) {
  const auto *k = static_cast<const TileKey *>(key);
  // Field values are xored at different shifts, so distinct keys can mix to one value: at level 0,
  // x 1 with y 0 and x 0 with y 1024 both give 1024. key_compare tells such keys apart, so a
  // collision costs time but cannot serve the wrong tile.
  const uintptr_t mixed = (uintptr_t(uint32_t(k->x)) << 10) ^ uintptr_t(uint32_t(k->y)) ^
                          (uintptr_t(uint32_t(k->level)) << 20);
  return x_pointer_hash(reinterpret_cast<const void *>(mixed));
}

int key_compare(const void *stored, const void *probe) {
  const auto *a = static_cast<const TileKey *>(stored);
  const auto *b = static_cast<const TileKey *>(probe);
  return a->level == b->level && a->x == b->x && a->y == b->y ? 0 : 1;
}

// Keys are allocated from kKeyBucket in copy_subtexture and have to go back to the same bucket.
void key_release(void *key) { x_mem_dealloc_bucket(kKeyBucket, key); }

// Drops the reference that copy_subtexture leaked into the table.
void tile_release(void *tile) { static_cast<Image *>(tile)->unref(); }

}  // namespace

TiledImage::TiledImage(Image *image, bool top_down)
    : TiledTexture(kTypeNil, 0, image->width(), image->height(), image->color_space(), kTileSize, kTileSize,
                   int32_t(image->levels()), 0),
      image_(image),
      tiles_(x_hash_table_new_(key_hash, key_compare, key_release, tile_release, nullptr, nullptr)),
      top_down_(top_down) {}

TiledImage *TiledImage::new_tiled_image(Image *image, bool top_down) {
  if (!image) return nullptr;
  auto *view = new TiledImage(image, top_down);
  if (!view->tiles_) {
    view->unref();
    return nullptr;
  }
  return view;
}

Ref<Texture> TiledImage::copy_subtexture(const FrameInfo *, int32_t level, int32_t tile_x, int32_t tile_y, uint32_t,
                                         double *scale, uint32_t *value) {
  if (scale) *scale = 1;
  if (value) *value = 0;
  if (level < 0 || tile_x < 0 || tile_y < 0) return nullptr;
  const TileKey probe{level, tile_x, tile_y};
  std::lock_guard<sys::SpinLock> guard(lock_);
  // image_will_deallocate clears image_ before the table is replaced, so this test also keeps the
  // lookup below away from a table that could not be made again.
  if (!image_) return nullptr;
  auto *tile = static_cast<Image *>(x_hash_table_lookup(tiles_, &probe, nullptr));
  if (!tile) {
    const uint64_t x = uint64_t(tile_x) * tile_width();
    const uint64_t y = uint64_t(tile_y) * tile_height();
    // The products are 64-bit so that a far tile is refused: tile 16777216 starts at pixel
    // 4294967296, which cut to 32 bits would be 0, the first tile.
    if (x > UINT32_MAX || y > UINT32_MAX) return nullptr;
    // A sub-image takes a data use of the image: no lock of its own.
    Ref<Image> made = image_->copy_subimage(uint32_t(level), uint32_t(x), uint32_t(y), tile_width(), tile_height(),
                                            top_down_);
    if (!made) return nullptr;
    auto *key = static_cast<TileKey *>(x_mem_alloc_bucket(kKeyBucket));
    if (!key) return nullptr;
    *key = probe;
    // The reference passes to the table only once the key exists; on the returns above, made still
    // owns the image and releases it.
    tile = made.leak();
    x_hash_table_insert(tiles_, key, tile);
  }
  // Set on every request, so a tile cached earlier also gets the seed the image has now.
  tile->set_content_seed(image_->content_seed());
  return Ref<Texture>(tile);
}

void TiledImage::release_tiles() {
  // Tiles hold data uses of the image; releasing them never takes this
  // view's lock.
  x_hash_table *old = nullptr;
  {
    std::lock_guard<sys::SpinLock> guard(lock_);
    old = tiles_;
    tiles_ = x_hash_table_new_(key_hash, key_compare, key_release, tile_release, nullptr, nullptr);
  }
  if (old) x_hash_table_free(old);
}

void TiledImage::image_will_deallocate() {
  {
    std::lock_guard<sys::SpinLock> guard(lock_);
    // Cleared before the tiles go: a request that gets the lock in between finds no image and
    // cannot put a new tile into the table.
    image_ = nullptr;
  }
  release_tiles();
}

void TiledImage::finalize() {
  {
    std::lock_guard<sys::SpinLock> guard(lock_);
    image_ = nullptr;
  }
  delete this;
}

TiledImage::~TiledImage() {
  if (tiles_) x_hash_table_free(tiles_);
}

}  // namespace LV::Render
