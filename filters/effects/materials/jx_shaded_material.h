// JXShadedMaterial: the height field inputImage shaded with the lit ball
// inputShadingImage at its slope, heights scaled by inputScale.
#pragma once

#include "filters/filter_class.h"
#include "platform/dizuzi/geometry.h"
#include "platform/razador/number.h"

HV_FILTER_CLASS_BEGIN(JXShadedMaterial)
  Ref<JXImage> inputShadingImage;
  Ref<MRNumber> inputScale;
  Ref<MRDictionary> customAttributes() const override;
  // The height field (0): the destination grown by one pixel; the shading
  // image (1): its whole extent; any other: the destination.
  DXRect regionOf(int32_t samplerIndex, DXRect destRect, MRObject* userInfo);
};
