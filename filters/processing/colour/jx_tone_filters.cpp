#include "filters/processing/colour/jx_tone_filters.h"

#include <atomic>
#include <cmath>

#include "filters/filter_support.h"
#include "filters/kernel_slot.h"
#include "filters/processing/jx_gaussian_blur.h"
#include "helvin/JXFilterAttributes.h"
#include "helvin/JXFilterKeys.h"
#include "helvin/JXImageFormats.h"
#include "helvin/JXSampler.h"
#include "image/api/jx_filter_shape.h"
#include "image/api/jx_kernel.h"
#include "image/api/jx_sampler.h"
#include "image/api/jx_vector.h"
#include "platform/razador/affine_transform.h"
#include "platform/runtime/ivar.h"
#include "platform/runtime/message.h"

using filter_support::autoreleased;
using filter_support::floatOf;
using filter_support::S;

#define HV_NUMBER_IVAR(CLASS, NAME) MRAddIvar<&CLASS::NAME>(cls, #NAME, "@\"MRNumber\"")

MR_DEFINE_CLASS(JXHDRToneMapping, JXFilter, [](MRClass* cls) {
  MRAddIvar<&JXHDRToneMapping::inputImage>(cls, "inputImage", "@\"JXImage\"");
  HV_NUMBER_IVAR(JXHDRToneMapping, inputKneeLow);
  HV_NUMBER_IVAR(JXHDRToneMapping, inputKneeHigh);
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXHDRToneMapping::outputImage>());
})
MR_DEFINE_CLASS(JXCorrectHighlights, JXFilter, [](MRClass* cls) {
  MRAddIvar<&JXCorrectHighlights::inputImage>(cls, "inputImage", "@\"JXImage\"");
  HV_NUMBER_IVAR(JXCorrectHighlights, inputTonalWidth);
  HV_NUMBER_IVAR(JXCorrectHighlights, inputRadius);
  HV_NUMBER_IVAR(JXCorrectHighlights, inputSaturation);
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXCorrectHighlights::outputImage>());
})
MR_DEFINE_CLASS(JXHighlightShadow, JXFilter, [](MRClass* cls) {
  MRAddIvar<&JXHighlightShadow::inputImage>(cls, "inputImage", "@\"JXImage\"");
  HV_NUMBER_IVAR(JXHighlightShadow, inputShadowAmount);
  HV_NUMBER_IVAR(JXHighlightShadow, inputShadowTonalWidth);
  HV_NUMBER_IVAR(JXHighlightShadow, inputShadowRadius);
  HV_NUMBER_IVAR(JXHighlightShadow, inputHighlightAmount);
  HV_NUMBER_IVAR(JXHighlightShadow, inputHighlightTonalWidth);
  HV_NUMBER_IVAR(JXHighlightShadow, inputHighlightRadius);
  HV_NUMBER_IVAR(JXHighlightShadow, inputColorCorrection);
  HV_NUMBER_IVAR(JXHighlightShadow, inputMidtoneContrast);
  HV_NUMBER_IVAR(JXHighlightShadow, inputBlackClip);
  HV_NUMBER_IVAR(JXHighlightShadow, inputWhiteClip);
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXHighlightShadow::outputImage>());
})
#undef HV_NUMBER_IVAR

