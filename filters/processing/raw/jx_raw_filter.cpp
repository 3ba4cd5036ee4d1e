// JXRAWFilterImpl: creation, image-source options, decoding, the caches
// and the setters of the decoding and development inputs.

#include "filters/processing/raw/jx_raw_filter.h"

#include <cmath>
#include <cstring>

#include "filters/filter_support.h"
#include "platform/dizuzi/image.h"
#include "platform/razador/null.h"
#include "platform/razador/string.h"
#include "platform/runtime/ivar.h"
#include "platform/runtime/message.h"

using filter_support::S;


namespace {

using R = JXRAWFilterImpl;

// The runtime passes plain objects, so these adapters cast the arguments; one of an unexpected
// class arrives as null.
bool automatically_notifies_imp(MRObject*, MRSelector, MRObject* key) {
  return R::automaticallyNotifiesForKey(dynamic_cast<MRString*>(key));
}
MRObject* key_paths_imp(MRObject*, MRSelector, MRObject* key) {
  Ref<MRSet> set = R::keyPathsForValuesAffectingValueForKey(dynamic_cast<MRString*>(key));
  // leak gives up the Ref's ownership and autorelease takes it over, so the set outlives this
  // function for a caller that does not own it.
  return set ? set.leak()->autorelease() : nullptr;
}
MRObject* input_image_imp(MRObject* self, MRSelector) { return static_cast<R*>(self)->inputImage(); }
MRObject* with_data_imp(MRObject*, MRSelector, MRObject* data, MRObject* options) {
  Ref<R> f = R::filterWithImageData(dynamic_cast<MRData*>(data), dynamic_cast<MRDictionary*>(options));
  return f ? f.leak()->autorelease() : nullptr;
}
MRObject* with_url_imp(MRObject*, MRSelector, MRObject* url, MRObject* options) {
  Ref<R> f = R::filterWithImageURL(dynamic_cast<MRURL*>(url), dynamic_cast<MRDictionary*>(options));
  return f ? f.leak()->autorelease() : nullptr;
}

// A number as an MRNumber, or null.
MRNumber* number(MRObject* value) { return dynamic_cast<MRNumber*>(value); }
// Anything that is not a number, null included, reads as false, so the setters that compare with
// boolOf treat an unset flag and false as the same.
bool boolOf(const MRObject* value) {
  auto* n = dynamic_cast<const MRNumber*>(value);
  return n != nullptr && n->boolValue();
}
// Null or a non-number reads as 0, which defaultImageOrientation relies on for a missing property.
long integerOf(const MRObject* value) {
  auto* n = dynamic_cast<const MRNumber*>(value);
  return n ? n->longValue() : 0;
}
// Whether the new value is the stored object or an equal number.
bool sameNumber(const MRObject* stored, const MRObject* value) {
  // Two nulls match here as well, so clearing an unset input is no change.
  if (stored == value) return true;
  auto* a = dynamic_cast<const MRNumber*>(stored);
  auto* b = dynamic_cast<const MRNumber*>(value);
  return a != nullptr && b != nullptr && a->isEqual(b);
}
// A value that is not a number becomes null, which clears the input it is stored in.
Ref<MRNumber> copyOf(MRObject* value) {
  auto* n = number(value);
  return n ? Ref<MRNumber>(static_cast<MRNumber*>(n->copy().get())) : nullptr;
}

// A null dictionary reads like a missing key, so lookups in nested dictionaries can be chained
// without checks.
MRObject* entry(const MRDictionary* d, const char* key) { return d ? d->objectForKey(S(key).get()) : nullptr; }

}  // namespace

