// The morphological edge filters built on the square erosion and dilation
// of JXCheapMorphology (radius truncated to an integer): JXMorphologyGradient
// gives the difference of the dilation and the erosion, JXMorphologyLaplacian
// the dilation plus the erosion less twice the input, around mid grey. Both
// keep the input's domain.
#pragma once

#include "helvin/HelvinExport.h"
#include "image/api/filters/jx_filter.h"
#include "image/api/jx_image.h"
#include "platform/razador/number.h"

#define HV_MORPHOLOGY_EDGE_CLASS(NAME)            \
  class HELVIN_EXPORT NAME : public JXFilter {    \
    MR_DECLARE_CLASS(NAME, JXFilter)              \
                                                  \
   public:                                        \
    NAME() = default;                             \
    Ref<JXImage> inputImage;                      \
    Ref<MRNumber> inputRadius;                    \
                                                  \
    MRObject* outputImage();                      \
    Ref<MRDictionary> customAttributes() const override; \
  };

HV_MORPHOLOGY_EDGE_CLASS(JXMorphologyGradient)
HV_MORPHOLOGY_EDGE_CLASS(JXMorphologyLaplacian)
#undef HV_MORPHOLOGY_EDGE_CLASS
