#include "filters/processing/jx_white_point.h"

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

MR_DEFINE_CLASS(JXWhitePoint, JXFilter, [](MRClass* cls) {
  MRAddIvar<&JXWhitePoint::inputImage>(cls, "inputImage", "@\"JXImage\"");
  MRAddIvar<&JXWhitePoint::inputBlackPoint>(cls, "inputBlackPoint", "@\"JXColor\"");
  MRAddIvar<&JXWhitePoint::inputWhitePoint>(cls, "inputWhitePoint", "@\"JXColor\"");
  MRAddIvar<&JXWhitePoint::inputIntensity>(cls, "inputIntensity", "@\"MRNumber\"");
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXWhitePoint::outputImage>());
})

namespace {

// On unpremultiplied colour: c × scale + offset per component, limited to
// [0, 1] (colour below the black point is black, above the white point
// white), mixed with c by the intensity (beyond 1 it goes further than the
// stretch); alpha is kept, and the scale's and offset's fourth components
// are not used.
const char kBlackPointWhitePoint[] =
    "kernel vec4 blackpointwhitepoint(sampler src, vec4 scale, vec4 offset, float intensity) {\n"
    "  vec4 p = unpremultiply(sample(src, samplerCoord(src)));\n"
    "  vec4 s = clamp(p * scale + offset, 0.0, 1.0);\n"
    "  vec4 q = p + (s - p) * intensity;\n"
    "  return premultiply(vec4(q.r, q.g, q.b, p.a));\n"
    "}\n";

// The scale standing in for a black point equal to the white point, where
// 1 / (white − black) is infinite: steep enough that the clamped stretch
// is a step at the point, finite so that no colour becomes NaN.
constexpr double kStepScale = 1e6;

std::atomic<JXKernel*> blackPointWhitePointSlot{nullptr};

Ref<MRDictionary> colorAttributes(double grey) {
  Ref<JXColor> color = JXColor::colorWithRed(grey, grey, grey, 1);
  return MRDictionary::dictionaryWithPairs({
      {S(kJXAttributeType).get(), S(kJXAttributeTypeOpaqueColor).get()},
      {S(kJXAttributeDefault).get(), color.get()},
      {S(kJXAttributeIdentity).get(), color.get()},
  });
}

// A nil colour reads as black.
double red(const JXColor* c) { return c ? c->red() : 0; }
double green(const JXColor* c) { return c ? c->green() : 0; }
double blue(const JXColor* c) { return c ? c->blue() : 0; }

}  // namespace

Ref<MRDictionary> JXWhitePoint::customAttributes() const {
  Ref<MRDictionary> intensity = filter_support::numberAttributes(
      kJXAttributeTypeScalar,
      {{kJXAttributeDefault, 1}, {kJXAttributeIdentity, 1}, {kJXAttributeSliderMin, 0}, {kJXAttributeSliderMax, 2}});
  return MRDictionary::dictionaryWithPairs({
      {S("inputBlackPoint").get(), colorAttributes(0).get()},
      {S("inputWhitePoint").get(), colorAttributes(1).get()},
      {S("inputIntensity").get(), intensity.get()},
  });
}

MRObject* JXWhitePoint::outputImage() {
  if (filter_support::hasNonFiniteNumber(this)) return filter_support::autoreleased(inputImage);
  // Identity: an intensity within 0.001 of 0 leaves the colour unchanged.
  const float i = filter_support::floatOf(inputIntensity.get());
  if (std::fabs(static_cast<double>(i)) < 0.001) return filter_support::autoreleased(inputImage);
  Ref<JXVector> intensity = JXVector::vectorWithX(i);

  const JXColor* black = inputBlackPoint.get();
  const JXColor* white = inputWhitePoint.get();
  double sR = 1 / (red(white) - red(black)), sG = 1 / (green(white) - green(black)),
         sB = 1 / (blue(white) - blue(black));
  double oR = -red(black) * sR, oG = -green(black) * sG, oB = -blue(black) * sB;
  // Identity: every scale within 0.001 of 1 and every offset within 0.001
  // of 0 (double comparisons, which an infinite scale fails).
  if (std::fabs(sR - 1) < 0.001 && std::fabs(sG - 1) < 0.001 && std::fabs(sB - 1) < 0.001 && std::fabs(oR) < 0.001 &&
      std::fabs(oG) < 0.001 && std::fabs(oB) < 0.001)
    return filter_support::autoreleased(inputImage);
  // Equal black and white components would hand the kernel an infinite
  // scale and an infinite or NaN offset, and every colour would come out
  // NaN: such a component becomes a step at its point instead.
  auto step = [](double& scale, double& offset, double blackPoint) {
    if (std::isinf(scale)) scale = kStepScale, offset = -blackPoint * kStepScale;
  };
  step(sR, oR, red(black));
  step(sG, oG, green(black));
  step(sB, oB, blue(black));

  Ref<JXSampler> sampler = JXSampler::samplerWithImage(inputImage.get());
  Ref<JXFilterShape> definition = sampler ? sampler->definition() : nullptr;
  Ref<JXVector> scale = JXVector::vectorWithX(sR, sG, sB, 1);
  Ref<JXVector> offset = JXVector::vectorWithX(oR, oG, oB, 1);
  Ref<JXImage> out = apply(JXFilterKernelFromSource(kBlackPointWhitePoint, &blackPointWhitePointSlot),
                           {sampler.get(), scale.get(), offset.get(), intensity.get(),
                            S(kJXApplyOptionDefinition).get(), static_cast<MRObject*>(definition.get()), nullptr});
  return filter_support::autoreleased(out);
}
