/*
 * Draws four time-driven changes from a source image to a target image: a cross-fade, a soft wipe,
 * a sweeping bar of light and a slide in parallel bars. The dissolve hands its work to JXBlurLerp.
 * The other three wrap both images in samplers, reduce geometry and time to a few vectors, and
 * apply a kernel whose text stands here. What doesn't vary from pixel to pixel is worked out in
 * C++, so the vectors and the kernel text form one contract and have to change together. The
 * kernel slots are the one piece of state that instances share.
 */
#include "filters/effects/jx_dissolve_sweep_transitions.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "filters/effects/effects_support.h"
#include "filters/effects/transition_support.h"
#include "filters/filter_support.h"
#include "filters/kernel_slot.h"
#include "filters/processing/blur/progressive_blur.h"
#include "filters/saturating_int.h"
#include "helvin/JXFilterAttributes.h"
#include "helvin/JXFilterKeys.h"
#include "image/api/jx_filter_shape.h"
#include "image/api/jx_kernel.h"
#include "image/api/jx_sampler.h"
#include "platform/runtime/ivar.h"
#include "platform/runtime/message.h"

using effects::floatNumber;
using filter_support::floatOf;
using filter_support::numberAttributes;
using filter_support::S;

// Inputs are registered under the strings that customAttributes uses as keys, so renaming an input
// means changing both places. The last argument is the type encoding of an object, with its class
// name in quotes.
MR_DEFINE_CLASS(JXDissolveTransition, JXFilter, [](MRClass* cls) {
  MRAddIvar<&JXDissolveTransition::inputImage>(cls, "inputImage", "@\"JXImage\"");
  MRAddIvar<&JXDissolveTransition::inputTargetImage>(cls, "inputTargetImage", "@\"JXImage\"");
  MRAddIvar<&JXDissolveTransition::inputTime>(cls, "inputTime", "@\"MRNumber\"");
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXDissolveTransition::outputImage>());
})

#define HV_SWEEP_IVARS(NAME)                                                      \
  MRAddIvar<&NAME::inputImage>(cls, "inputImage", "@\"JXImage\"");                \
  MRAddIvar<&NAME::inputTargetImage>(cls, "inputTargetImage", "@\"JXImage\"");    \
  MRAddIvar<&NAME::inputExtent>(cls, "inputExtent", "@\"JXVector\"");             \
  MRAddIvar<&NAME::inputColor>(cls, "inputColor", "@\"JXColor\"");                \
  MRAddIvar<&NAME::inputTime>(cls, "inputTime", "@\"MRNumber\"");                 \
  MRAddIvar<&NAME::inputAngle>(cls, "inputAngle", "@\"MRNumber\"");               \
  MRAddIvar<&NAME::inputWidth>(cls, "inputWidth", "@\"MRNumber\"");               \
  MRAddIvar<&NAME::inputOpacity>(cls, "inputOpacity", "@\"MRNumber\"");           \
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&NAME::outputImage>())

MR_DEFINE_CLASS(JXSwipeTransition, JXFilter, [](MRClass* cls) { HV_SWEEP_IVARS(JXSwipeTransition); })
MR_DEFINE_CLASS(JXCopyMachineTransition, JXFilter, [](MRClass* cls) { HV_SWEEP_IVARS(JXCopyMachineTransition); })
#undef HV_SWEEP_IVARS

MR_DEFINE_CLASS(JXBarsSwipeTransition, JXFilter, [](MRClass* cls) {
  MRAddIvar<&JXBarsSwipeTransition::inputImage>(cls, "inputImage", "@\"JXImage\"");
  MRAddIvar<&JXBarsSwipeTransition::inputTargetImage>(cls, "inputTargetImage", "@\"JXImage\"");
  MRAddIvar<&JXBarsSwipeTransition::inputAngle>(cls, "inputAngle", "@\"MRNumber\"");
  MRAddIvar<&JXBarsSwipeTransition::inputWidth>(cls, "inputWidth", "@\"MRNumber\"");
  MRAddIvar<&JXBarsSwipeTransition::inputBarOffset>(cls, "inputBarOffset", "@\"MRNumber\"");
  MRAddIvar<&JXBarsSwipeTransition::inputTime>(cls, "inputTime", "@\"MRNumber\"");
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXBarsSwipeTransition::outputImage>());
})

