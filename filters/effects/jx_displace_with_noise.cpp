/*
 * Shifts each pixel of an image by an offset taken from a smoothed noise field that is rebuilt on
 * each request. outputImage drives the work: expandedNoise lays the shared noise over the plane,
 * displacementField blurs that twice, and the kernel then samples the image at the shifted points.
 * A stage that cannot produce an image returns null and the stages after it hand the null on. The
 * two ROI methods are given to apply by selector and state which source area a destination needs,
 * so a change to how far the kernel reaches has to be matched both in displaceROI and in the
 * domain built by outputImage.
 */
#include "filters/effects/jx_displace_with_noise.h"

#include <atomic>
#include <cmath>

#include "filters/effects/effects_support.h"
#include "filters/filter_support.h"
#include "filters/kernel_slot.h"
#include "filters/processing/blur/jx_motion_blur.h"
#include "filters/saturating_int.h"
#include "filters/texture_expand.h"
#include "helvin/JXFilterAttributes.h"
#include "helvin/JXFilterKeys.h"
#include "image/api/jx_filter_shape.h"
#include "image/api/jx_kernel.h"
#include "image/api/jx_sampler.h"
#include "platform/runtime/ivar.h"
#include "platform/runtime/message.h"

using effects::component;
using effects::floatNumber;
using filter_support::floatOf;
using filter_support::numberAttributes;
using filter_support::S;

MR_DEFINE_CLASS(JXDisplaceWithNoise, JXFilter, [](MRClass* cls) {
  MRAddIvar<&JXDisplaceWithNoise::inputImage>(cls, "inputImage", "@\"JXImage\"");
  MRAddIvar<&JXDisplaceWithNoise::inputScale>(cls, "inputScale", "@\"MRNumber\"");
  MRAddIvar<&JXDisplaceWithNoise::inputStretch>(cls, "inputStretch", "@\"MRNumber\"");
  MRAddIvar<&JXDisplaceWithNoise::inputAngle>(cls, "inputAngle", "@\"MRNumber\"");
  MRAddIvar<&JXDisplaceWithNoise::inputOffset>(cls, "inputOffset", "@\"JXVector\"");
  MRAddIvar<&JXDisplaceWithNoise::inputAmount>(cls, "inputAmount", "@\"MRNumber\"");
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXDisplaceWithNoise::outputImage>());
  // This selector and the next are spelled out again where expandedNoise and outputImage call
  // apply, so the strings must change together.
  cls->addMethod(MR_SELECTOR("textureROI:forRect:"), MRImplementation<&JXDisplaceWithNoise::textureROI>());
  cls->addMethod(MR_SELECTOR("displaceROI:forRect:userInfo:"),
                 MRImplementation<&JXDisplaceWithNoise::displaceROI>());
})

namespace {

// The blurred noise's red and green, centred on one half, move the point
// by up to half the amount each way: p + (n.rg - 0.5)·amount.
const char kDisplaceWithNoise[] =
    "kernel vec4 displaceWithNoise(sampler src, sampler noise, float amount) {\n"
    "  vec2 p = destCoord();\n"
    "  vec4 n = sample(noise, samplerTransform(noise, p));\n"
    "  return sample(src, samplerTransform(src, p + (n.rg - vec2(0.5)) * amount));\n"
    "}\n";

std::atomic<JXKernel*> displaceWithNoiseSlot{nullptr};

// The identity value also serves as the minimum and the slider's lower end, so scalar(8, 1, 100)
// gives a default of 8 on a slider from 1 to 100.
Ref<MRDictionary> scalar(double def, double identity, double sliderMax) {
  return numberAttributes(kJXAttributeTypeScalar, {{kJXAttributeDefault, def},
                                                   {kJXAttributeIdentity, identity},
                                                   {kJXAttributeMin, identity},
                                                   {kJXAttributeSliderMin, identity},
                                                   {kJXAttributeSliderMax, sliderMax}});
}

// A motion blur made by name over the image (its class made known first,
// so the name finds it in any program).
Ref<JXImage> motionBlurred(JXImage* image, float angle, float radius) {
  JXMotionBlur::classRecord();
  Ref<JXFilter> blur = JXFilter::filterWithName(S("JXMotionBlur").get());
  // Accepting a null image here lets displacementField chain two blurs without testing the first
  // one's result.
  if (!blur || image == nullptr) return Ref<JXImage>();
  blur->setValue_forKey(image, S("inputImage").get());
  blur->setValue_forKey(floatNumber(angle).get(), S("inputAngle").get());
  blur->setValue_forKey(floatNumber(radius).get(), S("inputRadius").get());
  // The cast gives null if the output is not a JXImage, and the Ref holds the image once the local
  // blur filter is gone.
  return Ref<JXImage>(dynamic_cast<JXImage*>(blur->valueForKey(S("outputImage").get()).get()));
}

}  // namespace

Ref<MRDictionary> JXDisplaceWithNoise::customAttributes() const {
  Ref<MRDictionary> angle = numberAttributes(kJXAttributeTypeAngle, {{kJXAttributeDefault, 0},
                                                                     {kJXAttributeIdentity, 0},
                                                                     {kJXAttributeMin, 0},
                                                                     {kJXAttributeSliderMin, 0},
                                                                     {kJXAttributeSliderMax, 6.283185307179586}});
  return MRDictionary::dictionaryWithPairs({
      {S("inputScale").get(), scalar(8, 1, 100).get()},
      {S("inputStretch").get(), scalar(1, 1, 10).get()},
      {S("inputAngle").get(), angle.get()},
      {S("inputOffset").get(), effects::positionAttribute(0, 0).get()},
      {S("inputAmount").get(), scalar(10, 0, 100).get()},
  });
}

