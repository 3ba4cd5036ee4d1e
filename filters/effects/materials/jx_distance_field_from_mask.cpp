#include "filters/effects/materials/jx_distance_field_from_mask.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "filters/effects/effects_support.h"
#include "filters/filter_support.h"
#include "filters/kernel_slot.h"
#include "filters/saturating_int.h"
#include "helvin/JXFilterAttributes.h"
#include "helvin/JXFilterKeys.h"
#include "helvin/JXImageFormats.h"
#include "image/api/jx_kernel.h"
#include "platform/runtime/ivar.h"
#include "platform/runtime/message.h"

using filter_support::S;

MR_DEFINE_CLASS(JXDistanceFieldFromMask, JXFilter, [](MRClass* cls) {
  MRAddIvar<&JXDistanceFieldFromMask::inputImage>(cls, "inputImage", "@\"JXImage\"");
  MRAddIvar<&JXDistanceFieldFromMask::inputMaximumDistance>(cls, "inputMaximumDistance", "@\"MRNumber\"");
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXDistanceFieldFromMask::outputImage>());
  cls->addMethod(MR_SELECTOR("neighboursROI:forRect:"),
                 MRImplementation<&JXDistanceFieldFromMask::neighboursROI>());
})

namespace {

// The field's pixels: r and g the offset from the pixel to its nearest
// outside pixel, stored as 0.5 + offset / 16384 (so that every value lies
// in 0 … 1 whatever the pixel format does with colours), b 1 for a pixel
// outside the mask, a 1. (0, 0, 0, 1) is a pixel inside whose nearest
// outside pixel is not known yet: it reads as the offset (-8192, -8192),
// whose square (at least 1.3e8 after a step) is longer than any offset a
// run of at most 4096 passes can carry (2 × 4096² < 3.4e7), so a known
// offset always wins over it. Beyond the field's domain a pass reads
// (0, 0, 0, 0), transparent: there the mask is empty, so such a point is an
// outside pixel of its own (offset 0).
#define HV_FIELD_SCALE "16384.0"

// The Sobel gradient of the mask's alpha (in r and g, halved and moved by
// one half), opaque.
const char kGradient[] =
    "kernel vec4 gradient(sampler src) {\n"
    "  vec2 p = destCoord();\n"
    "  float a00 = sample(src, samplerTransform(src, p + vec2(-1.0, -1.0))).a;\n"
    "  float a10 = sample(src, samplerTransform(src, p + vec2(0.0, -1.0))).a;\n"
    "  float a20 = sample(src, samplerTransform(src, p + vec2(1.0, -1.0))).a;\n"
    "  float a01 = sample(src, samplerTransform(src, p + vec2(-1.0, 0.0))).a;\n"
    "  float a21 = sample(src, samplerTransform(src, p + vec2(1.0, 0.0))).a;\n"
    "  float a02 = sample(src, samplerTransform(src, p + vec2(-1.0, 1.0))).a;\n"
    "  float a12 = sample(src, samplerTransform(src, p + vec2(0.0, 1.0))).a;\n"
    "  float a22 = sample(src, samplerTransform(src, p + vec2(1.0, 1.0))).a;\n"
    "  float gx = (a22 + 2.0 * a21 + a20) - (a02 + 2.0 * a01 + a00);\n"
    "  float gy = (a02 + 2.0 * a12 + a22) - (a00 + 2.0 * a10 + a20);\n"
    "  return vec4(clamp(vec2(0.5) + vec2(gx, gy) * 0.125, 0.0, 1.0), 0.0, 1.0);\n"
    "}\n";
// The start: a pixel outside the mask is its own nearest outside pixel
// (offset 0); one inside is not known yet. The gradient and the maximum are
// handed on but not needed: every outside pixel starts as a seed, which is
// exact where the gradient of a thin gap cancels out.
const char kInitialize[] =
    "kernel vec4 distanceinitialize(sampler src, sampler grad, float maximum) {\n"
    "  float a = sample(src, samplerCoord(src)).a;\n"
    "  return a < 0.5 ? vec4(0.5, 0.5, 1.0, 1.0) : vec4(0.0, 0.0, 0.0, 1.0);\n"
    "}\n";
// One step of reach: a pixel inside takes, of its own offset and those its
// eight neighbours carry (moved by the step to them), the shortest. The
// stored offset is weighed by alpha, so that a point beyond the domain
// counts as outside; an outside pixel keeps its offset 0, which nothing
// shorter replaces. Offsets are whole numbers below 2^14, so every step is
// exact in single precision.
#define HV_NEIGHBOUR(DX, DY)                                                                   \
  "  n = sample(src, samplerTransform(src, p + vec2(" DX ", " DY ")));\n"                        \
  "  o = (n.rg * " HV_FIELD_SCALE " - vec2(0.5 * " HV_FIELD_SCALE ")) * n.a + vec2(" DX ", " DY ");\n" \
  "  d = dot(o, o);\n"                                                                          \
  "  best = d < bestD ? o : best;\n"                                                           \
  "  bestD = min(d, bestD);\n"
const char kIterate[] =
    "kernel vec4 distanceiterate(sampler src) {\n"
    "  vec2 p = destCoord();\n"
    "  vec4 c = sample(src, samplerTransform(src, p));\n"
    "  vec2 best = (c.rg * " HV_FIELD_SCALE " - vec2(0.5 * " HV_FIELD_SCALE ")) * c.a;\n"
    "  float bestD = dot(best, best);\n"
    "  vec4 n;\n"
    "  vec2 o;\n"
    "  float d;\n"
    HV_NEIGHBOUR("-1.0", "-1.0") HV_NEIGHBOUR("0.0", "-1.0") HV_NEIGHBOUR("1.0", "-1.0")
    HV_NEIGHBOUR("-1.0", "0.0") HV_NEIGHBOUR("1.0", "0.0")
    HV_NEIGHBOUR("-1.0", "1.0") HV_NEIGHBOUR("0.0", "1.0") HV_NEIGHBOUR("1.0", "1.0")
    "  return bestD < 1e8 ? vec4(vec2(0.5) + best / " HV_FIELD_SCALE ", c.b, 1.0) : vec4(0.0, 0.0, 0.0, 1.0);\n"
    "}\n";
#undef HV_NEIGHBOUR
// The height: distance ÷ maximum, held to 0 … 1; 1 inside where no outside
// pixel was found within reach (or for a maximum not above 0), 0 outside.
// The finish reads only its own pixel, inside the domain.
const char kFinish[] =
    "kernel vec4 distancefinish(sampler src, float maximum) {\n"
    "  vec4 c = sample(src, samplerCoord(src));\n"
    "  vec2 o = (c.rg - vec2(0.5)) * " HV_FIELD_SCALE ";\n"
    "  float m = maximum < 1e30 ? maximum : 1e30;\n"
    "  float v = m > 0.0 ? clamp(sqrt(dot(o, o)) / m, 0.0, 1.0) : 1.0;\n"
    "  v = dot(o, o) < 1e8 ? v : 1.0;\n"
    "  v = c.b > 0.5 ? 0.0 : v;\n"
    "  return vec4(v, v, v, 1.0);\n"
    "}\n";
#undef HV_FIELD_SCALE

std::atomic<JXKernel*> gradientSlot{nullptr}, initializeSlot{nullptr}, iterateSlot{nullptr}, finishSlot{nullptr};

}  // namespace

