// JXShapedWaterRipple: the input under a water ripple spreading out from a
// rounded rectangle, refracted through the ripple's surface and lit by a
// specular shine. The ripple's height profile is a fixed table of 200 grey
// levels, held as a 200 × 1 image made once for the process.
#pragma once

#include "helvin/HelvinExport.h"
#include "image/api/filters/jx_filter.h"
#include "image/api/jx_image.h"
#include "image/api/jx_vector.h"
#include "platform/dizuzi/geometry.h"
#include "platform/razador/number.h"

class HELVIN_EXPORT JXShapedWaterRipple : public JXFilter {
  MR_DECLARE_CLASS(JXShapedWaterRipple, JXFilter)

 public:
  JXShapedWaterRipple() = default;
  Ref<JXImage> inputImage;
  Ref<JXVector> inputPoint0;
  Ref<JXVector> inputPoint1;
  Ref<MRNumber> inputCornerRadius;
  Ref<MRNumber> inputWavePatternWidth;
  Ref<MRNumber> inputPhase;
  Ref<MRNumber> inputRefraction;
  Ref<MRNumber> inputNormalScale;
  Ref<MRNumber> inputMaxDistance;
  Ref<MRNumber> inputShineOpacity;
  Ref<MRNumber> inputShineAngle;
  Ref<MRNumber> inputShineElevation;
  Ref<MRNumber> inputShineConcentration;
  Ref<MRNumber> inputDuration;  // kept for callers; the result does not depend on it

  MRObject* outputImage();
  Ref<MRDictionary> customAttributes() const override;
  // The wave sampler's region is the whole wave image; the input's is the
  // destination grown by the refraction, the farthest the surface moves a
  // sample. userInfo: the array (wave sampler, refraction).
  DXRect regionOf(int32_t samplerIndex, DXRect destRect, MRObject* userInfo);

  // The wave image: made on first use and kept, the same object for every
  // filter and call.
  static JXImage* wavePattern();
};

// The wave table's 200 grey levels, entry 0 first.
extern const unsigned char kJXShapedWaterRippleWave[200];
