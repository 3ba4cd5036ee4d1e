/*
 * Turns a rectangle into whole pixels of a tiled bitmap and walks the tiles under it, left to
 * right in bands from the top. At the first usable tile a callback decides whether to borrow that
 * tile, stop, or supply a bitmap into which the overlap of each visited tile is copied. That
 * bitmap stays the callback's concern and is not released here.
 */
#include "image/engine/tiles/tile_gather.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "image/engine/bitmap_copy.h"
#include "image/engine/bitmap_ops.h"

namespace {

int64_t to_i32(double v) {
  // The negated test also catches NaN, which fails every comparison; converting NaN or an
  // out-of-range value directly would be undefined.
  if (!(v > -2147483648.0)) return INT32_MIN;
  if (v > 2147483647.0) return INT32_MAX;
  return static_cast<int64_t>(v);
}

}  // namespace

bool fe_tile_area_of(fe_tiled_bitmap_struct *bitmap, const DXRect &rect, fe_tile_area *area) {
  // Rounds outwards, then clips to the bitmap: an origin of 2.3 and a width of 4.1 end at 6.4, so
  // x0 is 2 and x1 is 7.
  area->x0 = std::max<int64_t>(to_i32(std::floor(rect.origin.x)), 0);
  area->y0 = std::max<int64_t>(to_i32(std::floor(rect.origin.y)), 0);
  area->x1 = std::min<int64_t>(to_i32(std::ceil(rect.origin.x + rect.size.width)),
                               static_cast<int64_t>(std::min<uint64_t>(fe_tiled_bitmap_width(bitmap), INT32_MAX)));
  area->y1 = std::min<int64_t>(to_i32(std::ceil(rect.origin.y + rect.size.height)),
                               static_cast<int64_t>(std::min<uint64_t>(fe_tiled_bitmap_height(bitmap), INT32_MAX)));
  return area->x1 > area->x0 && area->y1 > area->y0;
}

bool fe_tiled_bitmap_gather(fe_tiled_bitmap_struct *bitmap, const fe_tile_area &area, fe_tile_gather_first_fn first,
                            void *info) {
  const int64_t x0 = area.x0, y0 = area.y0, x1 = area.x1, y1 = area.y1;
  fe_bitmap_struct *into = nullptr;
  bool met = false;
  for (int64_t y = y0; y < y1;) {
    int64_t next_y = y1;
    for (int64_t x = x0; x < x1;) {
      uint64_t tx = 0, ty = 0;
      fe_tile_handle handle{fe_tile_handle::NONE, nullptr};
      fe_bitmap_struct *tile =
          fe_tiled_bitmap_ref(bitmap, static_cast<uint64_t>(x), static_cast<uint64_t>(y), &tx, &ty, &handle);
      if (tile != nullptr && (!fe_bitmap_ensure_data(tile) || tile->width == 0 || tile->height == 0)) {
        fe_tiled_bitmap_unref(handle);
        tile = nullptr;
      }
      if (tile == nullptr) return met;
      met = true;
      const auto right = static_cast<int64_t>(tx + tile->width), bottom = static_cast<int64_t>(ty + tile->height);
      // The next band starts at the highest bottom edge in this one. With bottoms at 256 and 128
      // it starts at 128 and visits the taller tile again, so no rows are missed.
      next_y = std::min(next_y, bottom);
      if (into == nullptr) {
        switch (first(info, tile, tx, ty, handle, &into)) {
          case fe_tile_gather_start::borrow:
            // The handle is not released here: the callback has taken it over together with the
            // tile.
            return true;
          case fe_tile_gather_start::stop:
            fe_tiled_bitmap_unref(handle);
            return true;
          case fe_tile_gather_start::copy:
            if (into == nullptr) {
              fe_tiled_bitmap_unref(handle);
              return true;
            }
            break;
        }
      }
      // The tile's overlap with the area.
      const int64_t ox0 = std::max<int64_t>(x, static_cast<int64_t>(tx));
      const int64_t oy0 = std::max<int64_t>(y, static_cast<int64_t>(ty));
      const int64_t ox1 = std::min(right, x1), oy1 = std::min(bottom, y1);
      if (ox1 > ox0 && oy1 > oy0) {
        const auto w = static_cast<uint64_t>(ox1 - ox0), h = static_cast<uint64_t>(oy1 - oy0);
        fe_bitmap_struct from, to;
        fe_bitmap_subrect(&from, tile, static_cast<uint64_t>(ox0) - tx, static_cast<uint64_t>(oy0) - ty, w, h);
        // With x0 at 100 and a tile at 0 of width 256, tile column 100 lands in column 0 and the
        // next tile begins at column 156.
        fe_bitmap_subrect(&to, into, static_cast<uint64_t>(ox0 - x0), static_cast<uint64_t>(oy0 - y0), w, h);
        fe_bitmap_copy(&to, &from, w, h, std::min(tile->depth, into->depth), false);
      }
      fe_tiled_bitmap_unref(handle);
      if (right <= x) return true;  // no progress: a tile that does not cover its own origin
      x = right;
    }
    if (next_y <= y) break;
    y = next_y;
  }
  return met;
}
