// Updating a backing store: choosing the area and the back buffer,
// copying forward what the last update redrew, drawing each level and
// swapping the buffers.

#include <cmath>
#include <mutex>
#include <vector>

#include "helvin/LVDebug.h"
#include "render/images/pixel_format.h"
#include "server/backing_store/backing_store.h"
#include "server/backing_store/bitmap_context_cache.h"
#include "toolkit/debug_flags.h"
#include "platform/libsystem/log.h"

namespace {

using LV::Render::Shmem;
using LV::Render::ShmemBitmap;

void replace_region(DXSRegionRef *slot, DXSRegionRef region) {
  if (*slot) DXSReleaseRegion(*slot);
  *slot = region;
}

uint32_t use_count(const Shmem *shmem) {
  const ShmemBitmap *bitmap = shmem ? shmem->bitmap() : nullptr;
  return bitmap ? bitmap->use_count.load(std::memory_order_acquire) : 0;
}

void delete_back_buffer(LVBackingStore *s) {
  s->back = nullptr;
  s->back_space = nullptr;
}

// Front and back exchange places with their colour spaces; the images
// over the old front go.
void swap_buffers(LVBackingStore *s) {
  std::swap(s->front, s->back);
  std::swap(s->front_space, s->back_space);
  s->render_image = nullptr;
  s->dximage = nullptr;
}

// The region's rectangles scaled by the level's factors, as the clip.
void clip_to_region(DXContextRef context, DXSRegionRef region, double sx, double sy) {
  DXSRegionEnumeratorRef e = DXSRegionEnumerator(region);
  if (!e) return;
  std::vector<DXRect> rects;
  while (const DXRect *r = DXSNextRect(e))
    rects.push_back(DXRect{{r->origin.x * sx, r->origin.y * sy}, {r->size.width * sx, r->size.height * sy}});
  DXSReleaseRegionEnumerator(e);
  DXContextClipToRects(context, rects.data(), rects.size());
}

}  // namespace

