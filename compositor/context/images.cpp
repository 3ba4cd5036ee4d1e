// The renderer's image table: records by texture or shared-memory block,
// the render-notification observers that retire them when their render
// objects go away, their collection once the destination has finished
// with them, the tile cache, and the output colour space.

#include <limits>
#include <unordered_set>

#include "compositor/color/color_program_cache.h"
#include "compositor/context/context.h"
#include "compositor/jx/jx_bridge.h"
#include "render/images/image.h"
#include "render/images/tile_cache.h"
#include "render/objects/notification.h"
#include "server/update/update.h"
#include "toolkit/color.h"

namespace LV::OGL {

namespace {

// Keeps one record per texture or bitmap block and frees it only when its last use has retired.
// Lookups create records in a locked table; the deletion and volatility observers merely move them
// to pending lists, and the periodic collection does the waiting and freeing. A record's last_use
// is compared with the retired seed to tell whether it may still be read. All ones stands for
// having no update, in which case everything pending is finished and freed.
constexpr uint32_t kAllOnes = 0xffffffff;

void on_object_deleted(void *object, void *info, void *) {
  static_cast<Context *>(info)->image_deleted(object);
}

void on_shmem_volatile(void *object, void *info, void *) {
  static_cast<Context *>(info)->shmem_volatile(object);
}

// Images drawn from one bitmap block share a record keyed by the block.
bool keyed_by_shmem(LV::Render::Image const *image) {
  return image->shmem() && (image->shmem()->flags() & LV::Render::Shmem::kFlagBitmap);
}

// Two images over the same bitmap block get the same key, and so one record; any other texture is
// its own key.
void const *image_key(LV::Render::Texture *texture) {
  if (texture->type() == LV::Render::kTypeImage) {
    auto *image = static_cast<LV::Render::Image *>(texture);
    if (keyed_by_shmem(image)) return image->shmem();
  }
  return texture;
}

// Clearing the pointer makes a second call harmless, so the one data use is given back once.
void release_render_image(Image *image) {
  if (!image->render_image) return;
  image->render_image->release_data();
  image->render_image = nullptr;
}

// The tile cache's release callback: a copy it lets go of or rewrites may
// still be read by the destination.
void wait_image(void *info, LV::Render::Image *image) {
  auto *c = static_cast<Context *>(info);
  Image *record = c->lookup_image(image, false);
  if (!record) return;
  // With last_use 7 and retired seed 7 the copy is done with and no wait is needed; at retired
  // seed 6, or outside an update, finish_image is called.
  if (c->update_ && record->last_use <= c->update_->retired_seed) return;
  c->finish_image(record);
}

}  // namespace

Image *Context::new_image() { return new Image; }

void Context::watch_images() {
  LV::Render::add_observer(LV::Render::kNotificationObjectDeleted, nullptr, on_object_deleted, this, false);
  LV::Render::add_observer(LV::Render::kNotificationShmemVolatilityChanged, nullptr, on_shmem_volatile, this,
                           false);
}

// The arguments repeat those of watch_images. The callbacks cast info back to this context, so
// they must be removed before it is destroyed.
void Context::unwatch_images() {
  LV::Render::remove_observer(LV::Render::kNotificationObjectDeleted, nullptr, on_object_deleted, this);
  LV::Render::remove_observer(LV::Render::kNotificationShmemVolatilityChanged, nullptr, on_shmem_volatile,
                              this);
}

Image *Context::lookup_image(LV::Render::Texture *texture, bool create) {
  if (!texture) return nullptr;
  void const *key = image_key(texture);
  // Held across both the search and the insertion, so that two callers cannot each make a record
  // for one key. The returned pointer outlives the lock: records are deleted in collect_images and
  // drop_images, not by the observers.
  std::lock_guard<std::mutex> hold(images_lock_);
  auto found = images_.find(key);
  if (found != images_.end()) return found->second;
  if (!create) return nullptr;
  Image *image = new_image();
  if (!image) return nullptr;
  image->key = key;
  images_.emplace(key, image);
  return image;
}

size_t Context::image_count() {
  std::lock_guard<std::mutex> hold(images_lock_);
  return images_.size();
}

void Context::image_deleted(void *object) {
  if (!object) return;
  auto *o = static_cast<LV::Render::Object *>(object);
  std::lock_guard<std::mutex> hold(images_lock_);
  auto found = images_.find(o);
  if (found != images_.end()) {
    // The record leaves the table at once, so a new object allocated at the same address gets a
    // fresh record instead of this one's stale contents. Freeing waits for collect_images.
    deleted_images_.push_back(found->second);
    images_.erase(found);
    return;
  }
  // An image drawn from a shared block: the block's record lets go of
  // this image's pixels, but stays for the other images of the block.
  if (o->type() != LV::Render::kTypeImage) return;
  auto *image = static_cast<LV::Render::Image *>(o);
  if (!keyed_by_shmem(image)) return;
  found = images_.find(image->shmem());
  // Only the image whose pixels the record holds matters here; the deletion of another image of
  // the block changes nothing.
  if (found != images_.end() && found->second->render_image == image)
    released_images_.push_back(found->second);
}

void Context::shmem_volatile(void *object) {
  std::lock_guard<std::mutex> hold(images_lock_);
  auto found = images_.find(object);
  // The pointer serves purely as a key. A block without a record is ignored, and a later lookup of
  // a retired one starts a new record.
  if (found == images_.end()) return;
  deleted_images_.push_back(found->second);
  images_.erase(found);
}

void Context::add_buffered_image(Image *image) {
  // The flag mirrors membership of the list and keeps a record from being added twice.
  if (image->flags & Image::kBuffered) return;
  image->flags |= Image::kBuffered;
  buffered_images_.push_back(image);
}

LV::Render::TileCache *Context::tile_cache() {
  if (!tile_cache_) tile_cache_ = std::make_unique<LV::Render::TileCache>(LV::Render::TileCacheContext{this, wait_image});
  return tile_cache_.get();
}

void Context::collect_images(LV::Render::Update *update, uint32_t seed) {
  uint32_t const id = update ? update->seed : kAllOnes;
  // This runs before images_lock_ is taken because the cache's callback, wait_image, locks it
  // through lookup_image, and a std::mutex cannot be locked twice by one thread. Without an update
  // the time is infinity, later than any entry's.
  if (tile_cache_) tile_cache_->collect(update ? update->time : std::numeric_limits<double>::infinity());

  std::vector<Image *> released, deleted;
  {
    // The lists are emptied under the lock but worked through outside it, so the observers can
    // queue more records while images are finished and released.
    std::lock_guard<std::mutex> hold(images_lock_);
    released.swap(released_images_);
    deleted.swap(deleted_images_);
  }

  std::vector<Image *> kept_released, kept_deleted;
  for (Image *image : released) {
    // Only a use by the current update postpones the release. With seed 5 and id 8, a last_use of
    // 8 is kept, 7 is finished first and then released, and 4 is released without waiting.
    if (image->last_use > seed && image->last_use == id) {
      kept_released.push_back(image);
      continue;
    }
    if (!(image->last_use <= seed && seed != kAllOnes)) finish_image(image);
    image->last_use = 0;
    release_render_image(image);
  }

  std::unordered_set<Image *> destroyed;
  for (Image *image : deleted) {
    // Deleted records wait for retirement instead of being finished: at seed 5 a last_use of 7
    // stays queued until the retired seed reaches 7.
    if (seed != kAllOnes && image->last_use > seed) {
      kept_deleted.push_back(image);
      continue;
    }
    if (!destroyed.insert(image).second) continue;
    if (seed == kAllOnes) finish_image(image);
    delete_image(image);
    release_render_image(image);
    // The pass over buffered_images_ below reads each record, so a freed one must not stay listed.
    if (image->flags & Image::kBuffered) std::erase(buffered_images_, image);
    delete image;
  }
  // A record retired twice (first its pixels, then itself) is gone now.
  if (!destroyed.empty())
    std::erase_if(kept_released, [&](Image *image) { return destroyed.count(image) != 0; });

  if (!kept_released.empty() || !kept_deleted.empty()) {
    std::lock_guard<std::mutex> hold(images_lock_);
    // Kept records go in front of those the observers queued meanwhile, which preserves the order
    // of retirement.
    released_images_.insert(released_images_.begin(), kept_released.begin(), kept_released.end());
    deleted_images_.insert(deleted_images_.begin(), kept_deleted.begin(), kept_deleted.end());
  }

  std::erase_if(buffered_images_, [&](Image *image) {
    // Buffered images used by this update stay. The others leave the list and lose their back-end
    // side through delete_image, while the record itself lives on.
    if (update && image->last_use == id) return false;
    image->flags &= uint8_t(~Image::kBuffered);
    if (seed == kAllOnes) finish_image(image);
    delete_image(image);
    return true;
  });
}

void Context::drop_images() {
  // The back end is gone: only the records and the pixels they hold are
  // freed.
  std::unordered_set<Image *> all;
  // A shared block's record can be in the table and on the released list at once; the set makes
  // sure it is deleted once.
  for (auto const &e : images_) all.insert(e.second);
  for (Image *image : deleted_images_) all.insert(image);
  for (Image *image : released_images_) all.insert(image);
  images_.clear();
  deleted_images_.clear();
  released_images_.clear();
  buffered_images_.clear();
  for (Image *image : all) {
    release_render_image(image);
    delete image;
  }
}

void Context::set_colorspace(DXColorSpace *space) {
  if (space == color_space_.get()) return;
  color_space_ = Ref<DXColorSpace>(space);
  drop_jxcontext();
  if (!color_programs_) return;
  // Without a transform for the new space the programs are dropped, as they would otherwise go on
  // converting to the old one.
  Ref<DXColorTransform> transform = LVRetainColorTransform(space);
  if (transform)
    color_programs_->set_color_transform(transform.get());
  else
    color_programs_.reset();
}

}  // namespace LV::OGL
