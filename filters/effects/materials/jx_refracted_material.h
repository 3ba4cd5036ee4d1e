// JXRefractedMaterial: inputImage, optionally mixed with inputRefractedImage
// seen through the height field inputHeightField (by inputRefractionOpacity),
// then shaded with the material map inputShadingMap at the field's slope.
// In a private registry group.
#pragma once

#include "filters/filter_class.h"
#include "platform/dizuzi/geometry.h"
#include "platform/razador/number.h"

HV_FILTER_CLASS_BEGIN(JXRefractedMaterial)
  Ref<JXImage> inputHeightField;
  Ref<JXImage> inputShadingMap;
  Ref<JXImage> inputRefractedImage;
  Ref<MRNumber> inputShadingHeightFactor;
  Ref<MRNumber> inputRefractionHeightFactor;
  Ref<MRNumber> inputIndexOfRefraction;
  Ref<MRNumber> inputShadingOpacity;
  Ref<MRNumber> inputRefractionOpacity;
  Ref<MRNumber> inputShadingMapHasAlpha;
  Ref<MRDictionary> customAttributes() const override;
  // The refraction pass: the height field (1) grown by one pixel, the
  // refracted image (0) by the longest bend (kRefractionReach), the image
  // the destination.
  DXRect refrROI(int32_t samplerIndex, DXRect destRect);
  // The shading pass, as the shared shading kernels read.
  DXRect emapROI(int32_t samplerIndex, DXRect destRect);
  // How far, in pixels, the refraction pass moves a read at most.
  static constexpr double kRefractionReach = 50;
};
