// Render images: bitmaps in one of the render pixel formats with optional
// mipmap levels, over memory of their own, caller memory or a shared-memory
// block. The pixel memory outlives the image while other users (an encoded
// message, a platform image, a sub-image) still hold a data use.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "helvin/Boquel.h"
#include "render/coding/coder.h"
#include "render/images/image_texture.h"
#include "render/coding/shmem.h"

class DXImage;

namespace LV::Render {

class Image : public Texture {
 public:
  static constexpr uint32_t kMaxLevels = 32;

  // A new image over pixels (level 0, every further level right after the
  // one before), or null when the row bytes are missing, the size is 0 or
  // the format or level count is unusable; the caller then still owns the
  // pixels. The release function runs with (pixels, info) when the pixel
  // memory is let go.
  static Ref<Image> new_image(uint32_t format, uint32_t width, uint32_t height, uint32_t levels, DXColorSpace *space,
                              void *pixels, const size_t *rowbytes, ReleaseFunction release, void *info);
  // A new image over a shared-memory block: the pixels of a bitmap block,
  // or the block's memory otherwise (the image holds a reference to the
  // block). Null when the description does not fit the block.
  static Ref<Image> new_image(uint32_t format, uint32_t width, uint32_t height, uint32_t levels, DXColorSpace *space,
                              Shmem *shmem, const size_t *rowbytes);
  // Reads an image record (after its type byte); null on error.
  static Ref<Image> decode(Decoder &decoder);

  uint32_t format() const { return (flags() & kFormatMask) >> kFormatShift; }
  uint32_t levels() const { return levels_; }
  uint32_t width(uint32_t level) const;
  uint32_t height(uint32_t level) const;
  using Texture::height;
  using Texture::width;
  size_t rowbytes(uint32_t level) const { return level < levels_ ? rowbytes_()[level] : 0; }
  // Null past the last level.
  uint8_t *data(uint32_t level) const;
  // Every level but the last in full, then the last up to its last pixel.
  size_t data_size() const;

  Shmem *shmem() const { return shmem_.get(); }
  void set_shmem(Shmem *shmem);
  // Without a block: the negation of the request; else the block's answer.
  bool set_data_volatile(bool make_volatile);

  // Uses of the pixel memory outside the image.
  void retain_data() { data_uses_.fetch_add(1, std::memory_order_acq_rel); }
  // The last use destroys the image.
  void release_data();

  // A retained platform image over level 0, cached per image while the
  // content seed stays the same; null when none can be made.
  Ref<DXImage> copy_dximage();
  // A one-level image over a rectangle of the level (clipped to it; rows
  // counted from the top when top_down, else from the bottom), sharing the
  // pixels; null when the level or origin lies outside or nothing is left.
  Ref<Image> copy_subimage(uint32_t level, uint32_t x, uint32_t y, uint32_t width, uint32_t height, bool top_down);

  Type type() const override { return kTypeImage; }
  void finalize() override;
  void encode(Encoder &encoder) override;
  void foreach_shmem(ShmemFunction function, void *info) override;
  void show(int indent, uint32_t flags) const override;
  bool implicitly_opaque() const override;
  TiledTexture *tiled_texture(bool top_down) override;

  // Images are sized records freed by their last data use, never deleted.
  static void operator delete(void *block) noexcept;

 protected:
  ~Image() override;

 private:
  Image(uint32_t format, uint32_t width, uint32_t height, uint32_t levels, DXColorSpace *space, void *pixels,
        ReleaseFunction release, void *info);
  static size_t record_size(uint32_t levels) { return sizeof(Image) + size_t(levels) * sizeof(uint64_t); }
  size_t *rowbytes_() const { return reinterpret_cast<size_t *>(const_cast<Image *>(this) + 1); }

  uint32_t levels_;
  std::atomic<uint32_t> data_uses_{1};
  uint8_t *pixels_;
  ReleaseFunction release_;
  void *info_;
  Ref<Shmem> shmem_;
  BQTypeRef attachment_ = nullptr;
  std::atomic<TiledTexture *> tiled_[2] = {nullptr, nullptr};
};

static_assert(sizeof(Image) % sizeof(uint64_t) == 0, "row bytes follow the record");

// Level layout (compute_image_levels): the level count, each level's row
// bytes (up to 32 entries) and the total byte count. Without mipmap, for
// formats 6 and 7, and for sizes below 9 × 9 one level.
uint32_t compute_image_levels(uint32_t width, uint32_t height, uint32_t format, bool mipmap, size_t *rowbytes,
                              size_t *total);
// Fills every level after the first from the one before.
void create_image_levels(uint32_t width, uint32_t height, uint32_t levels, uint32_t format, uint8_t *pixels,
                         const size_t *rowbytes);

// Page-aligned pixel memory, counted in the image bytes.
void *aligned_malloc(size_t size, size_t *length);
void aligned_free(void *address, size_t length);
// Read-only, also as the pages' maximum protection.
void aligned_protect(void *address, size_t length);
size_t aligned_size(void *address, size_t length);
// Release function of images over aligned_malloc memory (info: the length).
void release_aligned_pixels(void *pixels, void *info);

// Release function of sub-images: gives back one data use of the image
// given as info.
void release_image_data(void *pixels, void *info);

}  // namespace LV::Render

// Draws the whole source into (x, y, w, h) of a destination of
// ceil(x + w) × ceil(y + h) pixels. Flags: 1 no alpha clamp, 2 the good
// filter, 4 no fallback drawing for other formats.
extern "C" void LVDownsampleImage(uint32_t format, const void *source, size_t source_rowbytes, size_t source_width,
                                  size_t source_height, void *destination, size_t destination_rowbytes,
                                  uint32_t flags, double x, double y, double w, double h);
