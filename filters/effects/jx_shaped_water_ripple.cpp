/*
 * Builds the rippled image by running one kernel over two samplers, the input and a one-row height
 * table. outputImage packs the filter's numbers into vectors, with divisions done beforehand, and
 * hands the table sampler and the refraction on as user info. regionOf, called back by selector,
 * works from that user info instead of the filter's members, so it answers for the values the
 * image was built with even if the inputs have changed since. The table image and the kernel slot
 * are shared by the whole process.
 */
#include "filters/effects/jx_shaped_water_ripple.h"

#include <atomic>
#include <cmath>
#include <vector>

#include "filters/effects/effects_support.h"
#include "filters/filter_support.h"
#include "filters/kernel_slot.h"
#include "helvin/JXFilterKeys.h"
#include "helvin/JXImageFormats.h"
#include "helvin/JXSampler.h"
#include "image/api/jx_filter_shape.h"
#include "image/api/jx_kernel.h"
#include "image/api/jx_sampler.h"
#include "platform/razador/array.h"
#include "platform/razador/data.h"
#include "platform/razador/null.h"
#include "platform/runtime/ivar.h"
#include "platform/runtime/message.h"

using effects::component;
using effects::floatNumber;
using filter_support::floatOf;
using filter_support::numberAttributes;
using filter_support::S;

#define HV_NUMBER_IVAR(NAME) MRAddIvar<&JXShapedWaterRipple::NAME>(cls, #NAME, "@\"MRNumber\"")
MR_DEFINE_CLASS(JXShapedWaterRipple, JXFilter, [](MRClass* cls) {
  MRAddIvar<&JXShapedWaterRipple::inputImage>(cls, "inputImage", "@\"JXImage\"");
  MRAddIvar<&JXShapedWaterRipple::inputPoint0>(cls, "inputPoint0", "@\"JXVector\"");
  MRAddIvar<&JXShapedWaterRipple::inputPoint1>(cls, "inputPoint1", "@\"JXVector\"");
  HV_NUMBER_IVAR(inputCornerRadius);
  HV_NUMBER_IVAR(inputWavePatternWidth);
  HV_NUMBER_IVAR(inputPhase);
  HV_NUMBER_IVAR(inputRefraction);
  HV_NUMBER_IVAR(inputNormalScale);
  HV_NUMBER_IVAR(inputMaxDistance);
  HV_NUMBER_IVAR(inputShineOpacity);
  HV_NUMBER_IVAR(inputShineAngle);
  HV_NUMBER_IVAR(inputShineElevation);
  HV_NUMBER_IVAR(inputShineConcentration);
  HV_NUMBER_IVAR(inputDuration);
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXShapedWaterRipple::outputImage>());
  // The selector must match the one outputImage gives to apply.
  cls->addMethod(MR_SELECTOR("regionOf:destRect:userInfo:"), MRImplementation<&JXShapedWaterRipple::regionOf>());
})
#undef HV_NUMBER_IVAR

const unsigned char kJXShapedWaterRippleWave[200] = {
    127, 127, 128, 128, 129, 129, 130, 130, 130, 130, 130, 130, 130, 129, 129, 128, 127, 126, 125, 124, 123, 122, 121,
    120, 119, 119, 118, 117, 117, 117, 116, 116, 116, 117, 117, 117, 118, 118, 119, 119, 120, 121, 121, 122, 123, 123,
    124, 125, 125, 126, 127, 128, 129, 130, 131, 133, 135, 137, 139, 142, 145, 149, 152, 156, 161, 166, 171, 176, 182,
    187, 193, 199, 205, 210, 216, 221, 225, 229, 233, 236, 238, 239, 240, 239, 238, 236, 232, 228, 223, 216, 209, 201,
    193, 184, 174, 164, 153, 143, 132, 122, 112, 102, 92,  84,  76,  69,  62,  57,  52,  49,  46,  45,  44,  45,  47,
    49,  52,  57,  61,  67,  73,  79,  86,  93,  100, 107, 113, 120, 126, 131, 136, 140, 144, 146, 148, 149, 149, 148,
    146, 144, 140, 136, 131, 125, 119, 113, 106, 99,  92,  84,  77,  70,  64,  58,  52,  47,  43,  40,  38,  36,  35,
    36,  37,  40,  43,  47,  52,  58,  65,  72,  80,  89,  98,  107, 117, 126, 136, 145, 154, 163, 172, 180, 188, 195,
    201, 201, 200, 198, 194, 190, 185, 179, 173, 166, 159, 152, 146, 139, 133, 127,
};