namespace {

// Every kernel works on the unpremultiplied colour and premultiplies its
// result by the pixel's alpha; luma and YIQ are NTSC's.

// Each component x above the knee lo follows lo + log(1 + k (x − lo)), so
// with k = (e^(1 − lo) − 1) / hi the value lo + hi maps to 1; at or below
// the knee x is kept (a select, so an infinite k leaves it alone).
const char kHDRToneMapping[] =
    "kernel vec4 hdrToneMapping(sampler src, vec2 knee) {\n"
    "  vec4 u = unpremultiply(sample(src, samplerCoord(src)));\n"
    "  vec3 lo = vec3(knee.x);\n"
    "  vec3 high = lo + log(vec3(1.0) + knee.y * max(u.rgb - lo, vec3(0.0)));\n"
    "  return premultiply(vec4(compare(lo - u.rgb, high, u.rgb), u.a));\n"
    "}\n";

// With the knee 1 − w (w the tonal width) and Lb the blurred luma, the
// highlight weight h = clamp((Lb − knee) / w, 0, 1): the luma drops by
// h · (Lb − knee), and the chroma is scaled by mix(1, saturation, h).
// A width of 0 leaves the image as it is.
const char kCorrectHighlights[] =
    "kernel vec4 correctHighlights(sampler image, sampler blurred, float width, float saturation) {\n"
    "  vec4 u = unpremultiply(sample(image, samplerCoord(image)));\n"
    "  vec4 b = unpremultiply(sample(blurred, samplerCoord(blurred)));\n"
    "  vec3 luma = vec3(0.299, 0.587, 0.114);\n"
    "  float l = dot(u.rgb, luma);\n"
    "  float knee = 1.0 - width;\n"
    "  float over = dot(b.rgb, luma) - knee;\n"
    "  float h = clamp(over / max(width, 0.000001), 0.0, 1.0);\n"
    "  float f = mix(1.0, saturation, h);\n"
    "  return premultiply(vec4(vec3(l - h * over) + f * (u.rgb - vec3(l)), u.a));\n"
    "}\n";

// YIQ with the luma stretched by the clips: (Y − black) / (1 − black −
// white) (the divisor at least 1e-6); premultiplied, signed chroma.
const char kToneRGBToYIQ[] =
    "kernel vec4 convertFromRGBToYIQ(sampler src, float black, float white) {\n"
    "  vec4 u = unpremultiply(sample(src, samplerCoord(src)));\n"
    "  float y = (dot(u.rgb, vec3(0.299, 0.587, 0.114)) - black) / max(1.0 - black - white, 0.000001);\n"
    "  return premultiply(vec4(y, dot(u.rgb, vec3(0.595716, -0.274453, -0.321263)),\n"
    "                         dot(u.rgb, vec3(0.211456, -0.522591, 0.311135)), u.a));\n"
    "}\n";

// Y, Ys, Yh the pixel's luma and its two blurs. Shadow weight ws =
// clamp(1 − Ys / shadowWidth, 0, 1), highlight weight wh = clamp((Yh − (1 −
// highlightWidth)) / highlightWidth, 0, 1) (widths at least 1e-6).
//   Y1 = Y · (1 + ws · (shadowAmount − 1))
//   Y2 = 1 − (1 − Y1) · (1 + wh · (highlightAmount − 1))
//   Y3 = mix(Y2, 0.5 + (Y2 − 0.5) · contrast, clamp(4 Y2 (1 − Y2), 0, 1))
// and the chroma scaled by max(1 + correction · (r − 1), 0), r = Y3 / Y
// held to [0, 4]. Amounts 1, contrast 1 and correction 0 give Y back.
const char kHighlightShadow[] =
    "kernel vec4 highlightShadow(sampler image, sampler shadows, sampler highlights, float shadowAmount,\n"
    "                            float shadowWidth, float highlightAmount, float highlightWidth, float correction,\n"
    "                            float contrast) {\n"
    "  vec4 c = unpremultiply(sample(image, samplerCoord(image)));\n"
    "  float ys = unpremultiply(sample(shadows, samplerCoord(shadows))).r;\n"
    "  float yh = unpremultiply(sample(highlights, samplerCoord(highlights))).r;\n"
    "  float ws = clamp(1.0 - ys / max(shadowWidth, 0.000001), 0.0, 1.0);\n"
    "  float wh = clamp((yh - 1.0 + highlightWidth) / max(highlightWidth, 0.000001), 0.0, 1.0);\n"
    "  float y1 = c.r * (1.0 + ws * (shadowAmount - 1.0));\n"
    "  float y2 = 1.0 - (1.0 - y1) * (1.0 + wh * (highlightAmount - 1.0));\n"
    "  float y3 = mix(y2, 0.5 + (y2 - 0.5) * contrast, clamp(4.0 * y2 * (1.0 - y2), 0.0, 1.0));\n"
    "  float r = clamp(y3 / max(c.r, 0.000001), 0.0, 4.0);\n"
    "  float f = max(1.0 + correction * (r - 1.0), 0.0);\n"
    "  return premultiply(vec4(y3, c.gb * f, c.a));\n"
    "}\n";

// Back to RGB by the inverse NTSC matrix, with the input pixel's alpha.
const char kToneYIQToRGB[] =
    "kernel vec4 convertFromYIQToRGB(sampler yiq, sampler image) {\n"
    "  vec3 c = unpremultiply(sample(yiq, samplerCoord(yiq))).rgb;\n"
    "  float a = sample(image, samplerCoord(image)).a;\n"
    "  return premultiply(vec4(dot(c, vec3(1.0, 0.95629572, 0.621024416)), dot(c, vec3(1.0, -0.272122099, -0.647380597)),\n"
    "                         dot(c, vec3(1.0, -1.106989017, 1.704614998)), a));\n"
    "}\n";

std::atomic<JXKernel*> hdrSlot{nullptr}, highlightsSlot{nullptr}, toYIQSlot{nullptr}, shadowSlot{nullptr},
    fromYIQSlot{nullptr};

MRObject* definitionKey() {
  static MRString* const key = S(kJXApplyOptionDefinition).leak();
  return key;
}

Ref<MRDictionary> entry(const char* type, double def, double identity, double sliderMin, double sliderMax) {
  return filter_support::numberAttributes(type, {{kJXAttributeDefault, def},
                                                 {kJXAttributeIdentity, identity},
                                                 {kJXAttributeSliderMin, sliderMin},
                                                 {kJXAttributeSliderMax, sliderMax}});
}

Ref<JXSampler> nearest(JXImage* image) {
  if (!image) return Ref<JXSampler>();
  return JXSampler::samplerWithImage_keysAndValues(image,
                                                   {{S(kJXSamplerFilterMode).get(), S(kJXSamplerFilterNearest).get()}});
}

// The image read through JXGaussianBlur of the radius object; a nil radius
// makes a sampler without blur.
Ref<JXSampler> blurred(JXImage* image, MRObject* radius) {
  if (!image) return Ref<JXSampler>();
  JXGaussianBlur::classRecord();
  if (!radius) return JXSampler::samplerWithImage(image);
  return JXSampler::samplerWithImage_keysAndValues(image, {{S(kJXSamplerBlur).get(), radius}});
}

Ref<JXFilterShape> definitionOf(const JXSampler* s) { return s ? s->definition() : Ref<JXFilterShape>(); }

}  // namespace