MR_DEFINE_CLASS(JXRAWFilterImpl, JXFilter, [](MRClass* cls) {
  // The keys are the member names without the trailing underscore.
  MRAddIvar<&R::inputNeutralChromaticityX_>(cls, "inputNeutralChromaticityX", "@\"MRNumber\"");
  MRAddIvar<&R::inputNeutralChromaticityY_>(cls, "inputNeutralChromaticityY", "@\"MRNumber\"");
  MRAddIvar<&R::inputNeutralTemperature_>(cls, "inputNeutralTemperature", "@\"MRNumber\"");
  MRAddIvar<&R::inputNeutralTint_>(cls, "inputNeutralTint", "@\"MRNumber\"");
  MRAddIvar<&R::inputNeutralLocation_>(cls, "inputNeutralLocation", "@\"JXVector\"");
  MRAddIvar<&R::outputImageProperties_>(cls, "outputImageProperties", "@\"MRDictionary\"");
  MRAddIvar<&R::inputEV_>(cls, "inputEV", "@\"MRNumber\"");
  MRAddIvar<&R::inputBoost_>(cls, "inputBoost", "@\"MRNumber\"");
  MRAddIvar<&R::inputDraftMode_>(cls, "inputDraftMode", "@\"MRNumber\"");
  MRAddIvar<&R::inputScaleFactor_>(cls, "inputScaleFactor", "@\"MRNumber\"");
  MRAddIvar<&R::inputIgnoreOrientation_>(cls, "inputIgnoreOrientation", "@\"MRNumber\"");
  MRAddIvar<&R::inputImageOrientation_>(cls, "inputImageOrientation", "@\"MRNumber\"");
  MRAddIvar<&R::inputEnableSharpening_>(cls, "inputEnableSharpening", "@\"MRNumber\"");
  MRAddIvar<&R::inputEnableNoiseTracking_>(cls, "inputEnableNoiseTracking", "@\"MRNumber\"");
  MRAddIvar<&R::inputNoiseReductionAmount_>(cls, "inputNoiseReductionAmount", "@\"MRNumber\"");
  MRAddIvar<&R::inputDecoderVersion_>(cls, "inputDecoderVersion", "@\"MRString\"");
  MRAddIvar<&R::inputBoostShadowAmount_>(cls, "inputBoostShadowAmount", "@\"MRNumber\"");
  MRAddIvar<&R::inputBias_>(cls, "inputBias", "@\"MRNumber\"");
  MRAddIvar<&R::outputNativeSize_>(cls, "outputNativeSize", "@\"JXVector\"");

  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&R::outputImage>());
  cls->addMethod(MR_SELECTOR("outputNativeSize"), MRImplementation<&R::outputNativeSize>());
  cls->addMethod(MR_SELECTOR("inputImage"), &input_image_imp);
  cls->addMethod(MR_SELECTOR("setInputImage:"), MRImplementation<&R::setInputImage>());
  cls->addMethod(MR_SELECTOR("inputBias"), MRImplementation<&R::inputBias>());
  cls->addMethod(MR_SELECTOR("setInputEV:"), MRImplementation<&R::setInputEV>());
  cls->addMethod(MR_SELECTOR("setInputBias:"), MRImplementation<&R::setInputBias>());
  cls->addMethod(MR_SELECTOR("setInputBoost:"), MRImplementation<&R::setInputBoost>());
  cls->addMethod(MR_SELECTOR("setInputBoostShadowAmount:"), MRImplementation<&R::setInputBoostShadowAmount>());
  cls->addMethod(MR_SELECTOR("setInputNoiseReductionAmount:"), MRImplementation<&R::setInputNoiseReductionAmount>());
  cls->addMethod(MR_SELECTOR("setInputEnableSharpening:"), MRImplementation<&R::setInputEnableSharpening>());
  cls->addMethod(MR_SELECTOR("setInputEnableNoiseTracking:"), MRImplementation<&R::setInputEnableNoiseTracking>());
  cls->addMethod(MR_SELECTOR("setInputDecoderVersion:"), MRImplementation<&R::setInputDecoderVersion>());
  cls->addMethod(MR_SELECTOR("setInputImageOrientation:"), MRImplementation<&R::setInputImageOrientation>());
  cls->addMethod(MR_SELECTOR("setInputIgnoreOrientation:"), MRImplementation<&R::setInputIgnoreOrientation>());
  cls->addMethod(MR_SELECTOR("setInputDraftMode:"), MRImplementation<&R::setInputDraftMode>());
  cls->addMethod(MR_SELECTOR("setInputScaleFactor:"), MRImplementation<&R::setInputScaleFactor>());
  cls->addMethod(MR_SELECTOR("inputNeutralChromaticityX"), MRImplementation<&R::inputNeutralChromaticityX>());
  cls->addMethod(MR_SELECTOR("inputNeutralChromaticityY"), MRImplementation<&R::inputNeutralChromaticityY>());
  cls->addMethod(MR_SELECTOR("inputNeutralTemperature"), MRImplementation<&R::inputNeutralTemperature>());
  cls->addMethod(MR_SELECTOR("inputNeutralTint"), MRImplementation<&R::inputNeutralTint>());
  cls->addMethod(MR_SELECTOR("setInputNeutralChromaticityX:"), MRImplementation<&R::setInputNeutralChromaticityX>());
  cls->addMethod(MR_SELECTOR("setInputNeutralChromaticityY:"), MRImplementation<&R::setInputNeutralChromaticityY>());
  cls->addMethod(MR_SELECTOR("setInputNeutralTemperature:"), MRImplementation<&R::setInputNeutralTemperature>());
  cls->addMethod(MR_SELECTOR("setInputNeutralTint:"), MRImplementation<&R::setInputNeutralTint>());
  cls->addMethod(MR_SELECTOR("inputNeutralLocation"), MRImplementation<&R::inputNeutralLocationValue>());
  cls->addMethod(MR_SELECTOR("setInputNeutralLocation:"), MRImplementation<&R::setInputNeutralLocation>());
  cls->addClassMethod(MR_SELECTOR("automaticallyNotifiesObserversForKey:"), &automatically_notifies_imp);
  cls->addClassMethod(MR_SELECTOR("keyPathsForValuesAffectingValueForKey:"), &key_paths_imp);
  cls->addClassMethod(MR_SELECTOR("filterWithImageData:options:"), &with_data_imp);
  cls->addClassMethod(MR_SELECTOR("filterWithImageURL:options:"), &with_url_imp);
  // The two factories are class methods of every filter class as well.
  JXFilter::classRecord()->addClassMethod(MR_SELECTOR("filterWithImageData:options:"), &with_data_imp);
  JXFilter::classRecord()->addClassMethod(MR_SELECTOR("filterWithImageURL:options:"), &with_url_imp);
})

