// JXLocalContrast: raises contrast relative to the neighbourhood. The
// cheap morphology of radius r (the local lower bound) and of -r (the
// upper bound), each read through a Gaussian blur of radius r, give a local
// middle; the kernel moves each pixel away from it by the contrast factor.
// The result keeps the input's domain.
#pragma once

#include "helvin/HelvinExport.h"
#include "image/api/filters/jx_filter.h"
#include "image/api/jx_image.h"
#include "platform/razador/number.h"

class HELVIN_EXPORT JXLocalContrast : public JXFilter {
  MR_DECLARE_CLASS(JXLocalContrast, JXFilter)

 public:
  JXLocalContrast() = default;
  Ref<JXImage> inputImage;
  Ref<MRNumber> inputRadius;
  Ref<MRNumber> inputContrast;

  MRObject* outputImage();
  Ref<MRDictionary> customAttributes() const override;
};
