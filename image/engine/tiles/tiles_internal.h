#ifndef HELVIN_IMAGE_ENGINE_TILES_TILES_INTERNAL_H
#define HELVIN_IMAGE_ENGINE_TILES_TILES_INTERNAL_H

#include <cstdint>
#include <mutex>

#include "image/engine/tiles/tiled_bitmap.h"
#include "toolkit/list.h"

// Shared between the files of the tiled bitmaps only.

// Guards the list of tiled bitmaps and every tile's state word and owner.
// Lock order: a tiled bitmap's own mutex, then this, then the tile cache's;
// collection holds this and only tries the bitmaps' mutexes.
std::mutex &fe_tiled_bitmap_mutex();
// Tiled bitmaps of the tiled kind, most recent first.
x_list *&fe_tiled_bitmap_list();

// Adds to the bytes counted since the last collection, saturating.
void fe_tiled_bitmap_count_bytes(uint64_t bytes);
// Runs a collection when the count reached the threshold.
void fe_tiled_bitmap_collect_check();

// A tile's state word.
constexpr uint32_t FE_TILE_AGE_MASK = 0xFF;
constexpr uint32_t FE_TILE_USE_SHIFT = 8;
inline int fe_tile_state_age(uint32_t state) { return static_cast<int8_t>(state & FE_TILE_AGE_MASK); }
inline uint32_t fe_tile_state_uses(uint32_t state) { return state >> FE_TILE_USE_SHIFT; }
inline uint32_t fe_tile_make_state(uint32_t uses, int age) {
  return (uses << FE_TILE_USE_SHIFT) | (static_cast<uint32_t>(static_cast<uint8_t>(age)));
}

// Takes a free tile of the allocated size from the shared cache, or null.
fe_tile_struct *fe_tile_cache_take(uint64_t alloc_size);

#endif
