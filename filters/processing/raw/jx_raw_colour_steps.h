// Colour steps of the RAW pipeline, made by class name only (no registry
// group): tagging an image with the colour space of its values, and the
// temperature step that applies exposure and white balance to XYZ values
// and delivers linear Adobe RGB values adapted to D50.
#pragma once

#include "filters/filter_class.h"
#include "image/api/jx_vector.h"
#include "platform/razador/number.h"

// The input unchanged, its values declared to be in inputColorSpace.
HV_FILTER_CLASS_BEGIN(JXTagWithColorSpace)
  Ref<MRObject> inputColorSpace;
};

// inputImage holds XYZ relative to inputWhitePoint (a chromaticity x, y);
// the result is scaled by 2^inputEV times a gain of the decoder version
// (2.0 for version 0, else 2.55; a missing version counts as 9999), adapted
// to D50 and converted to linear Adobe RGB, tagged with that space.
HV_FILTER_CLASS_BEGIN(JXRAWTemperatureAdjust)
  Ref<JXVector> inputWhitePoint;
  Ref<MRNumber> inputEV;
  Ref<MRNumber> inputVersion;
};
