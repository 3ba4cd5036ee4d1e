#ifndef HELVIN_PLATFORM_DIZUZI_IMAGE_PROVIDER_H
#define HELVIN_PLATFORM_DIZUZI_IMAGE_PROVIDER_H

// Image providers: images whose pixels a client makes on demand, block by
// block. Drawing such an image asks the provider for the part of the image
// that falls inside the device clip, at the size the image is drawn at in
// device pixels; reading its pixels whole asks for the whole image at its
// own size. Blocks hold premultiplied RGBA pixels of 8-bit integers, 16-bit
// integers or floats (the provider's component size: 1, 2 or 4 bytes),
// rows top first, in the provider's colour space.

#include <cstddef>
#include <cstdint>

#include "helvin/DXGeometry.h"
#include "helvin/HelvinExport.h"
#include "platform/dizuzi/color_space.h"
#include "platform/dizuzi/image.h"

class MRDictionary;
class DXImageProvider;
class DXImageBlockSet;
using DXImageProviderRef = DXImageProvider *;
using DXImageBlockSetRef = DXImageBlockSet *;

// Option keys of DXImageProviderCreate (boolean values).
extern const char *const kDXImageProviderAlphaIsPremultiplied;
extern const char *const kDXImageProviderSupportsMultipleResolutions;

struct DXImageProviderCallbacks {
  int32_t version;  // 0
  // The pixels of rect (pixels of the image scaled to size, measured from
  // its top-left corner) as a block set the caller releases, or null.
  DXImageBlockSetRef (*copyImageBlockSet)(void *info, DXImageProviderRef provider, DXRect rect, DXSize size,
                                          const MRDictionary *options);
  void (*releaseInfo)(void *info);  // once, when the provider dies; may be null
};

class HELVIN_EXPORT DXImageProvider : public MRObject {
  MR_DECLARE_CLASS(DXImageProvider, MRObject)

 public:
  DXImageProvider() = default;
  ~DXImageProvider() override;

  size_t width() const { return width_; }
  size_t height() const { return height_; }
  size_t componentSize() const { return component_size_; }
  DXColorSpace *colorSpace() const { return space_.get(); }
  // A block set of the rectangle at the size, or null.
  DXImageBlockSetRef copyImageBlockSet(DXRect rect, DXSize size) const;

 private:
  friend Ref<DXImageProvider> DXImageProviderCreate(size_t, size_t, size_t, DXColorSpaceRef, void *,
                                                    const DXImageProviderCallbacks *, const MRDictionary *);
  size_t width_ = 0, height_ = 0, component_size_ = 1;
  Ref<DXColorSpace> space_;
  void *info_ = nullptr;
  DXImageProviderCallbacks callbacks_{0, nullptr, nullptr};
};

// Null for a zero size, a component size other than 1, 2 or 4, a colour
// space that is not RGB, or without a block-set callback.
HELVIN_EXPORT Ref<DXImageProvider> DXImageProviderCreate(size_t width, size_t height, size_t component_size,
                                                         DXColorSpaceRef space, void *info,
                                                         const DXImageProviderCallbacks *callbacks,
                                                         const MRDictionary *options);
HELVIN_EXPORT DXColorSpaceRef DXImageProviderGetColorSpace(DXImageProviderRef provider);
// An image of the provider's size whose pixels come from its blocks.
HELVIN_EXPORT Ref<DXImage> DXImageCreateWithImageProvider(DXImageProviderRef provider, const double *decode,
                                                          bool should_interpolate, DXColorRenderingIntent intent);

struct DXImageBlockSetCallbacks {
  int32_t version;              // 0
  void (*releaseInfo)(void *info);  // may be null
};

// A set of blocks (the set takes them and releases them with itself) for
// the rectangle at the size; null without blocks.
HELVIN_EXPORT DXImageBlockSetRef DXImageBlockSetCreate(DXImageProviderRef provider, size_t count,
                                                       DXImageBlockRef const *blocks, void *info, DXRect rect,
                                                       DXSize size, const DXImageBlockSetCallbacks *callbacks);
HELVIN_EXPORT size_t DXImageBlockSetGetCount(DXImageBlockSetRef set);
HELVIN_EXPORT DXImageBlockRef DXImageBlockSetGetImageBlock(DXImageBlockSetRef set, size_t index);
HELVIN_EXPORT DXRect DXImageBlockSetGetRect(DXImageBlockSetRef set);
HELVIN_EXPORT DXSize DXImageBlockSetGetSize(DXImageBlockSetRef set);
HELVIN_EXPORT void DXImageBlockSetRelease(DXImageBlockSetRef set);

// The blocks' pixels as premultiplied 8-bit BGRA rows (cairo's ARGB32) of
// a width x height area whose top-left pixel is (x, y) of the block set's
// space; pixels no block covers are transparent. Colours are matched from
// the provider's space into target.
bool DXImageBlockSetCopyPremultipliedBGRA(DXImageBlockSetRef set, DXImageProviderRef provider,
                                          DXColorSpaceRef target, int64_t x, int64_t y, size_t width,
                                          size_t height, uint8_t *out, size_t out_stride);

#endif
