// Gathering the texels of an area of a tiled bitmap for a texture: the tile
// that holds the area may be borrowed where it lies, or every tile over the
// area is copied into one bitmap. The back ends decide which from the first
// tile met.
#pragma once

#include <cstdint>

#include "image/engine/tiles/tiled_bitmap.h"
#include "platform/dizuzi/geometry.h"

// The whole pixels of a request inside a tiled bitmap: x0 <= x < x1,
// y0 <= y < y1.
struct fe_tile_area {
  int64_t x0, y0, x1, y1;
};

// The area of the rectangle rounded out to whole pixels and cut to the
// bitmap (coordinates kept to 32 bits); false when nothing is left.
bool fe_tile_area_of(fe_tiled_bitmap_struct *bitmap, const DXRect &rect, fe_tile_area *area);

// What the first tile met (data present, not empty, its origin at tx, ty)
// decides: borrow it (the callee keeps the handle and the walk ends), copy
// every tile into *into (a bitmap of the area's size, made by the callee),
// or stop with nothing.
enum class fe_tile_gather_start { borrow, copy, stop };
using fe_tile_gather_first_fn = fe_tile_gather_start (*)(void *info, fe_bitmap_struct *tile, uint64_t tx,
                                                         uint64_t ty, fe_tile_handle handle,
                                                         fe_bitmap_struct **into);

// Walks the tiles over the area, row band by row band. A missing tile or one
// without data ends the walk. True when a tile was met.
bool fe_tiled_bitmap_gather(fe_tiled_bitmap_struct *bitmap, const fe_tile_area &area, fe_tile_gather_first_fn first,
                            void *info);
