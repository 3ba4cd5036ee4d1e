// RAW image sources: type identifiers, the option and property keys, the
// properties of a RAW picture and its decoding with the caller's options.

#include <strings.h>

#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "platform/dizuzi/color_space.h"
#include "platform/dizuzi/data_provider.h"
#include "platform/dizuzi/image_decode_raw.h"
#include "platform/dizuzi/image_source.h"
#include "platform/razador/array.h"
#include "platform/razador/number.h"
#include "platform/razador/string.h"

// Names the picture types an image source may hold, reports the properties of a RAW picture and
// decodes one into a 16-bit, four-channel image. Options are read through entry and dynamic_cast,
// so a missing key and a value of the wrong class both leave the default standing. The properties
// call and the decode each take the source's lock, count themselves and keep the options they were
// given; the accessors read that state back under the same lock. Decoded samples move into a data
// provider, which the finished image then draws on.
const char* const kDXImageSourceTypePNG = "helvin.png";
const char* const kDXImageSourceTypeJPEG = "helvin.jpeg";
const char* const kDXImageSourceTypeTIFF = "helvin.tiff";
const char* const kDXImageSourceTypeRAW = "helvin.raw-image";

// Lookups build a new string from these characters, so a dictionary matches by the text here and
// not by the constant's address.
const char* const kDXImageSourceTypeIdentifierHint = "kDXImageSourceTypeIdentifierHint";
const char* const kDXImageSourceSubsampleFactor = "kDXImageSourceSubsampleFactor";
const char* const kDXImageSourceShouldCache = "kDXImageSourceShouldCache";
const char* const kDXImageSourceShouldExtendRaw = "kDXImageSourceShouldExtendRaw";
const char* const kDXImageSourceUseRizod = "kDXImageSourceUseRizod";
const char* const kDXImageSourceRawReconstructionDefaults = "kDXImageSourceRawReconstructionDefaults";
const char* const kDXImageSourceShouldUseMethodVersion = "kDXImageSourceShouldUseMethodVersion";
const char* const kDXImageSourceRawReconstructionOptions = "kDXImageSourceRawReconstructionOptions";
const char* const kDXImageSourceRawReconstructionMethodVersions = "kDXImageSourceRawReconstructionMethodVersions";
const char* const kDXImageSourceSharpenEnabled = "kDXImageSourceSharpenEnabled";
const char* const kDXImageSourceNoiseTransitionEnabled = "kDXImageSourceNoiseTransitionEnabled";
const char* const kDXImageSourceNoiseReductionAmount = "kDXImageSourceNoiseReductionAmount";
const char* const kDXImageSourceNeutral = "kDXImageSourceNeutral";
const char* const kDXImagePropertyPixelWidth = "PixelWidth";
const char* const kDXImagePropertyPixelHeight = "PixelHeight";
const char* const kDXImagePropertyOrientation = "Orientation";
const char* const kDXImagePropertyRawDictionary = "{Raw}";

namespace {

Ref<MRString> S(const char* text) { return MRString::stringWithUTF8String(text); }

// A null dictionary gives null, and dynamic_cast of null is null again, so nested lookups need no
// checks between them. The result is a plain pointer, to be used while the dictionary is still
// held.
MRObject* entry(const MRDictionary* d, const char* key) { return d ? d->objectForKey(S(key).get()) : nullptr; }

// The method version the options ask for: 1 or 2 (2 when absent or other).
int methodVersion(const MRDictionary* options) {
  // Only a string counts: the text "1" selects version 1, while a value of another class fails the
  // cast and ends up as 2.
  auto* v = dynamic_cast<MRString*>(entry(options, kDXImageSourceShouldUseMethodVersion));
  if (v != nullptr && std::strcmp(v->UTF8String(), "1") == 0) return 1;
  return 2;
}

}  // namespace

// createRawImage counts before it decodes, so failed decodes are included.
size_t DXImageSource::rawDecodeCount() const {
  std::lock_guard<std::mutex> hold(lock_);
  return rawDecodes_;
}

// Property requests and decodes both count here: one of each adds 2 to this counter and 1 to
// rawDecodes_.
size_t DXImageSource::rawCallCount() const {
  std::lock_guard<std::mutex> hold(lock_);
  return rawCalls_;
}

