// Grey-level morphology over a disc. JXMorphology turns its radius into
// the integer offsets strictly inside the circle and hands them to
// JXMorphologyMin (a positive radius: erosion, the minimum) or
// JXMorphologyMax (a negative one: dilation, the maximum), the two pass
// classes of 9 offsets a pass (made by class name only).
#pragma once

#include "filters/processing/sample_area/jx_sample_area_operation.h"
#include "platform/razador/number.h"

// The pass classes' region callbacks, the same for both: the source is
// read at the destination shifted by every point of the pass, the sums at
// the destination.
#define HV_MORPHOLOGY_PASS_CLASS(NAME)                                              \
  class HELVIN_EXPORT NAME : public JXSampleAreaOperation {                         \
    MR_DECLARE_CLASS(NAME, JXSampleAreaOperation)                                   \
                                                                                    \
   public:                                                                          \
    NAME() = default;                                                               \
    int32_t samplesPerPass() const override { return 9; }                           \
    Ref<JXImage> doPass(const MRArray* points, JXSampler* sums) override;           \
    DXRect morphologyInitROI(int32_t samplerIndex, DXRect destRect, MRObject* userInfo); \
    DXRect morphologyAddROI(int32_t samplerIndex, DXRect destRect, MRObject* userInfo);  \
  };

HV_MORPHOLOGY_PASS_CLASS(JXMorphologyMin)
HV_MORPHOLOGY_PASS_CLASS(JXMorphologyMax)
#undef HV_MORPHOLOGY_PASS_CLASS

class HELVIN_EXPORT JXMorphology : public JXFilter {
  MR_DECLARE_CLASS(JXMorphology, JXFilter)

 public:
  JXMorphology() = default;
  Ref<JXImage> inputImage;
  Ref<MRNumber> inputRadius;

  // The radius's magnitude is held to this (80,425 offsets, 8,937 passes).
  static constexpr float kRadiusLimit = 160.0f;

  MRObject* outputImage();
  Ref<MRDictionary> customAttributes() const override;
};
