#include "filters/processing/colour/jx_color_effects.h"

#include <atomic>
#include <cmath>

#include "filters/filter_support.h"
#include "filters/kernel_slot.h"
#include "helvin/JXFilterKeys.h"
#include "image/api/jx_filter_shape.h"
#include "image/api/jx_kernel.h"
#include "image/api/jx_sampler.h"
#include "image/api/jx_vector.h"
#include "platform/runtime/ivar.h"
#include "platform/runtime/message.h"

using filter_support::S;

#define HV_IMAGE_IVAR(NAME) MRAddIvar<&NAME::inputImage>(cls, "inputImage", "@\"JXImage\"")
#define HV_OUTPUT(NAME) cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&NAME::outputImage>())

MR_DEFINE_CLASS(JXColorInvert, JXFilter, [](MRClass* cls) {
  HV_IMAGE_IVAR(JXColorInvert);
  HV_OUTPUT(JXColorInvert);
})
MR_DEFINE_CLASS(JXMinimumComponent, JXFilter, [](MRClass* cls) {
  HV_IMAGE_IVAR(JXMinimumComponent);
  HV_OUTPUT(JXMinimumComponent);
})
MR_DEFINE_CLASS(JXMaximumComponent, JXFilter, [](MRClass* cls) {
  HV_IMAGE_IVAR(JXMaximumComponent);
  HV_OUTPUT(JXMaximumComponent);
})
MR_DEFINE_CLASS(JXMaskToAlpha, JXFilter, [](MRClass* cls) {
  HV_IMAGE_IVAR(JXMaskToAlpha);
  HV_OUTPUT(JXMaskToAlpha);
})
MR_DEFINE_CLASS(JXFalseColor, JXFilter, [](MRClass* cls) {
  HV_IMAGE_IVAR(JXFalseColor);
  MRAddIvar<&JXFalseColor::inputColor0>(cls, "inputColor0", "@\"JXColor\"");
  MRAddIvar<&JXFalseColor::inputColor1>(cls, "inputColor1", "@\"JXColor\"");
  HV_OUTPUT(JXFalseColor);
})
MR_DEFINE_CLASS(JXColorMonochrome, JXFilter, [](MRClass* cls) {
  HV_IMAGE_IVAR(JXColorMonochrome);
  MRAddIvar<&JXColorMonochrome::inputColor>(cls, "inputColor", "@\"JXColor\"");
  MRAddIvar<&JXColorMonochrome::inputIntensity>(cls, "inputIntensity", "@\"MRNumber\"");
  HV_OUTPUT(JXColorMonochrome);
})
MR_DEFINE_CLASS(JXSepiaTone, JXFilter, [](MRClass* cls) {
  HV_IMAGE_IVAR(JXSepiaTone);
  MRAddIvar<&JXSepiaTone::inputIntensity>(cls, "inputIntensity", "@\"MRNumber\"");
  HV_OUTPUT(JXSepiaTone);
})
MR_DEFINE_CLASS(JXColorPosterize, JXFilter, [](MRClass* cls) {
  HV_IMAGE_IVAR(JXColorPosterize);
  MRAddIvar<&JXColorPosterize::inputLevels>(cls, "inputLevels", "@\"MRNumber\"");
  HV_OUTPUT(JXColorPosterize);
})
MR_DEFINE_CLASS(JXColorMap, JXFilter, [](MRClass* cls) {
  HV_IMAGE_IVAR(JXColorMap);
  MRAddIvar<&JXColorMap::inputGradientImage>(cls, "inputGradientImage", "@\"JXImage\"");
  HV_OUTPUT(JXColorMap);
  cls->addMethod(MR_SELECTOR("regionOf:destRect:userInfo:"), MRImplementation<&JXColorMap::regionOf>());
})
#undef HV_IMAGE_IVAR
#undef HV_OUTPUT

