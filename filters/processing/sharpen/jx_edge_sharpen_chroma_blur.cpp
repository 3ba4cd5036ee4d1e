#include "filters/processing/sharpen/jx_edge_sharpen_chroma_blur.h"

#include <atomic>
#include <cmath>

#include "filters/filter_support.h"
#include "filters/kernel_slot.h"
#include "filters/processing/jx_gaussian_blur.h"
#include "filters/processing/sharpen/sharpen_support.h"
#include "helvin/JXFilterAttributes.h"
#include "helvin/JXFilterKeys.h"
#include "image/api/jx_kernel.h"
#include "platform/runtime/ivar.h"
#include "platform/runtime/message.h"

using filter_support::autoreleased;
using filter_support::floatOf;
using filter_support::S;
using namespace sharpen_support;

#define HV_NUMBER_IVAR(CLASS, NAME) MRAddIvar<&CLASS::NAME>(cls, #NAME, "@\"MRNumber\"")

MR_DEFINE_CLASS(JXSmallHighpassEdges, JXFilter, [](MRClass* cls) {
  MRAddIvar<&JXSmallHighpassEdges::inputImage>(cls, "inputImage", "@\"JXImage\"");
  HV_NUMBER_IVAR(JXSmallHighpassEdges, inputRadius);
  HV_NUMBER_IVAR(JXSmallHighpassEdges, inputEdgeIntensity);
  HV_NUMBER_IVAR(JXSmallHighpassEdges, inputEdgeThreshold);
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXSmallHighpassEdges::outputImage>());
})
MR_DEFINE_CLASS(JXSmallSharpenEdgesAndChromaBlur, JXFilter, [](MRClass* cls) {
  MRAddIvar<&JXSmallSharpenEdgesAndChromaBlur::inputImage>(cls, "inputImage", "@\"JXImage\"");
  HV_NUMBER_IVAR(JXSmallSharpenEdgesAndChromaBlur, inputRadius);
  HV_NUMBER_IVAR(JXSmallSharpenEdgesAndChromaBlur, inputEdgeIntensity);
  HV_NUMBER_IVAR(JXSmallSharpenEdgesAndChromaBlur, inputEdgeThreshold);
  HV_NUMBER_IVAR(JXSmallSharpenEdgesAndChromaBlur, inputIntensity);
  HV_NUMBER_IVAR(JXSmallSharpenEdgesAndChromaBlur, inputSharpenEdgesEnabled);
  HV_NUMBER_IVAR(JXSmallSharpenEdgesAndChromaBlur, inputChromaBlurEnabled);
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXSmallSharpenEdgesAndChromaBlur::outputImage>());
})
#undef HV_NUMBER_IVAR