Ref<MRDictionary> JXDistanceFieldFromMask::customAttributes() const {
  return MRDictionary::dictionaryWithPairs(
      {{S("inputMaximumDistance").get(), effects::scalarEntry(kJXAttributeTypeDistance, 10, 0, 0, 0, 100).get()}});
}

int32_t JXDistanceFieldFromMask::passCount(float maximum, DXRect extent) {
  const double wanted = std::ceil(static_cast<double>(maximum) * 1.4142135623730951);
  if (!(wanted > 0)) return 0;
  double cap = 4096;
  const double side = std::max(extent.size.width, extent.size.height);
  if (std::isfinite(side)) cap = std::min(cap, std::ceil(side * 1.4142135623730951));
  return filter_support::saturatingInt32(std::min(wanted, cap));
}

MRObject* JXDistanceFieldFromMask::outputImage() {
  if (filter_support::hasNonFiniteNumber(this)) return filter_support::autoreleased(inputImage);
  Ref<MRNumber> format = MRNumber::numberWithInt(kJXFormatRGBAf);
  Ref<MRString> formatString = S(kJXApplyOptionFormat);
  MRObject* const formatKey = formatString.get();
  Ref<JXSampler> s = JXSampler::samplerWithImage(inputImage.get());
  Ref<JXFilterShape> domain = s ? s->definition() : Ref<JXFilterShape>();
  Ref<JXImage> gradient = apply(JXFilterKernelFromSource(kGradient, &gradientSlot),
                                {s.get(), effects::definitionKey(), static_cast<MRObject*>(domain.get()), formatKey,
                                 format.get(), nullptr},
                                MR_SELECTOR("neighboursROI:forRect:"));
  Ref<JXSampler> g = JXSampler::samplerWithImage(gradient.get());
  Ref<JXImage> field = apply(JXFilterKernelFromSource(kInitialize, &initializeSlot),
                             {s.get(), g.get(), inputMaximumDistance.get(), effects::definitionKey(),
                              static_cast<MRObject*>(domain.get()), formatKey, format.get(), nullptr});
  const int32_t n = passCount(filter_support::floatOf(inputMaximumDistance.get()),
                              inputImage ? inputImage->extent() : DXRectNull);
  JXKernel* iterate = JXFilterKernelFromSource(kIterate, &iterateSlot);
  for (int32_t i = 0; i < n; i++) {
    Ref<JXSampler> p = JXSampler::samplerWithImage(field.get());
    Ref<JXFilterShape> d = p ? p->definition() : Ref<JXFilterShape>();
    field = apply(iterate,
                  {p.get(), effects::definitionKey(), static_cast<MRObject*>(d.get()), formatKey, format.get(), nullptr},
                  MR_SELECTOR("neighboursROI:forRect:"));
  }
  Ref<JXSampler> p = JXSampler::samplerWithImage(field.get());
  Ref<JXFilterShape> d = p ? p->definition() : Ref<JXFilterShape>();
  return filter_support::autoreleased(apply(JXFilterKernelFromSource(kFinish, &finishSlot),
                                            {p.get(), inputMaximumDistance.get(), effects::definitionKey(),
                                             static_cast<MRObject*>(d.get()), formatKey, format.get(), nullptr}));
}

DXRect JXDistanceFieldFromMask::neighboursROI(int32_t, DXRect r) { return effects::grownRect(r, 1); }
