/*
 * Keeps textures findable by key and bounds the memory they hold. The table points at textures
 * without owning them, while a queue holds one reference to each texture in it, newest at the
 * head, and gives up the one at the tail first. texture_cache_set_pri is the way into the queues:
 * it places a texture at its level, corrects the byte counts and trims if the texture moved. The
 * new scheme trims by bytes alone; the previous one demotes level by level by bytes, count and
 * age. Helpers that take no lock expect the cache's mutex to be held.
 */
#include <cmath>
#include <cstdlib>
#include <mutex>

#include "image/engine/buffer/render_buffer.h"
#include "image/engine/counters.h"
#include "image/engine/texture/texture.h"
#include "image/engine/texture_cache.h"
#include "platform/dizuzi/geometry.h"

// The texture cache: the table of textures by key, the level queues, their
// byte counts, trimming, invalidation and purge.

namespace {

void texture_cache_finalize(fe_object_struct *object);

const fe_class_struct kTextureCacheClass = {
    "fe-texture-cache", sizeof(fe_class_struct), sizeof(fe_texture_cache_struct), texture_cache_finalize, nullptr,
    nullptr,            nullptr,                 0,                               nullptr,
};

constexpr uint64_t kDefaultMaxBytes = 16777216;
constexpr uint64_t kDefaultSecondLimit = 4194304;
// This limit and the level 0 count are consulted by trim_previous only; trim_new looks at bytes
// alone.
constexpr uint64_t kDefaultMaxCount = 128;
constexpr uint64_t kDefaultLevel0Count = 32;

// The previous scheme's levels 1 to 3: age limit in renders and share of
// the byte limit.
struct LevelLimit {
  uint32_t age;
  float share;
};
// Indexed by level. The shares add up from level 3 downwards, so level 3 may fill about 18 percent
// of the byte limit, levels 3 and 2 together about 50, and all three the whole.
constexpr LevelLimit kPreviousLimits[4] = {{0, 0}, {64, 0.5f}, {16, 0.32f}, {4, 0.18f}};

int levels_of(const fe_texture_cache_struct *cache) {
  return cache->new_scheme ? FE_TEXTURE_LEVELS_NEW : FE_TEXTURE_LEVELS_PREVIOUS;
}

// Whether the level's bytes count against the limit.
bool counted(const fe_texture_cache_struct *cache, int level) { return cache->new_scheme || level > 0; }

fe_texture_struct *oldest(fe_texture_cache_struct *cache, int level) {
  x_queue *queue = cache->queues[level];
  return queue != nullptr && queue->tail != nullptr ? static_cast<fe_texture_struct *>(queue->tail->value) : nullptr;
}

// Uses the texture's level to find its queue, so the level must still be the one it was queued at.
// Byte counts and the queue's reference are left to the caller.
void unqueue(fe_texture_cache_struct *cache, fe_texture_struct *texture) {
  x_queue_remove(cache->queues[texture->level], texture->queue_node);
  texture->queue_node = nullptr;
  texture->level = -1;
}

void table_remove(fe_texture_cache_struct *cache, fe_texture_struct *texture) {
  x_hash_table_remove_ptr(cache->table, texture);
  texture->cache = nullptr;
}

// Takes a queued texture out of the cache entirely: queue, counts and table;
// purges it and drops the queue's reference.
void evict(fe_texture_cache_struct *cache, fe_texture_struct *texture) {
  // Saved first because unqueue resets the level to -1. The release at the end may free the
  // texture, so it comes after everything that reads it.
  int level = texture->level;
  cache->level_bytes[level] -= texture->bytes;
  if (counted(cache, level)) cache->total_bytes -= texture->bytes;
  unqueue(cache, texture);
  table_remove(cache, texture);
  texture_purge(texture);
  fe_release(texture);
}

void trim_new(fe_texture_cache_struct *cache) {
  // Lowest level first, and within a level the least recently placed. A retained texture can be
  // evicted too: its bytes stop counting, but its buffer survives until the holders are done.
  for (int level = 0; level < FE_TEXTURE_LEVELS_NEW && cache->total_bytes > cache->max_bytes; level++) {
    while (cache->total_bytes > cache->max_bytes) {
      fe_texture_struct *texture = oldest(cache, level);
      if (texture == nullptr) break;
      evict(cache, texture);
    }
  }
}

void trim_previous(fe_texture_cache_struct *cache) {
  const uint32_t now = fe_render_counter.load(std::memory_order_relaxed);
  // Demotion, from the highest level down.
  uint64_t budget = 0;
  uint64_t sum = 0;
  uint64_t count = 0;
  for (int level = 3; level >= 1; level--) {
    // The budget accumulates over the levels, as do sum and count, so space that a higher level
    // leaves unused is available to the ones below it.
    budget += static_cast<uint64_t>(static_cast<float>(cache->max_bytes) * kPreviousLimits[level].share);
    for (;;) {
      fe_texture_struct *texture = oldest(cache, level);
      if (texture == nullptr) break;
      uint32_t length = x_queue_size(cache->queues[level]);
      // The unsigned difference stays right when the render counter wraps. A texture demoted here
      // is tested again at the next level in the same pass: one 5 renders old leaves level 3
      // (limit 4) and stays in level 2 (limit 16), while one 65 renders old falls through to level
      // 0.
      bool over = sum + cache->level_bytes[level] > budget || count + length > cache->max_count ||
                  now - texture->render_stamp > kPreviousLimits[level].age;
      if (!over) break;
      int lower = level - 1;
      if (cache->queues[lower] == nullptr) cache->queues[lower] = x_queue_new_(nullptr, nullptr);
      x_queue_remove(cache->queues[level], texture->queue_node);
      texture->queue_node = cache->queues[lower] != nullptr ? x_queue_add_head(cache->queues[lower], texture) : nullptr;
      cache->level_bytes[level] -= texture->bytes;
      cache->total_bytes -= texture->bytes;
      if (texture->queue_node == nullptr) {
        // No memory for the lower queue: the texture leaves the cache.
        texture->level = -1;
        table_remove(cache, texture);
        texture_purge(texture);
        fe_release(texture);
        continue;
      }
      texture->level = static_cast<int8_t>(lower);
      cache->level_bytes[lower] += texture->bytes;
      // Level 0 bytes are outside the total. The texture loses its buffer there unless it is
      // retained, but stays in the table, so a later request finds it with its use count and
      // renders it again.
      if (lower != 0)
        cache->total_bytes += texture->bytes;
      else
        texture_purge(texture);
    }
    sum += cache->level_bytes[level];
    count += cache->queues[level] != nullptr ? x_queue_size(cache->queues[level]) : 0;
  }
  // Level 0 keeps fewer than its count.
  while (cache->queues[0] != nullptr && x_queue_size(cache->queues[0]) >= cache->level0_count) {
    fe_texture_struct *texture = oldest(cache, 0);
    // Ends the loop when the count is 0, since an empty queue's size still satisfies the condition
    // above.
    if (texture == nullptr) break;
    // The total is not touched because level 0 was never part of it in this scheme.
    cache->level_bytes[0] -= texture->bytes;
    unqueue(cache, texture);
    table_remove(cache, texture);
    fe_release(texture);
  }
  // Then the byte limit, lowest level first.
  for (int level = 1; level <= 3; level++) {
    while (cache->total_bytes > cache->max_bytes) {
      fe_texture_struct *texture = oldest(cache, level);
      if (texture == nullptr) break;
      evict(cache, texture);
    }
  }
}

// Whether the ascending dependency list holds the identity.
bool depends_on(const fe_texture_struct *texture, uint64_t identity) {
  for (const x_list *cell = texture->dependencies; cell != nullptr; cell = cell->next) {
    uint64_t entry = reinterpret_cast<uintptr_t>(cell->data);
    // The ascending order lets the search stop early: with 3, 7 and 9 in the list, looking for 5
    // ends at 7 with false.
    if (entry >= identity) return entry == identity;
  }
  return false;
}

void purge_locked(fe_texture_cache_struct *cache) {
  x_hash_table_remove_all(cache->table);
  for (int level = 0; level < levels_of(cache); level++) {
    x_queue *queue = cache->queues[level];
    if (queue == nullptr) continue;
    // A retained texture keeps its buffer here and loses only its place; its release puts it into
    // the cache again through texture_cache_set_pri.
    while (void *value = x_queue_remove_tail(queue)) {
      auto *texture = static_cast<fe_texture_struct *>(value);
      texture->level = -1;
      texture->queue_node = nullptr;
      texture->cache = nullptr;
      texture_purge(texture);
      fe_release(texture);
    }
    x_queue_free(queue);
    cache->queues[level] = nullptr;
    cache->level_bytes[level] = 0;
  }
  cache->total_bytes = 0;
}

void texture_cache_finalize(fe_object_struct *object) {
  auto *cache = static_cast<fe_texture_cache_struct *>(object);
  // The purge locks the mutex and empties the table, so it has to come before both are destroyed.
  fe_texture_cache_purge(cache);
  x_hash_table_free(cache->table);
  pthread_cond_destroy(&cache->cond);
  pthread_mutex_destroy(&cache->mutex);
}

// Holds the mutex for a scope. The mutex has default attributes and must not be locked twice by
// one thread, so code under this lock calls fe_texture_cache_trim_ and purge_locked rather than
// the functions that lock for themselves.
struct CacheLock {
  explicit CacheLock(fe_texture_cache_struct *cache) : cache_(cache) { pthread_mutex_lock(&cache_->mutex); }
  ~CacheLock() { pthread_mutex_unlock(&cache_->mutex); }
  fe_texture_cache_struct *cache_;
};

}  // namespace

