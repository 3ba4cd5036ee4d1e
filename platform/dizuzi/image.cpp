/*
 * Checks a pixel layout against its colour space and data provider before an image object is made,
 * so a refused description gives an empty Ref and no half-filled image. Cropping copies the wanted
 * rows into a new provider and then passes through the same checks. Images also carry a list of
 * keyed objects. Image blocks stand apart from this: plain heap records that the caller creates
 * and must release by hand.
 */
#include "platform/dizuzi/image.h"

#include <cstring>
#include <new>
#include <vector>

#include "platform/dizuzi/geometry.h"
#include "platform/dizuzi/image_notification.h"
#include "platform/dizuzi/image_provider.h"

MR_DEFINE_CLASS(DXImage, MRObject)

DXImage::~DXImage() { DXImagePostWillDeallocate(this); }

// The cast is unchecked, so image_provider_ must hold nothing but a DXImageProvider or null.
DXImageProvider *DXImage::imageProvider() const { return static_cast<DXImageProvider *>(image_provider_.get()); }

void DXImage::setProperty(const char *key, MRObject *value) {
  if (key == nullptr) return;
  // A linear search comparing key text, not pointers; each key occurs at most once because a match
  // is replaced in place.
  for (auto it = properties_.begin(); it != properties_.end(); ++it) {
    if (it->first != key) continue;
    if (value == nullptr)
      properties_.erase(it);
    else
      it->second = Ref<MRObject>(value);
    // Leaving at once matters after erase, which invalidates the iterator.
    return;
  }
  // A null value for an absent key changes nothing.
  if (value != nullptr) properties_.emplace_back(key, Ref<MRObject>(value));
}

MRObject *DXImage::property(const char *key) const {
  if (key == nullptr) return nullptr;
  // The pointer returned is the list's own; replacing or removing the property drops the reference
  // behind it.
  for (const auto &[name, value] : properties_)
    if (name == key) return value.get();
  return nullptr;
}

void DXImageSetProperty(DXImageRef image, const char *key, MRObject *value) {
  if (image != nullptr) image->setProperty(key, value);
}

MRObject *DXImageGetProperty(DXImageRef image, const char *key) {
  return image != nullptr ? image->property(key) : nullptr;
}

class DXImageBlock {
 public:
  void *data = nullptr;
  size_t bytes_per_row = 0;
  void *info = nullptr;
  // Without callbacks from the caller, the null release makes destruction skip the call.
  DXImageBlockCallbacks callbacks{0, nullptr};
  DXRect rect{};
};

namespace {

bool valid_bits_per_component(size_t bpc) {
  return bpc == 1 || bpc == 2 || bpc == 4 || bpc == 8 || bpc == 16 || bpc == 32;
}

}  // namespace

Ref<DXImage> DXImageCreate(size_t width, size_t height, size_t bits_per_component,
                           size_t bits_per_pixel, size_t bytes_per_row, DXColorSpaceRef space,
                           uint32_t bitmap_info, DXDataProvider *provider, const double *decode,
                           bool should_interpolate, DXColorRenderingIntent intent) {
  // Packed 16-bit RGB has 5 bits per component.
  const bool packed_555 = bits_per_component == 5 && bits_per_pixel == 16;
  if (width == 0 || height == 0 || provider == nullptr ||
      !(valid_bits_per_component(bits_per_component) || packed_555)) {
    return Ref<DXImage>();
  }
  // The mask admits 0 to 31, but only 0 to 7 are placements, hence the range check that follows.
  const uint32_t alpha = bitmap_info & kDXBitmapAlphaInfoMask;
  if (alpha > kDXImageAlphaOnly) return Ref<DXImage>();
  size_t components = alpha == kDXImageAlphaOnly ? 0 : (space ? space->componentCount() : 0);
  // Alpha-only pixels must come without a colour space, and all others need one with at least one
  // component.
  if (alpha == kDXImageAlphaOnly && space != nullptr) return Ref<DXImage>();
  if (alpha != kDXImageAlphaOnly && components == 0) return Ref<DXImage>();
  const size_t colour_components = components;
  // A skipped alpha byte takes room too: three 8-bit colours with kDXImageAlphaNoneSkipLast need
  // 32 bits per pixel, not 24.
  if (alpha != kDXImageAlphaNone) components++;
  // Past this test bits_per_pixel is at least 1, so the division below cannot be by zero.
  if (packed_555 ? colour_components != 3 : bits_per_pixel < components * bits_per_component)
    return Ref<DXImage>();
  // Rows and the bytes behind them, without overflow.
  if (width > SIZE_MAX / bits_per_pixel) return Ref<DXImage>();
  // Rounds up to whole bytes: 10 pixels of 1 bit take 2 bytes.
  const size_t row = (width * bits_per_pixel + 7) / 8;
  if (bytes_per_row < row) return Ref<DXImage>();
  if (height - 1 > (SIZE_MAX - row) / bytes_per_row) return Ref<DXImage>();
  // The last row needs no padding: 3 rows of 12 used bytes, 16 apart, need 2 * 16 + 12 = 44 bytes,
  // not 48.
  if (provider->size() < (height - 1) * bytes_per_row + row) return Ref<DXImage>();

  Ref<DXImage> image = MRMake<DXImage>();
  image->width_ = width;
  image->height_ = height;
  image->bits_per_component_ = bits_per_component;
  image->bits_per_pixel_ = bits_per_pixel;
  image->bytes_per_row_ = bytes_per_row;
  image->bitmap_info_ = bitmap_info;
  image->space_ = Ref<DXColorSpace>(space);
  image->provider_ = Ref<DXDataProvider>(provider);
  image->interpolate_ = should_interpolate;
  image->intent_ = intent;
  if (decode != nullptr) {
    image->has_decode_ = true;
    // Two values per colour component, none for alpha, bounded by the eight slots of decode_.
    for (size_t i = 0; i < 2 * colour_components && i < 8; i++) image->decode_[i] = decode[i];
  }
  return image;
}

