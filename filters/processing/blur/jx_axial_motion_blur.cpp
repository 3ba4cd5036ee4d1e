/*
 * Blurs along one direction by an amount that grows from point 0 to point 1. outputImage checks
 * the inputs and starts JXBlurVariableLinear with this object as the supplier of passes: blurPass
 * makes a five-tap blur whose spacing doubles with the pass number, and accumulate blends a stage
 * in by the axial ramp. inputAngle sets the blur's direction and the two points set the ramp's, so
 * the two are independent. passRegion tells the engine how far a pass reads.
 */
#include "filters/processing/blur/jx_axial_motion_blur.h"

#include <atomic>
#include <cmath>

#include "filters/filter_support.h"
#include "filters/kernel_slot.h"
#include "filters/processing/blur/axial_ramp.h"
#include "helvin/JXFilterKeys.h"
#include "image/api/jx_filter_shape.h"
#include "image/api/jx_sampler.h"
#include "platform/razador/array.h"
#include "platform/razador/value.h"
#include "platform/runtime/ivar.h"
#include "platform/runtime/message.h"

using filter_support::S;

// The registered names are the keys by which the attributes refer to the inputs, so the two must
// agree.
MR_DEFINE_CLASS(JXAxialMotionBlur, JXFilter, [](MRClass* cls) {
  MRAddIvar<&JXAxialMotionBlur::inputImage>(cls, "inputImage", "@\"JXImage\"");
  MRAddIvar<&JXAxialMotionBlur::inputPoint0>(cls, "inputPoint0", "@\"JXVector\"");
  MRAddIvar<&JXAxialMotionBlur::inputPoint1>(cls, "inputPoint1", "@\"JXVector\"");
  MRAddIvar<&JXAxialMotionBlur::inputAmount>(cls, "inputAmount", "@\"MRNumber\"");
  MRAddIvar<&JXAxialMotionBlur::inputAngle>(cls, "inputAngle", "@\"MRNumber\"");
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXAxialMotionBlur::outputImage>());
})

namespace {

// The binomial 1-4-6-4-1 over the destination and the four offsets along
// the angle: one pass adds a variance of |e|² square pixels.
const char kAxialMotionBlur[] =
    "kernel vec4 motionBlur(sampler src, vec2 o1, vec2 o2, vec2 o3, vec2 o4) {\n"
    "  vec2 p = destCoord();\n"
    "  vec4 s = 6.0 * sample(src, samplerTransform(src, p));\n"
    "  s += 4.0 * (sample(src, samplerTransform(src, p + o2)) + sample(src, samplerTransform(src, p + o3)));\n"
    "  s += sample(src, samplerTransform(src, p + o1)) + sample(src, samplerTransform(src, p + o4));\n"
    "  return s * 0.0625;\n"
    "}\n";

std::atomic<JXKernel*> motionBlurSlot{nullptr};

// The pass reads up to the outer offset (user info) on each side of the
// destination; without this region the reads beyond the destination would
// find no pixels.
void passRegion(DXRect* result, MRObject*, void*, uint32_t, const void* userInfo, const DXRect* destRect) {
  // The pointer must be that of an MRObject, as the reach vector from blurPass is; the dynamic
  // cast would be undefined on anything else. Null or another class of object counts as no reach,
  // which leaves the destination rectangle as it is.
  const auto* v = dynamic_cast<const JXVector*>(static_cast<const MRObject*>(userInfo));
  // Both components must be zero or more, since they move the origin back and add twice to the
  // size. A reach of (4, 0) turns x = 10 with width 20 into x = 6 with width 28.
  const double X = v ? static_cast<float>(v->X()) : 0, Y = v ? static_cast<float>(v->Y()) : 0;
  *result = DXRectMake(destRect->origin.x - X, destRect->origin.y - Y, destRect->size.width + 2 * X,
                       destRect->size.height + 2 * Y);
}

}  // namespace

