#ifndef HELVIN_PLATFORM_DIZUZI_IMAGE_SOURCE_H
#define HELVIN_PLATFORM_DIZUZI_IMAGE_SOURCE_H

// Image sources: pictures in PNG, JPEG or TIFF files decoded into images of
// the 2D-graphics layer (libpng, libjpeg, libtiff). Every decoded image has
// 8-bit red, green, blue and alpha components, alpha premultiplied and
// last, in device RGB.
//
// Files come from outside the program: a picture wider or taller than
// kDXImageSourceMaxSide pixels, or of more than kDXImageSourceMaxPixels
// pixels, is refused before its pixels are allocated, as are files the
// decoders reject. Refusals give null; nothing is printed.

#include <cstddef>

#include "platform/dizuzi/data_provider.h"
#include "platform/dizuzi/image.h"
#include "platform/razador/data.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/url.h"

inline constexpr size_t kDXImageSourceMaxSide = 16384;
inline constexpr size_t kDXImageSourceMaxPixels = size_t{1} << 24;
// TIFF files may hold many pictures; at most this many are counted.
inline constexpr size_t kDXImageSourceMaxImages = 256;

enum class DXImageSourceKind { Unknown, PNG, JPEG, TIFF };

class DXImageSource : public MRObject {
  MR_DECLARE_CLASS(DXImageSource, MRObject)

 public:
  DXImageSource() = default;

  DXImageSourceKind kind() const { return kind_; }
  const MRData* data() const { return data_.get(); }

 private:
  friend Ref<DXImageSource> DXImageSourceCreateWithData(const MRData*, const MRDictionary*);
  Ref<MRData> data_;
  DXImageSourceKind kind_ = DXImageSourceKind::Unknown;
  size_t count_ = 0;
  friend size_t DXImageSourceGetCount(DXImageSource*);
};

// A source over a file URL's bytes or over data, or null when the bytes
// cannot be read or are not of a kind above. Options are not read.
Ref<DXImageSource> DXImageSourceCreateWithURL(const MRURL* url, const MRDictionary* options);
Ref<DXImageSource> DXImageSourceCreateWithData(const MRData* data, const MRDictionary* options);
// How many pictures the source holds (0 for none).
size_t DXImageSourceGetCount(DXImageSource* source);
// The picture at index, decoded; null for an index past the count or a
// picture that is refused.
Ref<DXImage> DXImageSourceCreateImageAtIndex(DXImageSource* source, size_t index, const MRDictionary* options);

// The PNG picture of a provider's bytes, with the given decode array,
// interpolation and intent; null when it is not a PNG picture or refused.
Ref<DXImage> DXImageCreateWithPNGDataProvider(DXDataProvider* provider, const double* decode,
                                              bool should_interpolate, DXColorRenderingIntent intent);
// The same for JPEG.
Ref<DXImage> DXImageCreateWithJPEGDataProvider(DXDataProvider* provider, const double* decode,
                                               bool should_interpolate, DXColorRenderingIntent intent);

#endif