namespace {

// The ripple. From the destination point's distance d to the rounded
// rectangle (q0-q1 grown by s.z), out to the largest distance 1/s.x, the
// wave table gives the surface's height at the table position d·t.x - t.y
// (clamped to the table by its sampler). The height's slope g along the
// distance, scaled by s.y, tilts the surface normal n = (g, 1)/|(g, 1)| away
// from the rectangle (its parts are kept as a vector and a number); the
// input is read t.z·n.xy away (the refraction) and lit by a shine
// k = pow(r.z, s.w)·t.w, r the light l reflected about n: the colour goes a
// part k (at most all) of the way to white, keeping its coverage. Outside
// the ripple the surface is flat and nothing changes. The slope is taken
// per table entry over 1/32 of the grey range, so that the table's steepest
// flanks lean the normal by about 45 degrees at scale 1.
const char kShapedWaterRipple[] =
    "kernel vec4 shapedWaterRipple(sampler src, sampler wave, vec2 q0, vec2 q1, vec4 l, vec4 t, vec4 s) {\n"
    "  vec2 p = destCoord();\n"
    "  vec2 lo = min(q0, q1);\n"
    "  vec2 hi = max(q0, q1);\n"
    "  vec2 q = p - (lo + hi) * 0.5;\n"
    "  vec2 e = max(abs(q) - (hi - lo) * 0.5, 0.0);\n"
    "  float el = length(e);\n"
    "  float d = el - s.z;\n"
    "  float inside = step(0.0, d) * step(d * s.x, 1.0);\n"
    "  vec2 dir = sign(q) * e / max(el, 1e-30);\n"
    "  float i = d * t.x - t.y;\n"
    "  vec2 o = samplerOrigin(wave) + vec2(0.5, 0.5);\n"
    "  float ha = sample(wave, samplerTransform(wave, o + vec2(i + 1.0, 0.0))).r;\n"
    "  float hb = sample(wave, samplerTransform(wave, o + vec2(i - 1.0, 0.0))).r;\n"
    "  float slope = (ha - hb) * 16.0 * s.y * inside;\n"
    "  vec2 g = -dir * slope;\n"
    "  float nz = inversesqrt(dot(g, g) + 1.0);\n"
    "  vec2 nxy = g * nz;\n"
    "  vec4 c = sample(src, samplerTransform(src, p - nxy * t.z));\n"
    "  float rz = 2.0 * (dot(nxy, l.xy) + nz * l.z) * nz - l.z;\n"
    "  float shine = pow(max(rz, 1e-6), s.w) * t.w * inside;\n"
    "  return vec4(mix(c.rgb, vec3(c.a), min(shine, 1.0)), c.a);\n"
    "}\n";

std::atomic<JXKernel*> rippleSlot{nullptr};

// A null min leaves the kJXAttributeMin entry out, as for the two angles, which have a slider
// range but no lower bound. The pointer keeps that case apart from a minimum of 0.
Ref<MRDictionary> entry(const char* type, double def, double identity, const double* min, double sliderMin,
                        double sliderMax) {
  if (min == nullptr)
    return numberAttributes(type, {{kJXAttributeDefault, def},
                                   {kJXAttributeIdentity, identity},
                                   {kJXAttributeSliderMin, sliderMin},
                                   {kJXAttributeSliderMax, sliderMax}});
  return numberAttributes(type, {{kJXAttributeDefault, def},
                                 {kJXAttributeIdentity, identity},
                                 {kJXAttributeMin, *min},
                                 {kJXAttributeSliderMin, sliderMin},
                                 {kJXAttributeSliderMax, sliderMax}});
}

}  // namespace

