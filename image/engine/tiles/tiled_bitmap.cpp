/*
 * Serves a CPU image as tiles made on first request, or as one wrapped bitmap; a null tile table
 * marks the wrapped kind. A ref locks the bitmap's own mutex, finds or makes the tile, counts the
 * use and returns a handle; the unref turns an idle tile purgeable, or passes it to the shared
 * cache once its bitmap is gone. Use counts, ages and owners sit under the process-wide tile-state
 * mutex, taken after the bitmap's own. Collection is checked for at the end of these calls, when
 * both locks have been let go.
 */
#include "image/engine/tiles/tiled_bitmap.h"

#include <algorithm>
#include <mutex>

#include "image/engine/bitmap_ops.h"
#include "image/engine/context.h"
#include "image/engine/context_slots.h"
#include "image/engine/format_lookups.h"
#include "image/engine/page_cache.h"
#include "image/engine/tiles/tiles_internal.h"
#include "toolkit/allocator.h"
#include "platform/libsystem/log.h"

namespace {

void tiled_bitmap_finalize(fe_object_struct *object);

const fe_class_struct kTiledBitmapClass = {
    "fe-tiled-bitmap", sizeof(fe_class_struct), sizeof(fe_tiled_bitmap_struct), tiled_bitmap_finalize, nullptr,
    nullptr,           nullptr,                 0,                              nullptr,
};

// Rounds up, so 1000 pixels in tiles of 256 make 4 columns. A zero divisor arises for an empty
// bitmap whose tile size was left at 0, and gives 0 tiles.
uint64_t div_up(uint64_t a, uint64_t b) { return b == 0 ? 0 : (a + b - 1) / b; }

// The index itself travels in the pointer, so a key needs no memory of its own; tile 0 has a null
// key.
void *index_key(uint64_t index) { return reinterpret_cast<void *>(static_cast<uintptr_t>(index)); }

// Moves every idle tile of a finalised bitmap to the shared cache and leaves
// the tiles in use to their last user; runs under the tile-state mutex.
void orphan_tile(void *, void *value, void *) {
  auto *tile = static_cast<fe_tile_struct *>(value);
  // The last unref tests for this null owner and then sends the tile to the shared cache, rather
  // than keeping it purgeable for a bitmap that is gone.
  tile->owner = nullptr;
  if (fe_tile_state_uses(tile->state) == 0) fe_tiled_bitmap_free_tile(tile);
}

void tiled_bitmap_finalize(fe_object_struct *object) {
  auto *tiled = static_cast<fe_tiled_bitmap_struct *>(object);
  // Skipped for the wrapped kind, and also when fe_tiled_bitmap_new fails early: the mutex and the
  // list entry are not set up yet at that point.
  if (tiled->tiles != nullptr) {
    {
      // A collection holds this same mutex while it tries the bitmaps' own. Once the bitmap is off
      // the list it can't be reached by one, so its mutex can be destroyed below.
      std::lock_guard<std::mutex> lock(fe_tiled_bitmap_mutex());
      fe_tiled_bitmap_list() = x_list_remove_(fe_tiled_bitmap_list(), tiled, nullptr);
      x_hash_table_foreach(tiled->tiles, orphan_tile, nullptr);
    }
    // Frees the table alone; the tile records live on in the cache or with their users.
    x_hash_table_free(tiled->tiles);
    tiled->tiles = nullptr;
    pthread_mutex_destroy(&tiled->mutex);
  }
  // The contexts must drop their copies before the free routine runs, since that may release the
  // wrapped pixels.
  fe_tiled_bitmap_destroy(tiled);
  if (tiled->free_routine != nullptr) tiled->free_routine(tiled->info);
  fe_tiled_bitmap_collect_check();
}

// A tile of the given size: one from the shared cache reused, or new memory.
// Null when no memory can be had.
fe_tile_struct *new_tile(fe_tiled_bitmap_struct *tiled, uint64_t width, uint64_t height) {
  const int64_t rowbytes = static_cast<int64_t>(fe_format_rowbytes(tiled->format, width));
  const int64_t bytes = rowbytes * static_cast<int64_t>(height);
  // The rounding is a power of two, so the mask works: 40000 bytes become 65536, and 65537 become
  // 131072. Tiles of differing shapes thus share a cache key.
  const uint64_t alloc_size =
      (static_cast<uint64_t>(bytes) + FE_TILE_ALLOC_ROUNDING - 1) & ~(FE_TILE_ALLOC_ROUNDING - 1);

  if (fe_tile_struct *tile = fe_tile_cache_take(alloc_size)) {
    fe_bitmap_set_volatile(&tile->bitmap, false);  // the tile is filled anew
    fe_bitmap_struct &b = tile->bitmap;
    // Only the rounded size is known to match, so the old shape may differ. Then the contexts'
    // copies are of no use and are purged; with the same shape it is enough to mark the whole
    // bitmap as changed.
    if (b.width != width || b.height != height || b.format != tiled->format) {
      fe_context_purge_bitmap(&b);
      b.width = width;
      b.height = height;
      b.format = static_cast<uint16_t>(tiled->format);
    } else {
      fe_context_dirty_bitmap(&b, nullptr);
    }
    b.rowbytes = rowbytes;
    b.imagebytes = bytes;
    b.flags &= static_cast<uint16_t>(~FE_BITMAP_KNOWN_ZERO);  // reused memory holds the old pixels
    return tile;
  }

  auto *tile = static_cast<fe_tile_struct *>(x_calloc(1, sizeof(fe_tile_struct)));
  size_t size = alloc_size;
  uint32_t fresh = 0;
  uintptr_t memory = tile != nullptr ? fe_vm_new(&size, &fresh) : 0;
  // Reached when either the record or its pixel memory could not be had, so tile may be null here.
  if (memory == 0) {
    x_log("%s failed to alloc %ld\n", "fe_tiled_bitmap_new_tile", static_cast<long>(alloc_size));
    x_free(tile);
    // The failure is reported where every engine failure goes: the log on
    // the standard error stream.
    x_log("fe_tiled_bitmap_new_tile failed\n");
    return nullptr;
  }
  fe_bitmap_init_with_data(&tile->bitmap, reinterpret_cast<void *>(memory), rowbytes, bytes, width, height, 1,
                           tiled->format);
  tile->bitmap.data_size = size;
  if (fresh & 1) tile->bitmap.flags |= FE_BITMAP_KNOWN_ZERO;
  // This keeps the size asked for, not the one fe_vm_new wrote back, because fe_tile_cache_take
  // looks tiles up by the rounded request.
  tile->alloc_size = alloc_size;
  return tile;
}

// The free-tile cache gives its memory back when page memory runs out.
void register_purge() {
  // The cache is shared by the whole process, so one registration serves all tiled bitmaps.
  static std::once_flag once;
  std::call_once(once, [] { fe_vm_add_purge_routine(fe_tiled_bitmap_purge); });
}

// Runs with the bitmap's mutex held, which is not recursive: a fill routine must not ref a tile of
// the same bitmap. When the data can't be had the tile stays unfilled and is still handed out, so
// users have to check for data.
void fill_tile(fe_tiled_bitmap_struct *tiled, fe_tile_struct *tile, uint64_t x, uint64_t y) {
  if (!fe_bitmap_ensure_data(&tile->bitmap)) return;
  if (tiled->tile_routine != nullptr) tiled->tile_routine(x, y, &tile->bitmap, tiled->info);
  fe_bitmap_mark_dirty(&tile->bitmap);
}

}  // namespace

