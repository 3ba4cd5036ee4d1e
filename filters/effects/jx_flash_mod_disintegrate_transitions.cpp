/*
 * Three more ways to pass from a source image to a target image: a burst of light that fades out,
 * a pattern of growing holes, and a mask whose grey decides when each point gives way. Each
 * outputImage reads its inputs, turns time into a few kernel constants, and applies a kernel over
 * the joined domain of both images. The pattern of holes needs no further image, while the flash
 * also samples a noise image and the disintegrate samples its mask twice. That second, shifted
 * read is why the disintegrate alone supplies a region method, which apply reaches by its
 * selector.
 */
#include "filters/effects/jx_flash_mod_disintegrate_transitions.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "filters/effects/effects_support.h"
#include "filters/effects/transition_support.h"
#include "filters/filter_support.h"
#include "filters/kernel_slot.h"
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

MR_DEFINE_CLASS(JXFlashTransition, JXFilter, [](MRClass* cls) {
  MRAddIvar<&JXFlashTransition::inputImage>(cls, "inputImage", "@\"JXImage\"");
  MRAddIvar<&JXFlashTransition::inputTargetImage>(cls, "inputTargetImage", "@\"JXImage\"");
  MRAddIvar<&JXFlashTransition::inputCenter>(cls, "inputCenter", "@\"JXVector\"");
  MRAddIvar<&JXFlashTransition::inputExtent>(cls, "inputExtent", "@\"JXVector\"");
  MRAddIvar<&JXFlashTransition::inputColor>(cls, "inputColor", "@\"JXColor\"");
  MRAddIvar<&JXFlashTransition::inputTime>(cls, "inputTime", "@\"MRNumber\"");
  MRAddIvar<&JXFlashTransition::inputMaxStriationRadius>(cls, "inputMaxStriationRadius", "@\"MRNumber\"");
  MRAddIvar<&JXFlashTransition::inputStriationStrength>(cls, "inputStriationStrength", "@\"MRNumber\"");
  MRAddIvar<&JXFlashTransition::inputStriationContrast>(cls, "inputStriationContrast", "@\"MRNumber\"");
  MRAddIvar<&JXFlashTransition::inputFadeThreshold>(cls, "inputFadeThreshold", "@\"MRNumber\"");
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXFlashTransition::outputImage>());
})
MR_DEFINE_CLASS(JXModTransition, JXFilter, [](MRClass* cls) {
  MRAddIvar<&JXModTransition::inputImage>(cls, "inputImage", "@\"JXImage\"");
  MRAddIvar<&JXModTransition::inputTargetImage>(cls, "inputTargetImage", "@\"JXImage\"");
  MRAddIvar<&JXModTransition::inputCenter>(cls, "inputCenter", "@\"JXVector\"");
  MRAddIvar<&JXModTransition::inputTime>(cls, "inputTime", "@\"MRNumber\"");
  MRAddIvar<&JXModTransition::inputAngle>(cls, "inputAngle", "@\"MRNumber\"");
  MRAddIvar<&JXModTransition::inputRadius>(cls, "inputRadius", "@\"MRNumber\"");
  MRAddIvar<&JXModTransition::inputCompression>(cls, "inputCompression", "@\"MRNumber\"");
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXModTransition::outputImage>());
})
MR_DEFINE_CLASS(JXDisintegrateWithMaskTransition, JXFilter, [](MRClass* cls) {
  MRAddIvar<&JXDisintegrateWithMaskTransition::inputImage>(cls, "inputImage", "@\"JXImage\"");
  MRAddIvar<&JXDisintegrateWithMaskTransition::inputTargetImage>(cls, "inputTargetImage", "@\"JXImage\"");
  MRAddIvar<&JXDisintegrateWithMaskTransition::inputMaskImage>(cls, "inputMaskImage", "@\"JXImage\"");
  MRAddIvar<&JXDisintegrateWithMaskTransition::inputTime>(cls, "inputTime", "@\"MRNumber\"");
  MRAddIvar<&JXDisintegrateWithMaskTransition::inputShadowRadius>(cls, "inputShadowRadius", "@\"MRNumber\"");
  MRAddIvar<&JXDisintegrateWithMaskTransition::inputShadowDensity>(cls, "inputShadowDensity", "@\"MRNumber\"");
  MRAddIvar<&JXDisintegrateWithMaskTransition::inputShadowOffset>(cls, "inputShadowOffset", "@\"JXVector\"");
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXDisintegrateWithMaskTransition::outputImage>());
  // The selector text has to match the one outputImage passes to apply, because that name is the
  // link between the kernel call and regionOf.
  cls->addMethod(MR_SELECTOR("regionOf:destRect:userInfo:"),
                 MRImplementation<&JXDisintegrateWithMaskTransition::regionOf>());
})

