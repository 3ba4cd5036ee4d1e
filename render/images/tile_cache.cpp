// The tile cache: one downsampled image per small source image.

#include "render/images/tile_cache.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <vector>

#include "render/images/pixel_format.h"
#include "toolkit/allocator.h"

namespace LV::Render {

// An entry is either in the table or in the waiting list, not in both. It comes zeroed from the
// bucket allocator, so image starts as null.
struct TileCache::Entry {
  Image *image;  // one reference, or null
  double last_used;
  double x, y, w, h;
  Entry *next;  // in the waiting list
};

namespace {

constexpr int kEntryBucket = x_mem_class_of_size(sizeof(TileCache::Entry));
constexpr double kIdleSeconds = 5;
constexpr double kSameRect = 0.001;
constexpr uint32_t kMaxSide = 256;

// Every live cache, so that deleted images reach them.
std::mutex &caches_mutex() {
  static std::mutex m;
  return m;
}
std::vector<TileCache *> &caches() {
  // Never freed, so caches destroyed during exit still find the list.
  static auto *list = new std::vector<TileCache *>;
  return *list;
}

}  // namespace

TileCache::TileCache(const TileCacheContext &context)
    : context_(context),
      table_(x_hash_table_new_(x_pointer_hash, x_pointer_compare, nullptr, nullptr, nullptr, nullptr)),
      next_collect_(std::numeric_limits<double>::infinity()) {
  // Listed last, because a deleted image may reach the cache from another thread as soon as it is
  // in the list.
  std::lock_guard<std::mutex> guard(caches_mutex());
  caches().push_back(this);
}

TileCache::~TileCache() {
  {
    // Off the list first, so that no image_deleted call can arrive while the table is taken apart.
    std::lock_guard<std::mutex> guard(caches_mutex());
    auto &list = caches();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  }
  std::vector<Entry *> entries;
  if (table_) {
    x_hash_table_foreach(
        table_, [](void *, void *value, void *all) { static_cast<std::vector<Entry *> *>(all)->push_back(static_cast<Entry *>(value)); },
        &entries);
    x_hash_table_free(table_);
  }
  for (Entry *e = waiting_; e;) {
    Entry *next = e->next;
    entries.push_back(e);
    e = next;
  }
  for (Entry *e : entries) free_entry(e);
}

void TileCache::free_entry(Entry *entry) {
  if (entry->image) {
    // The context hears of the image while it still holds our reference.
    if (context_.release) context_.release(context_.info, entry->image);
    entry->image->unref();
  }
  x_mem_dealloc_bucket(kEntryBucket, entry);
}

uint64_t TileCache::entry_count() {
  std::lock_guard<sys::SpinLock> guard(lock_);
  return table_ ? x_hash_table_size(table_) : 0;
}

Image *TileCache::get_image(Image *image, double x, double y, double w, double h, double update_time) {
  if (!image || !table_) return nullptr;
  // The drawn part reaches from 0 to x + w and y + h, rounded up to whole pixels. It must be
  // smaller than the image on both sides: a 200 × 100 image with y + h = 99.5 is refused, since
  // that rounds up to 100.
  const double cw = std::ceil(x + w), ch = std::ceil(y + h);
  if (!(cw >= 1) || !(ch >= 1)) return nullptr;
  const uint32_t format = image->format();
  const uint32_t width = image->width(), height = image->height();
  if (format > kFormatBRGX8888 || width > kMaxSide || height > kMaxSide) return nullptr;
  if (!(cw < width) || !(ch < height)) return nullptr;
  const uint32_t dw = uint32_t(cw), dh = uint32_t(ch);

  Entry *entry;
  {
    std::lock_guard<sys::SpinLock> guard(lock_);
    entry = static_cast<Entry *>(x_hash_table_lookup(table_, image, nullptr));
    if (!entry) {
      entry = static_cast<Entry *>(x_mem_alloc0_bucket(kEntryBucket));
      if (!entry) return nullptr;
      // Lets the first update_time win the max below, whatever its value.
      entry->last_used = -std::numeric_limits<double>::infinity();
      x_hash_table_insert(table_, image, entry);
    }
    entry->last_used = std::max(entry->last_used, update_time);
    // A lower bound for every last_used in the table. It may lag behind after an entry is used
    // again, which costs collect a sweep that finds nothing.
    next_collect_ = std::min(next_collect_, entry->last_used);
  }
  if (entry->image && std::fabs(x - entry->x) < kSameRect && std::fabs(y - entry->y) < kSameRect &&
      std::fabs(w - entry->w) < kSameRect && std::fabs(h - entry->h) < kSameRect)
    return entry->image;

  // The smallest level still at least the target size.
  uint32_t level = 0;
  while (level + 1 < image->levels() && image->width(level + 1) >= dw && image->height(level + 1) >= dh) ++level;
  // The cached image has the size of the whole level, not of the drawn part, so a slightly
  // different rectangle can reuse it. A 256 × 256 image drawn at 100 × 60 takes the 128 × 128
  // level, as 64 is less than 100.
  const uint32_t sw = image->width(level), sh = image->height(level);

  Image *cached = entry->image;
  if (cached) {
    // Called even when the bitmap is kept, because its pixels are about to change.
    if (context_.release) context_.release(context_.info, cached);
    if (cached->width() != sw || cached->height() != sh) {
      cached->unref();
      cached = entry->image = nullptr;
    }
  }
  if (!cached) {
    const size_t rowbytes = format_rowbytes(format, sw);
    size_t length = 0;
    void *pixels = aligned_malloc(rowbytes * sh, &length);
    if (!pixels) return nullptr;
    // The length travels as the context pointer, so that the release function knows how much to
    // free.
    Ref<Image> made = Image::new_image(format, sw, sh, 1, image->color_space(), pixels, &rowbytes,
                                       release_aligned_pixels, reinterpret_cast<void *>(length));
    if (!made) {
      // No image was made to own the pixels, so they are freed here.
      aligned_free(pixels, length);
      return nullptr;
    }
    cached = entry->image = made.leak();
  }

  const size_t rb = cached->rowbytes(0);
  const size_t bpp = format_bpp(format) / 8;
  uint8_t *base = cached->data(0);
  // The drawn rows are the last dh rows of the bitmap. With sh = 128 and dh = 60 they start at row
  // 68, which leaves a row above for the edge copy.
  uint8_t *drawn = base + size_t(sh - dh) * rb;
  LVDownsampleImage(format, image->data(level), image->rowbytes(level), sw, sh, drawn, rb, 4, x, y, w, h);
  entry->x = x, entry->y = y, entry->w = w, entry->h = h;

  // Edges for filtering: the row above and the column right of what was
  // drawn repeat its edge.
  const bool row_above = dh < sh, column_right = dw < sw;
  if (row_above) std::memcpy(drawn - rb, drawn, size_t(dw) * bpp);
  if (column_right) {
    for (uint32_t r = 0; r < dh; ++r) {
      uint8_t *row = drawn + size_t(r) * rb;
      std::memcpy(row + size_t(dw) * bpp, row + size_t(dw - 1) * bpp, bpp);
    }
  }
  // The corner pixel belongs to neither copy above and repeats the drawn part's top right pixel.
  if (row_above && column_right) std::memcpy(drawn - rb + size_t(dw) * bpp, drawn + size_t(dw - 1) * bpp, bpp);
  // The same Image object may now hold other pixels; the seed tells them apart.
  cached->bump_content_seed();
  return cached;
}

void TileCache::collect(double update_time) {
  // An entry last used at 10 is swept once update_time is past 15.
  if (update_time - kIdleSeconds > next_collect_) {
    const double limit = update_time - kIdleSeconds;
    std::lock_guard<sys::SpinLock> guard(lock_);
    // Built anew during the sweep from the entries that stay.
    next_collect_ = std::numeric_limits<double>::infinity();
    struct Sweep {
      TileCache *cache;
      double limit;
    } sweep{this, limit};
    x_hash_table_remove_if(
        table_,
        [](void *, void *value, void *context) {
          auto *s = static_cast<Sweep *>(context);
          auto *e = static_cast<Entry *>(value);
          if (e->last_used <= s->limit) {
            // Only moved aside here, as free_entry calls out to the context and should not run
            // under the spin lock.
            e->next = s->cache->waiting_;
            s->cache->waiting_ = e;
            return true;
          }
          s->cache->next_collect_ = std::min(s->cache->next_collect_, e->last_used);
          return false;
        },
        &sweep);
  }
  Entry *list = nullptr;
  {
    // The whole list is taken in one step and freed without the lock. This also runs when no sweep
    // was due, so entries of deleted images go at the next collect.
    std::lock_guard<sys::SpinLock> guard(lock_);
    list = waiting_;
    waiting_ = nullptr;
  }
  while (list) {
    Entry *next = list->next;
    free_entry(list);
    list = next;
  }
}

void TileCache::image_deleted(Image *image) {
  std::lock_guard<sys::SpinLock> guard(lock_);
  if (!table_) return;
  // The image serves only as a key here and is not read.
  auto *entry = static_cast<Entry *>(x_hash_table_remove(table_, image));
  if (!entry) return;
  entry->next = waiting_;
  waiting_ = entry;
}

void tile_caches_image_deleted(Image *image) {
  // Held over the whole loop, so no cache can finish its destructor meanwhile. Each cache's own
  // lock is taken inside this one; keep that order.
  std::lock_guard<std::mutex> guard(caches_mutex());
  for (TileCache *cache : caches()) cache->image_deleted(image);
}

}  // namespace LV::Render