FE_DEFINE_TYPE_ID(fe_tiled_bitmap_type_id, kTiledBitmapClass, fe_object_type_id())

void fe_tiled_bitmap_free_bitmap(void *bitmap) { fe_bitmap_free(static_cast<fe_bitmap_struct *>(bitmap)); }

fe_tiled_bitmap_struct *fe_tiled_bitmap_new(uint64_t width, uint64_t height, uint64_t tile_width,
                                            uint64_t tile_height, uint32_t format, fe_tile_fill_fn tile_routine,
                                            fe_tiled_bitmap_free_fn free_routine, void *info) {
  auto *tiled = static_cast<fe_tiled_bitmap_struct *>(fe_new(fe_tiled_bitmap_type_id()));
  if (tiled == nullptr) return nullptr;
  tiled->width = width;
  tiled->height = height;
  tiled->tile_width = tile_width != 0 ? tile_width : width;
  tiled->tile_height = tile_height != 0 ? tile_height : height;
  tiled->tiles_across = div_up(width, tiled->tile_width);
  tiled->format = format;
  tiled->tile_routine = tile_routine;
  tiled->free_routine = free_routine;
  tiled->info = info;
  // The table is given no functions to free keys or values; the finalizer relies on this when it
  // frees the table after passing the tiles on.
  tiled->tiles = x_hash_table_new_(x_int_hash, x_int_compare, nullptr, nullptr, nullptr, nullptr);
  if (tiled->tiles == nullptr) {
    tiled->free_routine = nullptr;  // the caller still owns its info
    fe_release(tiled);
    return nullptr;
  }
  pthread_mutex_init(&tiled->mutex, nullptr);
  register_purge();
  // Listing comes last: from here on a collection may try the bitmap's mutex, which must have been
  // initialised by then.
  std::lock_guard<std::mutex> lock(fe_tiled_bitmap_mutex());
  fe_tiled_bitmap_list() = x_list_prepend_(fe_tiled_bitmap_list(), tiled, nullptr);
  return tiled;
}

