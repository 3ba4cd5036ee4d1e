// JXRAWFilterImpl: the filter through which a camera RAW photo is
// developed. It wraps one image source (platform/dizuzi/image_source.h),
// turns the development inputs into decoding options, decodes on demand at
// a subsampling level fit for the requested scale, orients and scales the
// result and runs it through a chain of colour filters (the fall-back
// JXExposureAdjust and JXColorMatrix: the decoder supplies none). Clients
// make it with filterWithImageData / filterWithImageURL, never by name.
//
// Expensive results are cached and dropped in a chain: the filter chain,
// then the oriented image, then the input image, then the decoded image;
// each setter drops only the levels its input changes, and skips equal
// values. One object is used by one thread at a time; a copy builds its
// own chain.
//
// The methods are spread over files named after their job:
// jx_raw_filter.cpp (creation, options, decoding, caches),
// jx_raw_filter_white_balance.cpp, jx_raw_filter_chain.cpp,
// jx_raw_filter_attributes.cpp and jx_raw_neutral_picker.cpp.
#pragma once

#include "helvin/HelvinExport.h"
#include "helvin/JXFilterKeys.h"
#include "image/api/filters/jx_filter.h"
#include "image/api/jx_image.h"
#include "image/api/jx_vector.h"
#include "platform/dizuzi/image_source.h"
#include "platform/razador/array.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/number.h"
#include "platform/razador/set.h"
#include "platform/razador/url.h"


class HELVIN_EXPORT JXRAWFilterImpl : public JXFilter {
  MR_DECLARE_CLASS(JXRAWFilterImpl, JXFilter)

 public:
  JXRAWFilterImpl() = default;
  ~JXRAWFilterImpl() override;

  // --- Creation -------------------------------------------------------
  // Null when the platform makes no image source of the data or URL (only
  // file URLs are read).
  static Ref<JXRAWFilterImpl> filterWithImageData(const MRData* data, const MRDictionary* options);
  static Ref<JXRAWFilterImpl> filterWithImageURL(const MRURL* url, const MRDictionary* options);
  // Plain initialisation is refused.
  bool initWithCompatibilityVersion(int32_t version) override;
  // The designated initialiser: false for a null source.
  bool initWithImageSource(DXImageSource* source, const MRDictionary* options);
  // The keys creation options and copies carry, in the order they are set.
  static Ref<MRArray> optionKeys();

  // --- Decoding and metadata -----------------------------------------
  bool hasRawImageSource();
  MRDictionary* rawDictionary();
  long rawMajorVersion();
  MRArray* supportedDecoderVersions();
  MRString* defaultDecoderVersion();
  MRObject* defaultBoostShadowAmount();
  MRNumber* defaultImageOrientation();
  // Options of an image-source call; hands on (and drops) a pending neutral.
  Ref<MRDictionary> rawOptionsWithSubsampling(bool subsample);
  Ref<MRDictionary> rawOptions() { return rawOptionsWithSubsampling(true); }
  // 0 ... 3: the decoder is asked for an image 2^level times smaller.
  int subsampling() const;
  DXSize nativeSize();
  DXImage* dxImage();
  JXImage* inputImage();
  void setInputImage(MRObject*) {}
  void invalidateFilters();
  void invalidateTransformedImage();
  void invalidateInputImage();
  void invalidateDizuziImage();

  // --- Input accessors -----------------------------------------------
  MRObject* inputBias() const { return inputBias_.get(); }
  void setInputEV(MRObject* value);
  void setInputBias(MRObject* value);
  void setInputBoost(MRObject* value);
  void setInputBoostShadowAmount(MRObject* value);
  void setInputNoiseReductionAmount(MRObject* value);
  void setInputEnableSharpening(MRObject* value);
  void setInputEnableNoiseTracking(MRObject* value);
  void setInputDecoderVersion(MRObject* value);
  void setInputImageOrientation(MRObject* value);
  void setInputIgnoreOrientation(MRObject* value);
  void setInputDraftMode(MRObject* value);
  void setInputScaleFactor(MRObject* value);

