// The pixels of buffer images: made on demand from a 2D-graphics image,
// converted to a format the context takes, and handed to the context as
// textures, tile maps and bitmaps.

#include <pthread.h>

#include "image/engine/bitmap_copy.h"
#include "image/engine/bitmap_ops.h"
#include "image/engine/context.h"
#include "image/engine/format.h"
#include "image/engine/format_lookups.h"
#include "image/engine/nodes/buffer_image_ops.h"
#include "image/engine/shape.h"
#include "image/engine/shape_transform.h"
#include "image/engine/system_queries.h"
#include "image/engine/texture/texture_request.h"
#include "image/engine/tiles/tiled_bitmap.h"
#include "platform/dizuzi/geometry.h"
#include "platform/dizuzi/image_mask.h"

namespace {

// Makes the pixels of a buffer image when first needed, keeps them in the image's cache and passes
// them to the context. Most entry points fetch the data retained, converted if the context's
// accepted formats call for it, then map rectangles between working space and bitmap space around
// the context call. The cache is read and replaced under the image's mutex, and a replaced bitmap
// is released after unlocking. Uses that need pixels also stamp the last-use time, which the
// collector compares with the image's delay.
constexpr uint64_t kLargeTileSide = 2048;

// Tiles of the whole image, unless it would take more than three quarters
// of the memory above 128 MiB.
uint64_t tile_side(uint64_t width, uint64_t height, uint32_t format, uint64_t side) {
  // Computed in doubles, so huge sizes cannot wrap. A 20000 by 20000 image at 32 bits takes 1.6
  // GB; with 2 GiB of memory the limit is about 1.51 GB, so its tiles become 2048 on a side. A
  // side already shorter than 2048 keeps its length. Below 128 MiB the limit is negative and every
  // image gets the capped sides.
  const double bytes = static_cast<double>(width) * static_cast<double>(height) *
                       static_cast<double>(fe_format_bits_per_pixel(format) / 8);
  const double memory = static_cast<double>(fe_system_physical_memory()) - 134217728.0;
  return bytes > 0.75 * memory ? std::min<uint64_t>(side, kLargeTileSide) : side;
}

// The source's bytes in place when its layout is an engine format and its
// provider gives them directly; tiles read from the bytes when they cannot be
// had in place; tiles drawn in the image's own format otherwise.
fe_tiled_bitmap_struct *make_data(fe_image_buffer_struct *image) {
  DXImage *source = image->dximage;
  const uint64_t width = source->width(), height = source->height();
  fe_tiled_bitmap_struct *tiled = nullptr;
  uint32_t format = direct_image_format(source, nullptr);
  if (format != 0) {
    DXDataProvider *provider = source->dataProvider();
    const void *bytes = provider != nullptr ? DXDataProviderGetBytePtr(provider) : nullptr;
    if (bytes != nullptr) {
      fe_bitmap_struct bitmap{};
      // Bytes in place only when their rows hold the width (a row stride
      // beyond a signed count reads as negative and is refused too).
      const int64_t rowbytes = static_cast<int64_t>(source->bytesPerRow());
      if (fe_bitmap_layout_error(rowbytes, width, height, format) == nullptr &&
          fe_bitmap_init_with_data(&bitmap, const_cast<void *>(bytes), rowbytes,
                                   rowbytes * static_cast<int64_t>(height), width, height, 1, format)) {
        // The bitmap points into the provider's memory, so the provider has to outlive it; the
        // release routine handed over here undoes both this retain and the byte access.
        provider->retain();
        tiled = fe_tiled_bitmap_new_with_bitmap(&bitmap, release_DXImage_data_provider, provider);
        // No tiled bitmap was made to call the release routine, so it is called by hand.
        if (tiled == nullptr) release_DXImage_data_provider(provider);
      } else {
        // Gives back the byte access that GetBytePtr opened. tiled is still null, so the image
        // falls through to being drawn.
        DXDataProviderReleaseBytePtr(provider);
      }
    } else if (image_provider_source *record = image_provider_source_new(source, image->color_space)) {
      // The record now belongs to the tiled bitmap, which frees it through image_provider_release;
      // the line after covers the case where none was made.
      tiled = fe_tiled_bitmap_new(width, height, tile_side(width, height, format, width),
                                  tile_side(width, height, format, height), format, image_provider_read,
                                  image_provider_release, record);
      if (tiled == nullptr) image_provider_release(record);
    }
  }
  if (tiled == nullptr) {
    // The local format may be zero or belong to the attempt that failed, so it is reset to the one
    // chosen when the image was created.
    format = image->format & FE_IMAGE_FORMAT_MASK;
    if (image_provider_source *record = image_provider_source_new(source, image->color_space)) {
      tiled = fe_tiled_bitmap_new(width, height, tile_side(width, height, format, width),
                                  tile_side(width, height, format, height), format, image_provider_draw,
                                  image_provider_release, record);
      if (tiled == nullptr) image_provider_release(record);
    }
  }
  return tiled;
}

// A mask of zero accepts everything. Otherwise bit n stands for format n: mask 6 takes formats 1
// and 2 and refuses 3. Testing for less than 64 first keeps the shift within the mask's width.
bool accepts(uint64_t accepted, uint32_t format) { return accepted == 0 || (format < 64 && (accepted >> format) & 1); }

// A rectangle between working space and the bitmap's space: the origin
// taken off (or put back), rows turned over for a flipped image. The same
// mapping both ways.
DXRect to_bitmap(const fe_image_struct *image, DXRect r) {
  // For a flipped image at (10, 20) sized 100 by 50, the rectangle at (15, 25) sized 20 by 10
  // first moves to (5, 5), then its y becomes 50 - 10 - 5 = 35.
  r.origin.x -= image->extent.origin.x;
  r.origin.y -= image->extent.origin.y;
  if (image->format & FE_IMAGE_FLIPPED) r.origin.y = image->extent.size.height - r.size.height - r.origin.y;
  return r;
}
DXRect from_bitmap(const fe_image_struct *image, DXRect r) {
  // The steps of to_bitmap in reverse order. The flip is relative to the image's own height, so it
  // has to come before the origin is added: 35 turns back to 5, then 25.
  if (image->format & FE_IMAGE_FLIPPED) r.origin.y = image->extent.size.height - r.size.height - r.origin.y;
  r.origin.x += image->extent.origin.x;
  r.origin.y += image->extent.origin.y;
  return r;
}

// Without a context the mask is zero, so no conversion is asked for.
uint64_t accepted_formats(fe_context_struct *context) { return context != nullptr ? context->texture_formats : 0; }

// The pixels for the context under the image's mutex, retained.
fe_tiled_bitmap_struct *data_for(fe_image_buffer_struct *image, uint64_t accepted) {
  return image_buffer_get_data(image, accepted);
}

// The pixels the image already has, retained, or null.
fe_tiled_bitmap_struct *existing_data(fe_image_buffer_struct *image) {
  // Unlike image_buffer_get_data this never makes pixels, which suits work that has no meaning
  // until some exist.
  pthread_mutex_lock(&image->cache_mutex);
  fe_tiled_bitmap_struct *data = fe_retain(image->cache);
  pthread_mutex_unlock(&image->cache_mutex);
  return data;
}

// Lives on the stack of image_buffer_texture_tile_map, so it is valid just for the length of that
// call.
struct TileJob {
  fe_image_struct *image;
  void *info;
  fe_texture_tile_fn routine;
};

// Each tile's rectangle back in working space.
void tile_callback(fe_texture_object_struct *texture, void *info, const DXRect *rect) {
  auto *job = static_cast<TileJob *>(info);
  DXRect r = from_bitmap(job->image, *rect);
  job->routine(texture, job->info, &r);
}

}  // namespace