namespace {

// Luma is Rec. 709: 0.2125 r + 0.7154 g + 0.0721 b, as the colour
// controls weigh it. Kernels that change colour work on the unpremultiplied
// colour and premultiply the result by the pixel's alpha.
#define HV_LUMA "vec3(0.2125, 0.7154, 0.0721)"

// The colour components turn over within the pixel's coverage: a - C on
// premultiplied colour, (1 - c) a.
const char kNegative[] =
    "kernel vec4 negative(sampler src) {\n"
    "  vec4 p = sample(src, samplerCoord(src));\n"
    "  return vec4(vec3(p.a) - p.rgb, p.a);\n"
    "}\n";
// The smallest (largest) premultiplied component is the smallest
// (largest) unpremultiplied one times alpha.
const char kMinimumComponent[] =
    "kernel vec4 minimumComponent(sampler src) {\n"
    "  vec4 p = sample(src, samplerCoord(src));\n"
    "  float m = min(p.r, min(p.g, p.b));\n"
    "  return vec4(m, m, m, p.a);\n"
    "}\n";
const char kMaximumComponent[] =
    "kernel vec4 maximumComponent(sampler src) {\n"
    "  vec4 p = sample(src, samplerCoord(src));\n"
    "  float m = max(p.r, max(p.g, p.b));\n"
    "  return vec4(m, m, m, p.a);\n"
    "}\n";
// White covering as much as the luma of the premultiplied colour (so a
// clear pixel stays clear), within [0, 1].
const char kMaskToAlpha[] =
    "kernel vec4 maskToAlpha(sampler src) {\n"
    "  vec4 p = sample(src, samplerCoord(src));\n"
    "  float l = clamp(dot(p.rgb, " HV_LUMA "), 0.0, 1.0);\n"
    "  return vec4(l, l, l, l);\n"
    "}\n";
// The colours' red, green and blue mixed by the luma; their alpha is not
// used.
const char kFalseColor[] =
    "kernel vec4 falseColor(sampler src, __color c0, __color c1) {\n"
    "  vec4 p = unpremultiply(sample(src, samplerCoord(src)));\n"
    "  float l = dot(p.rgb, " HV_LUMA ");\n"
    "  return premultiply(vec4(mix(c0.rgb, c1.rgb, l), p.a));\n"
    "}\n";
// The luma times the colour, mixed with the pixel by the intensity.
const char kColorMonochrome[] =
    "kernel vec4 colorMonochrome(sampler src, __color c, float intensity) {\n"
    "  vec4 p = unpremultiply(sample(src, samplerCoord(src)));\n"
    "  float l = dot(p.rgb, " HV_LUMA ");\n"
    "  return premultiply(vec4(mix(p.rgb, l * c.rgb, intensity), p.a));\n"
    "}\n";
// The sepia tone: the classic sepia matrix of the colour, each component
// at most 1, tinted by the colour, mixed with the pixel by the intensity.
const char kSepiaTone[] =
    "kernel vec4 sepiaTone(sampler src, __color tint, float intensity) {\n"
    "  vec4 p = unpremultiply(sample(src, samplerCoord(src)));\n"
    "  vec3 s = vec3(dot(p.rgb, vec3(0.393, 0.769, 0.189)), dot(p.rgb, vec3(0.349, 0.686, 0.168)),\n"
    "                dot(p.rgb, vec3(0.272, 0.534, 0.131)));\n"
    "  s = min(s, vec3(1.0)) * tint.rgb;\n"
    "  return premultiply(vec4(mix(p.rgb, s, intensity), p.a));\n"
    "}\n";
// Each component within [0, 1] rounded to the nearest of the levels 0,
// v, 2v, ..., n v = 1 (nv.x = n, nv.y = v = 1/n); with n = 0 every
// component is 0. Halfway goes up, also when the unpremultiply of an 8-bit
// pixel lands a rounding error below halfway (the 1e-5).
const char kPosterize[] =
    "kernel vec4 posterize(sampler src, vec2 nv) {\n"
    "  vec4 p = unpremultiply(sample(src, samplerCoord(src)));\n"
    "  vec3 c = floor(clamp(p.rgb, 0.0, 1.0) * nv.x + 0.50001) * nv.y;\n"
    "  return premultiply(vec4(c, p.a));\n"
    "}\n";
// The luma within [0, 1] picks a column of the gradient's first row: 0 the
// centre of the first column, 1 the centre of the last (w = the last
// column's index); the gradient's colour is scaled by the pixel's
// coverage.
const char kColorMap[] =
    "kernel vec4 colorMap(sampler src, sampler gradient, float w) {\n"
    "  vec4 p = sample(src, samplerCoord(src));\n"
    "  vec4 u = unpremultiply(p);\n"
    "  float l = clamp(dot(u.rgb, " HV_LUMA "), 0.0, 1.0);\n"
    "  vec2 o = samplerOrigin(gradient);\n"
    "  vec4 g = sample(gradient, samplerTransform(gradient, o + vec2(l * w + 0.5, 0.5)));\n"
    "  return g * p.a;\n"
    "}\n";
#undef HV_LUMA

std::atomic<JXKernel*> negativeSlot{nullptr}, minimumSlot{nullptr}, maximumSlot{nullptr}, maskToAlphaSlot{nullptr},
    falseColorSlot{nullptr}, monochromeSlot{nullptr}, sepiaSlot{nullptr}, posterizeSlot{nullptr},
    colorMapSlot{nullptr};

// The kernel applied to the image's sampler and the further arguments
// (a nil one passes as nil, for the kernel to refuse), defined over the
// sampler's domain; "user_info" added when given.
MRObject* effect(JXFilter* filter, const char* source, std::atomic<JXKernel*>* slot, JXImage* image,
                 std::initializer_list<MRObject*> more, MRObject* userInfo = nullptr) {
  Ref<JXSampler> s = JXSampler::samplerWithImage(image);
  Ref<JXFilterShape> d = s ? s->definition() : nullptr;
  JXKernel* kernel = JXFilterKernelFromSource(source, slot);
  MRObject* extra[3] = {nullptr, nullptr, nullptr};
  size_t n = 0;
  for (MRObject* o : more) extra[n++] = o;
  Ref<MRString> def = S(kJXApplyOptionDefinition), info = S(kJXApplyOptionUserInfo);
  Ref<JXImage> out;
  switch (n) {
    case 0: out = filter->apply(kernel, {s.get(), def.get(), d.get(), nullptr}); break;
    case 1: out = filter->apply(kernel, {s.get(), extra[0], def.get(), d.get(), nullptr}); break;
    default:
      if (userInfo)
        out = filter->apply(kernel, {s.get(), extra[0], extra[1], def.get(), d.get(), info.get(), userInfo, nullptr});
      else
        out = filter->apply(kernel, {s.get(), extra[0], extra[1], def.get(), d.get(), nullptr});
      break;
  }
  return filter_support::autoreleased(out);
}

Ref<MRDictionary> colorAttribute(const char* type, double r, double g, double b) {
  Ref<MRMutableDictionary> out = MRMutableDictionary::dictionary();
  if (type) out->setObject(S(type).get(), S(kJXAttributeType).get());
  out->setObject(JXColor::colorWithRed(r, g, b).get(), S(kJXAttributeDefault).get());
  return out;
}

}  // namespace

