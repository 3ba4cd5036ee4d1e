// JXEmboss: the image lit as a relief. The heights are the luminance of
// the image blurred by 10^inputRoundness, scaled by 10^inputSurfaceScale;
// a light from inputBearing and inputElevation in inputColor times
// inputBrightness shades it, and inputEnvironmentMap, looked up by the
// surface normal, is mixed in by inputReflection.
#pragma once

#include "filters/filter_class.h"
#include "image/api/jx_color.h"
#include "platform/dizuzi/geometry.h"
#include "platform/razador/number.h"

HV_FILTER_CLASS_BEGIN(JXEmboss)
  Ref<JXImage> inputEnvironmentMap;
  Ref<MRNumber> inputRoundness;
  Ref<MRNumber> inputBearing;
  Ref<MRNumber> inputElevation;
  Ref<MRNumber> inputBrightness;
  Ref<MRNumber> inputReflection;
  Ref<MRNumber> inputSurfaceScale;
  Ref<JXColor> inputColor;
  Ref<MRDictionary> customAttributes() const override;
  // The environment map (sampler 2): its whole extent; the blurred heights
  // (sampler 1): the destination grown by one pixel, where the slope is
  // read; the image: the destination.
  DXRect mapROI(int32_t samplerIndex, DXRect destRect);
};