fe_tiled_bitmap_struct *fe_tiled_bitmap_new_with_bitmap(const fe_bitmap_struct *bitmap,
                                                        fe_tiled_bitmap_free_fn free_routine, void *info) {
  auto *tiled = static_cast<fe_tiled_bitmap_struct *>(fe_new(fe_tiled_bitmap_type_id()));
  if (tiled == nullptr) return nullptr;
  // Copies the description, not the pixels. The code relies on fe_new leaving tiles null, which
  // marks this kind.
  tiled->embedded = *bitmap;
  tiled->bitmap = &tiled->embedded;
  tiled->width = tiled->tile_width = bitmap->width;
  tiled->height = tiled->tile_height = bitmap->height;
  tiled->tiles_across = 1;
  tiled->format = bitmap->format;
  tiled->free_routine = free_routine;
  // The caller can't name the embedded copy, which has no address before this call, so a null info
  // stands for it here.
  tiled->info = (free_routine == fe_tiled_bitmap_free_bitmap && info == nullptr) ? &tiled->embedded : info;
  return tiled;
}

fe_bitmap_struct *fe_tiled_bitmap_ref(fe_tiled_bitmap_struct *tiled, uint64_t x, uint64_t y, uint64_t *tile_x,
                                      uint64_t *tile_y, fe_tile_handle *handle) {
  // The whole bitmap is one tile at (0, 0), whatever x and y are. The handle retains the object
  // because the returned bitmap lies inside it.
  if (tiled->tiles == nullptr) {
    if (tile_x != nullptr) *tile_x = 0;
    if (tile_y != nullptr) *tile_y = 0;
    *handle = fe_tile_handle{fe_tile_handle::BITMAP, fe_retain(tiled)};
    fe_tiled_bitmap_collect_check();
    return tiled->bitmap;
  }

  // Held across the fill, so a second thread that wants the same missing tile waits and then finds
  // it in the table instead of making a duplicate.
  pthread_mutex_lock(&tiled->mutex);
  // With a width of 1000 and tiles of 256 by 256, pixel (700, 300) is in column 2, row 1: index 1
  // * 4 + 2 = 6, origin (512, 256). The pixel must lie inside the bitmap, as an x past the width
  // would give the index of a tile in the next row.
  const uint64_t column = x / tiled->tile_width;
  const uint64_t row = y / tiled->tile_height;
  const uint64_t index = row * tiled->tiles_across + column;
  const uint64_t origin_x = column * tiled->tile_width;
  const uint64_t origin_y = row * tiled->tile_height;

  auto *tile = static_cast<fe_tile_struct *>(x_hash_table_lookup(tiled->tiles, index_key(index), nullptr));
  if (tile != nullptr) {
    bool lost = false;
    {
      std::lock_guard<std::mutex> lock(fe_tiled_bitmap_mutex());
      uint32_t uses = fe_tile_state_uses(tile->state);
      // An idle tile is purgeable: take it back and see whether it survived.
      if (uses == 0) lost = !fe_bitmap_set_volatile(&tile->bitmap, false);
      // Each ref puts the age back to 5. A first use makes the word 0x105, a second 0x205.
      tile->state = fe_tile_make_state(uses + 1, 5);
    }
    // Filling happens outside the tile-state mutex, so other bitmaps aren't held up; the use
    // counted above keeps collection from taking the tile meanwhile.
    if (lost) fill_tile(tiled, tile, origin_x, origin_y);
  } else {
    // Tiles at the right and bottom edges are cut to the bitmap: the fourth column of a width of
    // 1000 is 1000 - 768 = 232 pixels wide.
    const uint64_t width = std::min(tiled->width - origin_x, tiled->tile_width);
    const uint64_t height = std::min(tiled->height - origin_y, tiled->tile_height);
    tile = new_tile(tiled, width, height);
    if (tile == nullptr) {
      pthread_mutex_unlock(&tiled->mutex);
      fe_tiled_bitmap_collect_check();
      return nullptr;
    }
    // Reused tiles count as well as new ones. With tiles of 262144 bytes, 256 of them reach the
    // collection threshold.
    fe_tiled_bitmap_count_bytes(tile->alloc_size);
    {
      std::lock_guard<std::mutex> lock(fe_tiled_bitmap_mutex());
      tile->owner = tiled;
      tile->state = fe_tile_make_state(1, 5);
    }
    fill_tile(tiled, tile, origin_x, origin_y);
    x_hash_table_insert(tiled->tiles, index_key(index), tile);
  }
  if (tile_x != nullptr) *tile_x = origin_x;
  if (tile_y != nullptr) *tile_y = origin_y;
  *handle = fe_tile_handle{fe_tile_handle::TILE, tile};
  // Unlocked before the check because collection only tries this mutex and would pass over the
  // bitmap while it is held.
  pthread_mutex_unlock(&tiled->mutex);
  fe_tiled_bitmap_collect_check();
  return &tile->bitmap;
}

