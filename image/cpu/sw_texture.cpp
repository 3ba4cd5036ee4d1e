// Textures of the software context: the texture object with the record the
// samplers read, loading texels from tiled bitmaps (borrowing the tile, or
// the part of it, that holds what is asked for, copying a request that
// spans tiles), the null textures, unit
// bindings and wrap modes, and the texture cache that all software contexts
// share.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "image/cpu/sw_context.h"
#include "image/engine/bitmap_copy.h"
#include "image/engine/bitmap_ops.h"
#include "image/engine/format.h"
#include "image/engine/tiles/tile_gather.h"
#include "image/engine/kernel_table.h"
#include "image/engine/page_cache.h"
#include "platform/libsystem/spin_lock.h"

namespace {

// Guards the making of the shared texture cache and kernel table.
sys::SpinLock g_shared_lock;
// Readers load these pointers with acquire and take no lock once a value is there; the release
// half of the exchange that stores them makes the finished object visible with the pointer.
std::atomic<fe_texture_cache_struct *> g_texture_cache{nullptr};
std::atomic<fe_kernel_table_struct *> g_kernel_table{nullptr};

constexpr uint32_t kBlack14 = 0x3E808323;  // about 0.2510005

fe_context_sw_struct *sw(fe_context_struct *context) { return static_cast<fe_context_sw_struct *>(context); }

// Gives a borrowed tile back. The fields are reset afterwards, so a second call does nothing and
// the handle is not released twice. A null release means nothing is borrowed.
void drop_texels(fe_sw_texture_struct *texture) {
  if (texture->release != nullptr) texture->release(texture->release_argument);
  texture->release = nullptr;
  texture->release_argument = fe_tile_handle{fe_tile_handle::NONE, nullptr};
}

void sw_texture_finalize(fe_object_struct *object) {
  auto *texture = static_cast<fe_sw_texture_struct *>(object);
  drop_texels(texture);
  // Without the flag, own_bitmap may be a view into the tile given back above, whose memory is not
  // the texture's to free.
  if (texture->texture_flags & FE_SW_TEXTURE_OWNS_BITMAP) fe_bitmap_free(&texture->own_bitmap);
  texture->texture_flags = 0;
  texture->record.bitmap = nullptr;
}

const fe_class_struct kSoftwareTextureClass = {
    "fe-sw-texture", sizeof(fe_class_struct), sizeof(fe_sw_texture_struct), sw_texture_finalize, nullptr,
    nullptr,         nullptr,                 0,                            nullptr,
};

// The one texel of every null texture.
uint32_t g_null_texel = 0;

// One 1x1x1 bitmap, described on first use and then shared by the null textures of every context.
// It is static, so no texture holding it may set FE_SW_TEXTURE_OWNS_BITMAP.
fe_bitmap_struct *null_bitmap() {
  static fe_bitmap_struct bitmap = [] {
    fe_bitmap_struct b{};
    fe_bitmap_describe(&b, &g_null_texel, 4, 4, 1, 1, 1, FE_FORMAT_BGRA_8, nullptr);
    return b;
  }();
  return &bitmap;
}

// The copy format of a tile: its own, raised until the back end samples it.
uint32_t copy_format(uint32_t format) {
  // Ends on a sampled format, on 0, or after 64 steps, so a chain of raises that loops cannot hang
  // the load. If no sampled format was reached, BGRA_8 is used.
  for (int steps = 0; steps < 64 && format != 0 && !fe_sw_texture_format_p(format); steps++)
    format = fe_format_raise(format);
  return format != 0 && fe_sw_texture_format_p(format) ? format : FE_FORMAT_BGRA_8;
}

}  // namespace

FE_DEFINE_TYPE_ID(fe_sw_texture_type_id, kSoftwareTextureClass, fe_texture_object_type_id())

float fe_sw_black_value(uint32_t format) {
  if (format == FE_FORMAT_RGBA_14v0) return 0.25f;
  if (format == FE_FORMAT_RGBA_14) {
    float f;
    // The bits are copied rather than converted, so the float is exactly the constant's pattern.
    std::memcpy(&f, &kBlack14, 4);
    return f;
  }
  return 0.0f;
}

// The caller owns the new reference. The context is stored without a retain here, and the record
// has no bitmap until the caller sets one.
fe_sw_texture_struct *fe_sw_new_texture(fe_context_struct *context) {
  auto *texture = static_cast<fe_sw_texture_struct *>(fe_new(fe_sw_texture_type_id()));
  if (texture == nullptr) return nullptr;
  texture->context = context;
  texture->wrap = FE_WRAP_BLACK;
  texture->filter = FE_FILTER_LINEAR;
  return texture;
}