namespace {

// The swipe: v = dot(p, band.xy) + band.w + time·band.z is at least 1 over
// the rectangle at time 0 and at most 0 at time 1. The source shows where
// v ≥ 1, the target where v ≤ 0, and between them the two mix under a band
// of the colour whose opacity peaks where v = 1/2. A v that is not a
// number (a width of 0) clamps to 1, the source.
const char kSwipe[] =
    "kernel vec4 swipeTransition(sampler src, sampler trgt, vec4 color, vec4 band, vec2 to) {\n"
    "  vec2 p = destCoord();\n"
    "  float k = clamp(dot(p, band.xy) + band.w + to.x * band.z, 0.0, 1.0);\n"
    "  vec4 under = mix(sample(trgt, samplerCoord(trgt)), sample(src, samplerCoord(src)), k);\n"
    "  return mix(under, color, clamp(to.y, 0.0, 1.0) * (1.0 - abs(2.0 * k - 1.0)));\n"
    "}\n";

// The copy machine: x = dot(p, band.xy) + band.w + phase.x·band.z runs from
// at most 0 over the rectangle at phase 0 to at least 1 at phase 1. The
// light is a bar over 0 < x < 1 that rises at slopes.z and falls at
// slopes.y, min(x·slopes.z, (1 - x)·slopes.y) held to 0…1 (the slopes meet
// at 1 where one ramp ends and the other begins). While the bar crosses
// (flag 0) the source gives way to the target behind its crest; while the
// phase runs back (flag 1, the ramps exchanged) the bar returns over the
// target. The colour covers the image by light × opacity (at most wholly).
const char kCopyMachine[] =
    "kernel vec4 copyMachineTransition(sampler src, sampler trgt, vec3 slopes, vec4 band, vec4 color,"
    " vec3 phase) {\n"
    "  vec2 p = destCoord();\n"
    "  float x = dot(p, band.xy) + band.w + phase.x * band.z;\n"
    "  float light = clamp(min(x * slopes.z, (1.0 - x) * slopes.y), 0.0, 1.0);\n"
    "  float passed = clamp((x - 1.0 / slopes.z) * slopes.y, 0.0, 1.0);\n"
    "  vec4 t = sample(trgt, samplerCoord(trgt));\n"
    "  vec4 under = mix(mix(sample(src, samplerCoord(src)), t, passed), t, phase.z);\n"
    "  return mix(under, color, clamp(light * phase.y, 0.0, 1.0));\n"
    "}\n";

// The bars swipe: the frame point q = F·p + origin (F the rows fr.xy,
// fr.zw) lies in bar floor(dot(q, axis) / width); the bar started at that
// bar time and has slid bo·(time since)² along (axis.y, -axis.x). The
// point shows the source it slid from where that lies inside the source,
// else the target.
const char kBarsSwipe[] =
    "kernel vec4 barsSwipeTransition(sampler src, sampler trgt, vec2 dir, vec2 axis, vec4 fr, vec2 origin,"
    " float width, float offset, float barTime) {\n"
    "  vec2 p = destCoord();\n"
    "  vec2 q = vec2(dot(fr.xy, p), dot(fr.zw, p)) + origin;\n"
    "  float since = clamp(barTime - floor(dot(q, axis) / width), 0.0, 1000000.0);\n"
    "  vec2 m = q - (offset * since * since) * vec2(axis.y, -axis.x) - origin;\n"
    "  vec2 from = vec2(fr.x * m.x + fr.z * m.y, fr.y * m.x + fr.w * m.y);\n"
    "  vec4 e = samplerExtent(src);\n"
    "  from = clamp(from, e.xy - vec2(1.0), e.xy + e.zw + vec2(1.0));\n"
    "  float inside = step(e.x, from.x) * step(e.y, from.y) * (1.0 - step(e.x + e.z, from.x))"
    " * (1.0 - step(e.y + e.w, from.y));\n"
    "  vec4 t = sample(trgt, samplerCoord(trgt));\n"
    "  return mix(t, sample(src, samplerTransform(src, from)), inside);\n"
    "}\n";

// Each slot goes with one kernel text above, and the two are passed as a pair to
// JXFilterKernelFromSource. They start null and are atomic because all instances of a filter share
// them, whatever thread each runs on. A kernel added here needs a slot of its own.
std::atomic<JXKernel*> swipeSlot{nullptr}, copyMachineSlot{nullptr}, barsSwipeSlot{nullptr};

// Gives the shape as the base pointer that the argument list of apply holds. It takes no
// ownership, so the Ref passed in has to stay alive until apply returns.
MRObject* asObject(const Ref<JXFilterShape>& s) { return static_cast<MRObject*>(s.get()); }

// Builds one dictionary from input names to their attribute dictionaries. The C string keys become
// string objects through S on the way in.
Ref<MRDictionary> attrs(std::initializer_list<std::pair<const char*, Ref<MRDictionary>>> entries) {
  Ref<MRMutableDictionary> out = MRMutableDictionary::dictionary();
  for (const auto& [key, value] : entries) out->setObject(value.get(), S(key).get());
  return out;
}

}  // namespace