MRObject* JXColorInvert::outputImage() { return effect(this, kNegative, &negativeSlot, inputImage.get(), {}); }
MRObject* JXMinimumComponent::outputImage() {
  return effect(this, kMinimumComponent, &minimumSlot, inputImage.get(), {});
}
MRObject* JXMaximumComponent::outputImage() {
  return effect(this, kMaximumComponent, &maximumSlot, inputImage.get(), {});
}
MRObject* JXMaskToAlpha::outputImage() { return effect(this, kMaskToAlpha, &maskToAlphaSlot, inputImage.get(), {}); }

Ref<MRDictionary> JXFalseColor::customAttributes() const {
  return MRDictionary::dictionaryWithPairs(
      {{S("inputColor0").get(), colorAttribute(nullptr, 0.3, 0, 0).get()},
       {S("inputColor1").get(), colorAttribute(nullptr, 1, 0.9, 0.8).get()}});
}

MRObject* JXFalseColor::outputImage() {
  if (filter_support::hasNonFiniteNumber(this)) return filter_support::autoreleased(inputImage);
  return effect(this, kFalseColor, &falseColorSlot, inputImage.get(), {inputColor0.get(), inputColor1.get()});
}

Ref<MRDictionary> JXColorMonochrome::customAttributes() const {
  return MRDictionary::dictionaryWithPairs(
      {{S("inputColor").get(), colorAttribute(kJXAttributeTypeOpaqueColor, 0.6, 0.45, 0.3).get()},
       {S("inputIntensity").get(),
        filter_support::numberAttributes(kJXAttributeTypeScalar, {{kJXAttributeDefault, 1},
                                                                  {kJXAttributeIdentity, 0},
                                                                  {kJXAttributeSliderMin, 0},
                                                                  {kJXAttributeSliderMax, 1}})
            .get()}});
}