namespace {

// The flash: a disc of light of radius flash.y about the centre, and rays
// out to flash.y × the striation radius (1 / flash.z) whose strength is
// the noise read along the point's direction about the noise centre
// (flash.x noise pixels out), striation.x × noise + striation.y. The light
// comes up with the radius from its starting 0.1, covers the source in the
// colour, and the whole fades to the target by flash.w.
const char kFlash[] =
    "kernel vec4 flashTransition(sampler src, sampler trgt, sampler noise, vec4 flash, vec2 c, vec2 striation,"
    " vec2 nc, vec4 color) {\n"
    "  vec2 d = destCoord() - c;\n"
    "  float r = length(d);\n"
    "  vec2 at = clamp(nc + d / max(r, 0.001) * (0.5 * flash.x), vec2(0.5), vec2(255.5));\n"
    "  float n = sample(noise, samplerTransform(noise, at)).r;\n"
    "  float disc = clamp(1.0 - r / flash.y, 0.0, 1.0);\n"
    "  float rays = clamp(1.0 - r * flash.z, 0.0, 1.0) * (striation.x * n + striation.y);\n"
    "  float light = clamp(disc + rays, 0.0, 1.0) * clamp((flash.y - 0.1) * 10.0, 0.0, 1.0);\n"
    "  vec4 lit = mix(sample(src, samplerCoord(src)), color, light);\n"
    "  return mix(lit, sample(trgt, samplerCoord(trgt)), clamp(flash.w, 0.0, 1.0));\n"
    "}\n";

// The mod: the point's offset from the centre in turning coordinates
// (along, across: the direction over the radius) falls in a unit cell;
// the two shapes shear and stretch the cell's offset into s, and
// h = 2|s| grows away from the centre by the compression (timing.z). The
// target shows where timing.x·h + timing.y < 0, with a ramp of 1 / timing.x:
// nowhere at time 0 (timing.x infinite; NaN there clamps to the source),
// everywhere at time 1.
const char kMod[] =
    "kernel vec4 modTransition(sampler src, sampler trgt, vec2 c, vec4 timing, vec2 along, vec4 second,"
    " vec2 across, vec4 first) {\n"
    "  vec2 d = destCoord() - c;\n"
    "  vec2 cell = fract(vec2(dot(d, along), dot(d, across))) - vec2(0.5);\n"
    "  vec2 s = vec2(dot(cell, first.xy), dot(cell, second.xy));\n"
    "  float h = clamp(2.0 * length(s) * (0.5 + 0.5 * length(d) * timing.z), 0.0, 1.0);\n"
    "  float keep = clamp(timing.x * h + timing.y, 0.0, 1.0);\n"
    "  return mix(sample(trgt, samplerCoord(trgt)), sample(src, samplerCoord(src)), keep);\n"
    "}\n";

// The disintegrate: the source stays where the mask's grey at the point
// is at least the time; elsewhere the target shows, shaded by the source
// still standing at the point less the offset: density × a ramp over
// 1 / (64 × shadow.x × shadow.y) of the mask's grey above the time.
const char kDisintegrate[] =
    "kernel vec4 disintegrateTransition(sampler src, sampler trgt, sampler mask, vec2 offset, float t,"
    " vec3 shadow) {\n"
    "  vec2 p = destCoord();\n"
    "  vec3 luma = vec3(0.2125, 0.7154, 0.0721);\n"
    "  float m = dot(sample(mask, samplerCoord(mask)).rgb, luma);\n"
    "  float ms = dot(sample(mask, samplerTransform(mask, p - offset)).rgb, luma);\n"
    "  float shade = clamp(shadow.z, 0.0, 1.0) * clamp((ms - t) * 64.0 * shadow.x * shadow.y, 0.0, 1.0);\n"
    "  vec4 under = sample(trgt, samplerCoord(trgt)) * (1.0 - shade);\n"
    "  return mix(under, sample(src, samplerCoord(src)), step(t, m));\n"
    "}\n";

// Each slot belongs to one kernel text above and is shared by all instances of that filter, hence
// atomic. The pairing is made in the outputImage methods.
std::atomic<JXKernel*> flashSlot{nullptr}, modSlot{nullptr}, disintegrateSlot{nullptr};

MRObject* asObject(const Ref<JXFilterShape>& s) { return static_cast<MRObject*>(s.get()); }

// Collects the named attribute dictionaries into one. The unnamed namespace keeps this helper and
// asObject private to the translation unit, so equal names elsewhere don't clash.
Ref<MRDictionary> attrs(std::initializer_list<std::pair<const char*, Ref<MRDictionary>>> entries) {
  Ref<MRMutableDictionary> out = MRMutableDictionary::dictionary();
  for (const auto& [key, value] : entries) out->setObject(value.get(), S(key).get());
  return out;
}

// Shorthand for a number with a default, a lower limit and slider ends. It sets no upper limit and
// no identity value, so inputs that need either call numberAttributes themselves.
Ref<MRDictionary> range(const char* type, double def, double min, double sliderMin, double sliderMax) {
  return numberAttributes(type, {{kJXAttributeDefault, def},
                                 {kJXAttributeMin, min},
                                 {kJXAttributeSliderMin, sliderMin},
                                 {kJXAttributeSliderMax, sliderMax}});
}

}  // namespace

