// JXCrop: the input limited to a rectangle (x, y, width, height); whole-pixel
// rectangles give an exact crop, others a crop whose edge pixels are covered
// in part.
#pragma once

#include "helvin/HelvinExport.h"
#include "image/api/filters/jx_filter.h"
#include "image/api/jx_image.h"
#include "image/api/jx_vector.h"

class HELVIN_EXPORT JXCrop : public JXFilter {
  MR_DECLARE_CLASS(JXCrop, JXFilter)

 public:
  JXCrop() = default;
  Ref<JXImage> inputImage;
  Ref<JXVector> inputRectangle;

  MRObject* outputImage();
  Ref<MRDictionary> customAttributes() const override;
};
