// JXOpacity: the image with every premultiplied component multiplied by
// inputOpacity.
#pragma once

#include "helvin/HelvinExport.h"
#include "image/api/filters/jx_filter.h"
#include "image/api/jx_image.h"
#include "platform/razador/number.h"

class HELVIN_EXPORT JXOpacity : public JXFilter {
  MR_DECLARE_CLASS(JXOpacity, JXFilter)

 public:
  JXOpacity() = default;
  Ref<JXImage> inputImage;
  Ref<MRNumber> inputOpacity;

  MRObject* outputImage();
  Ref<MRDictionary> customAttributes() const override;
};