namespace {

// Every kernel reads the YIQ pixel y and its blur b unpremultiplied. The
// edge signal e = y.Y − b.Y; the edge mask m = clamp(gain · |e| −
// threshold, 0, 1).
#define HV_READ                                                         \
  "  vec4 y = unpremultiply(sample(image, samplerCoord(image)));\n"     \
  "  vec4 b = unpremultiply(sample(blurred, samplerCoord(blurred)));\n"
#define HV_MASK "  float m = clamp(gain * abs(y.r - b.r) - threshold, 0.0, 1.0);\n"
// The chroma of the blur where it is less saturated than the pixel's,
// else the pixel's own.
#define HV_CHROMA_MINIMUM                                                \
  "  float t = 1.0 - step(dot(y.gb, y.gb), dot(b.gb, b.gb));\n"          \
  "  vec2 iq = mix(y.gb, b.gb, t);\n"
// (Y, I, Q) back to RGB by the inverse NTSC matrix, premultiplied by the
// pixel's alpha.
#define HV_TO_RGB(Y, IQ)                                                                                   \
  "  vec3 yiq = vec3(" Y ", " IQ ");\n"                                                                    \
  "  return premultiply(vec4(dot(yiq, vec3(1.0, 0.95629572, 0.621024416)),\n"                              \
  "                          dot(yiq, vec3(1.0, -0.272122099, -0.647380597)),\n"                           \
  "                          dot(yiq, vec3(1.0, -1.106989017, 1.704614998)), y.a));\n"

// The edge mask as grey with the pixel's alpha.
const char kHighpassEdges[] =
    "kernel vec4 highpassEdges(sampler image, sampler blurred, float gain, float threshold) {\n" HV_READ HV_MASK
    "  return premultiply(vec4(m, m, m, y.a));\n"
    "}\n";
// Y + intensity · m · e, the chroma kept, in RGB.
const char kSharpenEdgesOnly[] =
    "kernel vec4 sharpenEdgesOnly(sampler image, sampler blurred, float intensity, float gain, float threshold) {\n"
    HV_READ HV_MASK HV_TO_RGB("y.r + intensity * m * (y.r - b.r)", "y.gb") "}\n";
// The pixel's Y with the less saturated chroma, in RGB.
const char kChromaBlurMinimumOnly[] =
    "kernel vec4 chromaBlurMinimumOnly(sampler image, sampler blurred) {\n" HV_READ HV_CHROMA_MINIMUM
        HV_TO_RGB("y.r", "iq") "}\n";
// Both: the sharpened Y with the less saturated chroma, in RGB.
const char kSharpenEdgesAndChromaBlurMinimum[] =
    "kernel vec4 sharpenEdgesAndChromaBlurMinimum(sampler image, sampler blurred, float intensity, float gain,\n"
    "                                             float threshold) {\n" HV_READ HV_MASK HV_CHROMA_MINIMUM
        HV_TO_RGB("y.r + intensity * m * (y.r - b.r)", "iq") "}\n";
#undef HV_READ
#undef HV_MASK
#undef HV_CHROMA_MINIMUM
#undef HV_TO_RGB

std::atomic<JXKernel*> highpassSlot{nullptr}, sharpenOnlySlot{nullptr}, chromaOnlySlot{nullptr}, bothSlot{nullptr};

MRObject* definitionKey() {
  static MRString* const key = S(kJXApplyOptionDefinition).leak();
  return key;
}

Ref<MRDictionary> entry(const char* type, double def, double identity, double min, double sliderMin,
                        double sliderMax) {
  return filter_support::numberAttributes(type, {{kJXAttributeDefault, def},
                                                 {kJXAttributeIdentity, identity},
                                                 {kJXAttributeMin, min},
                                                 {kJXAttributeSliderMin, sliderMin},
                                                 {kJXAttributeSliderMax, sliderMax}});
}

// The attributes both filters share.
void commonAttributes(MRMutableDictionary* out) {
  out->setObject(entry(kJXAttributeTypeDistance, 2.2, 1, 0.1, 0.1, 3.9).get(), S("inputRadius").get());
  out->setObject(entry(kJXAttributeTypeScalar, 1.68, 0, 0, 0, 2.3).get(), S("inputEdgeIntensity").get());
  out->setObject(entry(kJXAttributeTypeScalar, 0.7, 0, 0, 0, 5).get(), S("inputEdgeThreshold").get());
}

struct Start {
  Ref<JXSampler> sy, sb;
  Ref<JXFilterShape> definition;
};

// The YIQ image (RGBA float: its chroma is signed), its blur and the union
// of their domains. The blur is asked for by name as JXSmallGaussianBlur,
// which the registry lists without a class; when that gives nothing,
// JXGaussianBlur with the same inputs makes it.
Start commonStart(JXFilter* filter, JXImage* image, MRNumber* radius) {
  Start s;
  Ref<JXSampler> p = nearest(image);
  Ref<JXFilterShape> dp = definitionOf(p.get());
  Ref<JXImage> y = filter->apply(rgbToYIQKernel(), {p.get(), definitionKey(), dp.get(), S(kJXApplyOptionFormat).get(),
                                                    floatFormat(), nullptr});
  Ref<JXFilter> blur = JXFilter::filterWithName_keysAndValues(
      S("JXSmallGaussianBlur").get(), {S("inputImage").get(), y.get(), S("inputRadius").get(), radius, nullptr});
  if (!blur) {
    JXGaussianBlur::classRecord();
    blur = JXFilter::filterWithName_keysAndValues(
        S("JXGaussianBlur").get(), {S("inputImage").get(), y.get(), S("inputRadius").get(), radius, nullptr});
  }
  Ref<MRObject> b = blur ? blur->valueForKey(S("outputImage").get()) : Ref<MRObject>();
  s.sy = nearest(y.get());
  s.sb = nearest(dynamic_cast<JXImage*>(b.get()));
  s.definition = unite(definitionOf(s.sy.get()).get(), definitionOf(s.sb.get()).get());
  return s;
}

// 10 to the power of the edge intensity, in double precision from the
// single-precision input, as a single-precision number.
Ref<MRNumber> edgeGain(const MRNumber* intensity) {
  return MRNumber::numberWithFloat(static_cast<float>(std::pow(10.0, static_cast<double>(floatOf(intensity)))));
}

}  // namespace

