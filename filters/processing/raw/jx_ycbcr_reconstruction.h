// Rebuilds RGB from a full-resolution luma image (inputImage) and two
// chroma images of lower resolution (inputCbImage, inputCrImage), whose
// first channels hold full-range samples (chroma centred on 128/255). The
// chroma is read bilinearly, clamped at its edges, at the luma position
// shifted by inputOffset (in luma pixels) and scaled by the ratio of the
// chroma extent to the luma extent; the conversion is ITU-R BT.601 full
// range. The result covers the luma extent, its values declared in
// inputColorSpace. Made by class name only (no registry group).
#pragma once

#include "filters/filter_class.h"
#include "image/api/jx_vector.h"

HV_FILTER_CLASS_BEGIN(JXYCbCrSubsampledReconstruction)
  Ref<JXImage> inputCbImage;
  Ref<JXImage> inputCrImage;
  Ref<JXVector> inputOffset;
  Ref<MRObject> inputColorSpace;
};
