#ifndef HELVIN_PLATFORM_DIZUZI_IMAGE_SOURCE_H
#define HELVIN_PLATFORM_DIZUZI_IMAGE_SOURCE_H

// Image sources: pictures in PNG, JPEG or TIFF files decoded into images of
// the 2D-graphics layer (libpng, libjpeg, libtiff). Every decoded image has
// 8-bit red, green, blue and alpha components, alpha premultiplied and
// last, in device RGB. Camera RAW files (LibRaw, image_decode_raw.h) give
// one picture of 16-bit linear RGBA in the decoder's linear RGB space, with
// properties (DXImageSourceCopyPropertiesAtIndex) and decoding options
// (the keys below); calls on one RAW source are serialised.
//
// Files come from outside the program: a picture wider or taller than
// kDXImageSourceMaxSide pixels, or of more than kDXImageSourceMaxPixels
// pixels, is refused before its pixels are allocated, as are files the
// decoders reject. Refusals give null; nothing is printed. RAW pictures
// have a cap of their own, dx::kRawMaxPixels. URLs are read only when they
// are file URLs.

#include <cstddef>
#include <mutex>

#include "platform/dizuzi/data_provider.h"
#include "platform/dizuzi/image.h"
#include "platform/razador/data.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/url.h"

inline constexpr size_t kDXImageSourceMaxSide = 16384;
inline constexpr size_t kDXImageSourceMaxPixels = size_t{1} << 24;
// TIFF files may hold many pictures; at most this many are counted.
inline constexpr size_t kDXImageSourceMaxImages = 256;

enum class DXImageSourceKind { Unknown, PNG, JPEG, TIFF, RAW };

// Type identifiers (DXImageSourceGetType); each key's value is its name.
extern const char* const kDXImageSourceTypePNG;    // "helvin.png"
extern const char* const kDXImageSourceTypeJPEG;   // "helvin.jpeg"
extern const char* const kDXImageSourceTypeTIFF;   // "helvin.tiff"
extern const char* const kDXImageSourceTypeRAW;    // "helvin.raw-image"

// Option keys of RAW sources. Read: the subsample factor (1, 2, 4 or 8;
// other values count as 1), the method version ("1" or "2", the newest when
// absent or unknown), and in the reconstruction options the noise
// reduction amount (0 ... 1) and the neutral (three positive numbers R, G,
// B: the colour that is to come out grey, handed to the decoder as the
// inverse channel multipliers). The other keys are accepted and change
// nothing: the decoder never caches, sharpens or extends.
extern const char* const kDXImageSourceTypeIdentifierHint;
extern const char* const kDXImageSourceSubsampleFactor;
extern const char* const kDXImageSourceShouldCache;
extern const char* const kDXImageSourceShouldExtendRaw;
extern const char* const kDXImageSourceUseRizod;
extern const char* const kDXImageSourceRawReconstructionDefaults;
extern const char* const kDXImageSourceShouldUseMethodVersion;
extern const char* const kDXImageSourceRawReconstructionOptions;
extern const char* const kDXImageSourceRawReconstructionMethodVersions;
extern const char* const kDXImageSourceSharpenEnabled;
extern const char* const kDXImageSourceNoiseTransitionEnabled;
extern const char* const kDXImageSourceNoiseReductionAmount;   // "kDXImageSourceNoiseReductionAmount"
extern const char* const kDXImageSourceNeutral;                // "kDXImageSourceNeutral"
// Property keys.
extern const char* const kDXImagePropertyPixelWidth;   // "PixelWidth"
extern const char* const kDXImagePropertyPixelHeight;  // "PixelHeight"
extern const char* const kDXImagePropertyOrientation;  // "Orientation", the Exif code
extern const char* const kDXImagePropertyRawDictionary;  // "{Raw}"

class DXImageSource;
namespace dx {
// The picture of a RAW source decoded with the options (image_source_raw.cpp).
Ref<DXImage> createRawImage(DXImageSource* source, const MRDictionary* options);
}  // namespace dx

class DXImageSource : public MRObject {
  MR_DECLARE_CLASS(DXImageSource, MRObject)

 public:
  DXImageSource() = default;

  DXImageSourceKind kind() const { return kind_; }
  const MRData* data() const { return data_.get(); }

  // Internal, for tests: how many RAW decodes and property reads the
  // source made, and the options of the last such call.
  size_t rawDecodeCount() const;
  size_t rawCallCount() const;
  Ref<MRDictionary> lastRawOptions() const;

 private:
  friend Ref<DXImageSource> DXImageSourceCreateWithData(const MRData*, const MRDictionary*);
  friend Ref<DXImage> dx::createRawImage(DXImageSource*, const MRDictionary*);
  friend Ref<MRDictionary> DXImageSourceCopyPropertiesAtIndex(DXImageSource*, size_t, const MRDictionary*);
  Ref<MRData> data_;
  DXImageSourceKind kind_ = DXImageSourceKind::Unknown;
  size_t count_ = 0;
  friend size_t DXImageSourceGetCount(DXImageSource*);
  // RAW sources: LibRaw is used by one call at a time.
  mutable std::mutex lock_;
  size_t rawDecodes_ = 0;
  size_t rawCalls_ = 0;
  Ref<MRDictionary> lastRawOptions_;
  size_t rawWidth_ = 0, rawHeight_ = 0;
  int rawOrientation_ = 1;
  bool rawHasWhite_ = false;
  double rawWhite_[2] = {0, 0};
};

// A source over a file URL's bytes or over data, or null when the bytes
// cannot be read or are not of a kind above. Options are not read.
Ref<DXImageSource> DXImageSourceCreateWithURL(const MRURL* url, const MRDictionary* options);
Ref<DXImageSource> DXImageSourceCreateWithData(const MRData* data, const MRDictionary* options);
// The type identifier of the source (one of the kDXImageSourceType...
// names), null for none.
Ref<MRString> DXImageSourceGetType(DXImageSource* source);
// The type of a file-name extension (letter case ignored), null when no
// kind above has it.
Ref<MRString> DXImageSourceGetTypeWithExtension(const MRString* extension);
// Properties of a RAW source's picture: "PixelWidth" and "PixelHeight"
// (the full size), "Orientation", the reconstruction options with the
// method versions ("1", "2") and "{Raw}" with "version" (the method
// version used, a number) and, when the file names an as-shot white, "wx"
// and "wy". Null for other sources and indexes past the count.
Ref<MRDictionary> DXImageSourceCopyPropertiesAtIndex(DXImageSource* source, size_t index,
                                                      const MRDictionary* options);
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