Ref<MRDictionary> JXDissolveTransition::customAttributes() const {
  return attrs({{"inputTime", transitions::timeAttribute()}});
}

MRObject* JXDissolveTransition::outputImage() {
  // A NaN or infinite number would spread into everything computed from it, so the source comes
  // back as it is. The other outputImage methods begin with the same test, before they read an
  // input.
  if (filter_support::hasNonFiniteNumber(this)) return filter_support::autoreleased(inputImage);
  // The target weighted t, the source 1 - t; the very source near 0 and
  // the very target near 1.
  Ref<JXImage> out = JXBlurLerp(this, inputTargetImage.get(), inputImage.get(), nullptr, floatOf(inputTime.get()));
  return filter_support::autoreleased(out);
}

// With the default opacity of 0 the kernel's colour mix has weight 0, which leaves a plain soft
// wipe. The smallest width, 0.1, stays clear of the 0 at which v stops being a number.
Ref<MRDictionary> JXSwipeTransition::customAttributes() const {
  return attrs({
      {"inputTime", transitions::timeAttribute()},
      {"inputExtent", transitions::rectangleAttribute(0, 0, 300, 300)},
      {"inputColor", transitions::colorAttribute(1, 1, 1)},
      {"inputWidth", numberAttributes(kJXAttributeTypeDistance, {{kJXAttributeDefault, 300},
                                                                 {kJXAttributeMin, 0.1},
                                                                 {kJXAttributeSliderMin, 0.1},
                                                                 {kJXAttributeSliderMax, 800}})},
      {"inputOpacity", numberAttributes(kJXAttributeTypeScalar, {{kJXAttributeDefault, 0},
                                                                 {kJXAttributeIdentity, 0},
                                                                 {kJXAttributeMin, 0},
                                                                 {kJXAttributeSliderMin, 0},
                                                                 {kJXAttributeSliderMax, 1}})},
  });
}