// The fade threshold is built apart from the others because it also needs a maximum of 1: it is a
// point on the time scale, before which the flash grows and after which the target fades in.
Ref<MRDictionary> JXFlashTransition::customAttributes() const {
  Ref<MRDictionary> fade = numberAttributes(kJXAttributeTypeScalar, {{kJXAttributeDefault, 0.85},
                                                                      {kJXAttributeMin, 0},
                                                                      {kJXAttributeMax, 1},
                                                                      {kJXAttributeSliderMin, 0},
                                                                      {kJXAttributeSliderMax, 1}});
  return attrs({
      {"inputTime", transitions::timeAttribute()},
      {"inputExtent", transitions::rectangleAttribute(0, 0, 300, 300)},
      {"inputColor", transitions::colorAttribute(1, 0.8, 0.6)},
      {"inputMaxStriationRadius", range(kJXAttributeTypeScalar, 2.58, 0, 0, 10)},
      {"inputStriationStrength", range(kJXAttributeTypeScalar, 0.5, 0, 0, 3)},
      {"inputStriationContrast", range(kJXAttributeTypeScalar, 1.375, 0, 0, 5)},
      {"inputFadeThreshold", fade},
  });
}

// Two clocks are taken from one time. The light's radius follows t ÷ F from the start, and the
// fade to the target begins only at t = F. The radius goes on growing during the fade.
MRObject* JXFlashTransition::outputImage() {
  if (filter_support::hasNonFiniteNumber(this)) return filter_support::autoreleased(inputImage);
  const float R = floatOf(inputMaxStriationRadius.get()), G = floatOf(inputStriationStrength.get());
  const float K = floatOf(inputStriationContrast.get()), F = floatOf(inputFadeThreshold.get());
  const float t = floatOf(inputTime.get());
  Ref<JXSampler> src = JXSampler::samplerWithImage(inputImage.get());
  Ref<JXSampler> trgt = JXSampler::samplerWithImage(inputTargetImage.get());
  Ref<JXSampler> noise = JXSampler::samplerWithImage(JXImage::noiseImage());
  const float M = transitions::reachOf(transitions::edgesOf(inputExtent.get()),
                                       static_cast<float>(component(inputCenter.get(), 0)),
                                       static_cast<float>(component(inputCenter.get(), 1)));
  float fade = 0;
  // Past the threshold the rest of the time is stretched to 0…1: with F = 0.85, t = 0.925 gives
  // 0.5. Testing t >= 1 first avoids 0 ÷ 0 when the threshold itself is 1.
  if (!(F > t)) fade = t >= 1 ? 1.0f : static_cast<float>(static_cast<double>(t - F) / (1.0 - F));
  // The radius grows from 0.1 at time 0 to the reach at the threshold.
  const double e = F == 0 ? t / 0.000001 : static_cast<double>(t / F);
  // The exponent is linear in e, so the radius grows by equal factors in equal times. With M =
  // 1000, e = 0 gives 0.1, e = 0.5 gives 10 and e = 1 gives 1000. At t = 1 with F = 0.85, e is
  // about 1.18 and the radius about 5080.
  const float P = static_cast<float>(std::pow(10.0, (std::log10(static_cast<double>(M)) + 1) * e - 1));
  Ref<JXFilterShape> domain = transitions::unionDomain(src.get(), trgt.get(), inputExtent.get());
  // The first value is a diameter in noise pixels, which the kernel halves to 50. The third is the
  // inverse of the rays' reach, so the kernel multiplies instead of dividing for each pixel. A
  // striation radius of 0 makes it infinite, and the rays vanish at any distance above 0.
  Ref<JXVector> flash = JXVector::vectorWithX(100, P, 1.0 / static_cast<double>(P * R), fade);
  // Together these give G × (K × (n - 0.5) + 0.5), so contrast turns about the middle grey and
  // leaves it at half the strength. With the defaults 0.5 and 1.375, noise 0.5 gives 0.25, noise 1
  // about 0.594 and noise 0 about -0.094. A negative ray takes light from the disc before the
  // kernel clamps the sum.
  Ref<JXVector> striation = JXVector::vectorWithX(G * K, G * 0.5 * (1.0 - K));
  // A circle of radius 50 about (128, 128) stays between 78 and 178 on both axes, well inside the
  // kernel's limits of 0.5 and 255.5. Every point in one direction reads the same noise, which is
  // what makes straight rays.
  Ref<JXVector> noiseCentre = JXVector::vectorWithX(128, 128);
  // The order follows the kernel's parameters, with the noise sampler third and the colour last,
  // before the definition option.
  Ref<JXImage> out = apply(JXFilterKernelFromSource(kFlash, &flashSlot),
                           {src.get(), trgt.get(), noise.get(), flash.get(), inputCenter.get(), striation.get(),
                            noiseCentre.get(), inputColor.get(), S(kJXApplyOptionDefinition).get(),
                            asObject(domain), nullptr});
  return filter_support::autoreleased(out);
}