  // --- White balance (jx_raw_filter_white_balance.cpp) ---------------
  MRObject* inputNeutralChromaticityX();
  MRObject* inputNeutralChromaticityY();
  MRObject* inputNeutralTemperature();
  MRObject* inputNeutralTint();
  void setInputNeutralChromaticityX(MRObject* value);
  void setInputNeutralChromaticityY(MRObject* value);
  void setInputNeutralTemperature(MRObject* value);
  void setInputNeutralTint(MRObject* value);
  Ref<MRNumber> defaultNeutralChromaticityX();
  Ref<MRNumber> defaultNeutralChromaticityY();
  Ref<MRNumber> defaultNeutralTemperature();
  Ref<MRNumber> defaultNeutralTint();
  void updateChomaticityXAndY();
  void updateTemperatureAndTint();
  Ref<MRArray> whitePointArray();
  Ref<JXVector> whitePoint();
  // Raises through the assertion handler when any argument is null.
  void getWhitePointVectors(Ref<JXVector>* r, Ref<JXVector>* g, Ref<JXVector>* b);
  // Out arguments may be null; nil numbers read as 0.
  static void convertNeutralXY(const MRNumber* x, const MRNumber* y, Ref<MRNumber>* temperature, Ref<MRNumber>* tint);
  static void convertNeutralTemperatureTint(const MRNumber* temperature, const MRNumber* tint, Ref<MRNumber>* x,
                                            Ref<MRNumber>* y);

  // --- Chain and transforms (jx_raw_filter_chain.cpp) ----------------
  Ref<MRArray> sourceFilters();
  MRArray* filters();
  DXAffineTransform imageTransform();
  JXImage* transformedImage();
  DXAffineTransform scaleTransform();
  MRObject* outputImage();
  MRObject* outputNativeSize();
  // The colour matrix m (nine doubles, row-major) run over the image.
  static Ref<JXImage> applyMatrix(const double* m, JXImage* image);
  static DXColorSpace* linearRGBColorSpace();
  static DXColorSpace* adobeLinearRGBColorSpace();

  // --- Attributes (jx_raw_filter_attributes.cpp) ---------------------
  Ref<MRDictionary> customAttributes() const override;
  Ref<MRMutableSet> activeKeys();
  static Ref<MRSet> keyPathsForValuesAffectingValueForKey(const MRString* key);
  static bool automaticallyNotifiesForKey(const MRString* key);

  // --- Neutral picker (jx_raw_neutral_picker.cpp) --------------------
  void setTempTintAtPoint(DXPoint point);
  MRObject* inputNeutralLocationValue();
  void setInputNeutralLocation(MRObject* value);

  // A filter over the same source with the option keys' values; it shares
  // the decoded and oriented images and the metadata but builds its own
  // filter chain.
  Ref<MRObject> copy() const override;

  // Internal, for tests: the source.
  DXImageSource* imageSource() const { return source_.get(); }

  // Declared input and output fields, in order (their values).
  Ref<MRNumber> inputNeutralChromaticityX_, inputNeutralChromaticityY_, inputNeutralTemperature_, inputNeutralTint_;
  Ref<JXVector> inputNeutralLocation_;
  Ref<MRDictionary> outputImageProperties_;
  Ref<MRNumber> inputEV_, inputBoost_, inputDraftMode_, inputScaleFactor_, inputIgnoreOrientation_,
      inputImageOrientation_, inputEnableSharpening_, inputEnableNoiseTracking_, inputNoiseReductionAmount_;
  Ref<MRString> inputDecoderVersion_;
  Ref<MRNumber> inputBoostShadowAmount_, inputBias_;
  // Declared so that "outputNativeSize" follows the other output keys; its
  // value is read through outputNativeSize().
  Ref<JXVector> outputNativeSize_;

 private:

  Ref<DXImageSource> source_;
  Ref<DXImage> dxImage_;
  Ref<JXImage> inputImage_;
  Ref<JXImage> transformedImage_;
  DXSize nativeSize_{-1, -1};
  Ref<MRDictionary> rawDictionary_;
  Ref<MRArray> supportedDecoderVersions_;
  Ref<MRArray> filters_;
  Ref<MRObject> typeIdentifierHint_;
  Ref<MRNumber> hasRawImageSource_;
  Ref<MRNumber> defaultOrientation_;
  mutable Ref<MRDictionary> customAttributes_;
  Ref<MRArray> neutralColour_;
};