Ref<JXImage> JXDisplaceWithNoise::expandedNoise() {
  // Written as !(x > 0) further down, the tests also turn away NaN, which x <= 0 would let
  // through.
  const float a = floatOf(inputAngle.get()), sc = floatOf(inputScale.get()), st = floatOf(inputStretch.get());
  // The noise coordinates divide by the scale and by scale × stretch.
  if (!(sc > 0) || !(st > 0)) return Ref<JXImage>();
  // Both vectors are rotated by the angle, but t1 has length 1/scale and t2 has length 1/(scale ×
  // stretch). With angle 0, scale 8 and stretch 2, k is 16, t1 is (1/8, 0) and t2 is (0, 1/16).
  const float k = sc * st;
  const float sn = std::sin(a) / k, cs = std::cos(a) / k;
  Ref<JXVector> t1 = JXVector::vectorWithX(st * cs, st * sn), t2 = JXVector::vectorWithX(-sn, cs);
  Ref<JXSampler> noise = JXSampler::samplerWithImage(JXImage::noiseImage());
  if (!noise) return Ref<JXImage>();
  const DXRect e = noise->extent();
  // The period is the noise image's own size, read from the sampler rather than fixed here, so it
  // follows the shared image.
  Ref<JXVector> period = JXVector::vectorWithX(e.size.width, e.size.height);
  Ref<JXVector> offset = JXVector::vectorWithX(component(inputOffset.get(), 0), component(inputOffset.get(), 1));
  return apply(JXTextureExpandKernel(), {noise.get(), period.get(), offset.get(), t1.get(), t2.get(), nullptr},
               MR_SELECTOR("textureROI:forRect:"));
}

Ref<JXImage> JXDisplaceWithNoise::displacementField() {
  Ref<JXImage> expanded = expandedNoise();
  if (!expanded) return expanded;
  const float a = floatOf(inputAngle.get()), sc = floatOf(inputScale.get()), st = floatOf(inputStretch.get());
  const float k = sc * st;
  // The radii follow the two noise scales: k / st * 0.5 is half the scale, and the blur at a right
  // angle to it uses half of scale × stretch. Scale 8 with stretch 2 gives radii of 4 along the
  // angle and 8 across it.
  Ref<JXImage> along = motionBlurred(expanded.get(), a, k / st * 0.5f);
  return motionBlurred(along.get(), a + static_cast<float>(M_PI / 2), 0.5f * k);
}

MRObject* JXDisplaceWithNoise::outputImage() {
  // This test comes first, so a non-finite input hands back the image unchanged instead of
  // reaching the scale and stretch checks, where NaN would count as no result.
  if (filter_support::hasNonFiniteNumber(this)) return filter_support::autoreleased(inputImage);
  // displacementField would also give null for these values, but testing here lets noResultFor be
  // told which input was at fault.
  if (!(floatOf(inputScale.get()) > 0)) return effects::noResultFor(this, "inputScale");
  if (!(floatOf(inputStretch.get()) > 0)) return effects::noResultFor(this, "inputStretch");
  Ref<JXImage> field = displacementField();
  if (!field) return nullptr;
  Ref<JXSampler> image = JXSampler::samplerWithImage(inputImage.get());
  Ref<JXSampler> noise = JXSampler::samplerWithImage(field.get());
  const float amount = floatOf(inputAmount.get());
  // The kernel moves a point by up to half the amount either way, whatever
  // its sign, so the domain grows by half its size.
  const int32_t grow = filter_support::saturatingInt32(std::fabs(amount) / 2.0);
  Ref<JXFilterShape> domain = image ? image->definition() : nullptr;
  if (domain) domain = domain->insetByX(-grow, -grow);
  // The same number object goes in as the kernel's amount and as the user info, which keeps
  // displaceROI in step with what the kernel does. A missing amount becomes 0 and moves nothing.
  Ref<MRNumber> amountNumber = inputAmount ? Ref<MRNumber>(inputAmount) : floatNumber(0);
  Ref<JXImage> out = apply(JXFilterKernelFromSource(kDisplaceWithNoise, &displaceWithNoiseSlot),
                           {image.get(), noise.get(), amountNumber.get(), S(kJXApplyOptionDefinition).get(),
                            static_cast<MRObject*>(domain.get()), S(kJXApplyOptionUserInfo).get(),
                            static_cast<MRObject*>(amountNumber.get()), nullptr},
                           MR_SELECTOR("displaceROI:forRect:userInfo:"));
  return filter_support::autoreleased(out);
}

DXRect JXDisplaceWithNoise::textureROI(int32_t, DXRect) {
  // Both arguments are ignored because the noise repeats, so even a small destination may fall on
  // any part of it.
  JXImage* noise = JXImage::noiseImage();
  return noise ? noise->extent() : DXRectNull;
}

DXRect JXDisplaceWithNoise::displaceROI(int32_t samplerIndex, DXRect d, MRObject* userInfo) {
  // Sampler 0 is the image, read at a shifted point. The other sampler is the displacement field,
  // which the kernel reads at the destination point itself, so it needs no margin.
  if (samplerIndex != 0) return d;
  auto* amount = dynamic_cast<MRNumber*>(userInfo);
  // The absolute value makes the margin grow for negative amounts too: an amount of -20 turns a
  // 100 × 100 destination into 120 × 120. A user info that is not a number counts as no movement,
  // and a non-finite amount asks for the whole plane.
  const double half = amount ? std::fabs(static_cast<double>(amount->floatValue())) / 2.0 : 0.0;
  return std::isfinite(half) ? DXRectInset(d, -half, -half) : DXRectInfinite;
}
