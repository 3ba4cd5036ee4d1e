// The edge-aware filters that compare the image, converted to YIQ, with a
// small Gaussian blur of it: JXSmallHighpassEdges gives the high-pass edge
// signal; JXSmallSharpenEdgesAndChromaBlur sharpens the edges, blurs the
// chrominance, or both, in one final kernel chosen by two switches.
#pragma once

#include "filters/filter_class.h"
#include "platform/razador/number.h"

HV_FILTER_CLASS_BEGIN(JXSmallHighpassEdges)
  Ref<MRNumber> inputRadius;
  Ref<MRNumber> inputEdgeIntensity;
  Ref<MRNumber> inputEdgeThreshold;
  Ref<MRDictionary> customAttributes() const override;
};

HV_FILTER_CLASS_BEGIN(JXSmallSharpenEdgesAndChromaBlur)
  Ref<MRNumber> inputRadius;
  Ref<MRNumber> inputEdgeIntensity;
  Ref<MRNumber> inputEdgeThreshold;
  Ref<MRNumber> inputIntensity;
  Ref<MRNumber> inputSharpenEdgesEnabled;
  Ref<MRNumber> inputChromaBlurEnabled;
  Ref<MRDictionary> customAttributes() const override;
};