JXRAWFilterImpl::~JXRAWFilterImpl() = default;

// --- Creation ----------------------------------------------------------

Ref<JXRAWFilterImpl> JXRAWFilterImpl::filterWithImageData(const MRData* data, const MRDictionary* options) {
  // The options serve twice: for opening the source and, in initWithImageSource, for the filter's
  // inputs.
  Ref<DXImageSource> source = DXImageSourceCreateWithData(data, options);
  if (!source) return nullptr;
  Ref<JXRAWFilterImpl> f = MRMake<JXRAWFilterImpl>();
  return f->initWithImageSource(source.get(), options) ? f : nullptr;
}

Ref<JXRAWFilterImpl> JXRAWFilterImpl::filterWithImageURL(const MRURL* url, const MRDictionary* options) {
  Ref<MRDictionary> opts(const_cast<MRDictionary*>(options));
  // Without a type hint from the caller, a file URL supplies one through its extension. The hint
  // goes into a copy, which leaves the caller's dictionary alone, and that copy is also passed to
  // initWithImageSource, which keeps the hint for later calls on the source.
  if (url != nullptr && url->isFileURL() && entry(options, kDXImageSourceTypeIdentifierHint) == nullptr) {
    Ref<MRMutableDictionary> m =
        options ? MRMutableDictionary::dictionaryWithDictionary(options) : MRMutableDictionary::dictionary();
    Ref<MRString> ext = url->pathExtension();
    Ref<MRString> type = DXImageSourceGetTypeWithExtension(ext.get());
    if (type) m->setObject(type.get(), S(kDXImageSourceTypeIdentifierHint).get());
    opts = Ref<MRDictionary>(m.get());
  }
  Ref<DXImageSource> source = DXImageSourceCreateWithURL(url, opts.get());
  if (!source) return nullptr;
  Ref<JXRAWFilterImpl> f = MRMake<JXRAWFilterImpl>();
  return f->initWithImageSource(source.get(), opts.get()) ? f : nullptr;
}

// The filter needs an image source, so this form of initialization fails whatever the version.
bool JXRAWFilterImpl::initWithCompatibilityVersion(int32_t) { return false; }

bool JXRAWFilterImpl::initWithImageSource(DXImageSource* source, const MRDictionary* options) {
  if (source == nullptr) return false;
  // A negative width marks the size as not read yet; nativeSize tests for it.
  nativeSize_ = DXSize{-1, -1};
  // The source and the hint are set first because a setter may already read the image's
  // properties, as setInputIgnoreOrientation does. Defaults come before the options so that a
  // given option wins.
  source_ = Ref<DXImageSource>(source);
  typeIdentifierHint_ = Ref<MRObject>(entry(options, kDXImageSourceTypeIdentifierHint));
  setDefaults();
  Ref<MRArray> keys = optionKeys();
  for (MRObject* key : *keys) {
    auto* k = static_cast<MRString*>(key);
    if (MRObject* value = options ? options->objectForKey(k) : nullptr) setValue_forKey(value, k);
  }
  return true;
}

