// JXCheapBlur: a blur of inputPasses cheap four-sample passes whose spacing
// grows by √2 from pass to pass and whose pattern is mirrored each time; a
// fractional count blends the last two passes. With inputSampling s the
// passes run on a copy scaled by 1/s, and the result is scaled back by s.
#pragma once

#include <cstdint>

#include "helvin/HelvinExport.h"
#include "image/api/filters/jx_filter.h"
#include "image/api/jx_image.h"
#include "platform/dizuzi/geometry.h"
#include "platform/razador/number.h"

class HELVIN_EXPORT JXCheapBlur : public JXFilter {
  MR_DECLARE_CLASS(JXCheapBlur, JXFilter)

 public:
  JXCheapBlur() = default;
  Ref<JXImage> inputImage;
  Ref<MRNumber> inputPasses;
  Ref<MRNumber> inputSampling;

  // Beyond this many passes the spacing outgrows 2^31 pixels.
  static constexpr int32_t kMaxPasses = 64;

  MRObject* outputImage();
  // User info the pass vector (X, Y): the destination grown by 1.3333 × |X|.
  DXRect regionOf(int32_t samplerIndex, DXRect destRect, MRObject* userInfo);

  Ref<MRDictionary> customAttributes() const override;
};
