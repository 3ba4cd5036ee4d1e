#ifndef HELVIN_PLATFORM_DIZUZI_IMAGE_H
#define HELVIN_PLATFORM_DIZUZI_IMAGE_H

// Images of the 2D-graphics layer: a grid of pixels over a data provider,
// described by its size, bits per component and pixel, bytes per row,
// bitmap info and colour space. Image blocks: a rectangle of pixels in
// memory handed to the 2D-graphics layer with a release routine.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "helvin/HelvinExport.h"
#include "helvin/DXGeometry.h"
#include "platform/dizuzi/color_space.h"
#include "platform/dizuzi/data_provider.h"

// Alpha placement in the low five bits of the bitmap info.
enum : uint32_t {
  kDXImageAlphaNone = 0,
  kDXImageAlphaPremultipliedLast = 1,
  kDXImageAlphaPremultipliedFirst = 2,
  kDXImageAlphaLast = 3,
  kDXImageAlphaFirst = 4,
  kDXImageAlphaNoneSkipLast = 5,
  kDXImageAlphaNoneSkipFirst = 6,
  kDXImageAlphaOnly = 7,
  kDXBitmapAlphaInfoMask = 0x1F,
  kDXBitmapFloatComponents = 0x100,
  kDXBitmapByteOrder16Little = 0x1000,
  kDXBitmapByteOrder32Little = 0x2000,
};

// How colours outside the destination's range, and the source's black and
// white, are mapped. The default is perceptual.
enum DXColorRenderingIntent : int32_t {
  kDXRenderingIntentDefault = 0,
  kDXRenderingIntentAbsoluteColorimetric = 1,
  kDXRenderingIntentRelativeColorimetric = 2,
  kDXRenderingIntentPerceptual = 3,
  kDXRenderingIntentSaturation = 4,
};

class DXImageProvider;

class HELVIN_EXPORT DXImage : public MRObject {
  MR_DECLARE_CLASS(DXImage, MRObject)

 public:
  DXImage() = default;
  // Tells the will-deallocate callbacks first (image_notification.h).
  ~DXImage() override;

  size_t width() const { return width_; }
  size_t height() const { return height_; }
  size_t bitsPerComponent() const { return bits_per_component_; }
  size_t bitsPerPixel() const { return bits_per_pixel_; }
  size_t bytesPerRow() const { return bytes_per_row_; }
  uint32_t bitmapInfo() const { return bitmap_info_; }
  DXColorSpace *colorSpace() const { return space_.get(); }
  DXDataProvider *dataProvider() const { return provider_.get(); }
  bool shouldInterpolate() const { return interpolate_; }
  DXColorRenderingIntent renderingIntent() const { return intent_; }
  // The decode array (two values per component), or null.
  const double *decode() const { return has_decode_ ? decode_ : nullptr; }
  // An image mask: one component of coverage and no colour space.
  bool isMask() const { return is_mask_; }
  // The image provider whose blocks are the pixels, or null (image_provider.h).
  DXImageProvider *imageProvider() const;

  // Properties: objects kept under text keys (a null value removes one).
  void setProperty(const char *key, MRObject *value);
  MRObject *property(const char *key) const;

 private:
  friend Ref<DXImage> DXImageCreateWithImageProvider(DXImageProvider *, const double *, bool,
                                                     DXColorRenderingIntent);
  friend Ref<DXImage> DXImageCreate(size_t, size_t, size_t, size_t, size_t, DXColorSpaceRef,
                                    uint32_t, DXDataProvider *, const double *, bool,
                                    DXColorRenderingIntent);
  friend Ref<DXImage> DXImageMaskCreate(size_t, size_t, size_t, size_t, size_t, DXDataProvider *,
                                        const double *, bool);
  bool is_mask_ = false;
  size_t width_ = 0, height_ = 0, bits_per_component_ = 0, bits_per_pixel_ = 0,
         bytes_per_row_ = 0;
  uint32_t bitmap_info_ = 0;
  Ref<DXColorSpace> space_;
  Ref<DXDataProvider> provider_;
  bool interpolate_ = false;
  DXColorRenderingIntent intent_ = kDXRenderingIntentDefault;
  bool has_decode_ = false;
  double decode_[8] = {};
  Ref<MRObject> image_provider_;  // a DXImageProvider
  std::vector<std::pair<std::string, Ref<MRObject>>> properties_;
};

using DXImageRef = DXImage *;

// An image retaining the provider and the colour space, or null when the
// description is not usable: a zero size, bits per component other than 1,
// 2, 4, 8, 16 or 32, bits per pixel smaller than the colour space's
// components (plus alpha) need, rows shorter than width x bits per pixel,
// or a provider with fewer bytes than the rows need.
Ref<DXImage> DXImageCreate(size_t width, size_t height, size_t bits_per_component,
                           size_t bits_per_pixel, size_t bytes_per_row, DXColorSpaceRef space,
                           uint32_t bitmap_info, DXDataProvider *provider, const double *decode,
                           bool should_interpolate, DXColorRenderingIntent intent);

// An image of the pixels of the image inside rect (pixel units, rows from
// the top; rounded out to whole pixels and cut to the image), with the
// image's layout, colour space and decode, over a copy of those pixels.
// Null when nothing of rect lies inside the image, for pixels that are not
// whole bytes, or when memory runs out.
Ref<DXImage> DXImageCreateWithImageInRect(DXImageRef image, DXRect rect);

// Image properties (the same as the methods).
HELVIN_EXPORT void DXImageSetProperty(DXImageRef image, const char *key, MRObject *value);
HELVIN_EXPORT MRObject *DXImageGetProperty(DXImageRef image, const char *key);

struct DXImageBlockCallbacks {
  int32_t version;                  // 0
  void (*release)(void *info);      // called once when the block dies; may be null
};

class DXImageBlock;
using DXImageBlockRef = DXImageBlock *;

// A block over the caller's memory. The block keeps info and the callbacks
// record's contents; null for null data.
DXImageBlockRef DXImageBlockCreate(void *data, size_t bytes_per_row, void *info,
                                   const DXImageBlockCallbacks *callbacks, DXRect rect);
void *DXImageBlockGetData(DXImageBlockRef block);
size_t DXImageBlockGetBytesPerRow(DXImageBlockRef block);
DXRect DXImageBlockGetRect(DXImageBlockRef block);
// Destroys the block and calls its release routine.
void DXImageBlockRelease(DXImageBlockRef block);

#endif
