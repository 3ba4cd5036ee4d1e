// JXColorMatrix: multiplies each colour by a 4 x 4 matrix of row vectors and adds a bias.
#pragma once

#include "helvin/HelvinExport.h"
#include "image/api/filters/jx_filter.h"
#include "image/api/jx_color.h"
#include "image/api/jx_image.h"
#include "image/api/jx_vector.h"
#include "platform/razador/number.h"

class HELVIN_EXPORT JXColorMatrix : public JXFilter {
  MR_DECLARE_CLASS(JXColorMatrix, JXFilter)

 public:
  JXColorMatrix() = default;
  Ref<JXImage> inputImage;
  Ref<JXVector> inputRVector;
  Ref<JXVector> inputGVector;
  Ref<JXVector> inputBVector;
  Ref<JXVector> inputAVector;
  Ref<JXVector> inputBiasVector;

  MRObject* outputImage();
  Ref<MRDictionary> customAttributes() const override;
};
