// Backing stores: making and finalising them, the global list, colour
// space, invalidation, volatility and the images over the front buffer.

#include "server/backing_store/backing_store.h"

#include <mutex>

#include "platform/libsystem/spin_lock.h"
#include "platform/razador/string.h"
#include "render/images/image_from_dximage.h"
#include "toolkit/color.h"

MR_DEFINE_CLASS(LVBackingStore, MRObject)

namespace lv_backing_store {

// Guards the list head and the next and previous links of the stores on it; the other fields are
// under the store's own mutex. The collection try-locks that mutex while holding this lock, so it
// does not wait there.
sys::SpinLock buffer_list_lock;
LVBackingStore *buffer_list = nullptr;

}  // namespace lv_backing_store

using lv_backing_store::buffer_list;
using lv_backing_store::buffer_list_lock;

namespace {

// The caller holds the store's mutex. Both images are made over the front buffer, so they have to
// go when it does.
void release_images(LVBackingStore *s) {
  s->render_image = nullptr;
  s->dximage = nullptr;
}

}  // namespace

BQTypeID LVBackingStoreGetTypeID() {
  static const BQTypeID id = bq::typeIDForClass(LVBackingStore::classRecord());
  return id;
}

BQTypeID LVBackingStore::bqTypeID() const { return LVBackingStoreGetTypeID(); }

Ref<MRString> LVBackingStore::description() const {
  return MRString::stringWithFormat("<LVBackingStore %p>", static_cast<const void *>(this));
}

LVBackingStore::~LVBackingStore() {
  {
    std::lock_guard<sys::SpinLock> guard(buffer_list_lock);
    // A store without a previous one is either the head or was never linked; the test against
    // buffer_list tells these apart and leaves the list alone in the second case.
    if (previous) {
      previous->next = next;
    } else if (buffer_list == this) {
      buffer_list = next;
    }
    if (next) next->previous = previous;
  }
  if (dirty) DXSReleaseRegion(dirty);
  if (update_region) DXSReleaseRegion(update_region);
}

Ref<LVBackingStore> LVBackingStoreCreate() {
  Ref<LVBackingStore> store = MRMake<LVBackingStore>();
  if (!store) return nullptr;
  store->space = Ref<DXColorSpace>(LVGetColorSpace(kLVColorSpaceDisplayRGB));
  std::lock_guard<sys::SpinLock> guard(buffer_list_lock);
  // The list holds plain pointers, not references, so being on it does not keep a store alive; the
  // destructor takes the store off again.
  store->next = buffer_list;
  if (buffer_list) buffer_list->previous = store.get();
  buffer_list = store.get();
  return store;
}

bool LVBackingStoreIsBackingStore(const MRObject *object) {
  return object && object->isKindOfClass(LVBackingStore::classRecord());
}

bool LVBackingStoreSetColorSpace(LVBackingStoreRef s, DXColorSpace *space) {
  if (!s) return false;
  std::lock_guard<std::mutex> guard(s->mutex);
  // Two null spaces count as the same, while null against a space is a change.
  if (s->space.get() == space || (s->space && space && DXColorSpaceEqualToColorSpace(s->space.get(), space)))
    return false;
  s->space = Ref<DXColorSpace>(space);
  // Enough by itself: an update looks at the full redraw flag before the up-to-date flag.
  s->flags |= kLVBackingStoreFullRedraw;
  return true;
}

DXColorSpace *LVBackingStoreGetColorSpace(LVBackingStoreRef s) {
  if (!s) return nullptr;
  std::lock_guard<std::mutex> guard(s->mutex);
  return s->space.get();
}

void LVBackingStoreInvalidate(LVBackingStoreRef s, const DXRect *rect) {
  if (!s) return;
  std::lock_guard<std::mutex> guard(s->mutex);
  if (!rect) {
    s->flags = uint8_t((s->flags | kLVBackingStoreFullRedraw) & ~kLVBackingStoreUpToDate);
    return;
  }
  if (!s->dirty) s->dirty = DXSNewEmptyRegion();
  DXSRegionRef merged = nullptr;
  // The union comes back as a separate region, so the old one is released only once the new one
  // exists.
  if (s->dirty && DXSUnionRegionWithRect(s->dirty, rect, &merged) == kDXSErrorSuccess && merged) {
    DXSReleaseRegion(s->dirty);
    s->dirty = merged;
  } else if (!s->dirty || !merged) {
    // Without memory for the shape the whole store is redrawn instead.
    s->flags |= kLVBackingStoreFullRedraw;
  }
  // Without this the next update would return before looking at the dirty region.
  s->flags &= uint8_t(~kLVBackingStoreUpToDate);
}

