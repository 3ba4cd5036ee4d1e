// Turning platform images into render images, and the cache of the
// results. Every copy can be logged with its reason (LV_LOG_IMAGE_COPIES).

#include "render/images/image_from_dximage.h"

#include <cstring>
#include <mutex>

#include "platform/dizuzi/bitmap_context.h"
#include "platform/dizuzi/image_mask.h"
#include "platform/dizuzi/image_notification.h"
#include "render/images/image_dximage.h"
#include "render/images/pixel_format.h"
#include "toolkit/color.h"
#include "toolkit/debug_flags.h"
#include "toolkit/hash_table.h"
#include "platform/libsystem/log.h"

namespace LV::Render {
namespace {

x_hash_table *image_cache = nullptr;  // DXImage* -> Image* (one reference each)

bool logging_copies() { return LVGetDebugFlags() & kLVDebugLogImageCopies; }

#define LOG_COPY(format, ...) \
  do {                        \
    if (logging_copies()) x_log("Lumavis: copied DXImageRef %p - " format "\n", ##__VA_ARGS__); \
  } while (0)

// Runs before a platform image is deallocated, so that a later one at the same address cannot find
// its render image. The cache's reference is given up after the lock, since the last one runs the
// release function of the pixels.
void dx_image_deleted(DXImage *image, void *) {
  Image *cached = nullptr;
  {
    std::lock_guard<sys::SpinLock> guard(image_lock());
    if (image_cache) cached = static_cast<Image *>(x_hash_table_remove(image_cache, image));
  }
  if (cached) cached->unref();
}

// Gives the byte pointer back and releases the provider (info).
void provider_free(void *, void *info) {
  auto *provider = static_cast<DXDataProvider *>(info);
  DXDataProviderReleaseBytePtr(provider);
  provider->release();
}

// Fills the further levels of pixels of the image's own, makes them
// read-only and makes the image over them (which frees them when it goes);
// null, with the memory freed, when no image can be made.
Ref<Image> finish_own_image(uint32_t format, uint32_t width, uint32_t height, uint32_t levels, DXColorSpace *space,
                            uint8_t *pixels, size_t length, const size_t *rowbytes) {
  // The levels are written while the pages are still writable; a write after aligned_protect would
  // fault.
  if (levels > 1) create_image_levels(width, height, levels, format, pixels, rowbytes);
  aligned_protect(pixels, length);
  // length is the page-rounded size from aligned_malloc. It travels as the info pointer, and
  // release_aligned_pixels turns it back into the length to unmap.
  Ref<Image> made = Image::new_image(format, width, height, levels, space, pixels, rowbytes, release_aligned_pixels,
                                     reinterpret_cast<void *>(length));
  if (!made) {
    aligned_free(pixels, length);
    return nullptr;
  }
  made->change_flags(Texture::kFlagOwnMemory, 0);
  return made;
}

Ref<Image> create_image_by_copying(DXImage *image, const uint8_t *source, size_t source_rowbytes, uint32_t format,
                                   bool mipmap) {
  const uint32_t width = uint32_t(image->width());
  const uint32_t height = uint32_t(image->height());
  size_t rowbytes[Image::kMaxLevels];
  size_t total = 0;
  const uint32_t levels = compute_image_levels(width, height, format, mipmap, rowbytes, &total);
  size_t length = 0;
  auto *pixels = static_cast<uint8_t *>(aligned_malloc(total, &length));
  if (!pixels) return nullptr;
  const size_t row = size_t(width) * (format_bpp(format) / 8);
  // Rows are copied one by one because the two strides can differ. Just the pixels are taken, so
  // the padding stays zero, as the fresh pages came.
  for (uint32_t y = 0; y < height; ++y) std::memcpy(pixels + y * rowbytes[0], source + y * source_rowbytes, row);
  return finish_own_image(format, width, height, levels, image->colorSpace(), pixels, length, rowbytes);
}

// The way for pixels that cannot be used as they lie: the platform draws the image into a 32-bit
// bitmap, which settles layout, colour and decoding in one step. An image with a colour space and
// no alpha gets the format without alpha; the others, masks included, get kFormatBGRA8888.
Ref<Image> create_image_by_rendering(DXImage *image, DXColorSpace *target, bool mipmap) {
  if (image->width() > UINT32_MAX || image->height() > UINT32_MAX) return nullptr;
  const uint32_t width = uint32_t(image->width());
  const uint32_t height = uint32_t(image->height());
  DXColorSpace *own = image->colorSpace();
  const uint32_t format = (own && !DXImageHasAlpha(image)) ? kFormatBRGX8888 : kFormatBGRA8888;
  size_t rowbytes[Image::kMaxLevels];
  size_t total = 0;
  const uint32_t levels = compute_image_levels(width, height, format, mipmap, rowbytes, &total);
  size_t length = 0;
  auto *pixels = static_cast<uint8_t *>(aligned_malloc(total, &length));
  if (!pixels) return nullptr;
  DXColorSpace *space = nullptr;
  // A null target, as for masks, leaves space null; device colours are drawn into device RGB
  // instead of the target.
  if (target) space = LV_DXColorSpaceIsDevice(own) ? LVGetColorSpace(kLVColorSpaceDeviceRGB) : target;
  DXContextRef context =
      DXBitmapContextCreate(pixels, width, height, format_bpc(format), rowbytes[0], space, format_bitmap_info(format));
  if (!context) {
    aligned_free(pixels, length);
    return nullptr;
  }
  // Copy mode stores the source's alpha along with its colours instead of blending over what the
  // bitmap holds.
  DXContextSetBlendMode(context, kDXBlendModeCopy);
  DXContextDrawImage(context, DXRect{{0, 0}, {double(width), double(height)}}, image);
  // The context goes before finish_own_image makes its memory read-only.
  DXContextRelease(context);
  return finish_own_image(format, width, height, levels, space, pixels, length, rowbytes);
}

// Uses the provider's bytes in place when it can. Once a byte pointer has been obtained, every
// path gives it back, either here or through provider_free when the image goes.
Ref<Image> create_image_from_image_data(DXImage *image, DXColorSpace *space, uint32_t format, bool mipmap) {
  if (!format_is_native(format)) {
    LOG_COPY("non-native format (%d)", static_cast<void *>(image), int(format));
    return create_image_by_rendering(image, space, mipmap);
  }
  DXDataProvider *provider = image->dataProvider();
  const auto *bytes = static_cast<const uint8_t *>(DXDataProviderGetBytePtr(provider));
  if (!bytes) {
    LOG_COPY("no data pointer", static_cast<void *>(image));
    return create_image_by_rendering(image, space, mipmap);
  }
  if (image->width() > UINT32_MAX || image->height() > UINT32_MAX) {
    DXDataProviderReleaseBytePtr(provider);
    return nullptr;
  }
  if (!mipmap) {
    const size_t rowbytes = image->bytesPerRow();
    // provider_free releases the provider, so the image needs a reference of its own. When no
    // image is made provider_free does not run, and both steps are undone here.
    provider->retain();
    Ref<Image> made = Image::new_image(format, uint32_t(image->width()), uint32_t(image->height()), 1, space,
                                       const_cast<uint8_t *>(bytes), &rowbytes, provider_free, provider);
    if (!made) {
      DXDataProviderReleaseBytePtr(provider);
      provider->release();
    }
    return made;
  }
  // Further levels must follow level 0 in memory, so a mipmap request copies, even for an image so
  // small that it ends up with one level.
  LOG_COPY("mipmap generation", static_cast<void *>(image));
  Ref<Image> made = create_image_by_copying(image, bytes, image->bytesPerRow(), format, mipmap);
  DXDataProviderReleaseBytePtr(provider);
  return made;
}

}  // namespace

// Decides whether the pixels can be read directly. They can when the colour space equals the
// target and is RGB, there is no decode array and the layout is one of the six below; otherwise
// the image is rendered. An image without a colour space is a mask and has its own tests.
Ref<Image> create_image(DXImage *image, DXColorSpace *space, bool mipmap) {
  if (!image) return nullptr;
  void *const p = image;
  const uint32_t info = image->bitmapInfo();
  const int bpp = int(image->bitsPerPixel());
  const int bpc = int(image->bitsPerComponent());
  DXColorSpace *own = image->colorSpace();
  if (!own) {
    // An image mask.
    const double *decode = image->decode();
    if (!decode || decode[0] != 1 || decode[1] != 0) {
      LOG_COPY("bad decode array", p);
      return create_image_by_rendering(image, nullptr, mipmap);
    }
    if (bpp == 8 && bpc == 8 && (info & kDXBitmapAlphaInfoMask) == 0)
      return create_image_from_image_data(image, nullptr, kFormatS8, mipmap);
    LOG_COPY("bad image format (%d bpp, %d bpc, %d info)", p, bpp, bpc, int(info));
    return create_image_by_rendering(image, nullptr, mipmap);
  }
  if (!LV_DXColorSpaceEqualToColorSpace(own, space)) {
    LOG_COPY("needs color matching", p);
    return create_image_by_rendering(image, space, mipmap);
  }
  if (own->model() != kDXColorSpaceModelRGB) {
    LOG_COPY("non-RGB color model", p);
    return create_image_by_rendering(image, space, mipmap);
  }
  if (image->decode()) {
    LOG_COPY("decode or mask", p);
    return create_image_by_rendering(image, space, mipmap);
  }
  const uint32_t order = info & 0x7000;
  const uint32_t alpha = info & kDXBitmapAlphaInfoMask;
  // Signed, so that -1 can mean no match, as for alpha in the last place. For example, 32 bits per
  // pixel, 8 per component, premultiplied alpha first and little-endian order give
  // kFormatBGRA8888.
  int32_t format = -1;
  if (bpp == 16 && bpc == 5 && alpha == kDXImageAlphaNoneSkipFirst)
    format = order == kDXBitmapByteOrder16Little ? kFormatBGRX5551 : kFormatXRGB1555;
  else if (bpp == 32 && bpc == 8 && alpha == kDXImageAlphaPremultipliedFirst)
    format = order == kDXBitmapByteOrder32Little ? kFormatBGRA8888 : kFormatARGB8888;
  else if (bpp == 32 && bpc == 8 && alpha == kDXImageAlphaNoneSkipFirst)
    format = order == kDXBitmapByteOrder32Little ? kFormatBRGX8888 : kFormatXRGB8888;
  if (format < 0) {
    LOG_COPY("bad image format (%d bpp, %d bpc, %d info)", p, bpp, bpc, int(info));
    return create_image_by_rendering(image, space, mipmap);
  }
  return create_image_from_image_data(image, space, uint32_t(format), mipmap);
}

Ref<Image> copy_image(DXImage *image, DXColorSpace *space, bool mipmap) {
  if (!image) return nullptr;
  {
    std::lock_guard<sys::SpinLock> guard(image_lock());
    if (image_cache) {
      auto *entry = static_cast<Image *>(x_hash_table_lookup(image_cache, image, nullptr));
      // An entry made for mipmaps also serves a request without them, but not the other way round.
      // The flag is tested instead of the level count, as a small image has one level even when
      // mipmaps were asked for.
      if (entry && (!mipmap || (entry->flags() & Texture::kFlagMipmapRequest)) &&
          LV_DXColorSpaceEqualToColorSpace(space, entry->color_space()))
        return Ref<Image>(entry);
    }
  }
  // Registered before the first entry goes in, so that the end of a cached platform image always
  // finds the callback in place.
  static std::once_flag registered;
  std::call_once(registered, [] { DXImageAddWillDeallocateCallback(dx_image_deleted, nullptr); });
  // Made without the lock, as it may copy or draw a whole image. Two threads can both make one;
  // the later takes the earlier's place in the cache, and each caller keeps its own.
  Ref<Image> made = create_image(image, space, mipmap);
  if (!made) return nullptr;
  if (mipmap) made->change_flags(Texture::kFlagMipmapRequest, 0);
  made->retain();  // the cache's reference
  Image *replaced = nullptr;
  {
    std::lock_guard<sys::SpinLock> guard(image_lock());
    if (!image_cache)
      image_cache = x_hash_table_new_(x_pointer_hash, x_pointer_compare, nullptr, nullptr, nullptr, nullptr);
    if (image_cache) {
      replaced = static_cast<Image *>(x_hash_table_remove(image_cache, image));
      x_hash_table_insert(image_cache, image, made.get());
    }
  }
  if (!image_cache) made->unref();
  if (replaced) replaced->unref();
  return made;
}

// The returned reference is dropped at once; the cache's own keeps the image for a later
// copy_image.
void prepare_image(DXImage *image, DXColorSpace *space, bool mipmap) { copy_image(image, space, mipmap); }

}  // namespace LV::Render
