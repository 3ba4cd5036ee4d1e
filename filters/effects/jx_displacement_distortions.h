// The displacement distortions: each pixel moved by an amount read from a
// second image, a caller's displacement image or a texture repeated over
// the plane as patterned glass.
#pragma once

#include "helvin/HelvinExport.h"
#include "image/api/filters/jx_filter.h"
#include "image/api/jx_image.h"
#include "image/api/jx_vector.h"
#include "platform/dizuzi/geometry.h"
#include "platform/razador/number.h"

class HELVIN_EXPORT JXDisplacementDistortion : public JXFilter {
  MR_DECLARE_CLASS(JXDisplacementDistortion, JXFilter)

 public:
  JXDisplacementDistortion() = default;
  Ref<JXImage> inputImage;
  Ref<JXImage> inputDisplacementImage;
  Ref<MRNumber> inputScale;

  MRObject* outputImage();
  Ref<MRDictionary> customAttributes() const override;
};

class HELVIN_EXPORT JXGlassDistortion : public JXFilter {
  MR_DECLARE_CLASS(JXGlassDistortion, JXFilter)

 public:
  JXGlassDistortion() = default;
  Ref<JXImage> inputImage;
  Ref<JXImage> inputTexture;
  Ref<JXVector> inputCenter;
  Ref<MRNumber> inputScale;

  MRObject* outputImage();
  Ref<MRDictionary> customAttributes() const override;
  // The image's region is the destination grown by half the scale; the
  // texture's the part of one period the destination covers, or the whole
  // period where it wraps. userInfo: the array (scale, V1, V3, V4, V5, V2,
  // the texture's origin).
  DXRect regionOf(int32_t samplerIndex, DXRect destRect, MRObject* userInfo);
};