// Time enters only through the vector "to", so the band geometry depends on the extent, angle and
// width alone and moves as a whole when the time changes.
MRObject* JXSwipeTransition::outputImage() {
  if (filter_support::hasNonFiniteNumber(this)) return filter_support::autoreleased(inputImage);
  Ref<JXSampler> src = JXSampler::samplerWithImage(inputImage.get());
  Ref<JXSampler> trgt = JXSampler::samplerWithImage(inputTargetImage.get());
  const transitions::Band b = transitions::bandOf(transitions::edgesOf(inputExtent.get()),
                                                  floatOf(inputAngle.get()), floatOf(inputWidth.get()));
  Ref<JXFilterShape> domain = transitions::unionDomain(src.get(), trgt.get(), inputExtent.get());
  // The z part is the full travel: the spread of the rectangle along the axis plus 1 for the band
  // itself. With mn = 0 and mx = 1 it is -2, and w is 1, so v runs from 1 to -1 at the low edge
  // and from 2 to 0 at the high edge. Without the extra 1 the band would still cover part of the
  // rectangle at one end of the time range.
  Ref<JXVector> band = JXVector::vectorWithX(b.c, b.s, b.mn - b.mx - 1.0f, 1.0f - b.mn);
  Ref<JXVector> to = JXVector::vectorWithX(floatOf(inputTime.get()), floatOf(inputOpacity.get()));
  // The arguments are matched to the kernel's parameters by position: src, trgt, color, band, to.
  // The definition key and its shape follow as an option pair, and nullptr closes the list.
  Ref<JXImage> out = apply(JXFilterKernelFromSource(kSwipe, &swipeSlot),
                           {src.get(), trgt.get(), inputColor.get(), band.get(), to.get(),
                            S(kJXApplyOptionDefinition).get(), asObject(domain), nullptr});
  return filter_support::autoreleased(out);
}

// The default opacity lies above 1 on purpose of the kernel's clamp: light × 1.3 reaches 1 once
// the light is about 0.77, so the crest widens into a flat strip of solid colour.
Ref<MRDictionary> JXCopyMachineTransition::customAttributes() const {
  return attrs({
      {"inputTime", transitions::timeAttribute()},
      {"inputExtent", transitions::rectangleAttribute(0, 0, 300, 300)},
      {"inputColor", transitions::colorAttribute(0.6, 1, 0.8)},
      {"inputAngle", numberAttributes(kJXAttributeTypeAngle, {{kJXAttributeDefault, 0},
                                                              {kJXAttributeIdentity, 0},
                                                              {kJXAttributeMin, 0},
                                                              {kJXAttributeSliderMin, 0},
                                                              {kJXAttributeSliderMax, 6.283185307179586}})},
      {"inputWidth", numberAttributes(kJXAttributeTypeDistance, {{kJXAttributeDefault, 200},
                                                                 {kJXAttributeIdentity, 200},
                                                                 {kJXAttributeMin, 0.1},
                                                                 {kJXAttributeSliderMin, 0.1},
                                                                 {kJXAttributeSliderMax, 500}})},
      {"inputOpacity", numberAttributes(kJXAttributeTypeScalar, {{kJXAttributeDefault, 1.3},
                                                                 {kJXAttributeIdentity, 1.3},
                                                                 {kJXAttributeMin, 0},
                                                                 {kJXAttributeSliderMin, 0},
                                                                 {kJXAttributeSliderMax, 3}})},
  });
}