// Call with cache_mutex held. The result is borrowed from the cache, so it must be retained before
// unlocking. When a conversion replaces the cache, the old bitmap goes to *replaced for the caller
// to release after unlocking; *replaced is not touched otherwise, so it must start out null.
fe_tiled_bitmap_struct *image_buffer_get_data_(fe_image_buffer_struct *image, uint64_t accepted,
                                               fe_tiled_bitmap_struct **replaced) {
  if (image->cache == nullptr) {
    if (image->dximage == nullptr) return nullptr;
    image_buffer_set_cache(image, make_data(image));
    if (image->cache == nullptr) return nullptr;
  }
  // Marks the pixels as in use, which stops the collector from dropping them; every return below
  // takes it off again.
  image->use_count++;
  fe_tiled_bitmap_struct *tiled = image->cache;
  const uint32_t format = tiled->format & 0x3F;
  uint32_t wanted = format;
  // Climbs from format to format until the context accepts one. Zero ends the climb, and the limit
  // of 64 steps ends it even if the formats should form a cycle.
  for (int steps = 0; !accepts(accepted, wanted) && steps < 64; steps++) {
    wanted = fe_format_raise(wanted);
    if (wanted == 0) break;
  }
  // Either no conversion is needed or none would help; the pixels are returned in their present
  // format, so a caller may still get one outside its accepted set.
  if (wanted == format || wanted == 0 || !accepts(accepted, wanted)) {
    image->use_count--;
    return tiled;
  }
  fe_tile_handle handle{};
  fe_bitmap_struct *tile = fe_tiled_bitmap_ref(tiled, 0, 0, nullptr, nullptr, &handle);
  if (tile == nullptr) {
    image->use_count--;
    return tiled;
  }
  fe_bitmap_provider_struct *provider = fe_bitmap_provider(tile);
  // Conversion works on the first tile alone, so it is done only when that tile covers the whole
  // image. An image in several tiles keeps its format, as does one whose tile has a provider with
  // no fetch.
  if (static_cast<double>(tile->width) >= image->extent.size.width &&
      static_cast<double>(tile->height) >= image->extent.size.height &&
      (provider == nullptr || provider->fetch != nullptr)) {
    fe_bitmap_struct converted{};
    if (fe_bitmap_ensure_data(tile) && fe_bitmap_init(&converted, tile->width, tile->height, tile->depth, wanted)) {
      // The copy takes on the tile's row order before the pixels move, so both agree on which row
      // comes first.
      fe_bitmap_set_flipped(&converted, fe_bitmap_flipped_p(tile));
      fe_bitmap_copy(&converted, tile, tile->width, tile->height, tile->depth, false);
      *replaced = tiled;
      // The new tiled bitmap takes over the converted memory and frees it through its routine; if
      // it could not be made, the memory is freed on the next line.
      image_buffer_set_cache(image, fe_tiled_bitmap_new_with_bitmap(&converted, fe_tiled_bitmap_free_bitmap, nullptr));
      if (image->cache == nullptr) fe_bitmap_free(&converted);
    }
  }
  // The tile belongs to the old bitmap, which is still alive here because the caller has not yet
  // released *replaced.
  fe_tiled_bitmap_unref(handle);
  image->use_count--;
  return image->cache;
}

