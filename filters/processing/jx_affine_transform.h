// JXAffineTransform: its image under an affine transform.
#pragma once

#include "helvin/HelvinExport.h"
#include "image/api/filters/jx_filter.h"
#include "image/api/jx_image.h"

class HELVIN_EXPORT JXAffineTransform : public JXFilter {
  MR_DECLARE_CLASS(JXAffineTransform, JXFilter)

 public:
  JXAffineTransform() = default;
  Ref<JXImage> inputImage;
  Ref<MRObject> inputTransform;  // an MRAffineTransform, or what JX_affineTransform reads

  MRObject* outputImage();
  Ref<MRDictionary> customAttributes() const override;
};