Ref<MRDictionary> JXSmallHighpassEdges::customAttributes() const {
  Ref<MRMutableDictionary> out = MRMutableDictionary::dictionary();
  commonAttributes(out.get());
  return out;
}

Ref<MRDictionary> JXSmallSharpenEdgesAndChromaBlur::customAttributes() const {
  Ref<MRMutableDictionary> out = MRMutableDictionary::dictionary();
  commonAttributes(out.get());
  out->setObject(entry(kJXAttributeTypeScalar, 0.5, 0, 0, 0, 2).get(), S("inputIntensity").get());
  out->setObject(entry(kJXAttributeTypeBoolean, 1, 0, 0, 0, 1).get(), S("inputSharpenEdgesEnabled").get());
  out->setObject(entry(kJXAttributeTypeBoolean, 1, 0, 0, 0, 1).get(), S("inputChromaBlurEnabled").get());
  return out;
}

// Identity: |edge intensity| < 0.001.
MRObject* JXSmallHighpassEdges::outputImage() {
  if (filter_support::hasNonFiniteNumber(this)) return autoreleased(inputImage);
  if (filter_support::withinTolerance(floatOf(inputEdgeIntensity.get()))) return autoreleased(inputImage);
  Start s = commonStart(this, inputImage.get(), inputRadius.get());
  Ref<MRNumber> gain = edgeGain(inputEdgeIntensity.get());
  return autoreleased(apply(JXFilterKernelFromSource(kHighpassEdges, &highpassSlot),
                            {s.sy.get(), s.sb.get(), gain.get(), inputEdgeThreshold.get(), definitionKey(),
                             s.definition.get(), nullptr}));
}

// Identity: both switches off (nil reads as off).
MRObject* JXSmallSharpenEdgesAndChromaBlur::outputImage() {
  if (filter_support::hasNonFiniteNumber(this)) return autoreleased(inputImage);
  const bool sharpen = inputSharpenEdgesEnabled && inputSharpenEdgesEnabled->boolValue();
  const bool chroma = inputChromaBlurEnabled && inputChromaBlurEnabled->boolValue();
  if (!sharpen && !chroma) return autoreleased(inputImage);
  Start s = commonStart(this, inputImage.get(), inputRadius.get());
  if (!sharpen)
    return autoreleased(apply(JXFilterKernelFromSource(kChromaBlurMinimumOnly, &chromaOnlySlot),
                              {s.sy.get(), s.sb.get(), definitionKey(), s.definition.get(), nullptr}));
  Ref<MRNumber> gain = edgeGain(inputEdgeIntensity.get());
  JXKernel* kernel = chroma ? JXFilterKernelFromSource(kSharpenEdgesAndChromaBlurMinimum, &bothSlot)
                            : JXFilterKernelFromSource(kSharpenEdgesOnly, &sharpenOnlySlot);
  return autoreleased(apply(kernel, {s.sy.get(), s.sb.get(), inputIntensity.get(), gain.get(),
                                     inputEdgeThreshold.get(), definitionKey(), s.definition.get(), nullptr}));
}