Ref<MRDictionary> JXModTransition::customAttributes() const {
  return attrs({
      {"inputTime", transitions::timeAttribute()},
      {"inputAngle", numberAttributes(kJXAttributeTypeAngle, {{kJXAttributeDefault, 2},
                                                              {kJXAttributeSliderMin, -6.283185307179586},
                                                              {kJXAttributeSliderMax, 6.283185307179586}})},
      {"inputRadius", range(kJXAttributeTypeDistance, 150, 1, 1, 200)},
      {"inputCompression", range(kJXAttributeTypeDistance, 300, 1, 100, 800)},
  });
}

// The geometry of a cell is fixed, while time does two things: it turns the grid about the centre
// and raises the level below which the target shows through. Angle, radius and compression shape
// the grid without changing the order of these steps.
MRObject* JXModTransition::outputImage() {
  if (filter_support::hasNonFiniteNumber(this)) return filter_support::autoreleased(inputImage);
  const float a = floatOf(inputAngle.get()), r = floatOf(inputRadius.get());
  const float k = floatOf(inputCompression.get()), t = floatOf(inputTime.get());
  Ref<JXSampler> src = JXSampler::samplerWithImage(inputImage.get());
  Ref<JXSampler> trgt = JXSampler::samplerWithImage(inputTargetImage.get());
  Ref<JXFilterShape> domain = transitions::unionDomain(src.get(), trgt.get());
  // The two shapes, the same for every input.
  const float c0 = 0.6278473138809204f;
  // q is about 1.174 and p, its reciprocal, about 0.852. They differ by about 0.322, so the
  // divisions by D and DD below are never by 0.
  const float q = static_cast<float>(1.0 / std::sqrt(std::tan(static_cast<double>(c0))));
  const float p = 1.0f / q;
  const double D = q - p, DD = D + D;
  // The x and y parts of the two vectors are the rows that take a cell offset to s: about (0.644,
  // 0.530) here and (-0.644, 1.174) in the second. The rows aren't at right angles, so the points
  // of equal |s| form a slanted ellipse and not a circle.
  Ref<JXVector> first = JXVector::vectorWithX(static_cast<float>((q - p) + (q - p)),
                                              static_cast<float>(static_cast<double>(p) + p - q),
                                              static_cast<float>(-1.0 / DD),
                                              static_cast<float>((p * -0.5 + static_cast<double>(q)) / D));
  Ref<JXVector> second = JXVector::vectorWithX(static_cast<float>((p - q) + (p - q)), q,
                                               static_cast<float>(1.0 / DD),
                                               static_cast<float>(1.0 / ((static_cast<double>(q) + q) * (p - q))));
  // The pattern turns from π/4 at time 0 to the angle at time 1.
  const float quarter = static_cast<float>(M_PI / 4);
  // A straight blend between the two angles: with the default angle of 2, t = 0.5 gives about
  // 1.393.
  const float phi = quarter + t * (a - quarter);
  // Dividing the unit direction by r measures offsets in cells, so one whole step of the pattern
  // is r pixels. The vector across is the same direction turned by a quarter, with the same scale,
  // which keeps the cells square.
  Ref<JXVector> along = JXVector::vectorWithX(std::cos(static_cast<double>(phi)) / r,
                                              std::sin(static_cast<double>(phi)) / r);
  Ref<JXVector> across = JXVector::vectorWithX(-std::sin(static_cast<double>(phi)) / r,
                                               std::cos(static_cast<double>(phi)) / r);
  const float spread = static_cast<float>(t * 1.4730370917848599);
  // Source and target meet where h = 16.5 ÷ timing.x. At t = 0.5 the spread is about 0.737 and
  // timing.x about 23.1, so the target shows below h = 0.715 with a ramp about 0.043 wide. At t =
  // 1 timing.x is about 11.5, and since h is held to 1, even its largest value gives 11.5 - 16.5,
  // below 0. The third value makes h's growth factor 0.5 at the centre, 1 at distance k and 2 at
  // 3k.
  Ref<JXVector> timing = JXVector::vectorWithX(17.0f / spread, -16.5, 1.0 / static_cast<double>(k), k * q);
  Ref<JXImage> out = apply(JXFilterKernelFromSource(kMod, &modSlot),
                           {src.get(), trgt.get(), inputCenter.get(), timing.get(), along.get(), second.get(),
                            across.get(), first.get(), S(kJXApplyOptionDefinition).get(), asObject(domain), nullptr});
  return filter_support::autoreleased(out);
}

