// The menu-bar filters: a bar tinted from a blurred copy of a background
// and the background's average colour, a logo shaded the same way with an
// inner shadow and a bevel highlight, the bar as a blend over its image,
// and the entry that chooses the background and the logo and lays the
// logo over the bar.
#pragma once

#include "filters/filter_class.h"
#include "helvin/HelvinExport.h"
#include "image/api/filters/jx_filter.h"
#include "image/api/jx_color.h"
#include "image/api/jx_image.h"
#include "image/api/jx_vector.h"
#include "platform/dizuzi/geometry.h"
#include "platform/razador/number.h"

// The average-colour sampler (index 1) reads the pixel (0, 0, 1, 1), any
// other the destination itself.
#define HV_MENU_REGION DXRect regionOf(int32_t samplerIndex, DXRect destRect, MRObject* userInfo);

HV_FILTER_CLASS_BEGIN(JXMenuBarBlendMode)
  Ref<JXVector> inputExtent;
  Ref<JXVector> inputWhiteParams;
  Ref<JXVector> inputRampParams;
  Ref<JXVector> inputBottomLineParams;
  Ref<MRNumber> inputTopLine;
  HV_MENU_REGION
};

HV_FILTER_CLASS_BEGIN(JXMenuBarGenerator)
  Ref<JXVector> inputExtent;
  Ref<JXVector> inputWhiteParams;
  Ref<JXVector> inputRampParams;
  Ref<MRNumber> inputTopLine;
  Ref<MRNumber> inputRadius;
  Ref<JXColor> inputColor;
  HV_MENU_REGION
};

HV_FILTER_CLASS_BEGIN(JXMenuDuzideGenerator)
  Ref<JXImage> inputDuzideImage;
  Ref<JXVector> inputExtent;
  Ref<JXVector> inputBlackParams;
  Ref<JXVector> inputRampParams;
  Ref<JXVector> inputShineGeometry;
  Ref<JXVector> inputShineParams;
  Ref<JXVector> inputShadowParams;  // offset x, offset y, blur radius, opacity
  Ref<MRNumber> inputBevel;
  Ref<MRNumber> inputRadius;
  HV_MENU_REGION
};

HV_FILTER_CLASS_BEGIN(JXMenuGenerator)
  Ref<JXImage> inputDuzideImage;
  Ref<JXVector> inputBarExtent;
  Ref<JXVector> inputBarWhiteParams;
  Ref<JXVector> inputBarRampParams;
  Ref<MRNumber> inputBarTopLine;
  Ref<MRNumber> inputBarRadius;
  Ref<JXColor> inputBarColor;
  Ref<JXVector> inputDuzideExtent;
  Ref<JXVector> inputDuzideBlackParams;
  Ref<JXVector> inputDuzideRampParams;
  Ref<JXVector> inputDuzideShineGeometry;
  Ref<JXVector> inputDuzideShineParams;
  Ref<JXVector> inputDuzideShadowParams;
  Ref<MRNumber> inputDuzideBevel;
  Ref<MRNumber> inputDuzideRadius;
};

#undef HV_MENU_REGION

// The built-in logos, made once: neutral artwork of 32 × 22 (small) and
// 96 × 88 (large) pixels.
JXImage* JXMenuBuiltinLogo(bool large);

// The logo JXMenuGenerator uses for a logo height h: the given one, else
// the large built-in logo above 22 (and for a height without a number),
// else the small one.
JXImage* JXMenuLogoFor(JXImage* given, float h);