FE_DEFINE_TYPE_ID(fe_texture_cache_type_id, kTextureCacheClass, fe_object_type_id())

bool fe_new_caching_enabled() {
  // Initialised once, even with several threads calling. A value that does not begin with a
  // number, such as "yes", counts as 0 and selects the previous scheme.
  static const bool enabled = [] {
    const char *value = std::getenv("JX_ENABLE_NEW_CACHING");
    return value == nullptr || std::atoi(value) != 0;
  }();
  return enabled;
}

// Uses only key_a, which stays fixed, so a texture's rectangle and format can change while it is
// in the table without making its entry unreachable.
uint64_t texture_hash(const void *texture) {
  return static_cast<const fe_texture_struct *>(texture)->key_a & 0xFFFFFFFFu;
}

namespace {

// Returns 0 for a match. The test is not symmetric: the stored texture has to cover the probe, so
// a larger request misses a smaller entry.
int compare(const fe_texture_struct *stored, const fe_texture_struct *probe, bool with_wrap) {
  if (stored->target != probe->target || stored->version != probe->version || stored->key_a != probe->key_a ||
      stored->key_b != probe->key_b)
    return 1;
  if (with_wrap && stored->wrap != probe->wrap) return 1;
  // The format does not matter for image textures, whose recorded format is replaced by that of
  // the object handed out.
  if (stored->image == nullptr && stored->format != probe->format) return 1;
  // With black wrap a larger rectangle can serve a smaller one: 0,0,100,100 serves 10,10,20,20.
  // Clamp and periodic wrap depend on where the edges lie, so there the rectangles must be equal,
  // unless wrap is ignored altogether.
  bool contains = !with_wrap || stored->wrap == 1;
  bool fits = contains ? DXRectContainsRect(stored->rect, probe->rect) : DXRectEqualToRect(stored->rect, probe->rect);
  return fits ? 0 : 1;
}

}  // namespace