// The density has an identity of 0 and the offset one of (0, 0), values at which the shadow has no
// strength and no shift.
Ref<MRDictionary> JXDisintegrateWithMaskTransition::customAttributes() const {
  Ref<MRDictionary> density = numberAttributes(kJXAttributeTypeScalar, {{kJXAttributeDefault, 0.65},
                                                                         {kJXAttributeIdentity, 0},
                                                                         {kJXAttributeMin, 0},
                                                                         {kJXAttributeMax, 1},
                                                                         {kJXAttributeSliderMin, 0},
                                                                         {kJXAttributeSliderMax, 1}});
  Ref<JXVector> offset = JXVector::vectorWithX(0, -10), none = JXVector::vectorWithX(0, 0);
  // An offset isn't a single number, so its dictionary is put together by hand from vectors
  // instead of through numberAttributes.
  Ref<MRDictionary> shadowOffset = MRDictionary::dictionaryWithPairs({
      {S(kJXAttributeType).get(), S(kJXAttributeTypeOffset).get()},
      {S(kJXAttributeDefault).get(), offset.get()},
      {S(kJXAttributeIdentity).get(), none.get()},
  });
  return attrs({
      {"inputShadowRadius", range(kJXAttributeTypeDistance, 8, 0, 0, 50)},
      {"inputShadowDensity", density},
      {"inputShadowOffset", shadowOffset},
  });
}

