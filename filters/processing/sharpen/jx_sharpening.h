// The sharpening and noise-reduction filters: each compares every pixel
// with a smoothed copy of its neighbourhood. JXUnsharpMask and
// JXHomomorphicSharpen take the copy from a blurring sampler (the Gaussian
// blur), JXSharpenLuminance and JXNoiseReduction from a small fixed blur of
// linear taps, JXRAWSharpen from a copy reduced to a quarter of the size
// and scaled back.
#pragma once

#include <cstdint>

#include "filters/filter_class.h"
#include "platform/dizuzi/geometry.h"
#include "platform/razador/number.h"

// The classic unsharp mask: in + intensity · (in − blur(radius)).
HV_FILTER_CLASS_BEGIN(JXUnsharpMask)
  Ref<MRNumber> inputRadius;
  Ref<MRNumber> inputIntensity;
  Ref<MRDictionary> customAttributes() const override;
};

// Luminance sharpened by the sharpness against a nine-tap blur within two
// pixels; the chrominance kept.
HV_FILTER_CLASS_BEGIN(JXSharpenLuminance)
  Ref<MRNumber> inputSharpness;
  Ref<MRDictionary> customAttributes() const override;
  // The blur pass (any user info): the destination grown by 2; the merge
  // pass (no user info): the destination.
  DXRect regionOf(int32_t samplerIndex, DXRect destRect, MRObject* userInfo);
};

// One pass: small details move toward the nine-tap blur (noise), large
// ones are sharpened, as the noise level and the sharpness steer.
HV_FILTER_CLASS_BEGIN(JXNoiseReduction)
  Ref<MRNumber> inputNoiseLevel;
  Ref<MRNumber> inputSharpness;
  Ref<MRDictionary> customAttributes() const override;
  // The destination grown by 2 on every side.
  DXRect regionOf(int32_t samplerIndex, DXRect destRect, MRObject* userInfo);
};

// Luminance sharpened and chrominance softened against a copy reduced to
// a quarter of the size (two halving passes) and scaled back.
HV_FILTER_CLASS_BEGIN(JXRAWSharpen)
  Ref<MRNumber> inputSharpness;
  Ref<MRNumber> inputChrominanceSoftness;
  Ref<MRDictionary> customAttributes() const override;
  // "downsampleBlock": (2x − 1, 2y − 1, 2w + 2, 2h + 2); "downsampleCross":
  // (2x − 2, 2y − 2, 2w + 4, 2h + 4); nil: the destination; any other
  // object: the destination grown by 2.
  DXRect regionOf(int32_t samplerIndex, DXRect destRect, MRObject* userInfo);
};

// The unsharp mask in a logarithmic space (kernels logSpace, sharpenExp).
HV_FILTER_CLASS_BEGIN(JXHomomorphicSharpen)
  Ref<MRNumber> inputRadius;
  Ref<MRNumber> inputIntensity;
  Ref<MRDictionary> customAttributes() const override;
};