void fe_tiled_bitmap_unref(fe_tile_handle handle) {
  switch (handle.kind) {
    case fe_tile_handle::BITMAP:
      fe_release(static_cast<fe_tiled_bitmap_struct *>(handle.pointer));
      return;
    case fe_tile_handle::TILE:
      break;
    case fe_tile_handle::NONE:
    default:
      return;
  }
  auto *tile = static_cast<fe_tile_struct *>(handle.pointer);
  {
    // The bitmap's own mutex isn't needed, so a tile can be given back while another is being
    // filled, or after its owner has gone.
    std::lock_guard<std::mutex> lock(fe_tiled_bitmap_mutex());
    uint32_t uses = fe_tile_state_uses(tile->state);
    // A count already at zero is left alone, since one less would wrap round to a huge number.
    if (uses != 0) {
      uses--;
      tile->state = fe_tile_make_state(uses, fe_tile_state_age(tile->state));
      if (uses == 0) {
        // An owned tile stays in its table with its pixels purgeable, so a later ref may find them
        // intact and skip the fill.
        if (tile->owner != nullptr)
          fe_bitmap_set_volatile(&tile->bitmap, true);
        else
          fe_tiled_bitmap_free_tile(tile);
      }
    }
  }
  fe_tiled_bitmap_collect_check();
}

uint64_t fe_tiled_bitmap_width(const fe_tiled_bitmap_struct *tiled) { return tiled->width; }
uint64_t fe_tiled_bitmap_height(const fe_tiled_bitmap_struct *tiled) { return tiled->height; }
uint32_t fe_tiled_bitmap_format(const fe_tiled_bitmap_struct *tiled) { return tiled->format; }

fe_bitmap_provider_struct *fe_tiled_bitmap_provider(fe_tiled_bitmap_struct *tiled, fe_bitmap_struct **bitmap) {
  if (tiled->bitmap == nullptr) return nullptr;
  fe_bitmap_provider_struct *provider = fe_bitmap_provider(tiled->bitmap);
  // The out pointer is written only when there is a provider; otherwise the caller's value stays.
  if (provider != nullptr && bitmap != nullptr) *bitmap = tiled->bitmap;
  return provider;
}

void fe_tiled_bitmap_destroy(fe_tiled_bitmap_struct *tiled) {
  // The flag makes an early explicit call and the later one from the finalizer purge just once.
  if (tiled->bitmap == nullptr || (tiled->flags & FE_TILED_BITMAP_PURGED)) return;
  tiled->flags |= FE_TILED_BITMAP_PURGED;
  fe_context_purge_bitmap(tiled->bitmap);
}

void fe_tiled_bitmap_invalidate(fe_tiled_bitmap_struct *tiled, const DXRect *rect) {
  if (tiled->bitmap != nullptr) fe_context_dirty_bitmap(tiled->bitmap, rect);
}

void fe_tiled_bitmap_wait_dma(fe_context_struct *context, fe_tiled_bitmap_struct *tiled) {
  fe_context_wait_dma_fn wait = fe_context_wait_dma_slot(context);
  if (wait != nullptr && tiled->bitmap != nullptr) wait(context, tiled->bitmap);
}

bool fe_tiled_bitmap_test_dma(fe_context_struct *context, fe_tiled_bitmap_struct *tiled) {
  fe_context_test_dma_fn test = fe_context_test_dma_slot(context);
  // With no slot in the context, or for the tiled kind, there is nothing to ask about; true
  // matches fe_tiled_bitmap_wait_dma, which returns at once in the same cases.
  if (test == nullptr || tiled->bitmap == nullptr) return true;
  return test(context, tiled->bitmap);
}

int fe_tile_age(const fe_tile_struct *tile) {
  std::lock_guard<std::mutex> lock(fe_tiled_bitmap_mutex());
  return fe_tile_state_age(tile->state);
}

uint32_t fe_tile_use_count(const fe_tile_struct *tile) {
  std::lock_guard<std::mutex> lock(fe_tiled_bitmap_mutex());
  return fe_tile_state_uses(tile->state);
}