JXImage* JXShapedWaterRipple::wavePattern() {
  // The initialiser of a local static runs once even if several threads arrive together, and leak
  // gives up the reference, so callers borrow a pointer that stays valid.
  static JXImage* const image = [] {
    std::vector<unsigned char> bytes(800);
    // Each level fills all four bytes of its pixel, so the channel order does not matter to the
    // kernel, which reads r: entry 2 puts 128 in bytes 8 to 11.
    for (size_t i = 0; i < 200; i++)
      for (size_t k = 0; k < 4; k++) bytes[i * 4 + k] = kJXShapedWaterRippleWave[i];
    Ref<MRData> data = MRData::dataWithBytes(bytes.data(), bytes.size());
    // The levels are heights, not colours; a colour conversion would bend the profile.
    Ref<MRDictionary> unmatched = MRDictionary::dictionaryWithPairs({{S("color_space").get(), MRNull::null()}});
    return JXImage::imageWithBitmapData(data.get(), 800, DXSizeMake(200, 1), kJXFormatARGB8, unmatched.get()).leak();
  }();
  return image;
}

Ref<MRDictionary> JXShapedWaterRipple::customAttributes() const {
  // Named so that entry can take their addresses. outputImage does not clamp to these limits, and
  // so has its own tests for the two widths it divides by.
  const double tenth = 0.1, thirty = 30, zero = 0;
  const double pi = 3.141592653589793;
  Ref<MRMutableDictionary> out = MRMutableDictionary::dictionary();
  auto put = [&](const char* key, const Ref<MRDictionary>& value) { out->setObject(value.get(), S(key).get()); };
  put("inputPoint0", effects::positionAttribute(400, 400));
  put("inputPoint1", effects::positionAttribute(500, 500));
  put("inputCornerRadius", entry(kJXAttributeTypeDistance, 40, 0.1, &tenth, 0.1, 200));
  put("inputWavePatternWidth", entry(kJXAttributeTypeDistance, 200, 300, &thirty, 30, 1000));
  put("inputPhase", entry(kJXAttributeTypeScalar, 0, 0, &zero, 0, 1000));
  put("inputRefraction", entry(kJXAttributeTypeScalar, 50, 100, &zero, 0, 200));
  put("inputNormalScale", entry(kJXAttributeTypeScalar, 0.71, 1, &zero, 0, 1));
  put("inputMaxDistance", entry(kJXAttributeTypeDistance, 175, 200, &thirty, 30, 1000));
  put("inputShineOpacity", entry(kJXAttributeTypeScalar, 0.38, 1, &zero, 0, 1));
  put("inputShineAngle", entry(kJXAttributeTypeAngle, pi / 2, 0, nullptr, 0, 2 * pi));
  put("inputShineElevation", entry(kJXAttributeTypeAngle, 1.0122909661567112, 0, nullptr, 0, pi / 2));
  put("inputShineConcentration", entry(kJXAttributeTypeScalar, 200, 0, &zero, 0, 200));
  put("inputDuration", entry(kJXAttributeTypeScalar, 3, 3, &zero, 0, 20));
  return out;
}

