// JXRAWFilterImpl's neutral picker: a point of the displayed image sets
// the neutral white from the 9 x 9 patch around it.

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "filters/filter_support.h"
#include "filters/processing/raw/jx_raw_filter.h"
#include "helvin/JXContextOptions.h"
#include "helvin/JXImageFormats.h"
#include "image/api/jx_bitmap_context.h"
#include "platform/razador/null.h"

using filter_support::S;

MRObject* JXRAWFilterImpl::inputNeutralLocationValue() {
  return JXVector::vectorWithValues(nullptr, 0).leak()->autorelease();
}

void JXRAWFilterImpl::setInputNeutralLocation(MRObject* value) {
  auto* v = dynamic_cast<JXVector*>(value);
  if (v != nullptr && v->count() >= 2) setTempTintAtPoint(DXPoint{v->X(), v->Y()});
}

void JXRAWFilterImpl::setTempTintAtPoint(DXPoint p) {
  Ref<JXImage> image = transformedImage()->imageByApplyingTransform(scaleTransform());
  if (!image) return;
  DXRect e = image->extent();
  double w = e.size.width, h = e.size.height;
  float px = std::round(static_cast<float>(p.x));
  float py = std::round(static_cast<float>(p.y));
  if (!(px >= 9) || !(py >= 9) || px > w - 9 || py > h - 9) return;

  constexpr size_t kPixels = 81;
  // Zeroed, so that a context that draws nothing leaves nothing to sum.
  auto* memory = static_cast<float*>(std::calloc(kPixels * 4, sizeof(float)));
  if (memory == nullptr) return;
  Ref<MRDictionary> options = MRDictionary::dictionaryWithPairs(
      {{S(kJXContextOutputColorSpace).get(), MRNull::null()},
       {S(kJXContextWorkingColorSpace).get(), MRNull::null()},
       {S(kJXContextUseSoftwareRenderer).get(), MRNumber::numberWithBool(true).get()}});
  Ref<JXBitmapContext> context =
      JXBitmapContext::contextWithBitmap(memory, 144, DXRect{{0, 0}, {9, 9}}, kJXFormatRGBAf, options.get());
  if (!context) {
    std::free(memory);
    return;
  }
  // The patch (px + ox - 4, py + oy - 4, 9, 9) moved onto the bitmap's
  // bounds and rendered without colour matching: the ratios are handed to
  // the decoder, which reads them in the values of its own space.
  Ref<JXImage> patch = image->imageByApplyingTransform(
      DXAffineTransform{1, 0, 0, 1, -(px + e.origin.x - 4), -(py + e.origin.y - 4)});
  context->render(patch.get());
  float sum[3] = {0, 0, 0};
  for (size_t i = 0; i < kPixels; ++i)
    for (int c = 0; c < 3; ++c) sum[c] += memory[i * 4 + c];
  std::free(memory);
  const float R = sum[0] / 81.0f, G = sum[1] / 81.0f, B = sum[2] / 81.0f;

  Ref<MRObject> versionValue = valueForKey(S(kJXInputDecoderVersionKey).get());
  long version = 0;
  if (auto* n = dynamic_cast<MRNumber*>(versionValue.get()))
    version = n->longValue();
  else if (auto* s = dynamic_cast<MRString*>(versionValue.get()))
    version = std::strtol(s->UTF8String(), nullptr, 10);

  if (version < 2) {
    const float total = B + (R + G);
    // A black patch names no colour.
    if (!(total != 0.0f) || !std::isfinite(total)) return;
    setInputNeutralChromaticityX(MRNumber::numberWithDouble(static_cast<double>(R / total)).get());
    setInputNeutralChromaticityY(MRNumber::numberWithDouble(static_cast<double>(G / total)).get());
    return;
  }
  // Without green the ratios have no meaning.
  if (!(G != 0.0f) || !std::isfinite(G)) return;
  neutralColour_ = MRArray::arrayWithObjects({MRNumber::numberWithFloat(R / G).get(),
                                              MRNumber::numberWithFloat(G / G).get(),
                                              MRNumber::numberWithFloat(B / G).get()});
  for (const char* k : {kJXInputNeutralChromaticityXKey, kJXInputNeutralChromaticityYKey, kJXInputNeutralTintKey,
                        kJXInputNeutralTemperatureKey})
    willChangeValueForKey(S(k).get());
  inputNeutralChromaticityX_ = nullptr;
  inputNeutralChromaticityY_ = nullptr;
  inputNeutralTemperature_ = nullptr;
  inputNeutralTint_ = nullptr;
  rawDictionary_ = nullptr;
  invalidateDizuziImage();
  for (const char* k : {kJXInputNeutralTemperatureKey, kJXInputNeutralTintKey, kJXInputNeutralChromaticityYKey,
                        kJXInputNeutralChromaticityXKey})
    didChangeValueForKey(S(k).get());
}
