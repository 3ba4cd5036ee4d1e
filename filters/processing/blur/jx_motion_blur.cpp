/*
 * Smears an image along an angle with a series of five-tap passes. outputImage picks how the
 * sampler treats the area outside the image according to the filter version, then gives
 * JXBlurLinear the radius and this object, whose blurPass supplies the individual passes. Each
 * blurPass turns the angle and pass number into offsets, grows the domain by their reach and sends
 * that reach as user info, from which regionOf works out the input to read.
 */
#include "filters/processing/blur/jx_motion_blur.h"

#include <atomic>
#include <cmath>

#include "filters/filter_support.h"
#include "filters/kernel_slot.h"
#include "filters/saturating_int.h"
#include "helvin/JXFilterKeys.h"
#include "helvin/JXSampler.h"
#include "image/api/jx_filter_shape.h"
#include "image/api/jx_sampler.h"
#include "image/api/jx_vector.h"
#include "platform/runtime/ivar.h"
#include "platform/runtime/message.h"

using filter_support::S;
using filter_support::saturatingInt32;

MR_DEFINE_CLASS(JXMotionBlur, JXFilter, [](MRClass* cls) {
  MRAddIvar<&JXMotionBlur::inputImage>(cls, "inputImage", "@\"JXImage\"");
  MRAddIvar<&JXMotionBlur::inputRadius>(cls, "inputRadius", "@\"MRNumber\"");
  MRAddIvar<&JXMotionBlur::inputAngle>(cls, "inputAngle", "@\"MRNumber\"");
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXMotionBlur::outputImage>());
  cls->addMethod(MR_SELECTOR("regionOf:destRect:userInfo:"), MRImplementation<&JXMotionBlur::regionOf>());
})

namespace {

// The binomial 1-4-6-4-1 over the destination and the four offsets: one
// pass adds a variance of |(dx, dy)|² square pixels along the direction.
const char kMotionBlur[] =
    "kernel vec4 motionBlur(sampler src, vec2 o1, vec2 o2, vec2 o3, vec2 o4) {\n"
    "  vec2 p = destCoord();\n"
    "  vec4 s = 6.0 * sample(src, samplerTransform(src, p));\n"
    "  s += 4.0 * (sample(src, samplerTransform(src, p + o2)) + sample(src, samplerTransform(src, p + o3)));\n"
    "  s += sample(src, samplerTransform(src, p + o1)) + sample(src, samplerTransform(src, p + o4));\n"
    "  return s * 0.0625;\n"
    "}\n";

std::atomic<JXKernel*> motionBlurSlot{nullptr};

}  // namespace

// The default version depends on how the running program was linked, so two processes can edge the
// same image differently.
JXMotionBlur::JXMotionBlur() : filterVersion(ExecutableLinkedAgainstVaviduzoFramework() ? 1 : 0) {}

bool JXMotionBlur::initWithCompatibilityVersion(int32_t version) {
  // Positive versions collapse to 1, while zero and negative ones are kept: 5 becomes 1 and 0
  // stays 0. Only -1 is raised to 1, and only if the linkage check holds.
  int32_t v = version <= 0 ? version : 1;
  if (ExecutableLinkedAgainstVaviduzoFramework() && v == -1) v = 1;
  filterVersion = v;
  return true;
}

Ref<JXFilter> JXMotionBlur::_provideFilterCopyWithZone() const {
  Ref<JXMotionBlur> copy = MRMake<JXMotionBlur>();
  // The new object starts with the version its constructor chose, so the source's version has to
  // be set explicitly. This method does not set the inputs.
  copy->initWithCompatibilityVersion(filterVersion);
  return Ref<JXFilter>(copy.get());
}

Ref<MRDictionary> JXMotionBlur::customAttributes() const {
  Ref<MRDictionary> radius = filter_support::numberAttributes(
      kJXAttributeTypeDistance, {{kJXAttributeDefault, 20},
                                 {kJXAttributeIdentity, 0},
                                 {kJXAttributeMin, 0},
                                 {kJXAttributeSliderMin, 0},
                                 {kJXAttributeSliderMax, 100}});
  return MRDictionary::dictionaryWithPairs({{S("inputRadius").get(), radius.get()}});
}

MRObject* JXMotionBlur::outputImage() {
  if (filter_support::hasNonFiniteNumber(this)) return filter_support::autoreleased(inputImage);
  if (!inputImage) return nullptr;
  Ref<JXSampler> s;
  if (filterVersion == 1) {
    s = JXSampler::samplerWithImage(inputImage.get());
  } else {
    // Clamping repeats the edge pixels, so the borders do not fade towards transparent as they do
    // in version 1.
    Ref<MRDictionary> clamp =
        MRDictionary::dictionaryWithPairs({{S(kJXSamplerWrapMode).get(), S(kJXSamplerWrapClamp).get()}});
    s = JXSampler::samplerWithImage(inputImage.get(), clamp.get());
  }
  if (!s) return nullptr;
  // The angle is not passed along; blurPass reads inputAngle itself on each call.
  return filter_support::autoreleased(
      JXBlurLinear(this, this, s.get(), true, filter_support::floatOf(inputRadius.get())));
}

Ref<JXImage> JXMotionBlur::blurPass(JXSampler* sampler, int32_t pass) {
  const double a = static_cast<double>(filter_support::floatOf(inputAngle.get()));
  // The step is 2 to the power of pass. At angle 0, pass 3 has dx = 8 and dy = 0, giving offsets
  // of -16, -8, 8 and 16.
  const float step = std::ldexp(1.0f, pass);
  const float dx = static_cast<float>(std::cos(a) * step), dy = static_cast<float>(std::sin(a) * step);
  // The order matters to the kernel: o2 and o3, the near pair, weigh 4 each, and o1 and o4, the
  // far pair, weigh 1.
  Ref<JXVector> o1 = JXVector::vectorWithX(-2 * dx, -2 * dy), o2 = JXVector::vectorWithX(-dx, -dy),
                o3 = JXVector::vectorWithX(dx, dy), o4 = JXVector::vectorWithX(2 * dx, 2 * dy);
  // The reach is that of the far pair. It is made positive because cosine and sine can be
  // negative, and regionOf uses the values as margins without taking a magnitude.
  const float gx = 2 * std::fabs(dx), gy = 2 * std::fabs(dy);
  Ref<JXVector> info = JXVector::vectorWithX(gx, gy);
  Ref<JXFilterShape> d = sampler->definition();
  // Each axis grows by its own reach, so a horizontal blur leaves the height as it was.
  if (d) d = d->insetByX(saturatingInt32(-static_cast<double>(gx)), saturatingInt32(-static_cast<double>(gy)));
  return apply(JXFilterKernelFromSource(kMotionBlur, &motionBlurSlot),
               {sampler, o1.get(), o2.get(), o3.get(), o4.get(), S(kJXApplyOptionDefinition).get(),
                static_cast<MRObject*>(d.get()), S(kJXApplyOptionUserInfo).get(), info.get(), nullptr});
}

DXRect JXMotionBlur::regionOf(int32_t, DXRect r, MRObject* userInfo) {
  const auto* v = dynamic_cast<const JXVector*>(userInfo);
  const double X = v ? static_cast<float>(v->X()) : 0, Y = v ? static_cast<float>(v->Y()) : 0;
  // With user info (16, 0), a destination from 0 of width 10 reads from -16 with width 42. Without
  // a vector both margins are 0 and the rectangle is unchanged.
  return DXRectMake(r.origin.x - X, r.origin.y - Y, r.size.width + 2 * X, r.size.height + 2 * Y);
}
