// JXVideoNoiseFilter: the texture inputTexture laid over the image as
// video noise (added about its mid-grey by inputOpacity), repeated over
// the plane, scaled by inputScale and placed about inputCenter. In a
// private registry group.
#pragma once

#include "filters/filter_class.h"
#include "image/api/jx_vector.h"
#include "platform/dizuzi/geometry.h"
#include "platform/razador/number.h"

HV_FILTER_CLASS_BEGIN(JXVideoNoiseFilter)
  Ref<JXImage> inputTexture;
  Ref<JXVector> inputCenter;
  Ref<MRNumber> inputOpacity;
  Ref<MRNumber> inputScale;
  Ref<MRDictionary> customAttributes() const override;
  // The texture (1): its whole extent; the image: the destination.
  DXRect textureROI(int32_t samplerIndex, DXRect destRect);
};