// Identity: the intensity within tolerance of 0.
MRObject* JXColorMonochrome::outputImage() {
  if (filter_support::hasNonFiniteNumber(this)) return filter_support::autoreleased(inputImage);
  const float intensity = filter_support::floatOf(inputIntensity.get());
  if (filter_support::withinTolerance(intensity)) return filter_support::autoreleased(inputImage);
  return effect(this, kColorMonochrome, &monochromeSlot, inputImage.get(), {inputColor.get(), inputIntensity.get()});
}

// Identity: the intensity within tolerance of 0.
MRObject* JXSepiaTone::outputImage() {
  if (filter_support::hasNonFiniteNumber(this)) return filter_support::autoreleased(inputImage);
  const float intensity = filter_support::floatOf(inputIntensity.get());
  if (filter_support::withinTolerance(intensity)) return filter_support::autoreleased(inputImage);
  Ref<JXColor> tint = JXColor::colorWithRed(1.0, 0.99, 0.92);
  return effect(this, kSepiaTone, &sepiaSlot, inputImage.get(), {tint.get(), inputIntensity.get()});
}

Ref<MRDictionary> JXColorPosterize::customAttributes() const {
  return MRDictionary::dictionaryWithPairs(
      {{S("inputLevels").get(),
        filter_support::numberAttributes(kJXAttributeTypeScalar, {{kJXAttributeDefault, 6},
                                                                  {kJXAttributeIdentity, 300},
                                                                  {kJXAttributeMin, 1},
                                                                  {kJXAttributeSliderMin, 2},
                                                                  {kJXAttributeSliderMax, 30}})
            .get()}});
}

// n = floor(levels - 1) in single precision and v = 1/n, or (0, 1) when n
// is not above 0 (nil levels read as 0). No identity shortcut.
MRObject* JXColorPosterize::outputImage() {
  if (filter_support::hasNonFiniteNumber(this)) return filter_support::autoreleased(inputImage);
  const float levels = filter_support::floatOf(inputLevels.get());
  float n = std::floor(levels - 1.0f);
  float v = 1.0f;
  if (n > 0) {
    v = 1.0f / n;
  } else {
    n = 0;
  }
  Ref<JXVector> nv = JXVector::vectorWithX(n, v);
  return effect(this, kPosterize, &posterizeSlot, inputImage.get(), {nv.get()});
}

MRObject* JXColorMap::outputImage() {
  Ref<JXSampler> gradient =
      inputGradientImage ? JXSampler::samplerWithImage_keysAndValues(inputGradientImage.get(),
                                                                     {{S("wrap_mode").get(), S("clamp").get()}})
                         : nullptr;
  const DXRect e = inputGradientImage ? inputGradientImage->extent() : DXRectMake(0, 0, 0, 0);
  Ref<JXVector> region = JXVector::vectorWithX(DXRectGetMinX(e), DXRectGetMinY(e), e.size.width, e.size.height);
  Ref<JXVector> last = JXVector::vectorWithX(e.size.width - 1);
  return effect(this, kColorMap, &colorMapSlot, inputImage.get(), {gradient.get(), last.get()}, region.get());
}

DXRect JXColorMap::regionOf(int32_t samplerIndex, DXRect destRect, MRObject* userInfo) {
  if (samplerIndex == 0) return destRect;
  const auto* v = dynamic_cast<const JXVector*>(userInfo);
  return v ? DXRectMake(v->X(), v->Y(), v->Z(), v->W()) : destRect;
}
