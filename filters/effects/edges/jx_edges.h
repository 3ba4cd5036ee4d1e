// JXEdges and JXSobelEdges: the edge strength |gx| + |gy| of the Sobel
// differences of each colour component, scaled by inputIntensity. They differ only in the domain of
// the result: JXSobelEdges' reaches one pixel beyond the image, where the
// image's border is an edge too.
#pragma once

#include "filters/filter_class.h"
#include "platform/dizuzi/geometry.h"
#include "platform/razador/number.h"

#define HV_EDGES_CLASS(NAME)                                                  \
  HV_FILTER_CLASS_BEGIN(NAME)                                                 \
  Ref<MRNumber> inputIntensity;                                               \
  Ref<MRDictionary> customAttributes() const override;                        \
  /* The destination grown by one pixel on every side, for every sampler. */ \
  DXRect regionOf(int32_t samplerIndex, DXRect destRect, MRObject* userInfo); \
  };
HV_EDGES_CLASS(JXEdges)
HV_EDGES_CLASS(JXSobelEdges)
#undef HV_EDGES_CLASS
