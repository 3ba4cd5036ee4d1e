// JXDisplaceWithNoise: each pixel moved by up to half inputAmount each way,
// by an amount read from the library's shared noise image, stretched along
// inputAngle, scaled by inputScale, shifted by inputOffset and smoothed by
// two motion blurs (along the angle and across it). In no registry group;
// made by class name.
#pragma once

#include "helvin/HelvinExport.h"
#include "image/api/filters/jx_filter.h"
#include "image/api/jx_image.h"
#include "image/api/jx_vector.h"
#include "platform/dizuzi/geometry.h"
#include "platform/razador/number.h"

class HELVIN_EXPORT JXDisplaceWithNoise : public JXFilter {
  MR_DECLARE_CLASS(JXDisplaceWithNoise, JXFilter)

 public:
  JXDisplaceWithNoise() = default;
  Ref<JXImage> inputImage;
  Ref<MRNumber> inputScale;
  Ref<MRNumber> inputStretch;
  Ref<MRNumber> inputAngle;
  Ref<JXVector> inputOffset;
  Ref<MRNumber> inputAmount;

  MRObject* outputImage();
  Ref<MRDictionary> customAttributes() const override;
  // The noise spread over the plane (the kernel textureExpand) and the same
  // blurred along the angle and across it: the displacement field that
  // outputImage reads. Null for a scale or stretch not above 0.
  Ref<JXImage> expandedNoise();
  Ref<JXImage> displacementField();

  // The whole shared noise image, for any destination.
  DXRect textureROI(int32_t samplerIndex, DXRect destRect);
  // The image: the destination grown by half the amount (the user info, a
  // number) on every side; the displacement field: the destination itself.
  DXRect displaceROI(int32_t samplerIndex, DXRect destRect, MRObject* userInfo);
};
