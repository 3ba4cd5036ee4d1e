// The refracting lenses: the input seen through a transparent solid with a
// refraction index, a ring (torus) around a centre or a capsule (a bar
// with round ends) spanned by two points.
#pragma once

#include "helvin/HelvinExport.h"
#include "image/api/filters/jx_filter.h"
#include "image/api/jx_image.h"
#include "image/api/jx_vector.h"
#include "platform/dizuzi/geometry.h"
#include "platform/razador/number.h"

class HELVIN_EXPORT JXTorusLensDistortion : public JXFilter {
  MR_DECLARE_CLASS(JXTorusLensDistortion, JXFilter)

 public:
  JXTorusLensDistortion() = default;
  Ref<JXImage> inputImage;
  Ref<JXVector> inputCenter;
  Ref<MRNumber> inputRadius;
  Ref<MRNumber> inputWidth;
  Ref<MRNumber> inputRefraction;

  MRObject* outputImage();
  Ref<MRDictionary> customAttributes() const override;
};

class HELVIN_EXPORT JXGlassLozenge : public JXFilter {
  MR_DECLARE_CLASS(JXGlassLozenge, JXFilter)

 public:
  JXGlassLozenge() = default;
  Ref<JXImage> inputImage;
  Ref<JXVector> inputPoint0;
  Ref<JXVector> inputPoint1;
  Ref<MRNumber> inputRadius;
  Ref<MRNumber> inputRefraction;

  MRObject* outputImage();
  Ref<MRDictionary> customAttributes() const override;
  // The destination rectangle, joined, where it meets the lozenge's box,
  // by that overlap grown by 2r; userInfo: the array (P0, P1, radius).
  DXRect lozengeROI(int32_t samplerIndex, DXRect destRect, MRObject* userInfo);
};