Ref<DXImage> DXImageCreateWithImageInRect(DXImageRef image, DXRect rect) {
  if (image == nullptr || image->isMask() || image->bitsPerPixel() % 8 != 0 || image->dataProvider() == nullptr)
    return Ref<DXImage>();
  const DXRect whole = {{0, 0}, {static_cast<double>(image->width()), static_cast<double>(image->height())}};
  // After the intersection the offsets are not negative and the rows stay inside the source, which
  // the casts and copies below rely on.
  rect = DXRectIntersection(DXRectIntegral(rect), whole);
  if (DXRectIsEmpty(rect)) return Ref<DXImage>();
  const auto *bytes = static_cast<const uint8_t *>(image->dataProvider()->bytes());
  if (bytes == nullptr) return Ref<DXImage>();
  const size_t x = static_cast<size_t>(rect.origin.x), y = static_cast<size_t>(rect.origin.y);
  const size_t width = static_cast<size_t>(rect.size.width), height = static_cast<size_t>(rect.size.height);
  const size_t pixel = image->bitsPerPixel() / 8, row = width * pixel, stride = image->bytesPerRow();
  std::vector<uint8_t> copy(row * height);
  // With 4-byte pixels, a stride of 40 and a corner at x 2, y 1, copying starts at byte 1 * 40 + 2
  // * 4 = 48. Source padding is dropped, so the new image's bytes per row is row.
  for (size_t j = 0; j < height; j++) std::memcpy(&copy[j * row], bytes + (y + j) * stride + x * pixel, row);
  Ref<DXDataProvider> provider = DXDataProviderCreateWithCopyOfData(copy.data(), copy.size());
  if (!provider) return Ref<DXImage>();
  return DXImageCreate(width, height, image->bitsPerComponent(), image->bitsPerPixel(), row, image->colorSpace(),
                       image->bitmapInfo(), provider.get(), image->decode(), image->shouldInterpolate(),
                       image->renderingIntent());
}

DXImageBlockRef DXImageBlockCreate(void *data, size_t bytes_per_row, void *info,
                                   const DXImageBlockCallbacks *callbacks, DXRect rect) {
  if (data == nullptr) return nullptr;
  DXImageBlock *block = new (std::nothrow) DXImageBlock();
  if (block == nullptr) return nullptr;
  block->data = data;
  block->bytes_per_row = bytes_per_row;
  block->info = info;
  // The record is copied, so the caller's may go away after this call.
  if (callbacks != nullptr) block->callbacks = *callbacks;
  block->rect = rect;
  return block;
}

void *DXImageBlockGetData(DXImageBlockRef block) { return block ? block->data : nullptr; }
size_t DXImageBlockGetBytesPerRow(DXImageBlockRef block) { return block ? block->bytes_per_row : 0; }
DXRect DXImageBlockGetRect(DXImageBlockRef block) { return block ? block->rect : DXRect{}; }

void DXImageBlockRelease(DXImageBlockRef block) {
  if (block == nullptr) return;
  // The routine gets info, not data, and runs while the block still exists; the pixel memory
  // itself is not freed here.
  if (block->callbacks.release != nullptr) block->callbacks.release(block->info);
  delete block;
}
