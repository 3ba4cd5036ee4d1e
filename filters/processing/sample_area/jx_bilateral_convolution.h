// JXBilateralConvolution: the edge-preserving weighted sum. The source is
// converted once to Lab; passes of 9 points accumulate each sample's
// spatial weight times a colour weight exp(-slope * dE^2) (dE the Lab
// distance from the destination's colour, slope = 10^(edge detail - 3));
// bilateralFinalize divides the weighted colour by the summed weight and
// the result is converted back, with the source's alpha. Made by class
// name only.
#pragma once

#include "filters/processing/sample_area/jx_sample_area_operation.h"
#include "platform/razador/number.h"

class HELVIN_EXPORT JXBilateralConvolution : public JXSampleAreaOperation {
  MR_DECLARE_CLASS(JXBilateralConvolution, JXSampleAreaOperation)

 public:
  JXBilateralConvolution() = default;
  Ref<MRArray> inputWeights;  // of MRNumber: the spatial weight of each point
  Ref<MRNumber> inputEdgeDetail;

  int32_t samplesPerPass() const override { return 9; }
  // The slope of the colour weight for the edge detail e: 10^(e - 3) in
  // single precision (nil reads as 0).
  static float slopeForEdgeDetail(const MRNumber* edgeDetail);
  // One pass over the Lab sampler; nil for 0 or more than 9 points or
  // unequal counts.
  Ref<JXImage> doBilateralPass(JXSampler* lab, const MRArray* points, const MRArray* weights, JXSampler* sums,
                               MRNumber* slope);
  // Nil for unequal or empty lists, a point that is not a finite vector, a
  // weight that is not a finite number, or more points than the pass limit
  // holds.
  MRObject* outputImage();

  DXRect bilateralInitROI(int32_t samplerIndex, DXRect destRect, MRObject* userInfo);
  DXRect bilateralAddROI(int32_t samplerIndex, DXRect destRect, MRObject* userInfo);
};
