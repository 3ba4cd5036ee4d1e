#ifndef HELVIN_IMAGE_ENGINE_TILES_TILED_BITMAP_H
#define HELVIN_IMAGE_ENGINE_TILES_TILED_BITMAP_H

#include <pthread.h>

#include <cstdint>

#include "image/engine/bitmap.h"
#include "image/engine/object.h"
#include "helvin/DXGeometry.h"
#include "toolkit/hash_table.h"

// Tiled bitmaps ("fe-tiled-bitmap"): CPU images of known size and format
// whose pixels are made tile by tile, on demand, by a fill routine of the
// owner; or one complete bitmap wrapped in the same interface. Idle tiles
// stay with their bitmap, purgeable, and age out through collection into a
// process-wide cache of free tiles keyed by their memory size, from which any
// tiled bitmap reuses them.

struct fe_context_struct;
struct fe_tiled_bitmap_struct;

// Fills the tile whose top-left pixel is (x, y).
using fe_tile_fill_fn = void (*)(uint64_t x, uint64_t y, fe_bitmap_struct *tile, void *info);
// Called once with the owner's info when the tiled bitmap is finalised.
using fe_tiled_bitmap_free_fn = void (*)(void *info);

// The tile record. Its state word and owner are changed only under the one
// tile-state mutex (tiles.cpp), whoever changes them.
struct fe_tile_struct {
  fe_tiled_bitmap_struct *owner;  // null once the owner was finalised
  uint32_t state;                 // bits 0-7: age (signed); bits 8-31: use count
  uint64_t alloc_size;            // the key of the free-tile cache: bytes taken up to 64 KiB
  fe_bitmap_struct bitmap;
};

enum : uint32_t {
  FE_TILED_BITMAP_PURGED = 1,  // the contexts were told to forget the single bitmap
};

struct fe_tiled_bitmap_struct : fe_object_struct {
  uint64_t width;
  uint64_t height;
  uint64_t tile_width;
  uint64_t tile_height;
  uint64_t tiles_across;
  uint32_t format;
  fe_tile_fill_fn tile_routine;  // null for the single-bitmap kind
  fe_tiled_bitmap_free_fn free_routine;
  void *info;
  x_hash_table *tiles;      // tile index -> tile record; null for the single-bitmap kind
  fe_bitmap_struct *bitmap;  // the embedded bitmap of the single-bitmap kind; null when tiled
  pthread_mutex_t mutex;     // tiled kind: guards the tile table across fills
  fe_bitmap_struct embedded;
  uint32_t flags;
};

// What fe_tiled_bitmap_ref hands out to be given back. The kind is carried
// in the handle itself, so giving it back never guesses from the memory it
// points at.
struct fe_tile_handle {
  enum Kind : uint8_t { NONE = 0, TILE = 1, BITMAP = 2 };
  Kind kind;
  void *pointer;
};

fe_type_struct *fe_tiled_bitmap_type_id();

// A tile width or height of 0 means the whole width or height.
fe_tiled_bitmap_struct *fe_tiled_bitmap_new(uint64_t width, uint64_t height, uint64_t tile_width,
                                            uint64_t tile_height, uint32_t format, fe_tile_fill_fn tile_routine,
                                            fe_tiled_bitmap_free_fn free_routine, void *info);
// Wraps a copy of the bitmap description. With fe_tiled_bitmap_free_bitmap
// as free routine and no info, the embedded copy is freed with the object.
fe_tiled_bitmap_struct *fe_tiled_bitmap_new_with_bitmap(const fe_bitmap_struct *bitmap,
                                                        fe_tiled_bitmap_free_fn free_routine, void *info);
// fe_bitmap_free as a free routine.
void fe_tiled_bitmap_free_bitmap(void *bitmap);

// The bitmap of the tile that holds (x, y), or null when its memory cannot
// be had (then no output is written). The handle goes back to
// fe_tiled_bitmap_unref.
fe_bitmap_struct *fe_tiled_bitmap_ref(fe_tiled_bitmap_struct *tiled, uint64_t x, uint64_t y, uint64_t *tile_x,
                                      uint64_t *tile_y, fe_tile_handle *handle);
void fe_tiled_bitmap_unref(fe_tile_handle handle);

uint64_t fe_tiled_bitmap_width(const fe_tiled_bitmap_struct *tiled);
uint64_t fe_tiled_bitmap_height(const fe_tiled_bitmap_struct *tiled);
uint32_t fe_tiled_bitmap_format(const fe_tiled_bitmap_struct *tiled);
// The provider of the single bitmap (and the bitmap through the out
// pointer), or null.
fe_bitmap_provider_struct *fe_tiled_bitmap_provider(fe_tiled_bitmap_struct *tiled, fe_bitmap_struct **bitmap);

// Single-bitmap kind: the contexts forget their copies of the bitmap (once).
void fe_tiled_bitmap_destroy(fe_tiled_bitmap_struct *tiled);
// Single-bitmap kind: the contexts learn that the rectangle (all of it for
// null) of the bitmap changed.
void fe_tiled_bitmap_invalidate(fe_tiled_bitmap_struct *tiled, const DXRect *rect);
void fe_tiled_bitmap_wait_dma(fe_context_struct *context, fe_tiled_bitmap_struct *tiled);
bool fe_tiled_bitmap_test_dma(fe_context_struct *context, fe_tiled_bitmap_struct *tiled);

// Moves a tile into the shared cache of free tiles.
void fe_tiled_bitmap_free_tile(fe_tile_struct *tile);
// One collection: tiles age, idle old ones move to the shared cache, old
// cached ones are freed. Bitmaps or a cache that are busy are skipped.
void fe_tiled_bitmap_collect();
// Frees the shared cache, unless another thread holds it.
void fe_tiled_bitmap_purge();

// Collection runs once this many tile bytes were made, reused or freed.
constexpr uint64_t FE_TILED_BITMAP_GC_BYTES = 67108864;
// Tile memory is taken up to a multiple of this.
constexpr uint64_t FE_TILE_ALLOC_ROUNDING = 65536;

// For diagnostics and tests: the bytes counted since the last collection,
// and a tile's age and use count.
uint64_t fe_tiled_bitmap_data_since_gc();
int fe_tile_age(const fe_tile_struct *tile);
uint32_t fe_tile_use_count(const fe_tile_struct *tile);
// The number of free tiles in the shared cache.
uint64_t fe_tiled_bitmap_cached_tiles();

#endif
