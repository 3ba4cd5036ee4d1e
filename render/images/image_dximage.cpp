// Platform images over level 0 of render images.

#include "render/images/image_dximage.h"

#include <mutex>

#include "platform/dizuzi/image.h"
#include "render/images/image.h"
#include "render/images/pixel_format.h"
#include "toolkit/color.h"
#include "toolkit/hash_table.h"

namespace LV::Render {
namespace {

// What the table holds for one render image. seed is the content seed the platform image was made
// at; dximage is null from the time it is found stale until the entry is replaced.
struct Entry {
  DXImage *dximage;  // one reference
  uint32_t seed;
};

sys::SpinLock _image_lock;
x_hash_table *dximage_table = nullptr;  // Image* -> Entry*

// The data provider's release gives back the data use it held.
void release_bitmap(void *info, const void *, size_t) { static_cast<Image *>(info)->release_data(); }

void drop(Entry *entry) {
  if (!entry) return;
  if (entry->dximage) entry->dximage->release();
  delete entry;
}

}  // namespace

sys::SpinLock &image_lock() { return _image_lock; }

// The table is keyed by address, so the entry must go before another image can take that address.
// It is dropped after the lock, because the end of a platform image can run dx_image_deleted,
// which takes the same lock.
void forget_dximage(Image *image) {
  Entry *entry = nullptr;
  {
    std::lock_guard<sys::SpinLock> guard(_image_lock);
    if (dximage_table) entry = static_cast<Entry *>(x_hash_table_remove(dximage_table, image));
  }
  drop(entry);
}

Ref<DXImage> Image::copy_dximage() {
  DXImage *stale = nullptr;
  {
    std::lock_guard<sys::SpinLock> guard(_image_lock);
    if (!dximage_table)
      dximage_table = x_hash_table_new_(x_pointer_hash, x_pointer_compare, nullptr, nullptr, nullptr, nullptr);
    auto *entry = static_cast<Entry *>(x_hash_table_lookup(dximage_table, this, nullptr));
    if (entry && entry->seed != content_seed()) {
      stale = entry->dximage;
      entry->dximage = nullptr;
    }
    if (entry && entry->dximage) {
      Ref<DXImage> result(entry->dximage);
      return result;
    }
  }
  if (stale) stale->release();

  // Read before the pixels are handed over: if the content changes in between, the entry carries
  // the older seed and the next call makes a new image.
  const uint32_t seed = content_seed();
  const uint32_t f = format();
  // This data use passes to the provider, and release_bitmap gives it back; without a provider it
  // is given back below.
  retain_data();
  Ref<DXDataProvider> provider = DXDataProviderCreateWithData(this, data(0), data_size(), release_bitmap);
  Ref<DXImage> made;
  if (provider) {
    DXColorSpace *space = color_space() ? color_space() : LVGetColorSpace(kLVColorSpaceDisplayRGB);
    if ((format_bitmap_info(f) & kDXBitmapAlphaInfoMask) == kDXImageAlphaOnly) space = nullptr;
    made = DXImageCreate(width(0), height(0), format_bpc(f), format_bpp(f), rowbytes(0), space,
                         format_bitmap_info(f), provider.get(), nullptr, true, kDXRenderingIntentDefault);
  } else {
    release_data();
  }
  Entry *entry = nullptr;
  if (made) {
    entry = new Entry{made.get(), seed};
    made->retain();
  }
  Entry *removed = nullptr;
  {
    // Another thread may have put in its own entry meanwhile. That one is removed and dropped,
    // while its caller keeps its own reference.
    std::lock_guard<sys::SpinLock> guard(_image_lock);
    removed = static_cast<Entry *>(x_hash_table_remove(dximage_table, this));
    if (entry) x_hash_table_insert(dximage_table, this, entry);
  }
  drop(removed);
  return made;
}

}  // namespace LV::Render