LV::Render::Image *LVBackingStoreGetRenderImage(LVBackingStoreRef s) {
  if (!s) return nullptr;
  std::lock_guard<std::mutex> guard(s->mutex);
  // A volatile store's pixels may be purged at any moment, so no image over them is handed out.
  if ((s->flags & kLVBackingStoreVolatile) || !s->front) return nullptr;
  if (!s->render_image) {
    const LV::Render::ShmemBitmap *bitmap = s->front->bitmap();
    if (!bitmap) return nullptr;
    // Uses front_space, the space the front was drawn in; space may have been changed since and
    // takes effect with the next update.
    s->render_image = LV::Render::Image::new_image(bitmap->format, bitmap->width, bitmap->height, bitmap->levels,
                                                   s->front_space.get(), s->front.get(), nullptr);
  }
  return s->render_image.get();
}

DXImage *LVBackingStoreGetDXImage(LVBackingStoreRef s) {
  if (!s) return nullptr;
  // Called before the lock is taken because it locks the same mutex, which is not recursive.
  LV::Render::Image *image = LVBackingStoreGetRenderImage(s);
  if (!image) return nullptr;
  std::lock_guard<std::mutex> guard(s->mutex);
  // The render image may have been dropped by an update meanwhile.
  if (s->render_image.get() != image) return nullptr;
  if (!s->dximage) s->dximage = image->copy_dximage();
  return s->dximage.get();
}

DXSRegionRef LVBackingStoreCopyUpdateRegion(LVBackingStoreRef s) {
  if (!s) return nullptr;
  std::lock_guard<std::mutex> guard(s->mutex);
  return s->update_region ? DXSCopyRegion(s->update_region) : nullptr;
}

bool LVBackingStoreIsVolatile(LVBackingStoreRef s) {
  if (!s) return false;
  std::lock_guard<std::mutex> guard(s->mutex);
  return (s->flags & kLVBackingStoreVolatile) != 0;
}

bool LVBackingStoreSetVolatile(LVBackingStoreRef s, bool is_volatile) {
  if (!s) return true;
  std::lock_guard<std::mutex> guard(s->mutex);
  if (bool(s->flags & kLVBackingStoreVolatile) == is_volatile) return true;
  if (is_volatile) {
    s->flags |= kLVBackingStoreVolatile;
    // Zero means not yet stamped: the next collection that gets the store's lock puts its own time
    // here, and the idle periods count from then. Stamped at 100, the front becomes purgeable in a
    // collection after 100.35.
    s->last_use = 0;
    // Limits how often the collection comes back for a buffer the render side still holds: each
    // such visit takes one off, and at 0 the store asks for no more revisits.
    s->countdown = 6;
    return true;
  }
  s->flags &= uint8_t(~kLVBackingStoreVolatile);
  // Taking the buffer back fails when its pixels were purged. The images, the buffer, its space
  // and the region describing its last update then go together.
  if (s->front && !s->front->set_volatile(false)) {
    release_images(s);
    s->front = nullptr;
    s->front_space = nullptr;
    if (s->update_region) DXSReleaseRegion(s->update_region);
    s->update_region = nullptr;
    // The next update must redraw everything, even when nothing was
    // invalidated: there is nothing left to show.
    s->flags = uint8_t((s->flags | kLVBackingStoreFullRedraw) & ~kLVBackingStoreUpToDate);
    return false;
  }
  return true;
}

uint32_t LVBackingStoreLevelCount(size_t width, size_t height, bool mipmapped) {
  if (!mipmapped) return 1;
  uint32_t levels = 1;
  // Halves both sides until they are at most 8: 100 by 40 goes through 50 by 20, 25 by 10 and 12
  // by 5 to 6 by 2, which is 5 levels unless kMaxLevels stops it sooner.
  while ((width > 8 || height > 8) && levels < LV::Render::ShmemBitmap::kMaxLevels) {
    width /= 2;
    height /= 2;
    ++levels;
  }
  return levels;
}

size_t LVBackingStoreCount() {
  // Held for the whole walk, so that no store is linked or unlinked under it.
  std::lock_guard<sys::SpinLock> guard(buffer_list_lock);
  size_t n = 0;
  for (LVBackingStore *s = buffer_list; s; s = s->next) ++n;
  return n;
}
