// JXBloom and JXGloom: the image mixed with its blur of inputRadius by
// inputIntensity in one pass; the bloom adds the blur (a glow), the gloom
// multiplies the image by it (a dimming). They differ only in the kernel.
#pragma once

#include "filters/filter_class.h"
#include "platform/razador/number.h"

#define HV_GLOW_CLASS(NAME)                            \
  HV_FILTER_CLASS_BEGIN(NAME)                          \
  Ref<MRNumber> inputRadius;                           \
  Ref<MRNumber> inputIntensity;                        \
  Ref<MRDictionary> customAttributes() const override; \
  };
HV_GLOW_CLASS(JXBloom)
HV_GLOW_CLASS(JXGloom)
#undef HV_GLOW_CLASS
