/*
 * Makes images whose pixels a client callback supplies on demand, and flattens the blocks it
 * returns into BGRA rows. A provider keeps the callbacks and the client's info; an image made from
 * it carries only the layout and a reference to the provider. Reading such an image calls
 * copyImageBlockSet, passes the set to DXImageBlockSetCopyPremultipliedBGRA and then releases it.
 * That function wraps each block's memory in a temporary image and hands it to
 * DXImageCopyPremultipliedBGRA, so layouts and colour matching are dealt with in one place.
 */
#include "platform/dizuzi/image_provider.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "platform/dizuzi/data_provider.h"
#include "platform/dizuzi/image_pixels.h"

MR_DEFINE_CLASS(DXImageProvider, MRObject)

const char *const kDXImageProviderAlphaIsPremultiplied = "kDXImageProviderAlphaIsPremultiplied";
const char *const kDXImageProviderSupportsMultipleResolutions = "kDXImageProviderSupportsMultipleResolutions";

// Owns its blocks but holds them as plain pointers, so they are freed by DXImageBlockSetRelease
// and not by the vector. Deleting a set directly would leak them and skip the client's
// releaseInfo.
class DXImageBlockSet {
 public:
  std::vector<DXImageBlockRef> blocks;
  void *info = nullptr;
  DXImageBlockSetCallbacks callbacks{0, nullptr};
  DXRect rect{};
  DXSize size{};
};

namespace {

// The layout of block pixels of bpc bits: premultiplied RGBA, 16-bit
// integers and floats in little-endian order.
uint32_t block_bitmap_info(size_t bpc) {
  // Both the provider's image and the temporary images over its blocks take their layout from
  // here, so the two cannot disagree.
  uint32_t info = kDXImageAlphaPremultipliedLast;
  if (bpc == 16) info |= kDXBitmapByteOrder16Little;
  if (bpc == 32) info |= kDXBitmapByteOrder32Little | kDXBitmapFloatComponents;
  return info;
}

}  // namespace

// Gives info back to the client when the last reference goes. Images hold such a reference, so
// this can come long after the creator has dropped its own.
DXImageProvider::~DXImageProvider() {
  if (callbacks_.releaseInfo != nullptr) callbacks_.releaseInfo(info_);
}

// The caller owns the set that comes back and must pass it to DXImageBlockSetRelease. The cast is
// there because the client callback takes a non-const provider.
DXImageBlockSetRef DXImageProvider::copyImageBlockSet(DXRect rect, DXSize size) const {
  if (callbacks_.copyImageBlockSet == nullptr) return nullptr;
  return callbacks_.copyImageBlockSet(info_, const_cast<DXImageProvider *>(this), rect, size, nullptr);
}

Ref<DXImageProvider> DXImageProviderCreate(size_t width, size_t height, size_t component_size, DXColorSpaceRef space,
                                           void *info, const DXImageProviderCallbacks *callbacks,
                                           const MRDictionary *) {
  // Every refusal happens before a provider exists, so releaseInfo is not called and info stays
  // with the caller.
  if (width == 0 || height == 0 || callbacks == nullptr || callbacks->copyImageBlockSet == nullptr)
    return Ref<DXImageProvider>();
  if (component_size != 1 && component_size != 2 && component_size != 4) return Ref<DXImageProvider>();
  if (space == nullptr || DXColorSpaceGetModel(space) != kDXColorSpaceModelRGB) return Ref<DXImageProvider>();
  Ref<DXImageProvider> provider = MRMake<DXImageProvider>();
  provider->width_ = width;
  provider->height_ = height;
  provider->component_size_ = component_size;
  provider->space_ = Ref<DXColorSpace>(space);
  provider->info_ = info;
  // The callbacks are copied, so the caller's struct need not outlive this call.
  provider->callbacks_ = *callbacks;
  return provider;
}

DXColorSpaceRef DXImageProviderGetColorSpace(DXImageProviderRef provider) {
  return provider != nullptr ? provider->colorSpace() : nullptr;
}

Ref<DXImage> DXImageCreateWithImageProvider(DXImageProviderRef provider, const double *decode, bool should_interpolate,
                                            DXColorRenderingIntent intent) {
  if (provider == nullptr) return Ref<DXImage>();
  Ref<DXImage> image = MRMake<DXImage>();
  // Each pixel has four components: a component size of 2 gives 16 bits per component and 64 per
  // pixel.
  const size_t bpc = provider->componentSize() * 8;
  image->width_ = provider->width();
  image->height_ = provider->height();
  image->bits_per_component_ = bpc;
  image->bits_per_pixel_ = bpc * 4;
  // There are no rows in memory to step through; readers must check for an image provider before
  // using the row length.
  image->bytes_per_row_ = 0;
  image->bitmap_info_ = block_bitmap_info(bpc);
  image->space_ = Ref<DXColorSpace>(provider->colorSpace());
  image->interpolate_ = should_interpolate;
  image->intent_ = intent;
  // Keeps the provider, and with it the client's info, alive as long as the image.
  image->image_provider_ = Ref<MRObject>(provider);
  if (decode != nullptr) {
    image->has_decode_ = true;
    // The provider's space is RGB, so a decode array must hold three low and high pairs, six
    // numbers.
    for (size_t i = 0; i < 6; i++) image->decode_[i] = decode[i];
  }
  return image;
}