Ref<MRArray> JXRAWFilterImpl::optionKeys() {
  // The order counts when initWithImageSource applies the options: setting the ignore flag can
  // replace the orientation by the default one, so the explicit orientation has to follow it. copy
  // walks the same list, so a key added here is carried over there too.
  static const char* const kKeys[] = {
      kJXInputNeutralChromaticityXKey, kJXInputNeutralChromaticityYKey, kJXInputNeutralTemperatureKey,
      kJXInputNeutralTintKey,          kJXInputNeutralLocationKey,      kJXInputBoostKey,
      kJXInputAllowDraftModeKey,       kJXInputScaleFactorKey,          kJXInputIgnoreImageOrientationKey,
      kJXInputImageOrientationKey,     kJXInputDecoderVersionKey,       kJXInputEnableChromaticNoiseTrackingKey,
      kJXInputEnableSharpeningKey};
  Ref<MRMutableArray> keys = MRMutableArray::array();
  for (const char* k : kKeys) keys->addObject(S(k).get());
  return Ref<MRArray>(static_cast<MRArray*>(keys->copy().get()));
}

// Rebuilds the filter from the same source with the current input values as options, then takes
// over what has been decoded and read so far. Returns null when initialization fails.
Ref<MRObject> JXRAWFilterImpl::copy() const {
  auto* self = const_cast<JXRAWFilterImpl*>(this);
  Ref<MRMutableDictionary> options = MRMutableDictionary::dictionary();
  Ref<MRArray> keys = optionKeys();
  for (MRObject* key : *keys) {
    auto* k = static_cast<MRString*>(key);
    Ref<MRObject> value = self->valueForKey(k);
    if (value) options->setObject(value.get(), k);
  }
  Ref<JXRAWFilterImpl> made = MRMake<JXRAWFilterImpl>();
  if (!made->initWithImageSource(source_.get(), options.get())) return nullptr;
  // The caches are handed over after initWithImageSource, whose setters may clear them. An image
  // that is already decoded then need not be decoded again for the copy.
  made->dxImage_ = dxImage_;
  made->inputImage_ = inputImage_;
  made->transformedImage_ = transformedImage_;
  made->nativeSize_ = nativeSize_;
  made->rawDictionary_ = rawDictionary_;
  made->supportedDecoderVersions_ = supportedDecoderVersions_;
  // The chain is not shared: each outputImage re-feeds its filters' input
  // images, so a shared chain would be changed by the other object, and
  // it holds the original's exposure and white balance, which the copy's
  // own inputs may differ from.
  made->filters_ = nullptr;
  made->typeIdentifierHint_ = typeIdentifierHint_;
  made->hasRawImageSource_ = hasRawImageSource_;
  made->defaultOrientation_ = defaultOrientation_;
  made->customAttributes_ = customAttributes_;
  made->neutralColour_ = neutralColour_;
  _copyAttributesTo(made.get());
  return Ref<MRObject>(made.get());
}

// --- Decoding and metadata --------------------------------------------

bool JXRAWFilterImpl::hasRawImageSource() {
  // Null means not examined yet, which a plain bool could not tell from a negative answer.
  if (!hasRawImageSource_) {
    Ref<MRString> type = DXImageSourceGetType(source_.get());
    bool raw = false;
    if (type) {
      const char* t = type->UTF8String();
      size_t n = std::strlen(t), m = std::strlen("raw-image");
      // Tests the suffix: "x.raw-image" and "raw-image" itself match, "x.jpeg" does not. The
      // length check keeps the pointer from landing before the start of a shorter string.
      raw = n >= m && std::strcmp(t + n - m, "raw-image") == 0;
    }
    hasRawImageSource_ = MRNumber::numberWithBool(raw);
  }
  return hasRawImageSource_->boolValue();
}

MRDictionary* JXRAWFilterImpl::rawDictionary() {
  // Only a dictionary that was found is kept; after a failed lookup the properties are read again
  // on the next call.
  if (!rawDictionary_) {
    Ref<MRDictionary> props = DXImageSourceCopyPropertiesAtIndex(source_.get(), 0, rawOptions().get());
    rawDictionary_ = Ref<MRDictionary>(dynamic_cast<MRDictionary*>(entry(props.get(), kDXImagePropertyRawDictionary)));
  }
  return rawDictionary_.get();
}

