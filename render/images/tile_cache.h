// Downsampled copies of small images drawn much smaller than their size,
// one per source image, so that minification looks right without mipmap
// levels. The compositor owns one per context and collects it once a
// frame.
#pragma once

#include <cstdint>

#include "platform/libsystem/spin_lock.h"
#include "render/images/image.h"
#include "toolkit/hash_table.h"

namespace LV::Render {

struct TileCacheContext {
  void *info;
  // Called whenever the cache lets go of or rewrites one of its images.
  void (*release)(void *info, Image *image);
};

class TileCache {
 public:
  explicit TileCache(const TileCacheContext &context);
  ~TileCache();
  TileCache(const TileCache &) = delete;
  TileCache &operator=(const TileCache &) = delete;

  // A downsampled image for drawing the image into (x, y, w, h), owned by
  // the cache, or null when the cache does not apply (formats 0-3 of at
  // most 256 × 256 pixels drawn smaller than their size).
  Image *get_image(Image *image, double x, double y, double w, double h, double update_time);
  // Frees the entries not used for more than 5 seconds, and those of
  // deleted images.
  void collect(double update_time);

  // Entries still in the table (diagnostics and tests).
  uint64_t entry_count();

  // Called when a render image is deleted: its entry waits for the next
  // collect.
  void image_deleted(Image *image);

  // One source image's cached copy.
  struct Entry;

 private:
  void free_entry(Entry *entry);

  TileCacheContext context_;
  x_hash_table *table_;  // source Image* -> Entry*
  Entry *waiting_ = nullptr;
  double next_collect_;
  sys::SpinLock lock_;
};

// Tells every tile cache that the image is going away.
void tile_caches_image_deleted(Image *image);

}  // namespace LV::Render
