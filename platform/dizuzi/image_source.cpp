// Image sources: the kind of a file told by its first bytes, and the
// decoded pictures made into images.

#include "platform/dizuzi/image_source.h"

#include <cstring>
#include <new>

#include "platform/dizuzi/color_space.h"
#include "platform/dizuzi/image_decode.h"
#include "platform/dizuzi/image_decode_raw.h"

MR_DEFINE_CLASS(DXImageSource, MRObject)

namespace dx {

// The sides are checked before the product, which is then at most 16384 * 16384 = 2^28 and cannot
// overflow. 4096 x 4096 is exactly 2^24 pixels and still passes; 16384 x 1025 does not.
bool imageSizeAllowed(size_t width, size_t height) {
  return width > 0 && height > 0 && width <= kDXImageSourceMaxSide && height <= kDXImageSourceMaxSide &&
         width * height <= kDXImageSourceMaxPixels;
}

// The dimensions are set only once the buffer exists, so a failure never leaves a size without
// matching pixels. Running out of memory is reported as false, like a refused size.
bool allocatePixels(DecodedPixels* out, size_t width, size_t height) {
  if (!imageSizeAllowed(width, height)) return false;
  try {
    out->rgba.assign(width * height * 4, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  out->width = width;
  out->height = height;
  return true;
}

// Works in place and must run once per picture, as a second pass would darken it again. Opaque
// pixels are skipped because they would not change.
void premultiply(DecodedPixels* pixels) {
  unsigned char* p = pixels->rgba.data();
  for (size_t n = pixels->width * pixels->height; n; --n, p += 4) {
    unsigned a = p[3];
    if (a == 255) continue;
    // Adding 127 rounds to the nearest value: 200 at alpha 128 is (25600 + 127) / 255 = 100. Alpha
    // 0 gives 127 / 255 = 0.
    for (int c = 0; c < 3; ++c) p[c] = static_cast<unsigned char>((p[c] * a + 127) / 255);
  }
}

// Expects pixels that are already premultiplied and packed without row padding, since the image is
// labelled that way. The provider is made from a copy because the callers' DecodedPixels are
// locals that end with the call.
Ref<DXImage> imageOfPixels(DecodedPixels* pixels, const double* decode, bool should_interpolate,
                           DXColorRenderingIntent intent) {
  Ref<DXDataProvider> provider = DXDataProviderCreateWithCopyOfData(pixels->rgba.data(), pixels->rgba.size());
  if (!provider) return nullptr;
  Ref<DXColorSpace> rgb = DXColorSpaceCreateDeviceRGB();
  return DXImageCreate(pixels->width, pixels->height, 8, 32, pixels->width * 4, rgb.get(),
                       kDXImageAlphaPremultipliedLast, provider.get(), decode, should_interpolate, intent);
}

}  // namespace dx

namespace {

// Each length test comes before its comparison, so short or empty data is never read past its end.
// memcmp is needed because the TIFF marks contain a zero byte, at which a string comparison would
// stop.
DXImageSourceKind kindOf(const unsigned char* b, size_t n) {
  if (n >= 8 && std::memcmp(b, "\x89PNG\r\n\x1a\n", 8) == 0) return DXImageSourceKind::PNG;
  if (n >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) return DXImageSourceKind::JPEG;
  if (n >= 4 && (std::memcmp(b, "II*\0", 4) == 0 || std::memcmp(b, "MM\0*", 4) == 0)) return DXImageSourceKind::TIFF;
  return DXImageSourceKind::Unknown;
}

}  // namespace

Ref<DXImageSource> DXImageSourceCreateWithData(const MRData* data, const MRDictionary*) {
  if (!data) return nullptr;
  auto* bytes = static_cast<const unsigned char*>(data->bytes());
  DXImageSourceKind kind = kindOf(bytes, data->length());
  // A TIFF file may be a RAW one; other RAW formats have no common mark.
  dx::RawInfo raw;
  // PNG and JPEG data never reach the RAW probe. The fields of raw are used further down only when
  // the probe succeeded.
  bool isRaw = (kind == DXImageSourceKind::TIFF || kind == DXImageSourceKind::Unknown) &&
               dx::probeRaw(bytes, data->length(), &raw);
  if (isRaw) kind = DXImageSourceKind::RAW;
  // Unknown data is refused only after the probe, since a RAW file may have no mark that kindOf
  // knows.
  if (kind == DXImageSourceKind::Unknown) return nullptr;
  Ref<DXImageSource> source = MRMake<DXImageSource>();
  // Immutable data is held as it is (its copy is itself); mutable data is
  // copied, so that later changes do not reach the source.
  source->data_ = Ref<MRData>(static_cast<MRData*>(data->copy().get()));
  source->kind_ = kind;
  // Only TIFF can report more than one picture; the other kinds are fixed at one, so index 0 is
  // their only valid index.
  source->count_ = kind == DXImageSourceKind::TIFF ? dx::countTIFF(bytes, data->length()) : 1;
  if (isRaw) {
    source->rawWidth_ = raw.width;
    source->rawHeight_ = raw.height;
    source->rawOrientation_ = raw.orientation;
    source->rawHasWhite_ = raw.hasWhite;
    source->rawWhite_[0] = raw.wx;
    source->rawWhite_[1] = raw.wy;
  }
  return source;
}

Ref<DXImageSource> DXImageSourceCreateWithURL(const MRURL* url, const MRDictionary* options) {
  // A null URL, one that is not a file URL and a failed read all end as null data, which the next
  // call turns into a null source.
  Ref<MRData> data = url && url->isFileURL() ? MRData::dataWithContentsOfURL(url) : nullptr;
  return DXImageSourceCreateWithData(data.get(), options);
}

size_t DXImageSourceGetCount(DXImageSource* source) { return source ? source->count_ : 0; }

// Decodes afresh on each call; the source keeps the file's bytes, not the PNG, JPEG or TIFF
// pixels. Of the decoders here only TIFF needs the index.
Ref<DXImage> DXImageSourceCreateImageAtIndex(DXImageSource* source, size_t index, const MRDictionary* options) {
  if (!source || index >= DXImageSourceGetCount(source)) return nullptr;
  const void* bytes = source->data()->bytes();
  size_t length = source->data()->length();
  dx::DecodedPixels pixels;
  bool decoded = false;
  switch (source->kind()) {
    case DXImageSourceKind::PNG:
      decoded = dx::decodePNG(bytes, length, &pixels);
      break;
    case DXImageSourceKind::JPEG:
      decoded = dx::decodeJPEG(bytes, length, &pixels);
      break;
    case DXImageSourceKind::TIFF:
      decoded = dx::decodeTIFF(bytes, length, index, &pixels);
      break;
    case DXImageSourceKind::RAW:
      // RAW returns at once because createRawImage builds the finished image itself and is the
      // only branch given the options.
      return dx::createRawImage(source, options);
    case DXImageSourceKind::Unknown:
      break;
  }
  return decoded ? dx::imageOfPixels(&pixels, nullptr, false, kDXRenderingIntentDefault) : nullptr;
}

Ref<DXImage> DXImageCreateWithPNGDataProvider(DXDataProvider* provider, const double* decode,
                                              bool should_interpolate, DXColorRenderingIntent intent) {
  dx::DecodedPixels pixels;
  // The null check has to come first, as the decoder's arguments already read from the provider.
  // The decode array is not applied to the pixels here but handed on to the image.
  if (!provider || !dx::decodePNG(provider->bytes(), provider->size(), &pixels)) return nullptr;
  return dx::imageOfPixels(&pixels, decode, should_interpolate, intent);
}

Ref<DXImage> DXImageCreateWithJPEGDataProvider(DXDataProvider* provider, const double* decode,
                                               bool should_interpolate, DXColorRenderingIntent intent) {
  dx::DecodedPixels pixels;
  if (!provider || !dx::decodeJPEG(provider->bytes(), provider->size(), &pixels)) return nullptr;
  return dx::imageOfPixels(&pixels, decode, should_interpolate, intent);
}