long JXRAWFilterImpl::rawMajorVersion() {
  auto* v = number(entry(rawDictionary(), "version"));
  if (v == nullptr) return 0;
  double d = std::floor(v->doubleValue());
  // 2.7 gives 2 and a missing version 0. A NaN or infinite value gives 0 too, because converting
  // it to long is undefined.
  return std::isfinite(d) ? static_cast<long>(d) : 0;
}

MRArray* JXRAWFilterImpl::supportedDecoderVersions() {
  // An empty list is cached as well, so a source without versions is not asked again.
  if (!supportedDecoderVersions_) {
    Ref<MRDictionary> props = DXImageSourceCopyPropertiesAtIndex(source_.get(), 0, rawOptions().get());
    auto* rec = dynamic_cast<MRDictionary*>(entry(props.get(), kDXImageSourceRawReconstructionOptions));
    auto* list = dynamic_cast<MRArray*>(entry(rec, kDXImageSourceRawReconstructionMethodVersions));
    Ref<MRMutableArray> out = MRMutableArray::array();
    if (list != nullptr)
      for (MRObject* element : *list) {
        float value;
        if (auto* n = dynamic_cast<MRNumber*>(element)) {
          value = n->floatValue();
        } else if (auto* s = dynamic_cast<MRString*>(element)) {
          // strtof reads a leading number and gives 0 for text without one, which the range test
          // then drops.
          value = std::strtof(s->UTF8String(), nullptr);
        } else {
          continue;
        }
        // Of 0.5, 2, "3.1" and 4, the entries 2 and "3.1" stay. The description is what gets
        // stored, so the list holds text for numbers too, in the order of the source.
        if (value >= 1.0f && value < 4.0f) out->addObject(element->description().get());
      }
    supportedDecoderVersions_ = Ref<MRArray>(static_cast<MRArray*>(out->copy().get()));
  }
  return supportedDecoderVersions_.get();
}

MRString* JXRAWFilterImpl::defaultDecoderVersion() {
  MRArray* versions = supportedDecoderVersions();
  // The last version in the source's order is the default; an empty list gives null.
  return versions && versions->count() ? dynamic_cast<MRString*>(versions->lastObject()) : nullptr;
}

MRObject* JXRAWFilterImpl::defaultBoostShadowAmount() { return entry(rawDictionary(), "bsamt"); }

MRNumber* JXRAWFilterImpl::defaultImageOrientation() {
  if (!defaultOrientation_) {
    Ref<MRDictionary> props = DXImageSourceCopyPropertiesAtIndex(source_.get(), 0, rawOptions().get());
    long o = integerOf(entry(props.get(), kDXImagePropertyOrientation));
    // With orientation not ignored, 6 stays 6, while 0, the reading of a missing property, becomes
    // 1.
    defaultOrientation_ = MRNumber::numberWithLong(boolOf(inputIgnoreOrientation_.get()) || o < 1 ? 1 : o);
  }
  return defaultOrientation_.get();
}

// Not a plain getter: a pending neutral colour goes into the returned dictionary and is then
// cleared, so two calls in a row can differ. With subsample false the size factor stays 1.
Ref<MRDictionary> JXRAWFilterImpl::rawOptionsWithSubsampling(bool subsample) {
  Ref<MRMutableDictionary> rec = MRMutableDictionary::dictionary();
  if (inputEnableSharpening_) rec->setObject(inputEnableSharpening_.get(), S(kDXImageSourceSharpenEnabled).get());
  if (inputEnableNoiseTracking_)
    rec->setObject(inputEnableNoiseTracking_.get(), S(kDXImageSourceNoiseTransitionEnabled).get());
  if (inputNoiseReductionAmount_)
    rec->setObject(inputNoiseReductionAmount_.get(), S(kDXImageSourceNoiseReductionAmount).get());
  if (neutralColour_) {
    rec->setObject(neutralColour_.get(), S(kDXImageSourceNeutral).get());
    neutralColour_ = nullptr;  // the pending neutral goes to one call only
  }
  Ref<MRMutableDictionary> o = MRMutableDictionary::dictionary();
  o->setObject(MRNumber::numberWithBool(true).get(), S(kDXImageSourceRawReconstructionDefaults).get());
  o->setObject(MRNumber::numberWithBool(true).get(), S(kDXImageSourceShouldExtendRaw).get());
  o->setObject(MRNumber::numberWithBool(false).get(), S(kDXImageSourceUseRizod).get());
  o->setObject(rec->copy().get(), S(kDXImageSourceRawReconstructionOptions).get());
  o->setObject(MRNumber::numberWithBool(false).get(), S(kDXImageSourceShouldCache).get());
  // This is a start value; a positive subsampling level replaces it below under the same key,
  // level 3 giving 1 << 3 = 8.
  o->setObject(MRNumber::numberWithInt(1).get(), S(kDXImageSourceSubsampleFactor).get());
  if (typeIdentifierHint_) o->setObject(typeIdentifierHint_.get(), S(kDXImageSourceTypeIdentifierHint).get());
  if (int level = subsampling(); subsample && level > 0)
    o->setObject(MRNumber::numberWithInt(1 << level).get(), S(kDXImageSourceSubsampleFactor).get());
  if (inputDecoderVersion_)
    o->setObject(inputDecoderVersion_.get(), S(kDXImageSourceShouldUseMethodVersion).get());
  return Ref<MRDictionary>(static_cast<MRDictionary*>(o->copy().get()));
}