// One time value drives two movements. Up to the split the bar crosses and uncovers the target;
// after it the same bar runs back over the finished target. The phase, the flag and the slopes
// have to be chosen together, because the kernel reads them as one state.
MRObject* JXCopyMachineTransition::outputImage() {
  if (filter_support::hasNonFiniteNumber(this)) return filter_support::autoreleased(inputImage);
  Ref<JXSampler> src = JXSampler::samplerWithImage(inputImage.get());
  Ref<JXSampler> trgt = JXSampler::samplerWithImage(inputTargetImage.get());
  const transitions::Band b = transitions::bandOf(transitions::edgesOf(inputExtent.get()),
                                                  floatOf(inputAngle.get()), floatOf(inputWidth.get()));
  Ref<JXFilterShape> domain = transitions::unionDomain(src.get(), trgt.get(), inputExtent.get());
  // The bar crosses while t runs to 0.65 and fades after it; the ramps'
  // slopes are 1 ÷ (1 - 0.83) and 1 ÷ 0.83, in float.
  const float t = floatOf(inputTime.get()), split = 0.65f;
  const float steep = 1.0f / (1.0f - 0.83f), gentle = 1.0f / 0.83f;
  float phase = 0, flag = 0;
  Ref<JXVector> slopes;
  if (t >= split) {
    // q is the share of the return already run, 0 at t = 0.65 and 1 at t = 1. Squaring it makes
    // the bar start back slowly and then speed up: at t = 0.825 q is 0.5 and the phase has dropped
    // only to 0.75. Both branches meet at phase 1, where x is at least 1 over the rectangle and
    // the light is 0, so the exchange of ramps and flag doesn't show.
    const float q = static_cast<float>(static_cast<double>(t - split) / static_cast<double>(1.0f - split));
    phase = 1.0f - q * q;
    flag = 1;
    // On the way back x falls from 1 to 0 at a point, so the steep ramp has to be the one next to
    // 1. The point then still sees the light come up within 0.17 and trail off over 0.83, as on
    // the way out.
    slopes = JXVector::vectorWithX(-steep, steep, gentle);
  } else {
    // The first 0.65 of the time is stretched over the whole crossing, so t = 0.325 gives phase
    // 0.5. The crest sits at x = 0.17, and the source has wholly given way at x = 1.
    phase = t / split;
    slopes = JXVector::vectorWithX(-gentle, gentle, steep);
  }
  // The signs are the reverse of the swipe's, so x grows with the phase. With mn = 0 and mx = 1, z
  // is 2 and w is 0: x runs from 0 to 2 at the low edge and from -1 to 1 at the high edge. 1 - (1
  // - mn) equals mn except for rounding.
  Ref<JXVector> band = JXVector::vectorWithX(-b.c, -b.s, b.mx - b.mn + 1.0f, 1.0f - (1.0f - b.mn));
  // The opacity goes in unclamped because the kernel clamps after it multiplies: a light of 0.8 at
  // opacity 1.3 gives 1.04, which is held to 1.
  Ref<JXVector> phaseVector = JXVector::vectorWithX(phase, floatOf(inputOpacity.get()), flag);
  Ref<JXImage> out = apply(JXFilterKernelFromSource(kCopyMachine, &copyMachineSlot),
                           {src.get(), trgt.get(), slopes.get(), band.get(), inputColor.get(), phaseVector.get(),
                            S(kJXApplyOptionDefinition).get(), asObject(domain), nullptr});
  return filter_support::autoreleased(out);
}

Ref<MRDictionary> JXBarsSwipeTransition::customAttributes() const {
  return attrs({
      {"inputTime", transitions::timeAttribute()},
      {"inputAngle", numberAttributes(kJXAttributeTypeAngle, {{kJXAttributeDefault, 3.14159265359},
                                                              {kJXAttributeMin, 0},
                                                              {kJXAttributeSliderMin, 0},
                                                              {kJXAttributeSliderMax, 6.28318530718}})},
      {"inputWidth", numberAttributes(kJXAttributeTypeDistance, {{kJXAttributeDefault, 30},
                                                                 {kJXAttributeIdentity, 30},
                                                                 {kJXAttributeMin, 2},
                                                                 {kJXAttributeSliderMin, 2},
                                                                 {kJXAttributeSliderMax, 300}})},
      {"inputBarOffset", numberAttributes(kJXAttributeTypeScalar, {{kJXAttributeDefault, 10},
                                                                   {kJXAttributeIdentity, 10},
                                                                   {kJXAttributeMin, 1},
                                                                   {kJXAttributeSliderMin, 1},
                                                                   {kJXAttributeSliderMax, 100}})},
  });
}