void LVBackingStoreUpdate(LVBackingStoreRef s, size_t width, size_t height, uint32_t flags,
                          LVBackingStoreDrawCallback callback, void *info) {
  if (!s || width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX) return;
  std::unique_lock<std::mutex> lock(s->mutex);
  // 1. One update at a time; a draw callback updating its own store returns.
  while (s->updating != std::thread::id()) {
    if (s->updating == std::this_thread::get_id()) return;
    s->cond.wait(lock);
  }

  // 2. The area: everything, or the dirty part of the rectangle.
  const DXRect whole{{0, 0}, {double(width), double(height)}};
  bool full = (s->flags & kLVBackingStoreFullRedraw) != 0;
  DXSRegionRef region = nullptr;
  if (!full) {
    if ((s->flags & kLVBackingStoreUpToDate) || !s->dirty) return;
    if (DXSRectInRegion(s->dirty, &whole)) {
      full = true;
    } else {
      if (DXSIntersectRegionWithRect(s->dirty, &whole, &region) != kDXSErrorSuccess || !region) return;
      if (DXSRegionIsEmpty(region)) {
        DXSReleaseRegion(region);
        return;
      }
    }
  }
  // 3. A volatile store may have lost its pixels: everything is redrawn.
  const bool was_volatile = (s->flags & kLVBackingStoreVolatile) != 0;
  if (was_volatile) {
    full = true;
    replace_region(&region, nullptr);
  }

  // 4. The back buffer: kept when the render side lets go of it and it fits.
  const uint32_t format = (flags & kLVBackingStoreOpaque) ? LV::Render::kFormatBRGX8888 : LV::Render::kFormatBGRA8888;
  const bool mipmapped = (flags & kLVBackingStoreMipmap) != 0;
  if (full && !s->back && s->front && use_count(s->front.get()) == 0) swap_buffers(s);
  if (s->back) {
    const ShmemBitmap *b = s->back->bitmap();
    const bool fits = b && use_count(s->back.get()) == 0 && b->format == format && b->width == width &&
                      b->height == height && (!mipmapped || b->levels > 1);
    if (fits) {
      if (!s->back->set_volatile(false)) {
        // Purged meanwhile: a new buffer, and the whole front copied forward.
        delete_back_buffer(s);
        replace_region(&s->update_region, nullptr);
      }
    } else {
      if ((LVGetDebugFlags() & kLVDebugLogTripleBuffering) && use_count(s->back.get()) != 0)
        x_log("Lumavis: triple buffered backing store %p\n", static_cast<void *>(s));
      delete_back_buffer(s);
    }
  }
  // 5. A new back buffer comes zero-filled.
  if (!s->back) {
    s->back = Shmem::new_bitmap(format, uint32_t(width), uint32_t(height),
                                LVBackingStoreLevelCount(width, height, mipmapped));
    if (!s->back) {
      replace_region(&region, nullptr);
      return;
    }
    flags &= ~uint32_t(kLVBackingStoreClear);
    replace_region(&s->update_region, nullptr);
  }
  if (was_volatile) s->flags &= uint8_t(~kLVBackingStoreVolatile);

  // 6. The colour space the back buffer is drawn in.
  if (s->back_space.get() != s->space.get()) {
    s->back_space = s->space;
    if (s->back_space.get() != s->front_space.get()) replace_region(&s->update_region, nullptr);
  }

  // 7. Copy forward what the front has and this update does not redraw.
  ShmemBitmap *back = s->back->bitmap();
  if (full) {
    if (flags & kLVBackingStoreClear) back->fill_pixels(0, nullptr);
  } else {
    if (s->front && s->front.get() != s->back.get()) {
      const ShmemBitmap *front = s->front->bitmap();
      DXSRegionRef source = nullptr;
      if (s->update_region) {
        source = DXSRetainRegion(s->update_region);
      } else if (front) {
        source = DXSNewRegionWithRect(0, 0, int32_t(std::min(front->width, back->width)),
                                      int32_t(std::min(front->height, back->height)));
      }
      DXSRegionRef copy = nullptr;
      if (source && DXSDiffRegion(source, region, &copy) == kDXSErrorSuccess && copy) {
        back->copy_pixels(front, copy);
        DXSReleaseRegion(copy);
      }
      if (source) DXSReleaseRegion(source);
    }
    if (flags & kLVBackingStoreClear) back->fill_pixels(0, region);
  }

  // 8. The store is up to date; this update's region is the next one's
  // copy-forward region.
  replace_region(&s->dirty, nullptr);
  s->flags = uint8_t((s->flags | kLVBackingStoreUpToDate) & ~kLVBackingStoreFullRedraw);
  replace_region(&s->update_region, region);

  // 9. Each level: derived from the one above, or drawn.
  // The buffer, its space and the region are kept while the lock is let go.
  Ref<Shmem> target = s->back;
  Ref<DXColorSpace> space = s->back_space;
  DXSRegionRef clip = region ? DXSRetainRegion(region) : nullptr;
  for (uint32_t level = 0; level < back->levels; ++level) {
    const uint32_t lw = back->lod_width(level), lh = back->lod_height(level);
    if ((flags & kLVBackingStoreDeriveLevels) && mipmapped && level > 0) {
      LVDownsampleImage(format, back->lod_data(level - 1), back->lod_rowbytes(level - 1), back->lod_width(level - 1),
                        back->lod_height(level - 1), back->lod_data(level), back->lod_rowbytes(level), 0, 0, 0, lw,
                        lh);
      continue;
    }
    DXContextRef context = LVGetCachedDXBitmapContext(back->lod_data(level), lw, lh, format,
                                                      back->lod_rowbytes(level), space.get());
    if (!context) continue;
    const double sx = double(lw) / double(width), sy = double(lh) / double(height);
    if (clip) clip_to_region(context, clip, level ? sx : 1, level ? sy : 1);
    if (level > 0) DXContextScaleCTM(context, sx, sy);
    s->updating = std::this_thread::get_id();
    lock.unlock();
    if (callback) {
      try {
        callback(context, info);
      } catch (...) {
        // The store is left consistent for other updaters before the
        // exception goes on.
        lock.lock();
        s->updating = std::thread::id();
        s->flags |= kLVBackingStoreFullRedraw;
        LVReleaseCachedDXBitmapContext(context);
        if (clip) DXSReleaseRegion(clip);
        s->cond.notify_all();
        throw;
      }
    }
    lock.lock();
    s->updating = std::thread::id();
    LVReleaseCachedDXBitmapContext(context);
  }

  if (clip) DXSReleaseRegion(clip);

  // 10. The drawn buffer becomes the front.
  __atomic_fetch_add(&back->seed, 1u, __ATOMIC_ACQ_REL);
  swap_buffers(s);
  s->last_use = 0;
  s->countdown = 6;
  s->cond.notify_all();
}