// Gives the power of two by which decoding may shrink the image, at most 3. A scale of 0.3 gives r
// = 3.33 and level 1: half size is still larger than the scaled result, while a quarter would be
// too small. Without draft mode the level is 0.
int JXRAWFilterImpl::subsampling() const {
  if (!boolOf(inputDraftMode_.get())) return 0;
  float scale = inputScaleFactor_ ? inputScaleFactor_->floatValue() : 0.0f;
  float r = 1.0f / scale;  // a zero scale gives an infinite ratio
  if (r >= 8.0f) return 3;
  if (r >= 4.0f) return 2;
  if (r >= 2.0f) return 1;
  return 0;
}

DXSize JXRAWFilterImpl::nativeSize() {
  if (nativeSize_.width < 0 && source_) {
    // Asks without subsampling, so draft mode does not change the reported size.
    Ref<MRDictionary> props = DXImageSourceCopyPropertiesAtIndex(source_.get(), 0, rawOptionsWithSubsampling(false).get());
    auto* w = number(entry(props.get(), kDXImagePropertyPixelWidth));
    auto* h = number(entry(props.get(), kDXImagePropertyPixelHeight));
    // If either number is missing, the size stays at -1 by -1 and the next call tries again.
    if (w && h) nativeSize_ = DXSize{w->doubleValue(), h->doubleValue()};
  }
  return nativeSize_;
}

DXImage* JXRAWFilterImpl::dxImage() {
  // A failed decode is not remembered, so a later call tries again.
  if (!dxImage_) dxImage_ = DXImageSourceCreateImageAtIndex(source_.get(), 0, rawOptions().get());
  return dxImage_.get();
}

JXImage* JXRAWFilterImpl::inputImage() {
  if (!inputImage_) {
    DXImage* image = dxImage();
    inputImage_ = image ? JXImage::imageWithDXImage(image) : nullptr;
    // The empty image is cached like a real one, so callers get a non-null image and this function
    // does not retry until invalidateInputImage has run.
    if (!inputImage_) inputImage_ = Ref<JXImage>(JXImage::emptyImage());
  }
  return inputImage_.get();
}

// The caches form a chain: decoded image, input image, transformed image, filters. Each invalidate
// function drops its own stage and those derived from it, so a setter calls the one for the first
// stage its input affects.
void JXRAWFilterImpl::invalidateFilters() { filters_ = nullptr; }
void JXRAWFilterImpl::invalidateTransformedImage() {
  invalidateFilters();
  transformedImage_ = nullptr;
}
void JXRAWFilterImpl::invalidateInputImage() {
  invalidateTransformedImage();
  inputImage_ = nullptr;
}
void JXRAWFilterImpl::invalidateDizuziImage() {
  invalidateInputImage();
  dxImage_ = nullptr;
}

// --- Setters -----------------------------------------------------------

void JXRAWFilterImpl::setInputEV(MRObject* value) {
  // An equal value leaves the filter chain in place, which saves rebuilding it.
  if (sameNumber(inputEV_.get(), value)) return;
  inputEV_ = copyOf(value);
  invalidateFilters();
}

void JXRAWFilterImpl::setInputBias(MRObject* value) {
  if (sameNumber(inputBias_.get(), value)) return;
  inputBias_ = copyOf(value);
  invalidateFilters();
}