// Picks a quarter turn that brings the frame into a standard position, asks maximum_time how long
// the whole sweep lasts there, and scales inputTime to that length. The kernel undoes the turn
// with the transpose of the matrix, which is its inverse only because each matrix below is a pure
// rotation.
MRObject* JXBarsSwipeTransition::outputImage() {
  if (filter_support::hasNonFiniteNumber(this)) return filter_support::autoreleased(inputImage);
  Ref<JXSampler> src = JXSampler::samplerWithImage(inputImage.get());
  Ref<JXSampler> trgt = JXSampler::samplerWithImage(inputTargetImage.get());
  // An absent image is stood in for by the null rectangle, so it is never asked for its extent.
  const DXRect es = inputImage ? inputImage->extent() : DXRectNull;
  const DXRect et = inputTargetImage ? inputTargetImage->extent() : DXRectNull;
  // The bars are timed across the frame: without a finite size there is
  // no last bar.
  for (const auto& [extent, key] : {std::pair{es, "inputImage"}, std::pair{et, "inputTargetImage"}})
    if (DXRectIsInfinite(extent) || !std::isfinite(extent.size.width) || !std::isfinite(extent.size.height))
      return effects::noResultFor(this, key);
  const DXRect frame = DXRectUnion(es, et);
  const float wd = static_cast<float>(frame.size.width), ht = static_cast<float>(frame.size.height);
  const double a = floatOf(inputAngle.get());
  const double c = std::cos(a), s = std::sin(a);
  // The quotient is narrowed to float before the floor, so an angle within rounding of a quarter
  // turn counts as that turn. The default angle divides to a hair over 2, becomes 2 and selects
  // the second case.
  const int32_t quadrant = filter_support::saturatingInt32(std::floor(static_cast<float>(a / 1.5707963267948966)));
  Ref<JXVector> matrix, origin, axis;
  double time = 0;
  const float bw = floatOf(inputWidth.get()), bo = floatOf(inputBarOffset.get());
  // Cases 1 to 3 turn the frame and use absolute values for the axis, so that both axis parts are
  // non-negative in q. For a frame starting at (0, 0), bar numbers then begin at 0 in one corner
  // and grow across it.
  switch (quadrant) {
    case 1:
      // Here q = (y, wd - x), so the frame measured in q is ht wide and wd high. The sides and the
      // axis parts go to maximum_time exchanged to match.
      matrix = JXVector::vectorWithX(0, 1, -1, 0), origin = JXVector::vectorWithX(0, wd);
      axis = JXVector::vectorWithX(std::fabs(s), std::fabs(c));
      time = maximum_time(ht, wd, std::fabs(s), std::fabs(c), bw, bo);
      break;
    case 2:
      // A half turn gives q = (wd - x, ht - y) and keeps the order of the sides. At the default
      // angle the bars count from the right: with wd = 300 and width 30, a point at x = 290 is 10
      // along the axis and lies in bar 0.
      matrix = JXVector::vectorWithX(-1, 0, 0, -1), origin = JXVector::vectorWithX(wd, ht);
      axis = JXVector::vectorWithX(std::fabs(c), std::fabs(s));
      time = maximum_time(wd, ht, std::fabs(c), std::fabs(s), bw, bo);
      break;
    case 3:
      // The quarter turn the other way, q = (ht - y, x), again with the sides exchanged.
      matrix = JXVector::vectorWithX(0, -1, 1, 0), origin = JXVector::vectorWithX(ht, 0);
      axis = JXVector::vectorWithX(std::fabs(s), std::fabs(c));
      time = maximum_time(ht, wd, std::fabs(s), std::fabs(c), bw, bo);
      break;
    default:
      // Quadrant 0 needs no turn, since the cosine and sine are already non-negative there.
      matrix = JXVector::vectorWithX(1, 0, 0, 1), origin = JXVector::vectorWithX(0, 0);
      axis = JXVector::vectorWithX(c, s);
      time = maximum_time(wd, ht, c, s, bw, bo);
      break;
  }
  Ref<JXVector> direction = JXVector::vectorWithX(c, s);
  // Bar i starts when this value passes i. At angle 0, with a 300 × 300 frame, width 30 and offset
  // 10, the total is about 14.48, so time 0.5 gives 7.24. Bar 0 has then slid 524 and is gone, bar
  // 7 has moved about 0.57, and bars 8 and 9 have yet to start.
  Ref<MRNumber> barTime = MRNumber::numberWithDouble(floatOf(inputTime.get()) * static_cast<float>(time));
  Ref<JXFilterShape> domain = src ? src->definition() : nullptr;
  // An absent number is passed as 0, so that the kernel's width and offset parameters still get an
  // argument at their places in the list.
  Ref<MRNumber> width = inputWidth ? Ref<MRNumber>(inputWidth) : floatNumber(0);
  Ref<MRNumber> offset = inputBarOffset ? Ref<MRNumber>(inputBarOffset) : floatNumber(0);
  Ref<JXImage> out = apply(JXFilterKernelFromSource(kBarsSwipe, &barsSwipeSlot),
                           {src.get(), trgt.get(), direction.get(), axis.get(), matrix.get(), origin.get(),
                            width.get(), offset.get(), barTime.get(), S(kJXApplyOptionDefinition).get(),
                            asObject(domain), nullptr});
  return filter_support::autoreleased(out);
}

