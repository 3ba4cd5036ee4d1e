/*
 * Keeps bitmaps in GL as grids of texture tiles, with one record for a context, bitmap and target,
 * found through a hash table shared by all contexts under one mutex. A lookup returns or builds
 * the record and, if asked, uploads tiles that are new or marked dirty. Changing a bitmap just
 * marks tiles, and purging it just marks records; the GL work waits for the next lookup or for
 * collection by the owning context. Uploads let textures read the bitmap's memory in place, so a
 * record holds a tile reference until the GPU has finished. Those references are released after
 * the mutex is unlocked, since a release can come back to purge the bitmap.
 */
#include "image/gpu/gl/gl_tiles.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <pthread.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "image/engine/bitmap.h"
#include "image/engine/bitmap_ops.h"
#include "image/engine/format.h"
#include "image/engine/format_lookups.h"
#include "image/engine/shape.h"
#include "image/engine/texture/texture.h"
#include "image/gpu/gl/accel.h"
#include "image/gpu/gl/gl_context.h"
#include "image/gpu/gl/gl_state_view.h"
#include "image/gpu/gl/gl_texture.h"
#include "platform/dizuzi/geometry.h"
#include "toolkit/hash_table.h"

namespace {

// Guards the table, its counters and the marks on its records. A mutex initialised this way is not
// recursive, so code running under it must not call the functions here that lock it.
pthread_mutex_t tiles_mutex = PTHREAD_MUTEX_INITIALIZER;
// Chains of records linked through next, null until the first record is stored.
fe_gl_tiles **tiles_lists = nullptr;
uint32_t tiles_buckets = 0;
uint32_t tiles_mask = 0;
// Counts records in the table, including deleted ones that have not been collected.
uint32_t tiles_count = 0;
// Counts records marked deleted but still linked, across all contexts, so a collection with
// nothing to do can leave early.
uint32_t tiles_deleted = 0;

// Pixel-store parameters an upload saves and puts back (SWAP_BYTES first).
constexpr unsigned kUnpackParams[10] = {
    GL_UNPACK_SWAP_BYTES,  GL_UNPACK_LSB_FIRST,  GL_UNPACK_ROW_LENGTH, GL_UNPACK_IMAGE_HEIGHT,
    GL_UNPACK_SKIP_PIXELS, GL_UNPACK_SKIP_IMAGES, GL_UNPACK_SKIP_ROWS,  GL_UNPACK_SKIP_IMAGES,
    GL_UNPACK_ALIGNMENT,   kGL_UNPACK_CLIENT_STORAGE_DUZIDE,
};

// The mask is the bucket count minus one and works because the counts are powers of two: 8, 32,
// 128. Hashing the bitmap alone puts its records for different contexts and targets in one chain,
// so marking or purging walks a single list.
uint32_t bucket_of(const fe_bitmap_struct *bitmap, uint32_t mask) {
  return uint32_t(x_pointer_hash(bitmap)) & mask;
}

struct Lock {
  Lock() { pthread_mutex_lock(&tiles_mutex); }
  ~Lock() { pthread_mutex_unlock(&tiles_mutex); }
  Lock(const Lock &) = delete;
  Lock &operator=(const Lock &) = delete;
};

fe_accel_struct *accel_of(fe_context_gl_struct *c) { return static_cast<fe_accel_struct *>(c->accelerator); }

// The layout of a record: converted or not, packing and texture format.
void choose_format(fe_context_gl_struct *c, const fe_bitmap_struct *bitmap, uint32_t target, bool *converted,
                   uint8_t *packing, uint8_t *format) {
  // The low six bits of the bitmap's format select the layout.
  const uint32_t f = bitmap->format & 63u;
  *converted = false;
  *packing = 1;
  *format = uint8_t(f);
  // The unpack programs sample rectangle textures, so other targets keep the bitmap's own format.
  if (target != GL_TEXTURE_RECTANGLE_ARB) return;
  // Packing holds k in the low four bits and s above them: w pixels take k * w / 2^s four-byte
  // texels. For 100 pixels that makes 75 texels of RGB_8, 150 of RGB_16 and 200 of RGBA_16.
  auto set = [&](uint8_t k, uint8_t s) {
    *converted = true;
    *packing = uint8_t(k | (s << 4));
    *format = FE_FORMAT_BGRA_8;
  };
  switch (f) {
    case FE_FORMAT_RGB_8:
      // The row length is given to GL in four-byte texels, so a row whose bytes do not divide by 4
      // cannot be described that way and stays unconverted.
      if (std::llabs(bitmap->rowbytes) % 4 == 0) set(3, 2);
      break;
    case FE_FORMAT_ARGB_8: set(1, 0); break;
    case FE_FORMAT_RGB_16: set(3, 1); break;
    case FE_FORMAT_RGBA_16:
      // RGBA_16 is uploaded as it is when the accelerator's answer is nonzero, and as raw bytes
      // when it is zero or there is no accelerator.
      if (accel_of(c) == nullptr || fe_accel_get(accel_of(c), 7, 0) == 0) set(2, 0);
      break;
    default: break;
  }
}

// Rebuilds the table with four times as many buckets (8 for the first).
bool grow_table() {
  // Multiplying by four from 8 keeps the count a power of two, as bucket_of needs.
  const uint32_t n = tiles_buckets == 0 ? 8 : tiles_buckets * 4;
  auto **lists = static_cast<fe_gl_tiles **>(calloc(n, sizeof(fe_gl_tiles *)));
  // The old table is untouched at this point, so a failed allocation loses nothing.
  if (lists == nullptr) return false;
  for (uint32_t b = 0; b < tiles_buckets; b++) {
    for (fe_gl_tiles *t = tiles_lists[b], *next; t != nullptr; t = next) {
      // The link is read first, because moving the record overwrites it.
      next = t->next;
      const uint32_t i = bucket_of(t->bitmap, n - 1);
      t->next = lists[i];
      lists[i] = t;
    }
  }
  free(tiles_lists);
  tiles_lists = lists;
  tiles_buckets = n;
  tiles_mask = n - 1;
  return true;
}

bool meets(const fe_shape *shape, const DXRect &rect) {
  if (shape->region == nullptr) return DXRectIntersectsRect(shape->rect, rect);
  DXSRegionRef clipped = nullptr;
  // If the region cannot be clipped the answer is yes: a needless upload costs time, while a
  // missed one would leave old pixels on screen.
  if (DXSIntersectRegionWithRect(shape->region, &rect, &clipped) != 0 || clipped == nullptr) return true;
  DXRect bounds{};
  DXSGetRegionBounds(clipped, &bounds);
  DXSReleaseRegion(clipped);
  // A clipped region without area means that the shape misses the rectangle.
  return bounds.size.width > 0 && bounds.size.height > 0;
}

DXLContextObj gl_of(fe_context_gl_struct *c) { return static_cast<DXLContextObj>(fe_gl_current_context(c)); }

// Frees a record taken out of the table; its reference, if any, was moved.
void free_record(fe_gl_tiles *t, DXLContextObj gl_context) {
  const uint32_t n = fe_gl_tiles_count_of(t);
  // A zero first name means that no textures were generated. Without a context the names cannot be
  // deleted, but the memory is still freed.
  if (t->names[0] != 0 && gl_context != nullptr) {
    fe_gl_scoped_current current(gl_context);
    DXLGetDispatch(gl_context)->DeleteTextures(int(n), t->names);
  }
  for (uint32_t i = n; i-- > 0;)
    if (t->textures[i] != nullptr) fe_release(t->textures[i]);
  // The arrays of textures, names and dirty marks lie in the same block as the record, so one free
  // covers them.
  free(t);
}

// Whether the GPU is done reading every named tile (last first).
bool finished(const fe_gl_tiles *t, DXLContextObj gl_context, bool wait) {
  // With no context, or no way to ask, the tiles count as finished. Otherwise wait chooses between
  // blocking on a busy tile and giving up at the first one.
  if (gl_context == nullptr) return true;
  const DXLDispatch *d = DXLGetDispatch(gl_context);
  if (d->TestObjectDUZIDE == nullptr) return true;
  for (uint32_t i = fe_gl_tiles_count_of(t); i-- > 0;) {
    if (t->names[i] == 0) continue;
    if (d->TestObjectDUZIDE(GL_TEXTURE, t->names[i])) continue;
    if (!wait) return false;
    if (d->FinishObjectDUZIDE != nullptr) d->FinishObjectDUZIDE(GL_TEXTURE, int(t->names[i]));
  }
  return true;
}

}  // namespace

