/*
 * Keeps tiles that have left their tiled bitmaps for reuse by size, and retires them by age. A
 * collection first ages the tiles of the listed bitmaps, moving idle ones into the free cache, and
 * then ages the cache itself, freeing what has run out. Bytes reported to a counter decide when
 * the check starts a collection. Locks are taken in the order bitmap list, single bitmap, cache,
 * so code that holds the cache mutex must not take the other two.
 */
#include <atomic>
#include <limits>
#include <mutex>

#include "image/engine/bitmap_ops.h"
#include "image/engine/context.h"
#include "image/engine/page_cache.h"
#include "image/engine/tiles/tiled_bitmap.h"
#include "image/engine/tiles/tiles_internal.h"
#include "toolkit/allocator.h"

// The shared cache of free tiles and the collection of idle tiles.

namespace {

// Allocated tile size -> list of free tiles, newest first; made on first use.
x_hash_table *g_tile_cache;
std::mutex g_tile_cache_mutex;

std::atomic<uint64_t> g_data_since_gc{0};

x_list *g_bitmap_list;

// The size itself is the key, held in the pointer value, so equal sizes share a list and no key
// needs freeing.
void *size_key(uint64_t size) { return reinterpret_cast<void *>(static_cast<uintptr_t>(size)); }

void free_cached_tile(fe_tile_struct *tile) {
  fe_context_purge_bitmap(&tile->bitmap);
  fe_bitmap_free(&tile->bitmap);
  x_free(tile);
}

// Ages one bitmap's tiles; idle tiles that are old enough go to the cache.
bool age_tile(void *, void *value, void *) {
  auto *tile = static_cast<fe_tile_struct *>(value);
  // The age falls by one per collection even while the tile is in use, but only a tile without
  // uses can leave. Returning true drops the table's entry, which must not stay once the tile has
  // been given up.
  int age = fe_tile_state_age(tile->state) - 1;
  uint32_t uses = fe_tile_state_uses(tile->state);
  tile->state = fe_tile_make_state(uses, age);
  if (uses != 0 || age > 0) return false;
  fe_tiled_bitmap_free_tile(tile);
  return true;
}

void age_bitmaps() {
  std::lock_guard<std::mutex> lock(fe_tiled_bitmap_mutex());
  for (x_list *cell = g_bitmap_list; cell != nullptr; cell = cell->next) {
    auto *tiled = static_cast<fe_tiled_bitmap_struct *>(cell->data);
    // A bitmap being filled is left for the next collection.
    if (pthread_mutex_trylock(&tiled->mutex) != 0) continue;
    x_hash_table_remove_if(tiled->tiles, age_tile, nullptr);
    pthread_mutex_unlock(&tiled->mutex);
  }
}

// Ages the cached tiles and frees those whose age ran out; runs under the
// cache mutex.
void age_cache() {
  // The keys are copied out first because the loop inserts into and removes from the table.
  x_list *keys = x_hash_table_keys_(g_tile_cache);
  for (x_list *key = keys; key != nullptr; key = key->next) {
    auto *list = static_cast<x_list *>(x_hash_table_lookup(g_tile_cache, key->data, nullptr));
    x_list *kept = nullptr;
    for (x_list *cell = list; cell != nullptr; cell = cell->next) {
      auto *tile = static_cast<fe_tile_struct *>(cell->data);
      int age = fe_tile_state_age(tile->state);
      // A tile enters the cache with age 3: three passes take it to 2, 1 and 0, and the fourth
      // frees it.
      if (age > 0) {
        tile->state = fe_tile_make_state(0, age - 1);
        kept = x_list_prepend_(kept, tile, nullptr);
      } else {
        free_cached_tile(tile);
      }
    }
    // Only the old cells go; the kept tiles live on in the new list. Prepending turned their order
    // round, so reversing puts the newest first again.
    x_list_free_(list, nullptr);
    kept = x_list_reverse(kept);
    if (kept != nullptr)
      x_hash_table_insert(g_tile_cache, key->data, kept);
    else
      x_hash_table_remove(g_tile_cache, key->data);
  }
  x_list_free_(keys, nullptr);
}

// Leaves the table's values dangling, so the table itself must be freed straight after the walk.
void free_list(void *, void *value, void *) {
  auto *list = static_cast<x_list *>(value);
  for (x_list *cell = list; cell != nullptr; cell = cell->next) free_cached_tile(static_cast<fe_tile_struct *>(cell->data));
  x_list_free_(list, nullptr);
}

void count_list(void *, void *value, void *count) {
  *static_cast<uint64_t *>(count) += static_cast<uint64_t>(x_list_length(static_cast<x_list *>(value)));
}

}  // namespace