MRObject* JXShapedWaterRipple::outputImage() {
  if (filter_support::hasNonFiniteNumber(this)) return filter_support::autoreleased(inputImage);
  const float patternWidth = floatOf(inputWavePatternWidth.get()), maxDistance = floatOf(inputMaxDistance.get());
  JXImage* waveImage = wavePattern();
  const float W = waveImage ? static_cast<float>(waveImage->extent().size.width) : 200.0f;
  // Both widths are divided by: 0 gives the table no scale.
  if (patternWidth == 0 || !std::isfinite(W / patternWidth)) return effects::noResultFor(this, "inputWavePatternWidth");
  // The finite test also rejects a distance so small that its reciprocal overflows a float: 1 /
  // 1e-39 is past the largest, about 3.4e38. A negative distance passes; d * s.x then stays at or
  // below 0 outside the rectangle, so the ripple has no outer limit.
  if (maxDistance == 0 || !std::isfinite(1 / maxDistance)) return effects::noResultFor(this, "inputMaxDistance");
  Ref<JXSampler> image = JXSampler::samplerWithImage(inputImage.get());
  // Positions before and after the table read its end entries. Both are 127, so the two heights
  // the kernel subtracts are equal there and the surface is flat.
  Ref<JXSampler> wave = JXSampler::samplerWithImage_keysAndValues(
      waveImage, {{S(kJXSamplerWrapMode).get(), S(kJXSamplerWrapClamp).get()},
                  {S(kJXSamplerFilterMode).get(), S(kJXSamplerFilterLinear).get()}});
  const float A = floatOf(inputShineAngle.get()), E = floatOf(inputShineElevation.get());
  // A unit vector, as the kernel's reflection needs, from angles in radians: an elevation of π / 2
  // gives (0, 0, 1), the flat surface's normal, up to rounding.
  Ref<JXVector> L = JXVector::vectorWithX(std::cos(A) * std::cos(E), std::sin(A) * std::cos(E), std::sin(E), 0);
  const float c = floatOf(inputCornerRadius.get());
  // The points are drawn in by the radius, which the kernel takes off the distance again, so the
  // rounded outline touches the sides of the rectangle they span. With the defaults, 400 + 40 and
  // 500 - 40 leave a core from 440 to 460, which grown by 40 gives 400 to 500. This counts on
  // inputPoint0 being the lower corner.
  Ref<JXVector> Q0 = JXVector::vectorWithX(component(inputPoint0.get(), 0) + c, component(inputPoint0.get(), 1) + c);
  Ref<JXVector> Q1 = JXVector::vectorWithX(component(inputPoint1.get(), 0) - c, component(inputPoint1.get(), 1) - c);
  const float refraction = floatOf(inputRefraction.get());
  // The table position becomes d · W / patternWidth - phase + W, so the phase counts table entries
  // and raising it moves the wave outward. At phase 0 the rectangle's edge is at position 200,
  // past the last entry, and no wave shows. With width 400 and phase 100 the edge reads entry 100,
  // and position 200 is reached at d = 200.
  Ref<JXVector> T = JXVector::vectorWithX(W / patternWidth, floatOf(inputPhase.get()) - W, refraction,
                                          floatOf(inputShineOpacity.get()));
  Ref<JXVector> Sv = JXVector::vectorWithX(1 / maxDistance, floatOf(inputNormalScale.get()), c,
                                           floatOf(inputShineConcentration.get()));
  Ref<JXFilterShape> domain = image ? image->definition() : nullptr;
  Ref<MRNumber> reach = floatNumber(refraction);
  // regionOf relies on this order: the sampler at index 0, the refraction at index 1.
  Ref<MRArray> info = MRArray::arrayWithObjects({wave.get(), reach.get()});
  // The first seven arguments follow the kernel's parameter list, which also fixes the sampler
  // indices regionOf gets: 0 for the input, 1 for the wave.
  Ref<JXImage> out = apply(JXFilterKernelFromSource(kShapedWaterRipple, &rippleSlot),
                           {image.get(), wave.get(), Q0.get(), Q1.get(), L.get(), T.get(), Sv.get(),
                            S(kJXApplyOptionDefinition).get(), static_cast<MRObject*>(domain.get()),
                            S(kJXApplyOptionUserInfo).get(), static_cast<MRObject*>(info.get()), nullptr},
                           MR_SELECTOR("regionOf:destRect:userInfo:"));
  return filter_support::autoreleased(out);
}

DXRect JXShapedWaterRipple::regionOf(int32_t samplerIndex, DXRect d, MRObject* userInfo) {
  auto* info = dynamic_cast<MRArray*>(userInfo);
  if (info == nullptr || info->count() < 2) return d;
  // The table position depends on the distance, not on the destination's coordinates, so even a
  // small rectangle far from the origin may read any entry.
  if (samplerIndex == 1) {
    auto* wave = dynamic_cast<JXSampler*>(info->objectAtIndex(0));
    return wave ? wave->extent() : d;
  }
  auto* reach = dynamic_cast<MRNumber*>(info->objectAtIndex(1));
  // The normal's xy part is shorter than 1, so the refraction's size bounds the shift; a negative
  // refraction shifts the other way by as much. A negative inset grows the rectangle: with 50, a
  // 100 × 100 rectangle becomes 200 × 200.
  const double r = reach ? std::fabs(reach->doubleValue()) : 0;
  return DXRectInset(d, -r, -r);
}
