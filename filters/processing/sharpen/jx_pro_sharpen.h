// The pro sharpening filters: they weight the detail bands of a blur
// pyramid of the image's YIQ form (levels of the image's size, each the
// previous one blurred with taps n = 1, 2, 4 … pixels apart). JXProSharpen
// uses six levels; JXProSharpenEdges three, laid over the input through an
// edge mask; JXProSharpeningEdgesDisplay shows that mask, softened twice.
#pragma once

#include <cstdint>

#include "filters/filter_class.h"
#include "filters/processing/sharpen/sharpen_support.h"
#include "platform/dizuzi/geometry.h"
#include "platform/razador/number.h"

// The region methods of the pyramid passes: the destination grown by n
// along x (horizontal) or y (vertical); and by one on every side.
#define HV_PYRAMID_REGIONS                                                                              \
  template <int N>                                                                                      \
  DXRect horizBlurROI(int32_t, DXRect r, MRObject*) { return sharpen_support::grown(r, N, 0); }        \
  template <int N>                                                                                      \
  DXRect vertBlurROI(int32_t, DXRect r, MRObject*) { return sharpen_support::grown(r, 0, N); }         \
  DXRect expandByOneROI(int32_t, DXRect r, MRObject*) { return sharpen_support::grown(r, 1, 1); }

HV_FILTER_CLASS_BEGIN(JXProSharpen)
  Ref<MRNumber> inputFalloff;
  Ref<MRNumber> inputSharpness;
  Ref<MRDictionary> customAttributes() const override;
  HV_PYRAMID_REGIONS
};

HV_FILTER_CLASS_BEGIN(JXProSharpenEdges)
  Ref<MRNumber> inputFalloff;
  Ref<MRNumber> inputSharpness;
  Ref<MRNumber> inputEdgeScale;
  Ref<MRDictionary> customAttributes() const override;
  HV_PYRAMID_REGIONS
};

HV_FILTER_CLASS_BEGIN(JXProSharpeningEdgesDisplay)
  Ref<MRNumber> inputEdgeScale;
  Ref<MRDictionary> customAttributes() const override;
  HV_PYRAMID_REGIONS
};
#undef HV_PYRAMID_REGIONS
