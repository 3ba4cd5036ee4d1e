/*
 * Keeps the tiles of large images, which a client supplies on request. A renderer asks
 * copy_subtexture for a tile and gets what is held, even if outdated; a missing or outdated tile
 * is queued and a signal goes out. The client takes requests with needed_subimage and answers with
 * set_subimage. Invalidation leaves the pixels alone and raises the seed a tile should have, so
 * that later use can request it again. collect evicts tiles of all providers from one list in
 * order of use. provider_lock guards the tiles, requests and list.
 */
#include "render/images/image_provider.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

#include "helvin/LVMediaTime.h"
#include "platform/libsystem/log.h"
#include "platform/libsystem/spin_lock.h"
#include "render/context/context.h"
#include "toolkit/debug_flags.h"
#include "toolkit/hash_table.h"

namespace LV::Render {

namespace {

// One lock for every provider's tables, requests and context link and for
// the process-wide list of sub-images. Nothing is released, sent or called
// while it is held.
sys::SpinLock provider_lock;

std::atomic<ProviderSendSignal> send_hook{nullptr};
std::atomic<ProviderDeliverSignal> deliver_hook{nullptr};

// Requests this many update seeds old are dropped when a tile arrives.
constexpr uint32_t kStaleRequestSeeds = 5;

}  // namespace

void set_provider_send_signal(ProviderSendSignal send) { send_hook.store(send, std::memory_order_release); }
void set_provider_deliver_signal(ProviderDeliverSignal deliver) {
  deliver_hook.store(deliver, std::memory_order_release);
}
void deliver_provider_signal(uint64_t id, uint32_t seed) {
  if (ProviderDeliverSignal deliver = deliver_hook.load(std::memory_order_acquire)) deliver(id, seed);
}

// One tile, held in its owner's tiles_ and linked into the process-wide list at the same time, so
// it must leave both when it is deleted.
struct ImageProvider::SubImage {
  SubImage *prev = nullptr, *next = nullptr;  // most recently used first
  ImageProvider *owner = nullptr;
  Ref<Image> image;
  Key key{};
  uint32_t flags = 0;
  uint32_t seed = 0;
  // The invalidate seed of the last change that touched this tile. While seed differs from it, the
  // image is outdated but still handed out.
  uint32_t wanted_seed = 0;
  double arrival = 0;
  double last_use = 0;
};

namespace {

ImageProvider::SubImage *mru_head = nullptr;
ImageProvider::SubImage *mru_tail = nullptr;

// A tile outside the list has null links and is neither end, so the list stays as it is;
// push_front relies on that for new tiles.
void unlink(ImageProvider::SubImage *s) {
  if (s->prev) s->prev->next = s->next; else if (mru_head == s) mru_head = s->next;
  if (s->next) s->next->prev = s->prev; else if (mru_tail == s) mru_tail = s->prev;
  s->prev = s->next = nullptr;
}

void push_front(ImageProvider::SubImage *s) {
  if (mru_head == s) return;
  unlink(s);
  s->next = mru_head;
  if (mru_head) mru_head->prev = s;
  mru_head = s;
  if (!mru_tail) mru_tail = s;
}

}  // namespace

// Different keys may share a hash, which costs time but mixes up no tiles: level 1 at 0, 0 and
// level 0 at 1024, 0 both mix to 1 << 20.
size_t ImageProvider::KeyHash::operator()(const Key &k) const {
  const uintptr_t mixed = (uintptr_t(uint32_t(k.x)) << 10) ^ uintptr_t(uint32_t(k.y)) ^ (uintptr_t(uint32_t(k.level)) << 20);
  return size_t(x_pointer_hash(reinterpret_cast<const void *>(mixed)));
}

ImageProvider::ImageProvider(Context *context, uint64_t id, uint32_t width, uint32_t height, uint32_t tile_width,
                             uint32_t tile_height, int32_t levels, int32_t level_offset, float fade)
    : TiledTexture(kTypeImageProvider, 0, width, height, nullptr, tile_width, tile_height, levels, level_offset),
      fade_duration_(fade),
      context_(context),
      id_(id) {}

ImageProvider::~ImageProvider() {
  // Declared outside the lock's scope, so that the images are released after the lock.
  std::vector<Ref<Image>> images;
  {
    std::lock_guard<sys::SpinLock> hold(provider_lock);
    for (auto &entry : tiles_) {
      unlink(entry.second);
      images.push_back(std::move(entry.second->image));
      delete entry.second;
    }
    tiles_.clear();
    requests_.clear();
  }
}

void ImageProvider::create(Context *context, uint64_t id, int32_t width, int32_t height, int32_t tile_width,
                           int32_t tile_height, int32_t levels, int32_t level_offset, float fade) {
  if (!context) return;
  if (width <= 0 || height <= 0 || tile_width <= 0 || tile_height <= 0 || levels <= 0 || level_offset < 0 ||
      level_offset > 31) {
    x_log("Lumavis: image provider %llx refused: image %d x %d, tiles %d x %d, levels %d offset %d\n",
          (unsigned long long)id, int(width), int(height), int(tile_width), int(tile_height), int(levels),
          int(level_offset));
    return;
  }
  // The finest level is the image size shifted left by the offset: it
  // must stay within 31 bits.
  const uint64_t widest = uint64_t(uint32_t(std::max(width, height))) << level_offset;
  if (widest > uint64_t(INT32_MAX)) {
    x_log("Lumavis: image provider %llx refused: level offset %d shifts %d x %d past 31 bits\n",
          (unsigned long long)id, int(level_offset), int(width), int(height));
    return;
  }
  const int32_t cap = TiledTexture::max_lod(uint32_t(width), uint32_t(height)) + level_offset;
  if (levels > cap) levels = cap;
  // An infinite, NaN or negative duration turns fading off.
  if (!std::isfinite(fade) || fade < 0) fade = 0;
  Ref<ImageProvider> p = Ref<ImageProvider>::adopt(new ImageProvider(
      context, id, uint32_t(width), uint32_t(height), uint32_t(tile_width), uint32_t(tile_height), levels,
      level_offset, fade));
  context->set_object(id, std::move(p), 0);
}

ImageProvider *ImageProvider::lookup(Context *context, uint64_t id) {
  if (!context) return nullptr;
  Object *o = context->lookup_object(id, kTypeImageProvider);
  return o && o->type() == kTypeImageProvider ? static_cast<ImageProvider *>(o) : nullptr;
}

// Growing invalidates just the new strips: from 100 x 100 to 120 x 100 that is 20 x 100 at 100, 0.
// Shrinking invalidates nothing. The lock covers the resize alone, because invalidate_rect takes
// it itself.
void ImageProvider::set_image_size(Context *context, uint64_t id, int32_t width, int32_t height) {
  ImageProvider *p = lookup(context, id);
  if (!p || width <= 0 || height <= 0) return;
  const uint32_t old_w = p->width(), old_h = p->height();
  if (uint32_t(width) == old_w && uint32_t(height) == old_h) return;
  // The finest level must still fit in 31 bits.
  if ((uint64_t(uint32_t(std::max(width, height))) << p->base_level()) > uint64_t(INT32_MAX)) return;
  {
    std::lock_guard<sys::SpinLock> hold(provider_lock);
    p->resize(uint32_t(width), uint32_t(height));
  }
  if (uint32_t(width) > old_w) p->invalidate_rect(old_w, 0, int64_t(width) - old_w, height);
  if (uint32_t(height) > old_h) p->invalidate_rect(0, old_h, width, int64_t(height) - old_h);
}

void ImageProvider::invalidate(Context *context, uint64_t id, int32_t x, int32_t y, int32_t width, int32_t height) {
  if (ImageProvider *p = lookup(context, id)) p->invalidate_rect(x, y, width, height);
}

void ImageProvider::invalidate_rect(int64_t x, int64_t y, int64_t w, int64_t h) {
  if (x < 0) {
    w += x;
    x = 0;
  }
  if (y < 0) {
    h += y;
    y = 0;
  }
  std::lock_guard<sys::SpinLock> hold(provider_lock);
  const int64_t W = width(), H = height();
  w = std::min(w, W - x);
  h = std::min(h, H - y);
  if (w < 1 || h < 1 || tile_width() == 0 || tile_height() == 0) return;
  // Marks just the tiles that exist; a missing one is requested anyway when it is used.
  const uint32_t seed = ++invalidate_seed_;
  if (x == 0 && y == 0 && w == W && h == H) {
    for (auto &entry : tiles_) entry.second->wanted_seed = seed;
    return;
  }
  int64_t x0 = x / tile_width(), y0 = y / tile_height();
  int64_t x1 = (x + w - 1) / tile_width(), y1 = (y + h - 1) / tile_height();
  // Level 0 is base_level() steps finer than the image size, so the tile range is widened first
  // and then halved for each coarser level. With tiles of 256, base level 1 and x from 300 to 309,
  // tile 1 becomes 2 to 3 at level 0, then 1 at level 1 and 0 at level 2.
  for (int32_t i = 0; i < base_level(); i++) {
    x0 *= 2;
    y0 *= 2;
    x1 = x1 * 2 + 1;
    y1 = y1 * 2 + 1;
  }
  for (int32_t level = 0; level < level_count(); level++) {
    for (auto &entry : tiles_) {
      const Key &k = entry.first;
      if (k.level == level && k.x >= x0 && k.x <= x1 && k.y >= y0 && k.y <= y1) entry.second->wanted_seed = seed;
    }
    x0 /= 2;
    y0 /= 2;
    x1 /= 2;
    y1 /= 2;
  }
}

void ImageProvider::set_subimage(Context *context, uint64_t id, int32_t level, int32_t tile_x, int32_t tile_y,
                                 Ref<Object> object, uint32_t flags, uint32_t seed) {
  ImageProvider *p = lookup(context, id);
  if (!p || level < 0 || level >= p->level_count() || tile_x < 0 || tile_y < 0) return;
  if (object && object->type() != kTypeImage) return;
  Ref<Image> image(static_cast<Image *>(object.get()));
  // A null image passes this test and empties the tile, which copy_subtexture then treats as
  // missing.
  if (image && (image->width() > p->tile_width() || image->height() > p->tile_height())) return;
  Ref<Image> replaced;
  {
    std::lock_guard<sys::SpinLock> hold(provider_lock);
    const Key key{level, tile_x, tile_y};
    SubImage *&slot = p->tiles_[key];
    if (!slot) {
      slot = new SubImage;
      slot->owner = p;
      slot->key = key;
    }
    SubImage *s = slot;
    // The arrival is set just when the tile held no image, so a refresh does not fade in again.
    const bool first = !s->image;
    replaced = std::move(s->image);
    s->image = std::move(image);
    s->flags = flags;
    s->last_use = LVCurrentMediaTime();
    // Seed 0 means current as of now. Any other seed is compared with the wanted one: if the image
    // comes with 5 and an invalidation has since made it 6, the tile stays outdated and its
    // request is kept.
    if (seed == 0) {
      seed = p->invalidate_seed_;
      s->wanted_seed = seed;
    }
    s->seed = seed;
    if (first) {
      s->arrival = s->last_use;
      if (p->fade_duration_ > 0) p->fade_end_ = std::max(p->fade_end_, s->arrival + p->fade_duration_);
    }
    push_front(s);
    const bool current = s->seed == s->wanted_seed;
    // Unsigned subtraction also holds when the update seed wraps. At update seed 12 a request from
    // 7 is dropped and one from 8 stays.
    p->requests_.remove_if([&](const Request &r) {
      return p->update_seed_ - r.update_seed >= kStaleRequestSeeds || (r.key == key && current);
    });
  }
}

bool ImageProvider::needed_subimage(Context *context, uint64_t id, int32_t *level, int32_t *x, int32_t *y,
                                    uint32_t *seed) {
  ImageProvider *p = lookup(context, id);
  if (!p) return false;
  std::lock_guard<sys::SpinLock> hold(provider_lock);
  if (p->requests_.empty()) return false;
  // Taking a request removes it; copy_subtexture queues the tile again if it is still missing or
  // outdated.
  const Request r = p->requests_.front();
  p->requests_.pop_front();
  if (level) *level = r.key.level;
  if (x) *x = r.key.x;
  if (y) *y = r.key.y;
  if (seed) *seed = r.held_seed;
  return true;
}

// Call with provider_lock held. A tile has one request at most; asking again refreshes its seeds
// in place, which keeps it from going stale.
void ImageProvider::queue_request(const Key &key, uint32_t held_seed) {
  for (Request &r : requests_)
    if (r.key == key) {
      r.held_seed = held_seed;
      r.update_seed = update_seed_;
      request_seed_ = update_seed_;
      return;
    }
  // Coarsest level (highest number) first.
  auto at = std::find_if(requests_.begin(), requests_.end(), [&](const Request &r) { return r.key.level <= key.level; });
  // Goes before the first request of the same or a finer level: level 2 put into 3, 1 gives 3, 2,
  // 1.
  requests_.insert(at, Request{key, held_seed, update_seed_});
  request_seed_ = update_seed_;
}

Ref<Texture> ImageProvider::copy_subtexture(const FrameInfo *frame, int32_t level, int32_t tile_x, int32_t tile_y,
                                            uint32_t no_request, double *fade, uint32_t *value) {
  if (level < 0 || level >= level_count()) return nullptr;
  Ref<Texture> result;
  Ref<Image> dropped;
  bool signal = false;
  uint32_t signal_seed = 0;
  mach_port_t client_port = MACH_PORT_NULL;
  {
    std::lock_guard<sys::SpinLock> hold(provider_lock);
    // The first call with a new frame seed sets the update seed and time for the other tiles of
    // that frame.
    if (frame && frame->seed != update_seed_) {
      update_seed_ = frame->seed;
      time_ = frame->time;
    }
    const Key key{level, tile_x, tile_y};
    auto it = tiles_.find(key);
    SubImage *s = it == tiles_.end() ? nullptr : it->second;
    if (s && s->image && !s->image->set_data_volatile(false) && s->image->shmem() && s->image->shmem()->is_volatile()) {
      // Its purgeable pages were taken: as if it had never come.
      unlink(s);
      dropped = std::move(s->image);
      tiles_.erase(it);
      delete s;
      s = nullptr;
    }
    bool request = !s || !s->image;
    if (s) {
      s->last_use = time_;
      if (s->image) {
        result = Ref<Texture>(s->image.get());
        if (fade) {
          // With a duration of 0.25, a tile that arrived at 10 has a fade of 0.4 at 10.1. Without
          // an image, fade and value are not written.
          if (s->flags & kSubimageNoFade || fade_duration_ <= 0)
            *fade = 1;
          else
            *fade = std::clamp((time_ - s->arrival) / double(fade_duration_), 0.0, 1.0);
        }
        if (value) *value = s->seed;
        push_front(s);
      }
      if (s->seed != s->wanted_seed || (s->flags & kSubimageAlwaysRequest)) request = true;
    }
    if (!no_request && request) queue_request(key, s ? s->wanted_seed : 0);
    // Once a signal has gone out, more requests at the same update seed send none. The port is
    // copied here because detach_context may clear context_ when the lock is let go.
    if (request_seed_ != signalled_seed_ && context_) {
      signal = true;
      signal_seed = request_seed_;
      client_port = context_->client_port();
    }
  }
  if (signal) {
    bool sent = true;
    if (client_port != MACH_PORT_NULL) {
      ProviderSendSignal send = send_hook.load(std::memory_order_acquire);
      sent = send && send(client_port, id_, signal_seed);
    } else {
      deliver_provider_signal(id_, signal_seed);
    }
    // After a failed send signalled_seed_ stays as it was, so a later call tries again.
    if (sent) {
      std::lock_guard<sys::SpinLock> hold(provider_lock);
      signalled_seed_ = signal_seed;
    }
  }
  return result;
}

double ImageProvider::fade_end() const {
  std::lock_guard<sys::SpinLock> hold(provider_lock);
  return fade_end_;
}

size_t ImageProvider::request_count() const {
  std::lock_guard<sys::SpinLock> hold(provider_lock);
  return requests_.size();
}

// From here on copy_subtexture still queues requests but sends no signal.
void ImageProvider::detach_context() {
  std::lock_guard<sys::SpinLock> hold(provider_lock);
  context_ = nullptr;
}

// Walks from the most recently used tile, so recent ones take up the byte budget first. Below
// kIdleLimit and without aggressive, a tile idle for 5 is kept whatever the total, and one idle
// for 20 just while the running total is within kCachedBytes. With aggressive the first limit
// falls from 10 to 1.
void ImageProvider::collect(double now, bool aggressive) {
  std::vector<Ref<Image>> released;
  {
    std::lock_guard<sys::SpinLock> hold(provider_lock);
    uint64_t cached = 0, purgeable = 0;
    for (SubImage *s = mru_head; s;) {
      SubImage *next = s->next;
      if (!s->image || (s->flags & kSubimageKeep)) {
        s = next;
        continue;
      }
      const double idle = now - s->last_use;
      const uint64_t bytes = s->image->data_size();
      bool keep = false;
      if (idle < kIdleLimit) {
        cached += bytes;
        keep = idle < (aggressive ? 1 : 10) || cached <= (aggressive ? kCachedBytesAggressive : kCachedBytes);
      }
      // A second chance: the tile stays, but the system may take its pages. A reference count of 1
      // means that the tile holds the only reference, and set_data_volatile comes last because it
      // changes the image. copy_subtexture undoes this on the next use, or drops the tile if the
      // pages are gone.
      if (!keep && !aggressive && idle < kPurgeableIdleLimit && purgeable + bytes <= kPurgeableBytes &&
          s->image->refcount() == 1 && s->image->set_data_volatile(true)) {
        purgeable += bytes;
        keep = true;
      }
      if (!keep) {
        unlink(s);
        released.push_back(std::move(s->image));
        s->owner->tiles_.erase(s->key);
        delete s;
      }
      s = next;
    }
  }
}

void ImageProvider::show(int, uint32_t) const {
  x_log("(image-provider [%d %d] [%d %d] [%d %d])", int(width()), int(height()), int(tile_width()),
        int(tile_height()), int(level_count()), int(base_level()));
}

}  // namespace LV::Render
