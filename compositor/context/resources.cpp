// The resources a renderer keeps across frames: feature flags, the surface
// pool and stack, the free-buffer ring, the surface cache, and collect.

#include <cstdlib>

#include "compositor/context/context.h"
#include "compositor/jx/jx_bridge.h"
#include "render/context/collect.h"
#include "render/images/tile_cache.h"
#include "server/update/update.h"

namespace LV::OGL {

namespace {

// Recycles surfaces and buffers between frames, so that released ones can be reused before they
// are destroyed. Released surfaces go to a pool, released buffers to a ring, and retained groups
// sit in a list ordered by use; collect ages all three once per update. The countdown of 4 lets a
// resource survive three collections and go at the fourth.
constexpr uint16_t kPoolCountdown = 4;
constexpr uint32_t kAllOnes = 0xffffffff;

uint64_t surface_bytes(Surface const *s) { return uint64_t(s->width) * s->height * 4; }

// Rounds up to a multiple: 1500 to 1024 gives 2048, and 0 stays 0.
uint64_t round_up(uint64_t n, uint64_t to) { return (n + to - 1) / to * to; }

}  // namespace

void Context::set_feature_flags(uint32_t flags) {
  uint32_t const previous = feature_flags_;
  own_feature_flags_ = flags;
  feature_flags_ = LVRenderGetGlobalFeatureFlags() | flags;
  // The combined flags are compared, so a change in the global flags since the last call also
  // takes effect here, whether a flag was turned on or off.
  if ((previous ^ feature_flags_) & kFeatureAlwaysColorCubes) update_color_program_cache();
  if ((previous ^ feature_flags_) & kFeatureWorkingSpace) drop_jxcontext();
}

void Context::set_backend_ctx(void *ctx) {
  if (ctx == backend_ctx_) return;
  // Invalidation runs while backend_ctx_ still names the old context.
  invalidate_backend_ctx();
  backend_ctx_ = ctx;
}

Surface *Context::retain_null_surface() {
  if (!null_surface_) null_surface_ = create_null_surface();
  if (null_surface_) null_surface_->use_count++;
  return null_surface_;
}

void Context::release_surface(Surface *s) {
  if (!s || --s->use_count > 0) return;
  // A surface going to the pool must not remain the current target, so the top of the stack is set
  // in its place.
  if (s == surface_set_) set_surface(surface_top_), surface_set_ = surface_top_;
  if (s == null_surface_) return;  // kept until purge
  // From here use_count is the pool's countdown, no longer a number of users.
  s->use_count = kPoolCountdown;
  s->next = surface_pool_;
  surface_pool_ = s;
}

void Context::push_surface(Surface *s, bool clear) {
  if (!s || s == surface_top_) return;
  s->clear_pending = clear && !s->is_clear;
  // The same link serves the stack and the pool, so a surface can be in only one of them.
  s->next = surface_top_;
  surface_top_ = s;
}

void Context::pop_surface() {
  if (!surface_top_) return;
  if (surface_top_->clear_pending && surface_top_ != surface_set_) {
    set_surface(surface_top_);
    surface_set_ = surface_top_;
  }
  surface_top_ = surface_top_->next;
}

Buffer *Context::create_buffer(unsigned long index_bytes, unsigned long vertex_bytes) {
  if (index_bytes == 0 && vertex_bytes == 0) return nullptr;
  if (Buffer *b = free_buffers_) {
    do {
      // A nonzero unmap_seed marks a buffer whose last use has not retired; collect clears it. The
      // search starts at the longest-freed buffer and takes the first that is big enough in both
      // parts.
      if (b->unmap_seed == 0 && b->index_bytes >= index_bytes && b->vertex_bytes >= vertex_bytes) {
        if (b->next == b) {
          free_buffers_ = nullptr;
        } else {
          b->previous->next = b->next;
          b->next->previous = b->previous;
          if (free_buffers_ == b) free_buffers_ = b->next;
        }
        b->next = b->previous = nullptr;
        return b;
      }
      b = b->next;
    } while (b != free_buffers_);
  }
  return allocate_buffer(round_up(index_bytes, 1024), round_up(vertex_bytes, 4096));
}

void Context::delete_buffer(Buffer *b) {
  if (!b) return;
  b->countdown = kPoolCountdown;
  if (!free_buffers_) {
    b->next = b->previous = b;
    free_buffers_ = b;
    return;
  }
  // Inserting before the head puts the buffer at the tail of the ring.
  b->next = free_buffers_;
  b->previous = free_buffers_->previous;
  b->previous->next = b;
  free_buffers_->previous = b;
}

CacheItem *Context::cache_fetch(uint32_t key) {
  // Key 0 means the group is not cached.
  if (key == 0) return nullptr;
  CacheItem *item = cache_newest_;
  while (item && item->key != key) item = item->older;
  if (item) {
    // Unlink, to be made the most recent.
    (item->older ? item->older->newer : cache_oldest_) = item->newer;
    (item->newer ? item->newer->older : cache_newest_) = item->older;
  } else {
    item = new CacheItem;
    item->key = key;
  }
  item->older = cache_newest_;
  item->newer = nullptr;
  (cache_newest_ ? cache_newest_->newer : cache_oldest_) = item;
  cache_newest_ = item;
  item->fetched = update_seed_;
  return item;
}

// The item takes over the caller's use of s and gives up its old surface; cache_bytes_ follows
// both, at four bytes a pixel.
void Context::cache_write(CacheItem *item, Surface *s) {
  if (item->surface) {
    cache_bytes_ -= surface_bytes(item->surface);
    release_surface(item->surface);
  }
  item->surface = s;
  if (s) cache_bytes_ += surface_bytes(s);
}

bool Context::cache_validate(CacheItem *item) {
  // A false result drops the surface, and the caller has to draw the group again.
  if (item->surface && !set_surface_volatile(item->surface, kSurfaceNotVolatile)) cache_write(item, nullptr);
  return item->surface != nullptr;
}

void Context::collect(LV::Render::Update *update) {
  collect_jxcontext(jxcontext_);
  uint32_t const id = update ? update->seed : kAllOnes;
  uint32_t const seed = update ? update->retired_seed : kAllOnes;
  if (update) {
    // A second collection for the same update must not age the countdowns again.
    if (id == last_collect_id_) return;
    last_collect_id_ = id;
    update->release_objects();
  }
  collect_images(update, seed);

  // Surface cache, least recently used first.
  for (CacheItem *item = cache_oldest_, *newer; item; item = newer) {
    newer = item->newer;
    // An item fetched at id 10 goes at id 14. Above the byte limit younger items go too, oldest
    // first, until the total fits.
    bool const old = !update || id >= item->fetched + 4u || item->fetched == kAllOnes;
    if (old || cache_bytes_ > cache_limit_) {
      (newer ? newer->older : cache_newest_) = nullptr;
      cache_oldest_ = newer;
      // The surface moves to the pool, which is why the cache is handled before it: without an
      // update the pool loop then finalizes it as well.
      cache_write(item, nullptr);
      delete item;
      continue;
    }
    if (item->fetched != id && item->surface) set_surface_volatile(item->surface, kSurfaceVolatileKeep);
  }

  // Surface pool.
  for (Surface **at = &surface_pool_; *at;) {
    Surface *s = *at;
    if (update && --s->use_count > 0) {
      // Counting from 4, the surface is untouched at 3, discardable at 2 and 1, and finalized at
      // 0.
      if (s->use_count <= 2) set_surface_volatile(s, kSurfaceVolatileDiscard);
      at = &s->next;
      continue;
    }
    *at = s->next;
    finalize_surface(s);
  }
  if (!update && null_surface_) {
    finalize_surface(null_surface_);
    null_surface_ = nullptr;
  }

  // Free-buffer ring.
  if (free_buffers_) {
    Buffer *b = free_buffers_;
    // The end is fixed beforehand because removing buffers moves the head; next is likewise read
    // before b can be finalized.
    Buffer *const end = b->previous;
    for (bool last = false; !last;) {
      last = b == end;
      Buffer *const next = b->next;
      if (!update || --b->countdown == 0) {
        if (b->next == b) {
          free_buffers_ = nullptr;
        } else {
          b->previous->next = b->next;
          b->next->previous = b->previous;
          if (free_buffers_ == b) free_buffers_ = b->next;
        }
        finalize_buffer(b);
      } else if (b->unmap_seed != 0 && b->unmap_seed <= seed) {
        b->unmap_seed = 0;
      }
      b = next;
    }
  }
}

}  // namespace LV::OGL