Ref<MRDictionary> JXHDRToneMapping::customAttributes() const {
  return MRDictionary::dictionaryWithPairs(
      {{S("inputKneeLow").get(), entry(kJXAttributeTypeScalar, 0.5, 2, 0, 2).get()},
       {S("inputKneeHigh").get(), entry(kJXAttributeTypeScalar, 3, 1, 0, 10).get()}});
}

Ref<MRDictionary> JXCorrectHighlights::customAttributes() const {
  return MRDictionary::dictionaryWithPairs(
      {{S("inputTonalWidth").get(), entry(kJXAttributeTypeScalar, 0.05, 0, 0, 1).get()},
       {S("inputRadius").get(), entry(kJXAttributeTypeDistance, 10, 1, 1, 100).get()},
       {S("inputSaturation").get(), entry(kJXAttributeTypeScalar, 0, 1, 0, 2).get()}});
}

Ref<MRDictionary> JXHighlightShadow::customAttributes() const {
  return MRDictionary::dictionaryWithPairs(
      {{S("inputShadowAmount").get(), entry(kJXAttributeTypeScalar, 1, 1, 0, 2).get()},
       {S("inputShadowTonalWidth").get(), entry(kJXAttributeTypeScalar, 0.5, 0, 0, 1).get()},
       {S("inputShadowRadius").get(), entry(kJXAttributeTypeDistance, 10, 1, 1, 100).get()},
       {S("inputHighlightAmount").get(), entry(kJXAttributeTypeScalar, 1, 1, 0, 2).get()},
       {S("inputHighlightTonalWidth").get(), entry(kJXAttributeTypeScalar, 0.5, 0, 0, 1).get()},
       {S("inputHighlightRadius").get(), entry(kJXAttributeTypeDistance, 10, 1, 1, 100).get()},
       {S("inputColorCorrection").get(), entry(kJXAttributeTypeScalar, 0, 0, -1, 1).get()},
       {S("inputMidtoneContrast").get(), entry(kJXAttributeTypeScalar, 1, 1, 0, 2).get()},
       {S("inputBlackClip").get(), entry(kJXAttributeTypeScalar, 0.0001, 0, 0, 1).get()},
       {S("inputWhiteClip").get(), entry(kJXAttributeTypeScalar, 0.0001, 0, 0, 1).get()}});
}