namespace {

// The first tile of a gather into a software texture.
struct sw_gather {
  fe_sw_texture_struct *texture;
  fe_tile_area area;
  // Stays null until a tile is borrowed or a copy is set up; fe_sw_load_texture takes null as
  // failure.
  fe_bitmap_struct *texels = nullptr;
  fe_sw_release_fn release = nullptr;
  fe_tile_handle argument{fe_tile_handle::NONE, nullptr};
};

// Decides from the first tile how the whole request is served: borrow the tile, borrow a part of
// it, or give the gather a bitmap to copy into. The outcome goes back to fe_sw_load_texture
// through the sw_gather, and the texture itself takes over the handle only there.
fe_tile_gather_start sw_first_tile(void *info, fe_bitmap_struct *tile, uint64_t tx, uint64_t ty,
                                   fe_tile_handle handle, fe_bitmap_struct **into) {
  auto *g = static_cast<sw_gather *>(info);
  fe_sw_texture_struct *texture = g->texture;
  const int64_t x0 = g->area.x0, y0 = g->area.y0, x1 = g->area.x1, y1 = g->area.y1;
  // Right and bottom are exclusive, like x1 and y1, so edges compare directly.
  const auto right = static_cast<int64_t>(tx + tile->width), bottom = static_cast<int64_t>(ty + tile->height);
  const bool sampled = fe_bitmap_aligned_p(tile) && fe_sw_texture_format_p(tile->format & 63);
  // A tile that is exactly the request is sampled where it lies. (The
  // engine reads texture coordinates from the requested rectangle, so a
  // larger tile would shift or widen what the samplers see.)
  if (static_cast<int64_t>(tx) == x0 && static_cast<int64_t>(ty) == y0 && right == x1 && bottom == y1 && sampled) {
    g->texels = tile;
    g->release = fe_tiled_bitmap_unref;
    g->argument = handle;
    return fe_tile_gather_start::borrow;
  }
  // A request inside one tile is sampled there too, through a record of its
  // part of the tile: the texels a copy would hold, at the texture's own
  // coordinates, without copying them.
  if (static_cast<int64_t>(tx) <= x0 && static_cast<int64_t>(ty) <= y0 && right >= x1 && bottom >= y1 && sampled) {
    // The test above keeps both offsets from going below zero. For a 256x256 tile at (64, 0) and a
    // request of x 100 to 200, y 0 to 50, the view starts at (36, 0) and is 100 by 50. A request
    // of x 300 to 400 passes the tile's right edge at 320 and is copied instead.
    fe_bitmap_subrect(&texture->own_bitmap, tile, static_cast<uint64_t>(x0) - tx, static_cast<uint64_t>(y0) - ty,
                      static_cast<uint64_t>(x1 - x0), static_cast<uint64_t>(y1 - y0));
    g->texels = &texture->own_bitmap;
    // The view points into the tile's memory, so the handle has to be held as long as the texture
    // uses it. The owns flag stays clear.
    g->release = fe_tiled_bitmap_unref;
    g->argument = handle;
    return fe_tile_gather_start::borrow;
  }
  drop_texels(texture);
  // The copy may have a higher format than the tile, because the samplers must be able to read it.
  // Unaligned tiles and tiles in formats they cannot read come here even when they cover the
  // request.
  const uint32_t own_format = copy_format(tile->format & 63);
  const auto width = static_cast<uint64_t>(x1 - x0), height = static_cast<uint64_t>(y1 - y0);
  // A bitmap the texture already owns is resized; otherwise own_bitmap holds nothing to keep and
  // is set up anew.
  bool made = (texture->texture_flags & FE_SW_TEXTURE_OWNS_BITMAP)
                  ? fe_bitmap_resize(&texture->own_bitmap, width, height, tile->depth, own_format)
                  : fe_bitmap_init(&texture->own_bitmap, width, height, tile->depth, own_format);
  if (!made || !fe_bitmap_ensure_data(&texture->own_bitmap)) return fe_tile_gather_start::stop;
  texture->texture_flags |= FE_SW_TEXTURE_OWNS_BITMAP;
  // The release in the gather stays null on this path: the texture holds its own texels and no
  // tile.
  g->texels = &texture->own_bitmap;
  *into = &texture->own_bitmap;
  return fe_tile_gather_start::copy;
}

}  // namespace

