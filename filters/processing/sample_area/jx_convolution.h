// JXConvolution: at every destination point the weighted sum of the source
// sampled at the points, one weight per point, in passes of 8 points. The
// weights are not rescaled. Made by class name only.
#pragma once

#include "filters/processing/sample_area/jx_sample_area_operation.h"
#include "platform/razador/number.h"

class HELVIN_EXPORT JXConvolution : public JXSampleAreaOperation {
  MR_DECLARE_CLASS(JXConvolution, JXSampleAreaOperation)

 public:
  JXConvolution() = default;
  Ref<MRArray> inputWeights;                   // of MRNumber, one per point
  Ref<MRNumber> inputLinearFilterModeEnabled;  // true: linear sampling, else nearest

  int32_t samplesPerPass() const override { return 8; }
  // One pass: the source sampled with filterMode at the points, weighted,
  // added to sums when given. Nil for 0 or more than 9 points, or unequal
  // counts.
  Ref<JXImage> doConvolutionPass(const MRArray* points, const MRArray* weights, JXSampler* sums,
                                 const char* filterMode);
  // Nil for unequal or empty point and weight lists, a point that is not a
  // finite vector, a weight that is not a finite number, or more points
  // than the pass limit holds.
  MRObject* outputImage();

  DXRect convolutionInitROI(int32_t samplerIndex, DXRect destRect, MRObject* userInfo);
  DXRect convolutionAddROI(int32_t samplerIndex, DXRect destRect, MRObject* userInfo);
};