// Returns its own Ref, taken under the lock, so the dictionary stays alive if another call
// replaces lastRawOptions_. It is null after a call without options.
Ref<MRDictionary> DXImageSource::lastRawOptions() const {
  std::lock_guard<std::mutex> hold(lock_);
  return lastRawOptions_;
}

Ref<MRString> DXImageSourceGetType(DXImageSource* source) {
  if (source == nullptr) return nullptr;
  switch (source->kind()) {
    case DXImageSourceKind::PNG: return S(kDXImageSourceTypePNG);
    case DXImageSourceKind::JPEG: return S(kDXImageSourceTypeJPEG);
    case DXImageSourceKind::TIFF: return S(kDXImageSourceTypeTIFF);
    case DXImageSourceKind::RAW: return S(kDXImageSourceTypeRAW);
    case DXImageSourceKind::Unknown: break;
  }
  return nullptr;
}

// Compares without regard to case and expects no leading dot: "NEF" matches the "nef" row, ".nef"
// matches nothing and gives null.
Ref<MRString> DXImageSourceGetTypeWithExtension(const MRString* extension) {
  if (extension == nullptr) return nullptr;
  static const struct {
    const char* extension;
    const char* const* type;
  } kTable[] = {{"png", &kDXImageSourceTypePNG},  {"jpg", &kDXImageSourceTypeJPEG}, {"jpeg", &kDXImageSourceTypeJPEG},
                {"tif", &kDXImageSourceTypeTIFF}, {"tiff", &kDXImageSourceTypeTIFF}, {"dng", &kDXImageSourceTypeRAW},
                {"cr2", &kDXImageSourceTypeRAW},  {"nef", &kDXImageSourceTypeRAW},  {"arw", &kDXImageSourceTypeRAW},
                {"orf", &kDXImageSourceTypeRAW},  {"raf", &kDXImageSourceTypeRAW},  {"rw2", &kDXImageSourceTypeRAW},
                {"pef", &kDXImageSourceTypeRAW}};
  for (const auto& row : kTable)
    if (strcasecmp(extension->UTF8String(), row.extension) == 0) return S(*row.type);
  return nullptr;
}

Ref<MRDictionary> DXImageSourceCopyPropertiesAtIndex(DXImageSource* source, size_t index,
                                                      const MRDictionary* options) {
  // Rejected requests return before the counter and the remembered options are touched.
  if (source == nullptr || source->kind() != DXImageSourceKind::RAW || index != 0) return nullptr;
  // Held to the end, since the white point, size and orientation are read from the source further
  // down.
  std::lock_guard<std::mutex> hold(source->lock_);
  ++source->rawCalls_;
  source->lastRawOptions_ = options ? MRDictionary::dictionaryWithDictionary(options) : nullptr;
  Ref<MRMutableDictionary> raw = MRMutableDictionary::dictionary();
  raw->setObject(MRNumber::numberWithDouble(methodVersion(options)).get(), S("version").get());
  // wx and wy are written together or not at all.
  if (source->rawHasWhite_) {
    raw->setObject(MRNumber::numberWithDouble(source->rawWhite_[0]).get(), S("wx").get());
    raw->setObject(MRNumber::numberWithDouble(source->rawWhite_[1]).get(), S("wy").get());
  }
  // These are the two versions methodVersion can return; a new one has to be added in both places.
  Ref<MRArray> versions = MRArray::arrayWithObjects({S("1").get(), S("2").get()});
  Ref<MRDictionary> reconstruction =
      MRDictionary::dictionaryWithPairs({{S(kDXImageSourceRawReconstructionMethodVersions).get(), versions.get()}});
  Ref<MRMutableDictionary> props = MRMutableDictionary::dictionary();
  props->setObject(MRNumber::numberWithUnsignedLong(source->rawWidth_).get(), S(kDXImagePropertyPixelWidth).get());
  props->setObject(MRNumber::numberWithUnsignedLong(source->rawHeight_).get(), S(kDXImagePropertyPixelHeight).get());
  props->setObject(MRNumber::numberWithInt(source->rawOrientation_).get(), S(kDXImagePropertyOrientation).get());
  props->setObject(reconstruction.get(), S(kDXImageSourceRawReconstructionOptions).get());
  props->setObject(raw->copy().get(), S(kDXImagePropertyRawDictionary).get());
  // The static_cast is unchecked and relies on the copy of a dictionary being a dictionary.
  return Ref<MRDictionary>(static_cast<MRDictionary*>(props->copy().get()));
}