// Takes the lines between neighbouring bars one by one, finds how long a point entering on each
// needs to slide out of the frame, and keeps the latest finish. The sizes and axis are those of
// the turned frame. The cap on n also bounds the loop.
double maximum_time(float fw, float fh, double C, double S, float bw, float bo) {
  // The bars across the frame, held to kBarsSwipeMaxBars (a width of 0
  // makes them infinitely many, NaN none).
  const int32_t n = std::min(
      filter_support::saturatingInt32(std::ceil((std::fabs(C) * fw + fh * std::fabs(S)) / bw)), kBarsSwipeMaxBars);
  const double aC = std::fabs(C), aS = std::fabs(S), o = bo;
  // The axis lies along x, so the bars slide straight along y over the full height, and the
  // general formulas below, which divide by S, are avoided. For a 300 × 300 frame, width 30 and
  // offset 10, n is 10 and the result is 9 + √30, about 14.48.
  if (aS < 1e-5) return 1e-5 + (n - 1) + std::sqrt(static_cast<double>(fh / bo));
  // The same with the axis along y: the slide covers the full width, and the divisions by C are
  // avoided.
  if (aC < 1e-5) return 1e-5 + (n - 1) + std::sqrt(static_cast<double>(fw / bo));
  // The time a bar entering at its corner needs to leave across the frame.
  const double whole = std::fmin(std::sqrt(fw / (aS * o)), std::sqrt(fh / (aC * o)));
  // A single bar starts at time 0 and has no line to a neighbour, so the loop would find nothing
  // and leave x at 0.
  if (n == 1) return 1e-5 + whole;
  double x = 0;
  bool first = true;
  for (int32_t i = 1; i < n; i++) {
    // (P, Q) lies bw·i along the axis. The line on which bar i begins passes through it in the
    // slide direction (S, -C).
    const double P = C * bw * i, Q = S * bw * i;
    // r1 and r2 are the steps along that line to x = 0 and to y = fh. The comparison picks the
    // crossing with the lower y, which for positive C and S is where the line enters the frame.
    const double r1 = -P / S, r2 = (fh - Q) / (-C);
    const double r = (-C) * r1 < (-C) * r2 ? r1 : r2;
    const double entry = P + r * S;
    if (first && entry > 1e-5) {
      x = std::fmax(x, (i - 1) + whole);
      first = false;
    }
    // A bar is gone once it has crossed either the remaining width or the remaining height, hence
    // the smaller root. The maximum is needed because the last bar to start may not be the last to
    // leave: in the 45° example bar 13 ends at about 15.62, but bar 14, with a shorter path, at
    // 14.92.
    x = std::fmax(x, i + std::fmin(std::sqrt((fw - entry) / (o * aS)), std::sqrt((Q + r * (-C)) / (aC * o))));
  }
  // The small surplus puts the end of the sweep just past the last departure.
  return 1e-5 + x;
}