fe_tiled_bitmap_struct *image_buffer_get_data(fe_image_buffer_struct *image, uint64_t accepted) {
  fe_tiled_bitmap_struct *replaced = nullptr;
  pthread_mutex_lock(&image->cache_mutex);
  // The extra reference keeps the pixels valid after the unlock, even if the collector empties the
  // cache meanwhile.
  fe_tiled_bitmap_struct *data = fe_retain(image_buffer_get_data_(image, accepted, &replaced));
  pthread_mutex_unlock(&image->cache_mutex);
  fe_release(replaced);
  return data;
}

fe_texture_object_struct *image_buffer_texture_ref(fe_context_struct *context, fe_image_struct *object, DXRect *rect,
                                                   int target, int wrap, int filter, void **handle) {
  auto *image = static_cast<fe_image_buffer_struct *>(object);
  fe_tiled_bitmap_struct *replaced = nullptr;
  fe_texture_object_struct *texture = nullptr;
  // The lock is held across the load because data is borrowed from the cache, not retained.
  pthread_mutex_lock(&image->cache_mutex);
  if (fe_tiled_bitmap_struct *data = image_buffer_get_data_(image, accepted_formats(context), &replaced)) {
    // rect goes both ways: the context may change the rectangle to what the texture really covers,
    // and that is mapped back for the caller. With no pixels it is left as it was and the result
    // is null.
    DXRect in_bitmap = to_bitmap(image, *rect);
    texture = fe_context_texture_load(context, data, &in_bitmap, target, wrap, filter, handle);
    *rect = from_bitmap(image, in_bitmap);
  }
  pthread_mutex_unlock(&image->cache_mutex);
  fe_release(replaced);
  image_buffer_set_last_use(image, context->timestamp);
  return texture;
}

bool image_buffer_texture_tilable_p(fe_context_struct *context, fe_image_struct *object, int target) {
  auto *image = static_cast<fe_image_buffer_struct *>(object);
  // Answering may itself make or convert the pixels, since the answer depends on the bitmap the
  // context would get.
  fe_tiled_bitmap_struct *data = data_for(image, accepted_formats(context));
  if (data == nullptr) return false;
  bool tilable = fe_context_texture_tilable_p(context, data, target);
  image_buffer_set_last_use(image, context->timestamp);
  fe_release(data);
  return tilable;
}

void image_buffer_texture_tile_map(fe_context_struct *context, fe_image_struct *object, const fe_shape *shape,
                                   int target, int filter, fe_texture_tile_fn routine, void *info) {
  auto *image = static_cast<fe_image_buffer_struct *>(object);
  fe_tiled_bitmap_struct *data = data_for(image, accepted_formats(context));
  if (data == nullptr) return;
  // Working space to bitmap space: the origin taken off, rows turned over
  // for a flipped image.
  const double ox = image->extent.origin.x, oy = image->extent.origin.y;
  // The same mapping as to_bitmap in matrix form. For a flipped image at y 20 with height 50, y
  // becomes 70 - y, so the span 25 to 35 lands on 35 to 45.
  const DXAffineTransform m = (image->format & FE_IMAGE_FLIPPED)
                                  ? DXAffineTransformMake(1, 0, 0, -1, -ox, image->extent.size.height + oy)
                                  : DXAffineTransformMake(1, 0, 0, 1, -ox, -oy);
  fe_shape moved;
  fe_shape_init_with_shape(&moved, shape);
  fe_shape_transform(&moved, &m, 100);
  TileJob job{image, info, routine};
  fe_context_texture_tile_map(context, data, &moved, target, filter, tile_callback, &job, &m);
  // The copied shape may merely borrow the caller's region, so a region is released only when the
  // flag says the copy owns it.
  if (moved.region != nullptr && (moved.flags & FE_SHAPE_OWNS_REGION)) DXSReleaseRegion(moved.region);
  image_buffer_set_last_use(image, context->timestamp);
  fe_release(data);
}

