// JXDiffusion: moves each pixel within its one-pixel neighbourhood as the
// shared noise image, laid out from a centre point, and a pass value say.
#pragma once

#include "helvin/HelvinExport.h"
#include "image/api/filters/jx_filter.h"
#include "image/api/jx_image.h"
#include "image/api/jx_vector.h"
#include "platform/dizuzi/geometry.h"
#include "platform/razador/number.h"

class HELVIN_EXPORT JXDiffusion : public JXFilter {
  MR_DECLARE_CLASS(JXDiffusion, JXFilter)

 public:
  JXDiffusion() = default;
  Ref<JXImage> inputImage;
  Ref<JXVector> inputCenter;
  Ref<MRNumber> inputPass;

  MRObject* outputImage();
  // The source (sampler 0): the destination grown by one pixel on every
  // side; the noise (sampler 1): its whole extent, which any destination
  // may read.
  DXRect diffuseROI(int32_t samplerIndex, DXRect destRect, MRObject* userInfo);
  Ref<MRDictionary> customAttributes() const override;
};
