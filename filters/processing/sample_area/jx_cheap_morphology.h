// JXCheapMorphology: the square erosion (positive radius) or dilation
// (negative radius) of side 2|r| + 1, r read as an integer, from a few
// 3 x 3 minimum or maximum passes whose spacing grows threefold (1, 3, 9,
// ...), the last one shortened so that the spacings add up to |r|.
#pragma once

#include "helvin/HelvinExport.h"
#include "image/api/filters/jx_filter.h"
#include "image/api/jx_image.h"
#include "platform/dizuzi/geometry.h"
#include "platform/razador/number.h"

class HELVIN_EXPORT JXCheapMorphology : public JXFilter {
  MR_DECLARE_CLASS(JXCheapMorphology, JXFilter)

 public:
  JXCheapMorphology() = default;
  Ref<JXImage> inputImage;
  Ref<MRNumber> inputRadius;

  MRObject* outputImage();
  // The destination grown by the pass's spacing (the user info) on every
  // side.
  DXRect regionOf(int32_t samplerIndex, DXRect destRect, MRObject* userInfo);
  Ref<MRDictionary> customAttributes() const override;
};