void *image_buffer_get_DXImage(fe_context_struct *, fe_image_struct *object, const DXRect *rect) {
  auto *image = static_cast<fe_image_buffer_struct *>(object);
  if (image->dximage == nullptr || rect == nullptr) return nullptr;
  // The whole image needs no cutting, so the source itself is returned. It is retained so that, as
  // with the cut image below, the caller gets a reference of its own.
  if (DXRectEqualToRect(*rect, image->extent)) {
    image->dximage->retain();
    return image->dximage;
  }
  if (!DXRectContainsRect(image->extent, *rect)) return nullptr;
  // Into the source's rows, which run from the top.
  DXRect in_source = *rect;
  in_source.origin.x -= image->extent.origin.x;
  in_source.origin.y = image->extent.size.height - (rect->origin.y - image->extent.origin.y) - rect->size.height;
  return DXImageCreateWithImageInRect(image->dximage, in_source).leak();
}

fe_bitmap_struct *image_buffer_get_bitmap(fe_image_struct *object) {
  auto *image = static_cast<fe_image_buffer_struct *>(object);
  // A mask of zero accepts every format, so the bitmap comes back unconverted.
  fe_tiled_bitmap_struct *data = image_buffer_get_data(image, 0);
  if (data == nullptr) return nullptr;
  fe_bitmap_struct *bitmap = data->bitmap;
  // No context is at hand to supply a timestamp, so the timer the collector reads is used instead.
  image_buffer_set_last_use(image, fe_read_timer());
  // The image holds the pixels; the bitmap stays valid while it does.
  fe_release(data);
  return bitmap;
}

void image_buffer_set_shape(fe_image_struct *object, int kind, const fe_shape *shape) {
  // Only the opaque shape can be set; the extent is fixed by the pixels and the origin option.
  if (kind != 1) return;
  auto *image = static_cast<fe_image_buffer_struct *>(object);
  // Taken before the old region is released, since the shape may hold that very region, lent out
  // by buffer_get_shape. A null shape clears the opaque region.
  DXSRegionRef region = shape != nullptr ? fe_shape_region(shape) : nullptr;
  DXSReleaseRegion(image->opaque_region);
  image->opaque_region = region;
}

void image_buffer_invalidate(fe_image_struct *object, const fe_shape *shape) {
  auto *image = static_cast<fe_image_buffer_struct *>(object);
  // With no pixels made yet nothing can be stale, and the next use reads the source afresh.
  if (fe_tiled_bitmap_struct *data = existing_data(image)) {
    if (shape == nullptr) {
      fe_tiled_bitmap_invalidate(data, nullptr);  // all of it
    } else {
      DXSRegionEnumeratorRef enumerator = nullptr;
      // A shape that is a plain rectangle leaves the enumerator null, so the loop runs once; a
      // region is walked rectangle by rectangle.
      for (const DXRect *r = fe_shape_iterator_init(&enumerator, shape); r != nullptr;
           r = enumerator != nullptr ? DXSNextRect(enumerator) : nullptr) {
        const DXRect local = to_bitmap(image, *r);
        fe_tiled_bitmap_invalidate(data, &local);
      }
      if (enumerator != nullptr) DXSReleaseRegionEnumerator(enumerator);
    }
    fe_release(data);
  }
}

void image_buffer_wait_dma(fe_context_struct *context, fe_image_struct *object) {
  auto *image = static_cast<fe_image_buffer_struct *>(object);
  // The reference, not the mutex, protects the pixels during the wait, so other threads can go on
  // using the image.
  if (fe_tiled_bitmap_struct *data = existing_data(image)) {
    fe_tiled_bitmap_wait_dma(context, data);
    fe_release(data);
  }
}

bool image_buffer_test_dma(fe_context_struct *context, fe_image_struct *object) {
  auto *image = static_cast<fe_image_buffer_struct *>(object);
  fe_tiled_bitmap_struct *data = existing_data(image);
  // No pixels means no transfer can be pending, which counts as done.
  if (data == nullptr) return true;
  bool done = fe_tiled_bitmap_test_dma(context, data);
  fe_release(data);
  return done;
}