namespace dx {

// The source must not be null, and its kind is not checked here. Unusable options are ignored one
// by one rather than failing the decode.
Ref<DXImage> createRawImage(DXImageSource* source, const MRDictionary* options) {
  RawRequest request;
  if (auto* f = dynamic_cast<MRNumber*>(entry(options, kDXImageSourceSubsampleFactor))) {
    long factor = f->longValue();
    // Other factors, such as 3, leave the request's default in place.
    if (factor == 2 || factor == 4 || factor == 8) request.factor = static_cast<int>(factor);
  }
  request.version = methodVersion(options);
  auto* rec = dynamic_cast<MRDictionary*>(entry(options, kDXImageSourceRawReconstructionOptions));
  if (auto* amount = dynamic_cast<MRNumber*>(entry(rec, kDXImageSourceNoiseReductionAmount))) {
    double a = amount->doubleValue();
    // Only NaN and infinities are dropped; the amount is not clamped to a range here.
    if (std::isfinite(a)) request.noiseReduction = a;
  }
  if (auto* neutral = dynamic_cast<MRArray*>(entry(rec, kDXImageSourceNeutral)); neutral && neutral->count() == 3) {
    // Set first and cleared by a bad component. With {0.5, 1, 0} the third fails v > 0, so the
    // flag ends false although all three values are stored; the flag decides, not the array.
    request.hasNeutral = true;
    for (size_t c = 0; c < 3; ++c) {
      auto* n = dynamic_cast<MRNumber*>(neutral->objectAtIndex(c));
      double v = n ? n->doubleValue() : 0.0;
      // A neutral that is not a usable colour is not handed on.
      if (!(v > 0) || !std::isfinite(v)) request.hasNeutral = false;
      request.neutral[c] = v;
    }
  }
  RawPixels pixels;
  {
    // Covers the decode itself, so decodes of one source run one after another. It is released
    // before the image is built, which needs only local data.
    std::lock_guard<std::mutex> hold(source->lock_);
    ++source->rawCalls_;
    ++source->rawDecodes_;
    source->lastRawOptions_ = options ? MRDictionary::dictionaryWithDictionary(options) : nullptr;
    if (!decodeRaw(source->data()->bytes(), source->data()->length(), request, &pixels)) return nullptr;
  }
  // The provider takes the pixels over: no copy of a picture that may be
  // hundreds of megabytes.
  auto* owned = new (std::nothrow) RawSamples(std::move(pixels.rgba));
  if (owned == nullptr) return nullptr;
  // The size is in bytes. The provider's release function deletes the vector, so the vector must
  // not be resized or freed elsewhere while the provider lives.
  Ref<DXDataProvider> provider =
      DXDataProviderCreateWithData(owned, owned->data(), owned->size() * sizeof(uint16_t),
                                   [](void* info, const void*, size_t) { delete static_cast<RawSamples*>(info); });
  // With no provider to run the release function, the buffer is freed here.
  if (!provider) {
    delete owned;
    return nullptr;
  }
  static const double kWhite[3] = {0.9642, 1.0, 0.8249};
  const double* m = rawLinearRGBPrimaries();
  // Transposes m: its first column, entries 0, 3 and 6, becomes the first row.
  const double primaries[9] = {m[0], m[3], m[6], m[1], m[4], m[7], m[2], m[5], m[8]};  // one row per primary
  Ref<DXColorSpace> space = DXColorSpaceCreateCalibratedRGB(kWhite, nullptr, nullptr, primaries);
  // Four 16-bit samples make 64 bits, hence 8 bytes per pixel: a width of 4000 gives rows of 32000
  // bytes. The byte order flag must agree with how the host stores uint16_t.
  return DXImageCreate(pixels.width, pixels.height, 16, 64, pixels.width * 8, space.get(),
                       kDXImageAlphaLast | kDXBitmapByteOrder16Little, provider.get(), nullptr, false,
                       kDXRenderingIntentDefault);
}

}  // namespace dx