std::mutex &fe_tiled_bitmap_mutex() {
  static std::mutex mutex;
  return mutex;
}

x_list *&fe_tiled_bitmap_list() { return g_bitmap_list; }

void fe_tiled_bitmap_count_bytes(uint64_t bytes) {
  uint64_t old = g_data_since_gc.load(std::memory_order_relaxed);
  uint64_t sum;
  do {
    // The sum stops at the largest value, since a wrapped total would look small and put off the
    // next collection. A failed exchange reloads old, so the sum is worked out afresh.
    sum = old > std::numeric_limits<uint64_t>::max() - bytes ? std::numeric_limits<uint64_t>::max() : old + bytes;
  } while (!g_data_since_gc.compare_exchange_weak(old, sum, std::memory_order_relaxed));
}

uint64_t fe_tiled_bitmap_data_since_gc() { return g_data_since_gc.load(std::memory_order_relaxed); }

void fe_tiled_bitmap_collect_check() {
  if (g_data_since_gc.load(std::memory_order_relaxed) >= FE_TILED_BITMAP_GC_BYTES) fe_tiled_bitmap_collect();
}

// Takes the newest tile of exactly this size, or null. It comes without an owner and still marked
// volatile, as fe_tiled_bitmap_free_tile left it, so the caller has to set both.
fe_tile_struct *fe_tile_cache_take(uint64_t alloc_size) {
  std::lock_guard<std::mutex> lock(g_tile_cache_mutex);
  if (g_tile_cache == nullptr) return nullptr;
  auto *list = static_cast<x_list *>(x_hash_table_lookup(g_tile_cache, size_key(alloc_size), nullptr));
  if (list == nullptr) return nullptr;
  auto *tile = static_cast<fe_tile_struct *>(list->data);
  x_list *rest = x_list_remove_head_(list, nullptr);
  // The old head cell is gone, so the table must get the new head or lose the key.
  if (rest != nullptr)
    x_hash_table_insert(g_tile_cache, size_key(alloc_size), rest);
  else
    x_hash_table_remove(g_tile_cache, size_key(alloc_size));
  return tile;
}

void fe_tiled_bitmap_free_tile(fe_tile_struct *tile) {
  {
    std::lock_guard<std::mutex> lock(g_tile_cache_mutex);
    if (g_tile_cache == nullptr)
      g_tile_cache = x_hash_table_new_(x_int_hash, x_int_compare, nullptr, nullptr, nullptr, nullptr);
    x_list *list =
        g_tile_cache != nullptr
            ? static_cast<x_list *>(x_hash_table_lookup(g_tile_cache, size_key(tile->alloc_size), nullptr))
            : nullptr;
    // Without a table both pointers are null, so the comparison below catches that case as well as
    // a failed prepend.
    x_list *longer = g_tile_cache != nullptr ? x_list_prepend_(list, tile, nullptr) : list;
    if (longer == list) {
      // No memory to keep the tile: let it go now.
      free_cached_tile(tile);
      return;
    }
    x_hash_table_insert(g_tile_cache, size_key(tile->alloc_size), longer);
    fe_bitmap_set_volatile(&tile->bitmap, true);
    tile->owner = nullptr;
    tile->state = fe_tile_make_state(0, 3);
  }
  fe_tiled_bitmap_count_bytes(tile->alloc_size);
}

void fe_tiled_bitmap_collect() {
  // Reset first, so that tiles given up during this collection count towards the next one.
  g_data_since_gc.store(0, std::memory_order_relaxed);
  age_bitmaps();
  // Locked only now, because age_bitmaps reaches fe_tiled_bitmap_free_tile, which takes the same
  // non-recursive mutex.
  std::lock_guard<std::mutex> lock(g_tile_cache_mutex);
  if (g_tile_cache != nullptr) age_cache();
}

void fe_tiled_bitmap_purge() {
  // Gives up instead of waiting when the cache is busy. Otherwise cached tiles of every age are
  // freed at once, while tiles still held by bitmaps stay.
  std::unique_lock<std::mutex> lock(g_tile_cache_mutex, std::try_to_lock);
  if (!lock.owns_lock() || g_tile_cache == nullptr) return;
  x_hash_table_foreach(g_tile_cache, free_list, nullptr);
  x_hash_table_free(g_tile_cache);
  g_tile_cache = nullptr;
  g_data_since_gc.store(0, std::memory_order_relaxed);
}

uint64_t fe_tiled_bitmap_cached_tiles() {
  std::lock_guard<std::mutex> lock(g_tile_cache_mutex);
  uint64_t count = 0;
  if (g_tile_cache != nullptr) x_hash_table_foreach(g_tile_cache, count_list, &count);
  return count;
}
