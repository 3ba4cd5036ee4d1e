// The blend and adjustment generator filters: three blends that lay an
// image over a background with an opacity (gel, darker, burn) and a
// brightness and contrast adjustment.
#pragma once

#include "filters/kernel_unit_clamp.h"
#include "image/api/filters/jx_filter.h"
#include "image/api/jx_image.h"
#include "platform/razador/number.h"

// The blends work on premultiplied colour: with B(cb, cs) the rule on the
// unpremultiplied colours, the combination is
// (1 − αb)·Cs + (1 − αs)·Cb + αs·αb·B(cb, cs), alpha αs + αb − αs·αb, and
// the result is the background mixed towards it by the opacity.
#define HV_BLEND_FILTER(NAME)                     \
  class NAME : public JXFilter {                  \
    MR_DECLARE_CLASS(NAME, JXFilter)              \
                                                  \
   public:                                        \
    NAME() = default;                             \
    Ref<JXImage> inputImage;                      \
    Ref<JXImage> inputBackgroundImage;            \
    Ref<MRNumber> inputOpacity;                   \
                                                  \
    MRObject* outputImage();                      \
    Ref<MRDictionary> customAttributes() const override; \
  };

// Gel: B = cs·(cb + cs·(1 − cb)), a tint that darkens like a gel over a
// dark background and shows the image's own colour over a light one.
HV_BLEND_FILTER(JXGelBlendMode)
// Darker: B = min(cb, cs).
HV_BLEND_FILTER(JXDarkerBlendMode)
// Burn: B = 1 − (1 − cb)/cs, held to 0 … 1 (1 where cb is 1, 0 where cs
// is 0 and cb is not).
HV_BLEND_FILTER(JXBurnBlendMode)
#undef HV_BLEND_FILTER

// Kernel-language text of a blend kernel NAME(sampler background, sampler
// image, float opacity): the background comes first. RULE is B(cb, cs) on
// the unpremultiplied colours (vec3 cb, cs); the combination and the
// opacity mix are as above. The whole-button filter's figure blends use
// the same text.
#define HV_BLEND_KERNEL(NAME, RULE)                                                   \
  "kernel vec4 " NAME "(sampler background, sampler image, float opacity) {\n"        \
  "  vec4 b = sample(background, samplerCoord(background));\n"                        \
  "  vec4 f = sample(image, samplerCoord(image));\n"                                  \
  "  vec3 cb = unpremultiply(b).rgb;\n"                                               \
  "  vec3 cs = unpremultiply(f).rgb;\n"                                               \
  "  vec3 mixed = " RULE ";\n"                                                        \
  "  vec4 c = vec4((1.0 - b.a) * f.rgb + (1.0 - f.a) * b.rgb + (f.a * b.a) * mixed,\n" \
  "                f.a + b.a - f.a * b.a);\n"                                         \
  "  vec4 r = mix(b, c, opacity);\n"                                                  \
  HV_KERNEL_UNIT_CLAMP("r", "rc")                                                     \
  "  return rc;\n"                                                                    \
  "}\n"
#define HV_GEL_RULE "cs * (cb + cs * (1.0 - cb))"
#define HV_DARKER_RULE "min(cb, cs)"
#define HV_BURN_RULE "compare(cb - 1.0, clamp(1.0 - (1.0 - cb) / max(cs, vec3(1e-6)), 0.0, 1.0), vec3(1.0))"

// v·k + o on each unpremultiplied colour value, with k = 4^contrast and
// o = brightness + (1 − k)·0.5; it applies its kernel even at k = 1, o = 0.
class JXAdjustBrightnessContrast : public JXFilter {
  MR_DECLARE_CLASS(JXAdjustBrightnessContrast, JXFilter)

 public:
  JXAdjustBrightnessContrast() = default;
  Ref<JXImage> inputImage;
  Ref<MRNumber> inputBrightness;
  Ref<MRNumber> inputContrast;

  MRObject* outputImage();
  Ref<MRDictionary> customAttributes() const override;
};
