// Render images: the record, level geometry, sub-images and lifetime.

#include "render/images/image.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "render/images/image_layout.h"
#include "render/images/image_dximage.h"
#include "render/images/tile_cache.h"
#include "render/images/tiled_image.h"
#include "render/objects/notification.h"
#include "render/images/pixel_format.h"
#include "toolkit/allocator.h"
#include "platform/libsystem/log.h"

namespace LV::Render {

Image::Image(uint32_t format, uint32_t width, uint32_t height, uint32_t levels, DXColorSpace *space, void *pixels,
             ReleaseFunction release, void *info)
    : Texture(kTypeImage, uint16_t((format << kFormatShift) | (format_has_alpha(format) ? 0 : kFlagOpaque)), width,
              height, space),
      levels_(levels),
      pixels_(static_cast<uint8_t *>(pixels)),
      release_(release),
      info_(info) {}

Ref<Image> Image::new_image(uint32_t format, uint32_t width, uint32_t height, uint32_t levels, DXColorSpace *space,
                            void *pixels, const size_t *rowbytes, ReleaseFunction release, void *info) {
  if (!rowbytes || width == 0 || height == 0) return nullptr;
  if (image_layout_size(format, width, height, levels, rowbytes) == 0) return nullptr;
  void *block = x_mem_alloc_size(record_size(levels));
  if (!block) return nullptr;
  auto *image = new (block) Image(format, width, height, levels, space, pixels, release, info);
  for (uint32_t i = 0; i < levels; ++i) image->rowbytes_()[i] = rowbytes[i];
  return Ref<Image>::adopt(image);
}

Ref<Image> Image::new_image(uint32_t format, uint32_t width, uint32_t height, uint32_t levels, DXColorSpace *space,
                            Shmem *shmem, const size_t *rowbytes) {
  if (!shmem) return nullptr;
  if (ShmemBitmap *bitmap = shmem->bitmap()) {
    // The block describes its own pixels; they must be what the record
    // says and lie inside the block.
    if (!bitmap->fits(shmem->size()) || bitmap->format != format || bitmap->width != width ||
        bitmap->height != height || bitmap->levels != levels)
      return nullptr;
    size_t bitmap_rowbytes[kMaxLevels];
    for (uint32_t i = 0; i < levels; ++i) bitmap_rowbytes[i] = bitmap->lod_rowbytes(i);
    bitmap->use_count.fetch_add(1, std::memory_order_acq_rel);
    Ref<Image> image = new_image(format, width, height, levels, space, bitmap->lod_data(0), bitmap_rowbytes,
                                 release_shmem_bitmap, bitmap);
    if (!image) {
      bitmap->use_count.fetch_sub(1, std::memory_order_acq_rel);
      return nullptr;
    }
    image->set_content_seed(bitmap->seed ? bitmap->seed : 1);
    image->set_shmem(shmem);
    return image;
  }
  const size_t size = image_layout_size(format, width, height, levels, rowbytes);
  if (size == 0 || size > shmem->size()) return nullptr;
  Ref<Image> image = new_image(format, width, height, levels, space, shmem->data(), rowbytes, nullptr, nullptr);
  if (image) image->set_shmem(shmem);
  return image;
}

uint32_t Image::width(uint32_t level) const {
  return level < 32 ? std::max<uint32_t>(1, Texture::width() >> level) : 1;
}

uint32_t Image::height(uint32_t level) const {
  return level < 32 ? std::max<uint32_t>(1, Texture::height() >> level) : 1;
}

uint8_t *Image::data(uint32_t level) const {
  if (level >= levels_) return nullptr;
  uint8_t *p = pixels_;
  for (uint32_t i = 0; i < level; ++i) p += size_t(height(i)) * rowbytes_()[i];
  return p;
}

size_t Image::data_size() const {
  return image_layout_size(format(), Texture::width(), Texture::height(), levels_, rowbytes_());
}

void Image::set_shmem(Shmem *shmem) { shmem_ = Ref<Shmem>(shmem); }

bool Image::set_data_volatile(bool make_volatile) {
  if (!shmem_) return !make_volatile;
  const bool done = shmem_->set_volatile(make_volatile);
  if (done && make_volatile) post_notification(kNotificationShmemVolatilityChanged, shmem_.get(), nullptr, false);
  return done;
}

bool Image::implicitly_opaque() const { return !format_has_alpha(format()); }

void Image::show(int, uint32_t) const {
  x_log("(image [%d %d] [%d] %s)", int(Texture::width()), int(Texture::height()), int(levels_),
        format_name(format()));
}

Ref<Image> Image::copy_subimage(uint32_t level, uint32_t x, uint32_t y, uint32_t w, uint32_t h, bool top_down) {
  if (level >= levels_) return nullptr;
  const uint32_t lw = width(level);
  const uint32_t lh = height(level);
  if (x >= lw || y >= lh) return nullptr;
  w = std::min(w, lw - x);
  h = std::min(h, lh - y);
  if (w == 0 || h == 0) return nullptr;
  const size_t rb = rowbytes_()[level];
  const uint32_t row = top_down ? y : lh - y - h;
  uint8_t *pixels = data(level) + size_t(row) * rb + size_t(x) * (format_bpp(format()) / 8);
  retain_data();
  Ref<Image> sub = new_image(format(), w, h, 1, color_space(), pixels, &rb, release_image_data, this);
  if (!sub) release_data();
  return sub;
}

TiledTexture *Image::tiled_texture(bool top_down) {
  std::atomic<TiledTexture *> &slot = tiled_[top_down ? 1 : 0];
  if (TiledTexture *view = slot.load(std::memory_order_acquire)) return view;
  TiledImage *made = TiledImage::new_tiled_image(this, top_down);
  if (!made) return nullptr;
  TiledTexture *expected = nullptr;
  if (slot.compare_exchange_strong(expected, made, std::memory_order_acq_rel)) return made;
  // Another thread made one first.
  made->unref();
  return expected;
}

void Image::finalize() {
  if (attachment_) {
    BQRelease(attachment_);
    attachment_ = nullptr;
  }
  for (auto &slot : tiled_) {
    if (TiledTexture *view = slot.exchange(nullptr, std::memory_order_acq_rel)) {
      static_cast<TiledImage *>(view)->image_will_deallocate();
      view->unref();
    }
  }
  post_notification(kNotificationObjectDeleted, this, nullptr, true);
  forget_dximage(this);
  tile_caches_image_deleted(this);
  release_data();
}

void Image::release_data() {
  if (data_uses_.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  const uint32_t levels = levels_;
  this->~Image();
  x_mem_dealloc_size(record_size(levels), this);
}

Image::~Image() {
  if (release_) release_(pixels_, info_);
}

void Image::operator delete(void *) noexcept {
  // Never reached: the last data use frees the record.
}

void release_image_data(void *, void *info) { static_cast<Image *>(info)->release_data(); }

}  // namespace LV::Render