MRObject* JXDisintegrateWithMaskTransition::outputImage() {
  if (filter_support::hasNonFiniteNumber(this)) return filter_support::autoreleased(inputImage);
  const float t = floatOf(inputTime.get());
  // Both ends of the time range return an input image itself, with no kernel run. From here on t
  // lies strictly between 0 and 1.
  if (t <= 0) return filter_support::autoreleased(inputImage);
  // The kernel couldn't give a clean target at t = 1: its test keeps the source where the mask's
  // grey is at least t, and white has a grey of 1.
  if (t >= 1) return filter_support::autoreleased(inputTargetImage);
  Ref<JXSampler> src = JXSampler::samplerWithImage(inputImage.get());
  Ref<JXSampler> trgt = JXSampler::samplerWithImage(inputTargetImage.get());
  Ref<JXSampler> mask = JXSampler::samplerWithImage(inputMaskImage.get());
  Ref<JXFilterShape> domain = transitions::unionDomain(src.get(), trgt.get());
  // The kernel's slope is 64 × 0.25 ÷ radius, or 16 ÷ radius, so the shadow ramps up over radius ÷
  // 16 of grey. At radius 8, a grey 0.25 above the time gives 0.5; times the density 0.65 that is
  // 0.325, and the target is scaled by 0.675. A radius of 0 makes the ramp infinitely steep, a
  // hard edge.
  Ref<JXVector> shadow = JXVector::vectorWithX(0.25, 1.0 / static_cast<double>(floatOf(inputShadowRadius.get())),
                                               floatOf(inputShadowDensity.get()));
  // An absent offset becomes (0, 0). The same vector then serves twice, as the kernel's argument
  // and as the user info for regionOf, so the region asked for agrees with the shift the kernel
  // applies.
  Ref<JXVector> offset = inputShadowOffset ? Ref<JXVector>(inputShadowOffset) : JXVector::vectorWithX(0, 0);
  // The mask has to stay the third sampler, since regionOf knows it by index 2.
  Ref<JXImage> out = apply(JXFilterKernelFromSource(kDisintegrate, &disintegrateSlot),
                           {src.get(), trgt.get(), mask.get(), offset.get(), floatNumber(t).get(), shadow.get(),
                            S(kJXApplyOptionDefinition).get(), asObject(domain), S(kJXApplyOptionUserInfo).get(),
                            static_cast<MRObject*>(offset.get()), nullptr},
                           MR_SELECTOR("regionOf:destRect:userInfo:"));
  return filter_support::autoreleased(out);
}

// Tells how much of each sampler is needed to draw the rectangle d. The source and the target are
// read at the point itself, so d is enough for them; the mask is read at the point and again at
// the point less the offset.
DXRect JXDisintegrateWithMaskTransition::regionOf(int32_t samplerIndex, DXRect d, MRObject* userInfo) {
  if (samplerIndex != 2) return d;
  // The user info arrives as a plain object. The cast gives null when it isn't a vector.
  auto* offset = dynamic_cast<JXVector*>(userInfo);
  const double ox = component(offset, 0), oy = component(offset, 1);
  // One more pixel on the far sides of the unshifted read leaves room for samples that touch the
  // next pixel.
  const DXRect grown = DXRectMake(d.origin.x, d.origin.y, d.size.width + 1, d.size.height + 1);
  // The shift is negative because the kernel reads at p - offset. With offset (0, -10) and d = (0,
  // 0, 100, 100) the shifted rectangle starts at y = 10, the grown one is 101 × 101, and their
  // union is (0, 0, 101, 110).
  return DXRectUnion(grown, DXRectOffset(d, -ox, -oy));
}