void JXRAWFilterImpl::setInputBoost(MRObject* value) {
  if (sameNumber(inputBoost_.get(), value)) return;
  inputBoost_ = copyOf(value);
  invalidateFilters();
}

void JXRAWFilterImpl::setInputBoostShadowAmount(MRObject* value) {
  if (sameNumber(inputBoostShadowAmount_.get(), value)) return;
  inputBoostShadowAmount_ = copyOf(value);
  // Like exposure, bias and boost, this input is not among the decoding options, so the decoded
  // image is kept and only the filters are dropped.
  invalidateFilters();
}

void JXRAWFilterImpl::setInputNoiseReductionAmount(MRObject* value) {
  if (sameNumber(inputNoiseReductionAmount_.get(), value)) return;
  inputNoiseReductionAmount_ = Ref<MRNumber>(number(value));
  // The amount is part of the reconstruction options, so the image has to be decoded again.
  invalidateDizuziImage();
}

void JXRAWFilterImpl::setInputEnableSharpening(MRObject* value) {
  // Compared as flags: setting false on an unset input leaves it null, and
  // rawOptionsWithSubsampling then passes no sharpening entry.
  if (boolOf(inputEnableSharpening_.get()) == boolOf(value)) return;
  inputEnableSharpening_ = Ref<MRNumber>(number(value));
  invalidateDizuziImage();
}

void JXRAWFilterImpl::setInputEnableNoiseTracking(MRObject* value) {
  if (boolOf(inputEnableNoiseTracking_.get()) == boolOf(value)) return;
  inputEnableNoiseTracking_ = Ref<MRNumber>(number(value));
  // This flag too is passed on in the reconstruction options, so a change reaches back to the
  // decoded image.
  invalidateDizuziImage();
}

void JXRAWFilterImpl::setInputDecoderVersion(MRObject* value) {
  auto* s = dynamic_cast<MRString*>(value);
  // Equal text is no change, but null goes through even when no version is set.
  if (value != nullptr && (value == inputDecoderVersion_.get() ||
                           (s != nullptr && inputDecoderVersion_ && inputDecoderVersion_->isEqualToString(s))))
    return;
  inputDecoderVersion_ = s ? Ref<MRString>(static_cast<MRString*>(s->copy().get())) : nullptr;
  // The raw dictionary was read with the old version in its options and has to be read again.
  rawDictionary_ = nullptr;
  invalidateDizuziImage();
}

void JXRAWFilterImpl::setInputImageOrientation(MRObject* value) {
  // Unset and 0 count as equal. A change keeps the decoded and input images and drops the
  // transformed one with the filters.
  if (integerOf(inputImageOrientation_.get()) == integerOf(value)) return;
  inputImageOrientation_ = copyOf(value);
  invalidateTransformedImage();
}

void JXRAWFilterImpl::setInputIgnoreOrientation(MRObject* value) {
  if (boolOf(inputIgnoreOrientation_.get()) == boolOf(value)) return;
  inputIgnoreOrientation_ = copyOf(value);
  setInputImageOrientation(defaultImageOrientation());
}

void JXRAWFilterImpl::setInputDraftMode(MRObject* value) {
  // Tested before the assignment, because subsampling reads the stored flag. Switching draft mode
  // off drops an image that may be reduced; switching it on keeps the image at hand, which has
  // enough detail.
  if (!boolOf(value) && subsampling() > 0) invalidateDizuziImage();
  inputDraftMode_ = Ref<MRNumber>(number(value));
}

void JXRAWFilterImpl::setInputScaleFactor(MRObject* value) {
  int before = subsampling();
  auto* n = number(value);
  if (n == nullptr) {
    inputScaleFactor_ = nullptr;
  } else {
    double v = n->doubleValue();
    // A scale that is not a number has no meaning: it counts as 1.
    if (std::isnan(v)) v = 1.0;
    // Limits the scale to 0…1: 1.7 becomes 1 and -0.5 becomes 0.
    inputScaleFactor_ = MRNumber::numberWithDouble(std::fmax(0.0, std::fmin(v, 1.0)));
  }
  // Only a lower level needs more pixels than the decoded image may have. In draft mode, going
  // from 0.25 to 0.5 moves from level 2 to 1 and drops the image; going from 0.5 to 0.25 keeps the
  // larger one.
  if (before > subsampling()) invalidateDizuziImage();
}