int texture_compare(const void *stored, const void *probe) {
  return compare(static_cast<const fe_texture_struct *>(stored), static_cast<const fe_texture_struct *>(probe), true);
}

int texture_compare_no_wrap(const void *stored, const void *probe) {
  return compare(static_cast<const fe_texture_struct *>(stored), static_cast<const fe_texture_struct *>(probe), false);
}

fe_texture_cache_struct *fe_texture_cache_new(bool reuse_across_wrap) {
  return fe_texture_cache_new_with_scheme(reuse_across_wrap, fe_new_caching_enabled());
}

fe_texture_cache_struct *fe_texture_cache_new_with_scheme(bool reuse_across_wrap, bool new_scheme) {
  auto *cache = static_cast<fe_texture_cache_struct *>(fe_new(fe_texture_cache_type_id()));
  if (cache == nullptr) return nullptr;
  // No callbacks are given for keys or values, so removing an entry releases nothing.
  cache->table = x_hash_table_new_(texture_hash, reuse_across_wrap ? texture_compare_no_wrap : texture_compare,
                                   nullptr, nullptr, nullptr, nullptr);
  // Set up before the table is checked, because releasing the cache on that failure leads to the
  // finalizer, which locks and destroys both.
  pthread_mutex_init(&cache->mutex, nullptr);
  pthread_cond_init(&cache->cond, nullptr);
  cache->max_bytes = kDefaultMaxBytes;
  cache->second_limit = kDefaultSecondLimit;
  cache->max_count = kDefaultMaxCount;
  cache->level0_count = kDefaultLevel0Count;
  cache->reuse_threshold = 1;
  cache->new_scheme = new_scheme;
  if (cache->table == nullptr) {
    fe_release(cache);
    return nullptr;
  }
  return cache;
}