uint32_t fe_gl_tiles_buckets() {
  Lock lock;
  return tiles_buckets;
}

uint32_t fe_gl_tiles_count() {
  Lock lock;
  return tiles_count;
}

fe_gl_tiles *fe_gl_bitmap_tiles(fe_context_gl_struct *context, fe_bitmap_struct *bitmap, uint32_t target,
                                fe_tile_handle reference, bool load) {
  // Returning a record takes over the tile reference; returning null leaves it with the caller,
  // who must release it. The record stays owned by the table, and the pointer is not to be freed.
  if (context == nullptr || bitmap == nullptr || !fe_bitmap_ensure_data(bitmap)) return nullptr;
  // Rows are uploaded with a positive row length; a bitmap stored bottom
  // row first or without pixels has no such layout.
  if (bitmap->rowbytes <= 0 || bitmap->width == 0 || bitmap->height == 0) return nullptr;
  const uint32_t bits = fe_format_bits_per_pixel(bitmap->format & 63u);
  if (bits == 0) return nullptr;
  fe_gl_tiles *found = nullptr;
  {
    Lock lock;
    if (tiles_buckets != 0) {
      // Deleted records are passed over, so a purged bitmap's textures are not given to a new
      // bitmap at the same address.
      for (fe_gl_tiles *t = tiles_lists[bucket_of(bitmap, tiles_mask)]; t != nullptr; t = t->next) {
        if (t->context == context && t->bitmap == bitmap && t->target == target &&
            (t->flags & FE_GL_TILES_DELETED) == 0) {
          found = t;
          break;
        }
      }
    }
    if (found != nullptr) {
      // Covers a record made without loading, whose names are still zero, as well as one with
      // changed pixels.
      if (load && (found->names[0] == 0 || (found->flags & FE_GL_TILES_DIRTY) != 0))
        fe_gl_bitmap_tiles_load(context, gl_of(context), found);
      // The reference may have been dropped by fe_gl_bitmap_test. The record then adopts the new
      // one, and the local copy is cleared so it is not released below.
      if ((found->flags & FE_GL_TILES_REFERENCED) == 0) {
        found->reference = reference;
        found->flags |= FE_GL_TILES_REFERENCED;
        reference = fe_tile_handle{};
      }
      // The stamp tells fe_gl_bitmap_test when the record was last asked for.
      found->stamp = context->timestamp;
    }
  }
  if (found != nullptr) {
    // A surplus reference is released here, outside the lock, because releasing can purge the
    // bitmap and lock again.
    if (reference.kind != fe_tile_handle::NONE) fe_tiled_bitmap_unref(reference);
    return found;
  }

  bool converted = false;
  uint8_t packing = 1, format = 0;
  choose_format(context, bitmap, target, &converted, &packing, &format);
  const uint64_t W = bitmap->width, H = bitmap->height;
  uint64_t tw = W, th = H, columns = 1, rows = 1;
  if (target != GL_TEXTURE_3D) {
    const uint64_t T = context->image_tile_size != 0 ? context->image_tile_size : 256;
    double max[2] = {0, 0};
    fe_gl_texture_max_size(context, max);
    const uint64_t k = packing & 15u, s = packing >> 4;
    // Rounds the packed width up to whole texels: 101 pixels of RGB_8 are 303 bytes, and (303 + 3)
    // >> 2 gives 76.
    const uint64_t packed = (k * W + (uint64_t(1) << s) - 1) >> s;
    // A bitmap under twice a tile's area stays one texture if GL can hold it. With 256-pixel tiles
    // the bound is 131072 pixels, so 300 by 400 stays whole, while 512 by 256 reaches it and
    // becomes two tiles. The 32-bit limits come first and keep the product from overflowing.
    const bool small = W <= UINT32_MAX && H <= UINT32_MAX && W * H < 2 * T * T && double(packed) <= max[0] &&
                       double(H) <= max[1];
    if (!small) {
      tw = th = T;
      // Rounds up so the last column holds the remainder: 600 pixels in 256-pixel tiles make 3
      // columns.
      columns = (W + T - 1) / T;
      rows = (H + T - 1) / T;
    }
  }
  // The record stores the grid in 16 bits and tile sizes in 32, so larger values are refused
  // instead of cut short.
  if (columns > UINT16_MAX || rows > UINT16_MAX || tw > UINT32_MAX || th > UINT32_MAX) return nullptr;
  const size_t n = size_t(columns * rows);
  // One block holds the record, then pointers, names and dirty bytes, ordered by falling alignment
  // so no padding is needed between them. With 8-byte pointers, 6 tiles add 48 + 24 + 6 = 78
  // bytes. The zeroed memory means no texture objects, no GL names and nothing dirty.
  const size_t bytes = sizeof(fe_gl_tiles) + n * (sizeof(uint32_t) + sizeof(void *) + 1);
  auto *block = static_cast<unsigned char *>(calloc(1, bytes));
  if (block == nullptr) return nullptr;
  auto *t = reinterpret_cast<fe_gl_tiles *>(block);
  t->textures = reinterpret_cast<fe_texture_object_struct **>(block + sizeof(fe_gl_tiles));
  t->names = reinterpret_cast<uint32_t *>(block + sizeof(fe_gl_tiles) + n * sizeof(void *));
  t->dirty = block + sizeof(fe_gl_tiles) + n * (sizeof(void *) + sizeof(uint32_t));
  t->context = context;
  t->bitmap = bitmap;
  t->reference = reference;
  t->target = target;
  t->tile_width = uint32_t(tw);
  t->tile_height = uint32_t(th);
  t->columns = uint16_t(columns);
  t->rows = uint16_t(rows);
  t->flags = uint8_t(FE_GL_TILES_REFERENCED | (converted ? FE_GL_TILES_CONVERTED : 0));
  t->texture_format = format;
  t->packing = packing;
  t->stamp = context->timestamp;

  Lock lock;
  // The upload happens before the record is linked into the table.
  if (load) fe_gl_bitmap_tiles_load(context, gl_of(context), t);
  // Keeps the average chain at four records or fewer: with 8 buckets, the 33rd record makes the
  // table grow to 32.
  if (tiles_buckets == 0 || tiles_count + 1 > 4 * tiles_buckets) {
    // If growing fails but a table exists, the record still goes in and the chains just get
    // longer. Only the lack of any table is an error.
    if (!grow_table() && tiles_buckets == 0) {
      // Null leaves the reference with the caller, so the record gives it up before it is freed.
      t->reference = fe_tile_handle{};
      free_record(t, gl_of(context));
      return nullptr;
    }
  }
  tiles_count++;
  const uint32_t b = bucket_of(bitmap, tiles_mask);
  t->next = tiles_lists[b];
  tiles_lists[b] = t;
  return t;
}

