// JXPseudoMedian: a mix, by a weight, of the morphological opening and
// closing of radius r made with JXCheapMorphology: weight 0 gives the
// opening, 1 the closing.
#pragma once

#include "helvin/HelvinExport.h"
#include "image/api/filters/jx_filter.h"
#include "image/api/jx_image.h"
#include "platform/razador/number.h"

class HELVIN_EXPORT JXPseudoMedian : public JXFilter {
  MR_DECLARE_CLASS(JXPseudoMedian, JXFilter)

 public:
  JXPseudoMedian() = default;
  Ref<JXImage> inputImage;
  Ref<MRNumber> inputRadius;
  Ref<MRNumber> inputWeight;

  MRObject* outputImage();
  Ref<MRDictionary> customAttributes() const override;
};
