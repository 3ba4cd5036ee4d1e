#ifndef HELVIN_IMAGE_GPU_GL_GL_TILES_H
#define HELVIN_IMAGE_GPU_GL_GL_TILES_H

// Bitmap texture tiles: the OpenGL back end keeps the pixels of engine
// bitmaps on the GPU as GL textures, one tile record per (back-end context,
// bitmap, GL target). A record splits the bitmap into texture tiles (or one
// texture when it is small), uploads them from the bitmap's memory with
// client storage, remembers which tiles were written since, and holds a
// reference on the bitmap's tile while the GPU may still read the memory.
// Every record of the process lives in one hash table under one mutex.

#include <cstdint>

#include "image/engine/tiles/tiled_bitmap.h"
#include "platform/dizuzi/gl/dxl.h"

struct fe_bitmap_struct;
struct fe_context_gl_struct;
struct fe_context_struct;
struct fe_shape;
struct fe_texture_object_struct;
struct fe_texture_cache_struct;
struct fe_accel_struct;

// Tile-record flags.
enum : uint8_t {
  FE_GL_TILES_DELETED = 1,     // purged, to be collected
  FE_GL_TILES_DIRTY = 2,       // some tile must be sent again
  FE_GL_TILES_REFERENCED = 4,  // holds the bitmap reference
  FE_GL_TILES_CONVERTED = 8,   // raw bytes that a conversion program reads
};

struct fe_gl_tiles {
  fe_gl_tiles *next;
  fe_context_gl_struct *context;  // not retained
  fe_bitmap_struct *bitmap;       // not retained
  fe_tile_handle reference;
  uint32_t target;
  uint32_t *names;                     // one per tile, 0 until first loaded
  fe_texture_object_struct **textures;  // one per tile, made on demand, not owned
  uint8_t *dirty;                      // one per tile
  uint32_t tile_width, tile_height;
  uint16_t columns, rows;
  float stamp;
  uint8_t flags;
  uint8_t texture_format;
  uint8_t packing;  // low nibble factor k, high nibble shift s
};

inline uint32_t fe_gl_tiles_count_of(const fe_gl_tiles *t) { return uint32_t(t->columns) * t->rows; }
// Texels of a tile row of w pixels: (k·w + 2^s − 1) >> s.
inline uint64_t fe_gl_tiles_texels(const fe_gl_tiles *t, uint64_t w) {
  const uint64_t k = t->packing & 15u, s = t->packing >> 4;
  return (k * w + (uint64_t(1) << s) - 1) >> s;
}

// The record of the bitmap for the context and target, made when there is
// none, loaded when load is true. The record takes over the reference on
// success; on failure (no pixels, no memory) it stays with the caller.
fe_gl_tiles *fe_gl_bitmap_tiles(fe_context_gl_struct *context, fe_bitmap_struct *bitmap, uint32_t target,
                                fe_tile_handle reference, bool load);
// Uploads new or dirty tiles on the GL context; called with the table's
// mutex held (fe_gl_bitmap_tiles does).
void fe_gl_bitmap_tiles_load(fe_context_gl_struct *context, DXLContextObj gl_context, fe_gl_tiles *tiles);
// Marks the tiles meeting the shape (every tile for none) dirty in every
// live record of the bitmap.
void fe_gl_dirty_bitmap(fe_bitmap_struct *bitmap, const fe_shape *shape);
// Flags every live record of the bitmap deleted.
void fe_gl_purge_bitmap(fe_bitmap_struct *bitmap);
// Frees the context's deleted records, or all its records when all is true.
void fe_gl_bitmap_collect(fe_context_gl_struct *context, bool all);
// Drops the bitmap references of records idle for 5 seconds of render time
// whose textures the GPU is done with.
void fe_gl_bitmap_test(fe_context_gl_struct *context);
void fe_gl_collect(fe_context_struct *context);
bool fe_gl_texture_tilable_p(fe_context_struct *context, fe_tiled_bitmap_struct *tiled, int target);
using fe_gl_tile_fn = void (*)(fe_texture_object_struct *texture, void *info, const DXRect *rect);
void fe_gl_texture_tile_map(fe_context_struct *context, fe_tiled_bitmap_struct *tiled, const fe_shape *shape,
                            int target, int filter, fe_gl_tile_fn callback, void *info);
fe_texture_cache_struct *fe_gl_texture_cache(fe_context_struct *context, bool create);
fe_texture_cache_struct *fe_accel_texture_cache(fe_accel_struct *accel, bool create, float fraction, float size);

// For tests: the table's bucket count and record count.
uint32_t fe_gl_tiles_buckets();
uint32_t fe_gl_tiles_count();

#endif
