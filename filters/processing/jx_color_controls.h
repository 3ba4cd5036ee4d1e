// JXColorControls: changes saturation, brightness and contrast.
#pragma once

#include "helvin/HelvinExport.h"
#include "image/api/filters/jx_filter.h"
#include "image/api/jx_color.h"
#include "image/api/jx_image.h"
#include "image/api/jx_vector.h"
#include "platform/razador/number.h"

class HELVIN_EXPORT JXColorControls : public JXFilter {
  MR_DECLARE_CLASS(JXColorControls, JXFilter)

 public:
  JXColorControls() = default;
  Ref<JXImage> inputImage;
  // A mixing factor: 0 gives the luminance grey, 1 keeps the colour, and more moves it further
  // from grey.
  Ref<MRNumber> inputSaturation;
  // Added to each unpremultiplied channel before contrast is applied.
  Ref<MRNumber> inputBrightness;
  Ref<MRNumber> inputContrast;

  MRObject* outputImage();
  Ref<MRDictionary> customAttributes() const override;
};