void fe_gl_bitmap_tiles_load(fe_context_gl_struct *context, DXLContextObj gl_context, fe_gl_tiles *t) {
  // The names stay zero without a context, so a later lookup that loads tries again.
  if (gl_context == nullptr) return;
  fe_gl_scoped_current current(gl_context);
  const DXLDispatch *d = DXLGetDispatch(gl_context);
  const uint32_t n = fe_gl_tiles_count_of(t);
  // Fresh textures need storage and modes for every tile; existing ones get new pixels only where
  // they are marked. The last texture uploaded is left bound on the active unit, so callers that
  // care save the binding beforehand.
  const bool fresh = t->names[0] == 0;
  if (fresh) d->GenTextures(int(n), t->names);
  const fe_bitmap_struct *bm = t->bitmap;
  const uint32_t f = t->texture_format;
  const uint64_t texel_bytes = fe_format_bits_per_pixel(f) / 8u;
  if (texel_bytes == 0) return;
  // An unsized internal format lets the driver store the texels in the
  // order they are sent: a sized GL_RGBA8 of BGRA rows is stored red first
  // on software GL, which swaps every texel of every upload.
  const int internal = f == FE_FORMAT_BGRA_8 ? GL_RGBA : int(fe_format_gl_internal_format(f));
  const unsigned gl_format = fe_format_gl_format(f), type = fe_format_gl_type(f);
  const uint64_t rowbytes = uint64_t(bm->rowbytes);

  int saved[10] = {};
  // Pixel-store settings belong to the context and affect later uploads by others, so they are
  // read here and put back at the end.
  for (int i = 0; i < 10; i++) d->GetIntegerv(kUnpackParams[i], &saved[i]);
  d->PixelStorei(GL_UNPACK_SWAP_BYTES, 0);
  d->PixelStorei(GL_UNPACK_LSB_FIRST, 0);
  // Counted in texels of the uploaded format, not in bitmap pixels: a 1200-byte row of converted
  // RGB_8 is 300 texels. It lets a tile narrower than the bitmap step over the rest of each row.
  d->PixelStorei(GL_UNPACK_ROW_LENGTH, int(rowbytes / texel_bytes));
  d->PixelStorei(GL_UNPACK_IMAGE_HEIGHT, bm->imagebytes > 0 ? int(uint64_t(bm->imagebytes) / rowbytes) : 0);
  d->PixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  d->PixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  d->PixelStorei(GL_UNPACK_SKIP_IMAGES, 0);
  d->PixelStorei(GL_UNPACK_ALIGNMENT, fe_format_gl_align(bm->format, rowbytes));
  // Client storage lets GL read the bitmap's memory instead of a copy, which is why a record's
  // reference must outlast the GPU's reading.
  d->PixelStorei(kGL_UNPACK_CLIENT_STORAGE_DUZIDE, 1);

  auto *data = static_cast<unsigned char *>(bm->data);
  // A 3D bitmap is not divided, so its whole volume is texture 0.
  if (t->target == GL_TEXTURE_3D) {
    d->BindTexture(GL_TEXTURE_3D, t->names[0]);
    if (fresh) {
      d->TexImage3D(GL_TEXTURE_3D, 0, internal, int(bm->width), int(bm->height), int(bm->depth), 0, gl_format,
                    type, data);
      d->TexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
      d->TexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
      d->TexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
    } else if (t->dirty[0] != 0 || (t->flags & FE_GL_TILES_DIRTY) != 0) {
      d->TexSubImage3D(GL_TEXTURE_3D, 0, 0, 0, 0, int(bm->width), int(bm->height), int(bm->depth), gl_format,
                       type, data);
    }
  } else {
    const bool rect = t->target == GL_TEXTURE_RECTANGLE_ARB && context->current_state != nullptr;
    for (uint32_t r = 0; r < t->rows; r++) {
      const uint64_t y = uint64_t(r) * t->tile_height;
      // The last row and column hold just what remains: 600 pixels in tiles of 256 leave 88 for
      // the third.
      const uint64_t h = std::min<uint64_t>(bm->height - y, t->tile_height);
      unsigned char *p = data + y * rowbytes;
      for (uint32_t col = 0; col < t->columns; col++) {
        const uint32_t i = r * t->columns + col;
        const uint64_t x = uint64_t(col) * t->tile_width;
        const uint64_t w = std::min<uint64_t>(bm->width - x, t->tile_width);
        // The width sent to GL is in packed texels, which differs from w when the record is
        // converted.
        const uint64_t texels = fe_gl_tiles_texels(t, w);
        if (fresh || t->dirty[i] != 0) {
          if (rect)
            fe_gl_bind_texture_RECT(context->current_state, gl_context, t->names[i]);
          else
            d->BindTexture(t->target, t->names[i]);
          if (fresh) {
            d->TexImage2D(t->target, 0, internal, int(texels), int(h), 0, gl_format, type, p);
            d->TexParameteri(t->target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            d->TexParameteri(t->target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            d->TexParameteri(t->target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            d->TexParameteri(t->target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
          } else {
            d->TexSubImage2D(t->target, 0, 0, 0, int(texels), int(h), gl_format, type, p);
          }
        }
        // Moves on for skipped tiles too, or the next upload would read the wrong columns. An
        // unconverted tile of 256 four-byte pixels advances 1024 bytes.
        p += texels * texel_bytes;
      }
    }
  }
  for (int i = 0; i < 10; i++) d->PixelStorei(kUnpackParams[i], saved[i]);
  // The summary flag and the marks are cleared together, since a lookup tests the flag alone
  // before deciding to load.
  t->flags &= uint8_t(~FE_GL_TILES_DIRTY);
  for (uint32_t i = 0; i < n; i++) t->dirty[i] = 0;
}

void fe_gl_dirty_bitmap(fe_bitmap_struct *bitmap, const fe_shape *shape) {
  // Nothing is uploaded here. The marks go on the bitmap's live records in whatever context, and a
  // null shape means the whole bitmap changed.
  Lock lock;
  // An empty table may have no bucket array yet, so this must come before the lookup.
  if (tiles_count == 0) return;
  for (fe_gl_tiles *t = tiles_lists[bucket_of(bitmap, tiles_mask)]; t != nullptr; t = t->next) {
    if (t->bitmap != bitmap || (t->flags & FE_GL_TILES_DELETED) != 0) continue;
    const uint32_t n = fe_gl_tiles_count_of(t);
    if (shape == nullptr) {
      t->flags |= FE_GL_TILES_DIRTY;
      for (uint32_t i = 0; i < n; i++) t->dirty[i] = 1;
      continue;
    }
    for (uint32_t i = 0; i < n; i++) {
      // A marked tile already has the summary flag set with it, so the shape test can be skipped.
      if (t->dirty[i] != 0) continue;
      // Turns the index back into a place in the grid: with 3 columns of 256-pixel tiles, tile 4
      // is column 1 of row 1, at (256, 256).
      const DXRect r = {{double(i % t->columns) * t->tile_width, double(i / t->columns) * t->tile_height},
                        {double(t->tile_width), double(t->tile_height)}};
      if (meets(shape, r)) {
        t->dirty[i] = 1;
        t->flags |= FE_GL_TILES_DIRTY;
      }
    }
  }
}

void fe_gl_purge_bitmap(fe_bitmap_struct *bitmap) {
  Lock lock;
  if (tiles_count == 0) return;
  for (fe_gl_tiles *t = tiles_lists[bucket_of(bitmap, tiles_mask)]; t != nullptr; t = t->next) {
    if (t->bitmap != bitmap || (t->flags & FE_GL_TILES_DELETED) != 0) continue;
    // The textures belong to a context that may not be current here, so the record is only marked
    // and fe_gl_bitmap_collect frees it later.
    t->flags |= FE_GL_TILES_DELETED;
    tiles_deleted++;
  }
}

// Frees this context's deleted records, or all of its records when all is set. Other contexts'
// records stay in the table.
void fe_gl_bitmap_collect(fe_context_gl_struct *context, bool all) {
  std::vector<fe_tile_handle> release;
  {
    Lock lock;
    if (tiles_count == 0 || (!all && tiles_deleted == 0)) return;
    // Without a GL context the records are still freed: nothing else would.
    const DXLContextObj gl_context = gl_of(context);
    fe_gl_scoped_current current(gl_context);
    for (uint32_t b = 0; b < tiles_buckets; b++) {
      // Holding the address of the link allows a record to be taken out without tracking the one
      // before it.
      for (fe_gl_tiles **link = &tiles_lists[b]; *link != nullptr;) {
        fe_gl_tiles *t = *link;
        const bool deleted = (t->flags & FE_GL_TILES_DELETED) != 0;
        if (t->context != context || !(deleted || all)) {
          link = &t->next;
          continue;
        }
        if (deleted) tiles_deleted--;
        if ((t->flags & FE_GL_TILES_REFERENCED) != 0) {
          // The textures read the bitmap's memory through client storage.
          finished(t, gl_context, true);
          // The reference moves to the list, and the flag is cleared so the record no longer
          // claims it.
          release.push_back(t->reference);
          t->flags &= uint8_t(~FE_GL_TILES_REFERENCED);
        }
        *link = t->next;
        free_record(t, gl_context);
        tiles_count--;
      }
    }
  }
  // Releasing a reference may purge the bitmap, which takes the mutex.
  for (const fe_tile_handle &h : release) fe_tiled_bitmap_unref(h);
}

// Gives up references of idle records so their bitmaps can go, but keeps the records and textures.
// A later lookup finds them and supplies a new reference.
void fe_gl_bitmap_test(fe_context_gl_struct *context) {
  std::vector<fe_tile_handle> release;
  {
    Lock lock;
    if (tiles_count == 0) return;
    const DXLContextObj gl_context = gl_of(context);
    if (gl_context == nullptr) return;
    fe_gl_scoped_current current(gl_context);
    // A record used within the last 5 units of the context's timestamp is left alone: at 20 the
    // threshold is 15, so a stamp of 16 stays and one of 15 is tested.
    const float threshold = context->timestamp - 5.0f;
    for (uint32_t b = 0; b < tiles_buckets; b++) {
      for (fe_gl_tiles *t = tiles_lists[b]; t != nullptr; t = t->next) {
        if (t->context != context || (t->flags & FE_GL_TILES_DELETED) != 0 ||
            (t->flags & FE_GL_TILES_REFERENCED) == 0 || t->stamp > threshold)
          continue;
        // This does not wait; a record still being read keeps its reference until a later call.
        if (!finished(t, gl_context, false)) continue;
        release.push_back(t->reference);
        t->reference = fe_tile_handle{};
        t->flags &= uint8_t(~FE_GL_TILES_REFERENCED);
      }
    }
  }
  for (const fe_tile_handle &h : release) fe_tiled_bitmap_unref(h);
}

void fe_gl_collect(fe_context_struct *context) {
  auto *c = static_cast<fe_context_gl_struct *>(context);
  fe_gl_bitmap_collect(c, false);
  // Runs after the collection, so records of bitmaps purged by these releases stay marked until
  // the next one.
  fe_gl_bitmap_test(c);
  fe_accel_age_spare(accel_of(c));
}

bool fe_gl_texture_tilable_p(fe_context_struct *context, fe_tiled_bitmap_struct *tiled, int target) {
  fe_bitmap_struct *single = nullptr;
  fe_bitmap_provider_struct *provider = fe_tiled_bitmap_provider(tiled, &single);
  if (provider != nullptr && provider->provide_texture != nullptr) return false;
  uint64_t tx = 0, ty = 0;
  fe_tile_handle handle{};
  fe_bitmap_struct *bitmap = fe_tiled_bitmap_ref(tiled, 0, 0, &tx, &ty, &handle);
  if (bitmap == nullptr) return false;
  // The record is made without uploading, which is enough to learn whether the layout is
  // converted. It stays in the table for a later load, and it now holds the handle. The tile at
  // (0, 0) alone decides the answer.
  fe_gl_tiles *t =
      fe_gl_bitmap_tiles(static_cast<fe_context_gl_struct *>(context), bitmap, fe_gl_target(target), handle, false);
  if (t == nullptr) {
    fe_tiled_bitmap_unref(handle);
    return false;
  }
  return (t->flags & FE_GL_TILES_CONVERTED) == 0;
}

void fe_gl_texture_tile_map(fe_context_struct *context, fe_tiled_bitmap_struct *tiled, const fe_shape *shape,
                            int target, int filter, fe_gl_tile_fn callback, void *info) {
  // Hands the callback the tile textures that meet the shape, without drawing into a buffer. It
  // does nothing for bitmaps whose provider supplies a texture or a buffer.
  auto *c = static_cast<fe_context_gl_struct *>(context);
  fe_bitmap_struct *single = nullptr;
  fe_bitmap_provider_struct *provider = fe_tiled_bitmap_provider(tiled, &single);
  if (provider != nullptr && (provider->provide_texture != nullptr || provider->buffer != nullptr)) return;
  if (shape == nullptr || callback == nullptr) return;
  const DXLContextObj gl_context = gl_of(c);
  if (gl_context == nullptr) return;
  fe_gl_scoped_current current(gl_context);
  const unsigned gl_target = fe_gl_target(target);
  fe_gl_active_texture(c->current_state, gl_context, 0);
  // Lookups below may upload and leave a tile bound, so the caller's binding is saved first.
  uint32_t saved = 0;
  if (gl_target == GL_TEXTURE_RECTANGLE_ARB && c->current_state != nullptr)
    saved = fe_gl_texture_binding_RECT(c->current_state, gl_context);
  else
    saved = _fe_gl_texture_binding(c->current_state, gl_context, gl_target);
  auto bind = [&](uint32_t name) {
    if (gl_target == GL_TEXTURE_RECTANGLE_ARB && c->current_state != nullptr)
      fe_gl_bind_texture_RECT(c->current_state, gl_context, name);
    else
      DXLGetDispatch(gl_context)->BindTexture(gl_target, name);
  };

  DXRect bounds = shape->rect;
  if (shape->region != nullptr) DXSGetRegionBounds(shape->region, &bounds);
  const double fx0 = std::floor(bounds.origin.x), fy0 = std::floor(bounds.origin.y);
  const double fx1 = std::ceil(bounds.origin.x + bounds.size.width);
  const double fy1 = std::ceil(bounds.origin.y + bounds.size.height);
  const double w = double(fe_tiled_bitmap_width(tiled)), h = double(fe_tiled_bitmap_height(tiled));
  // Only the part of the bounds inside the bitmap holds tiles; NaN bounds
  // hold none.
  if (!(fx1 > 0 && fy1 > 0 && fx0 < w && fy0 < h)) return;
  const uint64_t x0 = uint64_t(std::max(fx0, 0.0)), y0 = uint64_t(std::max(fy0, 0.0));
  const uint64_t x1 = uint64_t(std::min(fx1, w)), y1 = uint64_t(std::min(fy1, h));
  for (uint64_t y = y0; y < y1;) {
    uint64_t ty = y, next_y = y1;
    for (uint64_t x = x0; x < x1;) {
      uint64_t tx = 0;
      fe_tile_handle handle{};
      fe_bitmap_struct *bitmap = fe_tiled_bitmap_ref(tiled, x, y, &tx, &ty, &handle);
      if (bitmap == nullptr) {
        bind(saved);
        return;
      }
      // The size is read while the tile is certainly held, since the handle may be released just
      // below.
      next_y = ty + bitmap->height;
      const uint64_t next_x = tx + bitmap->width;
      fe_gl_tiles *t = fe_gl_bitmap_tiles(c, bitmap, gl_target, handle, true);
      if (t == nullptr) {
        fe_tiled_bitmap_unref(handle);
      } else {
        for (uint32_t i = 0; i < fe_gl_tiles_count_of(t); i++) {
          const DXRect r = {{double(tx) + double(i % t->columns) * t->tile_width,
                             double(ty) + double(i / t->columns) * t->tile_height},
                            {double(t->tile_width), double(t->tile_height)}};
          if (!meets(shape, r)) continue;
          if (t->textures[i] == nullptr) {
            // The mode value 255 stands for not set yet, so the filter test below sets the modes
            // on first use.
            fe_gl_texture_struct *tex = fe_gl_texture_new(c, t->names[i], bitmap->format & 63u, target, 255, 255,
                                                          t->tile_width, t->tile_height);
            if (tex == nullptr) continue;
            tex->gl_flags |= FE_GL_TEXTURE_NOT_OWNED;
            t->textures[i] = tex;
          }
          fe_texture_object_struct *tex = t->textures[i];
          if (tex->filter != filter) {
            bind(t->names[i]);
            fe_gl_texture_set_modes(c, gl_context, gl_target, bitmap->format & 63u, 255, filter, -1);
            tex->filter = uint8_t(filter);
          }
          // The caller's binding is back before the callback runs, so the callback must bind the
          // texture itself.
          bind(saved);
          // The texture is lent by the record and the rectangle is a local, so a callback that
          // keeps either must retain or copy it.
          callback(tex, info, &r);
        }
      }
      // Stops when a tile does not advance, which would otherwise loop forever.
      if (next_x <= x) break;
      x = next_x;
    }
    if (next_y <= y) break;
    y = next_y;
  }
}

fe_texture_cache_struct *fe_accel_texture_cache(fe_accel_struct *accel, bool create, float fraction, float size) {
  if (accel == nullptr) return nullptr;
  // Checked once without the lock for the common case and again under it, so two threads cannot
  // both create a cache.
  if (accel->texture_cache != nullptr || !create) return accel->texture_cache;
  pthread_mutex_lock(&accel->lock);
  if (accel->texture_cache == nullptr) {
    fe_texture_cache_struct *cache = fe_texture_cache_new(false);
    if (cache != nullptr) {
      // A positive size wins, then a share of video memory, then this default. With 268435456 of
      // video memory and a fraction of 0.25, the limit is 67108864 and the second value a quarter
      // of that, 16777216.
      int64_t limit = 16777216;
      if (size > 0)
        limit = int64_t(size);
      else if (accel->video_memory > 0)
        limit = int64_t(double(accel->video_memory) * double(fraction));
      fe_texture_cache_set(cache, limit, limit / 4, -1, -1, -1);
      accel->texture_cache = cache;
    }
  }
  pthread_mutex_unlock(&accel->lock);
  // Null if the cache could not be made; a later call with create tries again.
  return accel->texture_cache;
}

fe_texture_cache_struct *fe_gl_texture_cache(fe_context_struct *context, bool create) {
  auto *c = static_cast<fe_context_gl_struct *>(context);
  return fe_accel_texture_cache(accel_of(c), create, c->max_cache_fraction, float(c->max_cache_size));
}