Ref<MRDictionary> JXAxialMotionBlur::customAttributes() const {
  using filter_support::positionAttribute;
  // As no maximum is declared, amounts above the slider's 200 remain possible.
  Ref<MRDictionary> amount = filter_support::numberAttributes(
      kJXAttributeTypeDistance, {{kJXAttributeDefault, 10},
                                 {kJXAttributeIdentity, 0},
                                 {kJXAttributeMin, 0},
                                 {kJXAttributeSliderMin, 0},
                                 {kJXAttributeSliderMax, 200}});
  return MRDictionary::dictionaryWithPairs({{S("inputPoint0").get(), positionAttribute(0, 0).get()},
                                            {S("inputPoint1").get(), positionAttribute(200, 200).get()},
                                            {S("inputAmount").get(), amount.get()}});
}

MRObject* JXAxialMotionBlur::outputImage() {
  // This test comes before the one for a missing image, so with both conditions the answer is the
  // empty inputImage, which is null as well.
  if (filter_support::hasNonFiniteNumber(this)) return filter_support::autoreleased(inputImage);
  if (!inputImage) return nullptr;
  // Coinciding points leave no axis to ramp along: the input unchanged.
  float dx = 0, dy = 0;
  // Run before any sampler is made, because accumulate would return an empty image for such points
  // instead of the input.
  if (!axial_ramp::axis(inputPoint0.get(), inputPoint1.get(), &dx, &dy))
    return filter_support::autoreleased(inputImage);
  Ref<JXSampler> s = JXSampler::samplerWithImage(inputImage.get());
  if (!s) return nullptr;
  return filter_support::autoreleased(
      JXBlurVariableLinear(this, this, s.get(), filter_support::floatOf(inputAmount.get())));
}

// The tap spacing is 2 to the power of the pass. At angle 0, pass 1 has a step of 2 and taps at
// -4, -2, 0, 2 and 4. Pass 0 adds a variance of 1 and pass 1 a variance of 4, so the two in
// succession add 5.
Ref<JXImage> JXAxialMotionBlur::blurPass(JXSampler* sampler, int32_t pass) {
  // The angle goes straight to cos and sin and is therefore in radians, measured from the x axis.
  const double a = static_cast<double>(filter_support::floatOf(inputAngle.get()));
  const float step = std::ldexp(1.0f, pass);
  const float ex = static_cast<float>(std::cos(a) * step), ey = static_cast<float>(std::sin(a) * step);
  // The order matters to the kernel: o2 and o3 are the inner pair, weighted 4 each, and o1 and o4
  // the outer pair, weighted 1 each. The pairs mirror each other about the destination, so the
  // blur does not shift the image.
  Ref<JXVector> o1 = JXVector::vectorWithX(-2 * ex, -2 * ey), o2 = JXVector::vectorWithX(-ex, -ey),
                o3 = JXVector::vectorWithX(ex, ey), o4 = JXVector::vectorWithX(2 * ex, 2 * ey);
  // Absolute values, because passRegion grows the rectangle on both sides. At an angle of π, pass
  // 0 has ex = -1, and the signed value -2 would shrink the region where it must grow by 2.
  Ref<JXVector> reach = JXVector::vectorWithX(2 * std::fabs(ex), 2 * std::fabs(ey));
  // The engine keeps the callback without a reference: one value for the
  // process.
  static MRValue* const region = MRValue::valueWithPointer(reinterpret_cast<const void*>(&passRegion)).leak();
  // The pass is defined where its source is: the blur is not given a wider domain for what it
  // spreads past the edge.
  Ref<JXFilterShape> definition = sampler->definition();
  // The kernel's arguments come first, in the order of its parameters, followed by pairs of option
  // key and value; nullptr closes the list. The reach given as user info is what passRegion
  // receives.
  return apply(JXFilterKernelFromSource(kAxialMotionBlur, &motionBlurSlot),
               {sampler, o1.get(), o2.get(), o3.get(), o4.get(), S(kJXApplyOptionDefinition).get(),
                static_cast<MRObject*>(definition.get()), S(kJXApplyOptionUserInfo).get(), reach.get(),
                S("roi_callback").get(), region, nullptr});
}

// Reads inputAmount just as outputImage does, so that the ramp's full radius and the blur's levels
// come from one number.
Ref<JXImage> JXAxialMotionBlur::accumulate(JXSampler* accumulated, JXSampler* stage, float minRadius, float factor) {
  return axial_ramp::accumulate(this, accumulated, stage, inputPoint0.get(), inputPoint1.get(),
                                progressive_blur::plannedRadius(filter_support::floatOf(inputAmount.get())),
                                minRadius, factor);
}
