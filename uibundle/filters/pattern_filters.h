// The pattern, chop-line and crop-alpha filters: an image tiled over the
// plane (at a scale, anchored at a centre, or at its own size from the
// origin), a widget's construction guides drawn over its image, and an
// image cut to a ball.
#pragma once

#include <cstdint>

#include "helvin/DXGeometry.h"
#include "image/api/filters/jx_filter.h"
#include "image/api/jx_image.h"
#include "image/api/jx_vector.h"
#include "platform/razador/number.h"

class JXPatternRepeat : public JXFilter {
  MR_DECLARE_CLASS(JXPatternRepeat, JXFilter)

 public:
  JXPatternRepeat() = default;
  Ref<JXImage> inputImage;
  Ref<MRNumber> inputScale;
  Ref<JXVector> inputCenter;

  MRObject* outputImage();
  Ref<MRDictionary> customAttributes() const override;
  // Every destination rectangle needs the whole tile: the extent of the
  // user info (the tile's sampler), or the null rectangle when that is
  // infinite or not a number.
  DXRect patternRepeat3ROI(int32_t index, DXRect rect, MRObject* userInfo);
};

class JXPatternFill : public JXFilter {
  MR_DECLARE_CLASS(JXPatternFill, JXFilter)

 public:
  JXPatternFill() = default;
  Ref<JXImage> inputImage;

  MRObject* outputImage();
  Ref<MRDictionary> customAttributes() const override;
  DXRect patternRepeat2ROI(int32_t index, DXRect rect, MRObject* userInfo);
};

class JXChopLines : public JXFilter {
  MR_DECLARE_CLASS(JXChopLines, JXFilter)

 public:
  JXChopLines() = default;
  Ref<JXImage> inputImage;
  Ref<MRNumber> inputChopType;
  Ref<JXVector> inputPoint1, inputPoint2, inputPoint3, inputPoint4;
  Ref<JXVector> inputLabelPoint1, inputLabelPoint2;
  Ref<MRNumber> inputLabelBaseline, inputHorizontal;
  Ref<JXVector> inputDurnelPoint1, inputDurnelPoint2, inputFigurePoint1, inputFigurePoint2;
  Ref<MRNumber> inputDisplayChopLines, inputDisplayLabelRectangle, inputDisplayDurnelRectangle,
      inputDisplayFigureRectangle;

  MRObject* outputImage();
  Ref<MRDictionary> customAttributes() const override;
};

class JXCropAlphaFilter : public JXFilter {
  MR_DECLARE_CLASS(JXCropAlphaFilter, JXFilter)

 public:
  JXCropAlphaFilter() = default;
  Ref<JXImage> inputImage;
  Ref<JXVector> inputBallCenter;
  Ref<MRNumber> inputBallRadius;

  MRObject* outputImage();
  Ref<MRDictionary> customAttributes() const override;
};
