// Plain backgrounds of UI elements in seven styles: a metal gradient,
// light and dark paper, white, grey, and dark and light flat metal. The
// metal styles lay the high frequencies of a repeated metal texture over a
// grey base; the others are made from constants alone.
#pragma once

#include "image/api/filters/jx_filter.h"
#include "image/api/jx_image.h"
#include "platform/razador/number.h"

class JXBackground : public JXFilter {
  MR_DECLARE_CLASS(JXBackground, JXFilter)

 public:
  JXBackground() = default;
  Ref<JXImage> inputMetalTexture;
  Ref<MRNumber> inputPaperWidth;
  Ref<MRNumber> inputBackgroundType;  // 0 … 6, read with intValue

  MRObject* outputImage();
  Ref<MRDictionary> customAttributes() const override;
};
