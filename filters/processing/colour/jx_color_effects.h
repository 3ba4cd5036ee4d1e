// The colour effects: per-pixel filters that apply one kernel to a sampler
// of their input (the colour map also to a clamped sampler of a gradient):
// inversion, minimum and maximum component, mask to alpha, false colour,
// monochrome, sepia tone, posterize and colour map. The result keeps the
// input's domain.
#pragma once

#include "helvin/HelvinExport.h"
#include "filters/filter_class.h"
#include "image/api/filters/jx_filter.h"
#include "image/api/jx_color.h"
#include "image/api/jx_image.h"
#include "platform/dizuzi/geometry.h"
#include "platform/razador/number.h"

// The unpremultiplied colour turned over (1 - c); alpha kept.
HV_FILTER_CLASS_BEGIN(JXColorInvert)
};
// Every colour component set to the smallest of the three.
HV_FILTER_CLASS_BEGIN(JXMinimumComponent)
};
// Every colour component set to the largest of the three.
HV_FILTER_CLASS_BEGIN(JXMaximumComponent)
};
// White whose coverage is the image's luma: a grey mask becomes alpha.
HV_FILTER_CLASS_BEGIN(JXMaskToAlpha)
};
// The luma of each pixel mapped from inputColor0 (black) to inputColor1
// (white).
HV_FILTER_CLASS_BEGIN(JXFalseColor)
  Ref<JXColor> inputColor0;
  Ref<JXColor> inputColor1;
  Ref<MRDictionary> customAttributes() const override;
};
// The pixel mixed by inputIntensity with its luma tinted by inputColor.
HV_FILTER_CLASS_BEGIN(JXColorMonochrome)
  Ref<JXColor> inputColor;
  Ref<MRNumber> inputIntensity;
  Ref<MRDictionary> customAttributes() const override;
};
// The pixel mixed by inputIntensity with its sepia tone.
HV_FILTER_CLASS_BEGIN(JXSepiaTone)
  Ref<MRNumber> inputIntensity;
};
// Each unpremultiplied component rounded to one of inputLevels levels.
HV_FILTER_CLASS_BEGIN(JXColorPosterize)
  Ref<MRNumber> inputLevels;
  Ref<MRDictionary> customAttributes() const override;
};
// The luma of each pixel looked up along the first row of a gradient
// image (its left column for black, its right column for white).
HV_FILTER_CLASS_BEGIN(JXColorMap)
  Ref<JXImage> inputGradientImage;
  // The input's region is the destination; the gradient's is its whole
  // extent, handed over as the user info.
  DXRect regionOf(int32_t samplerIndex, DXRect destRect, MRObject* userInfo);
};