DXImageBlockSetRef DXImageBlockSetCreate(DXImageProviderRef, size_t count, DXImageBlockRef const *blocks, void *info,
                                         DXRect rect, DXSize size, const DXImageBlockSetCallbacks *callbacks) {
  // On a null return the blocks and info have not been touched and still belong to the caller.
  if (count == 0 || blocks == nullptr) return nullptr;
  auto *set = new (std::nothrow) DXImageBlockSet();
  if (set == nullptr) return nullptr;
  // Copies the pointers only; from here the set is responsible for releasing the blocks.
  set->blocks.assign(blocks, blocks + count);
  set->info = info;
  if (callbacks != nullptr) set->callbacks = *callbacks;
  set->rect = rect;
  set->size = size;
  return set;
}

size_t DXImageBlockSetGetCount(DXImageBlockSetRef set) { return set != nullptr ? set->blocks.size() : 0; }
DXImageBlockRef DXImageBlockSetGetImageBlock(DXImageBlockSetRef set, size_t index) {
  return set != nullptr && index < set->blocks.size() ? set->blocks[index] : nullptr;
}
DXRect DXImageBlockSetGetRect(DXImageBlockSetRef set) { return set != nullptr ? set->rect : DXRect{}; }
DXSize DXImageBlockSetGetSize(DXImageBlockSetRef set) { return set != nullptr ? set->size : DXSize{}; }

void DXImageBlockSetRelease(DXImageBlockSetRef set) {
  if (set == nullptr) return;
  // Blocks go before info, so memory that info owns and the blocks point into is still there while
  // they are released.
  for (DXImageBlockRef block : set->blocks) DXImageBlockRelease(block);
  if (set->callbacks.releaseInfo != nullptr) set->callbacks.releaseInfo(set->info);
  delete set;
}

bool DXImageBlockSetCopyPremultipliedBGRA(DXImageBlockSetRef set, DXImageProviderRef provider, DXColorSpaceRef target,
                                          int64_t x, int64_t y, size_t width, size_t height, uint8_t *out,
                                          size_t out_stride) {
  if (set == nullptr || provider == nullptr || out == nullptr) return false;
  // Clears row by row because out_stride may be larger than width * 4, and bytes between rows are
  // left alone. What no block overwrites stays transparent.
  for (size_t row = 0; row < height; row++) std::memset(out + row * out_stride, 0, width * 4);
  const size_t component = provider->componentSize(), bpc = component * 8;
  const uint32_t info = block_bitmap_info(bpc);
  for (DXImageBlockRef block : set->blocks) {
    const DXRect r = DXImageBlockGetRect(block);
    // Written as a negated test so that NaN sizes are skipped too. The upper limit keeps the casts
    // to size_t below in range.
    if (!(r.size.width >= 1 && r.size.height >= 1 && r.size.width < 2147483648.0 && r.size.height < 2147483648.0))
      continue;
    const auto bw = static_cast<size_t>(r.size.width), bh = static_cast<size_t>(r.size.height);
    const size_t stride = DXImageBlockGetBytesPerRow(block);
    // A block whose rows are shorter than its pixels need would be read past its end, so it is
    // left out.
    if (stride < bw * 4 * component) continue;
    // The block as an image over its memory, read as BGRA with matching.
    Ref<DXDataProvider> bytes =
        DXDataProviderCreateWithData(nullptr, DXImageBlockGetData(block), stride * bh, nullptr);
    Ref<DXImage> image = DXImageCreate(bw, bh, bpc, bpc * 4, stride, provider->colorSpace(), info, bytes.get(),
                                       nullptr, false, kDXRenderingIntentDefault);
    if (!image) continue;
    // Rounds down rather than towards zero: an origin of -0.5 belongs to pixel -1, where a bare
    // cast would give 0.
    const int64_t bx = static_cast<int64_t>(std::floor(r.origin.x)), by = static_cast<int64_t>(std::floor(r.origin.y));
    if (bx == x && by == y && bw == width && bh == height) {
      // One block over the whole area goes straight into the caller's rows.
      if (!DXImageCopyPremultipliedBGRA(image.get(), target, out, out_stride)) return false;
      continue;
    }
    std::vector<uint8_t> pixels(bw * bh * 4);
    if (!DXImageCopyPremultipliedBGRA(image.get(), target, pixels.data(), bw * 4)) continue;
    // Clips the block to the area asked for. A block at -4 that is 10 wide, over an area from 0
    // that is 8 wide, gives x0 = 0 and x1 = 6, so six pixels are copied starting at the block's
    // pixel 4.
    const int64_t x0 = std::max(bx, x), x1 = std::min<int64_t>(bx + int64_t(bw), x + int64_t(width));
    const int64_t y0 = std::max(by, y), y1 = std::min<int64_t>(by + int64_t(bh), y + int64_t(height));
    if (x0 >= x1 || y0 >= y1) continue;
    // Pixels are replaced and not blended, so where blocks overlap the later one in the set wins.
    for (int64_t row = y0; row < y1; row++)
      std::memcpy(out + size_t(row - y) * out_stride + size_t(x0 - x) * 4,
                  pixels.data() + size_t(row - by) * bw * 4 + size_t(x0 - bx) * 4, size_t(x1 - x0) * 4);
  }
  return true;
}