// No identity shortcut. k = (e^(1 − lo) − 1) / hi in double precision,
// rounded to single.
MRObject* JXHDRToneMapping::outputImage() {
  if (filter_support::hasNonFiniteNumber(this)) return autoreleased(inputImage);
  const double lo = static_cast<double>(floatOf(inputKneeLow.get()));
  const double hi = static_cast<double>(floatOf(inputKneeHigh.get()));
  const float k = static_cast<float>((std::exp(1 - lo) - 1) / hi);
  Ref<JXVector> knee = JXVector::vectorWithX(lo, static_cast<double>(k));
  Ref<JXSampler> s = inputImage ? JXSampler::samplerWithImage(inputImage.get()) : Ref<JXSampler>();
  Ref<JXFilterShape> d = definitionOf(s.get());
  return autoreleased(
      apply(JXFilterKernelFromSource(kHDRToneMapping, &hdrSlot), {s.get(), knee.get(), definitionKey(), d.get(), nullptr}));
}

// No identity shortcut; a radius of 0 or less reads the image unblurred.
MRObject* JXCorrectHighlights::outputImage() {
  if (filter_support::hasNonFiniteNumber(this)) return autoreleased(inputImage);
  Ref<JXSampler> s = inputImage ? JXSampler::samplerWithImage(inputImage.get()) : Ref<JXSampler>();
  Ref<JXSampler> sb = blurred(inputImage.get(), inputRadius.get());
  Ref<JXFilterShape> d = definitionOf(s.get());
  return autoreleased(apply(JXFilterKernelFromSource(kCorrectHighlights, &highlightsSlot),
                            {s.get(), sb.get(), inputTonalWidth.get(), inputSaturation.get(), definitionKey(), d.get(),
                             nullptr}));
}

// The YIQ image extended without limit by JXAffineClamp, so the blurs see
// repeated edge pixels instead of clear ones; the result's domain is
// therefore unbounded (clear outside the input through its alpha).
MRObject* JXHighlightShadow::outputImage() {
  if (filter_support::hasNonFiniteNumber(this)) return autoreleased(inputImage);
  Ref<JXSampler> s0 = nearest(inputImage.get());
  Ref<JXFilterShape> d0 = definitionOf(s0.get());
  Ref<MRNumber> format = MRNumber::numberWithInt(kJXFormatRGBAf);
  Ref<JXImage> y = apply(JXFilterKernelFromSource(kToneRGBToYIQ, &toYIQSlot),
                         {s0.get(), inputBlackClip.get(), inputWhiteClip.get(), definitionKey(), d0.get(),
                          S(kJXApplyOptionFormat).get(), format.get(), nullptr});
  Ref<MRAffineTransform> identity = MRAffineTransform::transform();
  Ref<JXFilter> clamp = JXFilter::filterWithName_keysAndValues(
      S("JXAffineClamp").get(), {S("inputImage").get(), y.get(), S("inputTransform").get(), identity.get(), nullptr});
  Ref<MRObject> clamped = clamp ? clamp->valueForKey(S("outputImage").get()) : Ref<MRObject>();
  auto* c = dynamic_cast<JXImage*>(clamped.get());
  Ref<JXSampler> sc = nearest(c);
  Ref<JXSampler> ss = blurred(c, inputShadowRadius.get());
  Ref<JXSampler> sh = blurred(c, inputHighlightRadius.get());
  Ref<JXFilterShape> dc = definitionOf(sc.get());
  Ref<JXImage> r = apply(JXFilterKernelFromSource(kHighlightShadow, &shadowSlot),
                         {sc.get(), ss.get(), sh.get(), inputShadowAmount.get(), inputShadowTonalWidth.get(),
                          inputHighlightAmount.get(), inputHighlightTonalWidth.get(), inputColorCorrection.get(),
                          inputMidtoneContrast.get(), definitionKey(), dc.get(), S(kJXApplyOptionFormat).get(),
                          format.get(), nullptr});
  Ref<JXSampler> sr = nearest(r.get());
  Ref<JXFilterShape> dr = definitionOf(sr.get());
  Ref<JXFilterShape> d = dr && d0 ? dr->unionWith(d0.get()) : Ref<JXFilterShape>();
  return autoreleased(
      apply(JXFilterKernelFromSource(kToneYIQToRGB, &fromYIQSlot), {sr.get(), s0.get(), definitionKey(), d.get(), nullptr}));
}