// Nothing is trimmed here; new limits take effect at the next trim.
void fe_texture_cache_set(fe_texture_cache_struct *cache, int64_t max_bytes, int64_t second_limit, int64_t max_count,
                          int64_t level0_count, int32_t reuse_threshold) {
  CacheLock lock(cache);
  if (max_bytes >= 0) cache->max_bytes = static_cast<uint64_t>(max_bytes);
  if (second_limit >= 0) cache->second_limit = static_cast<uint64_t>(second_limit);
  if (max_count >= 0) cache->max_count = static_cast<uint64_t>(max_count);
  if (level0_count >= 0) cache->level0_count = static_cast<uint64_t>(level0_count);
  if (reuse_threshold >= 0) cache->reuse_threshold = reuse_threshold;
}

void texture_cache_set_pri(fe_texture_cache_struct *cache, fe_texture_struct *texture, int level) {
  if (texture->buffer == nullptr) return;
  // A texture evicted while in use comes back here. If an equal one has taken its place in the
  // table, that entry stays and this texture is only queued.
  if (texture->cache == nullptr) {
    if (x_hash_table_lookup(cache->table, texture, nullptr) == nullptr) x_hash_table_insert(cache->table, texture, texture);
    texture->cache = cache;
  }
  const int top = levels_of(cache) - 1;
  // Callers may pass values out of range: -1 becomes 0, and 5 becomes 3 in the previous scheme.
  level = level < 0 ? 0 : level > top ? top : level;
  if (cache->queues[level] == nullptr) {
    cache->queues[level] = x_queue_new_(nullptr, nullptr);
    if (cache->queues[level] == nullptr) return;
  }
  const uint64_t bytes = fe_buffer_bytes(texture->buffer);
  bool moved = false;
  if (texture->queue_node != nullptr) {
    int old = texture->level;
    // A texture already at the head of the right queue is not moved, so retaining it repeatedly
    // causes no trimming.
    if (old != level || cache->queues[level]->head != texture->queue_node) {
      x_queue_remove(cache->queues[old], texture->queue_node);
      texture->queue_node = x_queue_add_head(cache->queues[level], texture);
      moved = true;
    }
    // Takes back the amount recorded at the last placement, not the buffer's present size, since
    // the buffer may have been replaced since. The new size is added further down.
    cache->level_bytes[old] -= texture->bytes;
    if (counted(cache, old)) cache->total_bytes -= texture->bytes;
    if (texture->queue_node == nullptr) {
      // No memory for the node: the texture leaves its queue.
      texture->level = -1;
      fe_release(texture);
      return;
    }
  } else {
    texture->queue_node = x_queue_add_head(cache->queues[level], texture);
    if (texture->queue_node == nullptr) return;
    fe_retain(texture);  // the queue's reference
    moved = true;
  }
  cache->level_bytes[level] += bytes;
  if (counted(cache, level)) cache->total_bytes += bytes;
  texture->bytes = bytes;
  texture->level = static_cast<int8_t>(level);
  // Comes last, when counts and level agree again. The trim may evict this very texture, for
  // instance one larger than the whole limit, so callers that use it afterwards need their own
  // reference.
  if (moved) fe_texture_cache_trim_(cache);
}

void fe_texture_cache_trim_(fe_texture_cache_struct *cache) {
  if (cache->new_scheme)
    trim_new(cache);
  else
    trim_previous(cache);
}

void fe_texture_cache_trim(fe_texture_cache_struct *cache) {
  CacheLock lock(cache);
  fe_texture_cache_trim_(cache);
}

void fe_texture_cache_inval(fe_texture_cache_struct *cache, x_list *images) {
  CacheLock lock(cache);
  for (int level = 0; level < levels_of(cache); level++) {
    x_queue *queue = cache->queues[level];
    if (queue == nullptr) continue;
    x_queue_node *node = queue->head;
    while (node != nullptr) {
      // Read before the eviction, which removes the node from the queue.
      x_queue_node *next = node->next;
      auto *texture = static_cast<fe_texture_struct *>(node->value);
      for (const x_list *image = images; image != nullptr; image = image->next) {
        if (depends_on(texture, reinterpret_cast<uintptr_t>(image->data))) {
          evict(cache, texture);
          // The queue's reference is gone after eviction and the texture may be freed, so the
          // remaining images must not be tested against it.
          break;
        }
      }
      node = next;
    }
  }
}

void fe_texture_cache_purge(fe_texture_cache_struct *cache) {
  CacheLock lock(cache);
  purge_locked(cache);
}
