// JXBoxBlur: every output pixel the mean of the n x n input pixels around
// it, n = floor(radius + 0.5), computed separably (a row pass chain, then a
// column pass chain over its result). Each pass sums a run of pixels times
// 1/n and adds the running sum of the passes before it. Odd n takes the
// fast path (18 pixels a pass through a linear sampler, two pixels a
// sample), even n the plain path (9 pixels a pass, nearest sampling).
#pragma once

#include "helvin/HelvinExport.h"
#include "image/api/filters/jx_filter.h"
#include "image/api/jx_image.h"
#include "image/api/jx_sampler.h"
#include "platform/dizuzi/geometry.h"
#include "platform/razador/number.h"

class HELVIN_EXPORT JXBoxBlur : public JXFilter {
  MR_DECLARE_CLASS(JXBoxBlur, JXFilter)

 public:
  JXBoxBlur() = default;
  Ref<JXImage> inputImage;
  Ref<MRNumber> inputRadius;

  // The radius's magnitude is held to this: at most 5,000 plain passes a
  // direction.
  static constexpr float kRadiusLimit = 45000.0f;

  // n from the single-precision radius (clamped to the limit): the one
  // rounding that chooses the path and sizes the box.
  int32_t boxWidth() const;

  MRObject* outputImage();
  MRObject* outputImageEnhanced();
  MRObject* outputImageOriginal();

  // One pass each: count pixels from offset along the axis, times factor,
  // plus sums when given. Nil for a count outside the pass family.
  Ref<JXImage> doHorizontalBoxPass(JXSampler* image, float offset, int32_t count, float factor, JXSampler* sums);
  Ref<JXImage> doVerticalBoxPass(JXSampler* image, float offset, int32_t count, float factor, JXSampler* sums);
  Ref<JXImage> doFastHorizontalBoxPass(JXSampler* image, float offset, int32_t count, float factor, JXSampler* sums);
  Ref<JXImage> doFastVerticalBoxPass(JXSampler* image, float offset, int32_t count, float factor, JXSampler* sums);

  // The region a pass reads and the domain it gives, for a rectangle.
  static DXRect regionOfInterest(DXRect r, float xOffset, float yOffset, int32_t count, bool horizontal);
  static DXRect enlargedBounds(DXRect r, float xOffset, float yOffset, int32_t count, bool horizontal);

  DXRect boxInitROI(int32_t samplerIndex, DXRect destRect, MRObject* userInfo);
  DXRect boxAddROI(int32_t samplerIndex, DXRect destRect, MRObject* userInfo);
  Ref<MRDictionary> customAttributes() const override;

 private:
  MRObject* enhancedPath(int32_t n);
  MRObject* originalPath(int32_t n);
  Ref<JXImage> pass(int32_t family, JXSampler* image, float offset, int32_t count, float factor, JXSampler* sums,
                    bool horizontal);
};