// Returns a new reference, or null for missing arguments, a rectangle that yields no area, or
// texels that could not be had.
fe_texture_object_struct *fe_sw_load_texture(fe_context_struct *context, fe_tiled_bitmap_struct *bitmap,
                                             const DXRect *rect, int target, int wrap, int filter) {
  if (bitmap == nullptr || rect == nullptr) return nullptr;
  fe_tile_area area;
  if (!fe_tile_area_of(bitmap, *rect, &area)) return nullptr;
  const int64_t x0 = area.x0, y0 = area.y0, x1 = area.x1, y1 = area.y1;

  fe_sw_texture_struct *texture = fe_sw_new_texture(context);
  if (texture == nullptr) return nullptr;
  const uint32_t format = fe_tiled_bitmap_format(bitmap);
  const float black = fe_sw_black_value(format);
  // Samples that fall on the border then read as the black of the bitmap's format instead of plain
  // zero.
  for (float &c : texture->record.border) c = black;

  sw_gather gather{texture, area};
  // The result is judged by gather.texels below, not by a return value.
  fe_tiled_bitmap_gather(bitmap, area, sw_first_tile, &gather);
  fe_bitmap_struct *texels = gather.texels;
  const fe_sw_release_fn release = gather.release;
  const fe_tile_handle argument = gather.argument;

  if (texels == nullptr) {
    fe_release(texture);
    return nullptr;
  }
  drop_texels(texture);
  // From here the texture answers for the borrowed tile, and its finalizer gives it back. For a
  // copy, release is null.
  texture->release = release;
  texture->release_argument = argument;
  if (texels != &texture->own_bitmap && (texture->texture_flags & FE_SW_TEXTURE_OWNS_BITMAP)) {
    fe_bitmap_free(&texture->own_bitmap);
    texture->texture_flags &= static_cast<uint8_t>(~FE_SW_TEXTURE_OWNS_BITMAP);
  }
  texture->record.bitmap = texels;
  texture->source = fe_retain(static_cast<fe_object_struct *>(bitmap));
  texture->width = static_cast<uint32_t>(x1 - x0);
  texture->height = static_cast<uint32_t>(y1 - y0);
  texture->target = static_cast<uint8_t>(target);
  texture->wrap = static_cast<uint8_t>(wrap);
  texture->filter = static_cast<uint8_t>(filter);
  // Records the tiled bitmap's format, which can differ from that of the texels when a copy was
  // raised.
  texture->flags = static_cast<uint8_t>(format & FE_TEXTURE_OBJECT_FORMAT_MASK);
  return texture;
}

// Makes the texture for a target on first use and keeps it in the context. The context holds one
// reference and the caller gets another, which it must release. Targets outside 0 to 5 use entry
// 0.
fe_texture_object_struct *fe_sw_null_texture(fe_context_struct *context, int target) {
  if (target < 0 || target >= FE_SW_TARGETS) target = 0;
  fe_context_sw_struct *c = sw(context);
  if (c->null_textures[target] == nullptr) {
    fe_sw_texture_struct *texture = fe_sw_new_texture(context);
    if (texture == nullptr) return nullptr;
    texture->record.bitmap = null_bitmap();
    texture->width = texture->height = 0;
    texture->target = static_cast<uint8_t>(target);
    texture->flags = FE_FORMAT_ARGB_8;
    texture->wrap = FE_WRAP_CLAMP;
    texture->filter = FE_FILTER_NEAREST;
    c->null_textures[target] = texture;
  }
  return fe_retain(c->null_textures[target]);
}

void fe_sw_set_texture_modes(fe_context_struct *context, fe_texture_object_struct *texture, int target, uint32_t,
                             int wrap, int filter) {
  if (texture == nullptr) return;
  fe_context_sw_struct *c = sw(context);
  // The null texture is handed to every user of its target, so it keeps the clamp and nearest
  // modes it was made with.
  if (target >= 0 && target < FE_SW_TARGETS && texture == c->null_textures[target]) return;
  // fe_sw_quad copies the filter from here into the record but takes the wrap mode from the unit,
  // so a wrap change that should affect drawing also has to go through fe_sw_wrap_mode.
  texture->wrap = static_cast<uint8_t>(wrap);
  texture->filter = static_cast<uint8_t>(filter);
}

