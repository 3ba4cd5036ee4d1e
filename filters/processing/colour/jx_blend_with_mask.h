// JXBlendWithMask shows the foreground where a mask image says so and the
// background elsewhere; JXMixOver mixes a background, an image and a
// filtered version of that image in the mode its string input names.
#pragma once

#include "helvin/HelvinExport.h"
#include "image/api/filters/jx_filter.h"
#include "image/api/jx_image.h"
#include "platform/razador/string.h"

class HELVIN_EXPORT JXBlendWithMask : public JXFilter {
  MR_DECLARE_CLASS(JXBlendWithMask, JXFilter)

 public:
  JXBlendWithMask() = default;
  Ref<JXImage> inputImage;
  Ref<JXImage> inputBackgroundImage;
  Ref<JXImage> inputMaskImage;

  MRObject* outputImage();
};

class HELVIN_EXPORT JXMixOver : public JXFilter {
  MR_DECLARE_CLASS(JXMixOver, JXFilter)

 public:
  JXMixOver() = default;
  Ref<JXImage> inputImage;
  Ref<JXImage> inputBackgroundImage;
  Ref<JXImage> inputFilteredImage;
  // "over", "under"; anything else (nil included) is the plain mix.
  Ref<MRString> inputMode;

  MRObject* outputImage();
  Ref<MRDictionary> customAttributes() const override;
};