// Returns the shared cache without an added retain. The context that makes it fixes its limits;
// the texture_cache_size of later contexts has no effect on it.
fe_texture_cache_struct *fe_sw_texture_cache(fe_context_struct *context, bool create) {
  fe_texture_cache_struct *cache = g_texture_cache.load(std::memory_order_acquire);
  if (cache != nullptr || !create) return cache;
  // Read before the lock: getenv may take the allocator's locks.
  const char *disable = std::getenv("FE_DISABLE_TEXTURE_REUUSE");
  const bool reuse = disable == nullptr || std::atoi(disable) == 0;
  const uint64_t size = sw(context)->texture_cache_size;
  fe_texture_cache_struct *made = nullptr;
  {
    std::lock_guard<sys::SpinLock> lock(g_shared_lock);
    cache = g_texture_cache.load(std::memory_order_acquire);
    if (cache != nullptr) return cache;
  }
  // Made outside the spin lock (it allocates); the first one stored wins.
  made = fe_texture_cache_new(reuse);
  if (made == nullptr) return nullptr;
  // A size of 0x40000000 gives 0x50000000 for the first limit and 0x10000000 for the second.
  fe_texture_cache_set(made, static_cast<int64_t>(size + 0x10000000),
                       static_cast<int64_t>(static_cast<float>(size) * 0.25f), 256, 128, -1);
  fe_texture_cache_struct *expected = nullptr;
  bool stored;
  {
    std::lock_guard<sys::SpinLock> lock(g_shared_lock);
    stored = g_texture_cache.compare_exchange_strong(expected, made, std::memory_order_acq_rel);
  }
  // Another thread stored its cache first. The failed exchange left that cache in expected, so
  // this one is dropped and the winner returned.
  if (!stored) {
    fe_release(made);
    return expected;
  }
  // Page memory that cannot be had lets the cache's textures go first.
  fe_vm_add_purge_routine(fe_context_sw_texture_cache_purge);
  return made;
}

// Takes no lock and makes no cache, so a purge asked for during page allocation cannot wait on
// g_shared_lock.
void fe_context_sw_texture_cache_purge() {
  if (fe_texture_cache_struct *cache = g_texture_cache.load(std::memory_order_acquire)) fe_texture_cache_purge(cache);
}

void fe_sw_texture_limits(fe_context_struct *context, double size[2], uint64_t *bytes) {
  size[0] = size[1] = 32768;
  // The comparison also turns a negative or NaN limit into 0, which keeps such values out of the
  // unsigned conversion.
  const float most = sw(context)->max_texture_bytes;
  *bytes = most > 0 ? static_cast<uint64_t>(most) : 0;
}

// The pointer is not retained: the texture must outlive its binding, as fe_sw_quad reads it at
// each draw. Binding null is the same as unbinding.
void fe_sw_bind_texture(fe_context_struct *context, fe_texture_object_struct *texture, int unit) {
  if (unit < 0 || unit >= FE_FRAGMENT_TEXTURE_UNITS) return;
  sw(context)->bound_textures[unit] = texture;
}

void fe_sw_unbind_texture(fe_context_struct *context, int unit, int) {
  if (unit < 0 || unit >= FE_FRAGMENT_TEXTURE_UNITS) return;
  sw(context)->bound_textures[unit] = nullptr;
}

// The mode belongs to the unit and stays when another texture is bound. It reaches the samplers
// when fe_sw_quad writes it into the bound texture's record.
void fe_sw_wrap_mode(fe_context_struct *context, int unit, int wrap) {
  if (unit < 0 || unit >= FE_FRAGMENT_TEXTURE_UNITS) return;
  sw(context)->unit_wrap_modes[unit] = static_cast<uint32_t>(wrap);
}

// The table is built outside the spin lock, so two threads may each build one. The first stored is
// kept and the other freed.
fe_kernel_table_struct *fe_sw_kernel_table(fe_context_struct *) {
  fe_kernel_table_struct *table = g_kernel_table.load(std::memory_order_acquire);
  if (table != nullptr) return table;
  {
    std::lock_guard<sys::SpinLock> lock(g_shared_lock);
    table = g_kernel_table.load(std::memory_order_acquire);
    if (table != nullptr) return table;
  }
  fe_kernel_table_struct *made = fe_kernel_table_new();
  fe_kernel_table_struct *expected = nullptr;
  {
    std::lock_guard<sys::SpinLock> lock(g_shared_lock);
    if (g_kernel_table.compare_exchange_strong(expected, made, std::memory_order_acq_rel)) return made;
  }
  fe_kernel_table_free(made);
  return expected;
}

fe_kernel_table_struct *fe_sw_existing_kernel_table() { return g_kernel_table.load(std::memory_order_acquire); }
