/*
 * Generates three light effects about a centre: coloured halo rings, a star with a cross, and a
 * sun with beams. Each outputImage turns the user's inputs into the reciprocals, offsets and
 * folded factors its kernel expects, so the per-pixel work stays small. The halo and the sunbeams
 * also sample the shared noise image along a small circle, whose centre JXLightNoiseOffset moves
 * with time; their regionOf methods answer with one fixed patch of noise that covers every such
 * position. The star reads no image and needs no region method.
 */
#include "filters/generators/jx_light_generators.h"

#include <atomic>
#include <cmath>

#include "filters/effects/effects_support.h"
#include "filters/filter_support.h"
#include "filters/kernel_slot.h"
#include "helvin/JXFilterKeys.h"
#include "image/api/jx_filter_shape.h"
#include "image/api/jx_kernel.h"
#include "image/api/jx_sampler.h"
#include "platform/runtime/ivar.h"
#include "platform/runtime/message.h"

using effects::component;
using filter_support::floatOf;
using filter_support::numberAttributes;
using filter_support::S;

// KEY serves as both the member and the key string, so the two cannot drift apart. The macro
// relies on a variable named cls where it is used.
#define HV_NUMBER(CLS, KEY) MRAddIvar<&CLS::KEY>(cls, #KEY, "@\"MRNumber\"")
MR_DEFINE_CLASS(JXLenticularHaloGenerator, JXFilter, [](MRClass* cls) {
  MRAddIvar<&JXLenticularHaloGenerator::inputCenter>(cls, "inputCenter", "@\"JXVector\"");
  MRAddIvar<&JXLenticularHaloGenerator::inputColor>(cls, "inputColor", "@\"JXColor\"");
  HV_NUMBER(JXLenticularHaloGenerator, inputHaloRadius);
  HV_NUMBER(JXLenticularHaloGenerator, inputHaloWidth);
  HV_NUMBER(JXLenticularHaloGenerator, inputHaloOverlap);
  HV_NUMBER(JXLenticularHaloGenerator, inputStriationStrength);
  HV_NUMBER(JXLenticularHaloGenerator, inputStriationContrast);
  HV_NUMBER(JXLenticularHaloGenerator, inputTime);
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXLenticularHaloGenerator::outputImage>());
  // outputImage passes this same selector to apply; the two spellings have to stay equal for the
  // region method to be found.
  cls->addMethod(MR_SELECTOR("regionOf:destRect:"), MRImplementation<&JXLenticularHaloGenerator::regionOf>());
})
MR_DEFINE_CLASS(JXStarShineGenerator, JXFilter, [](MRClass* cls) {
  MRAddIvar<&JXStarShineGenerator::inputCenter>(cls, "inputCenter", "@\"JXVector\"");
  MRAddIvar<&JXStarShineGenerator::inputColor>(cls, "inputColor", "@\"JXColor\"");
  HV_NUMBER(JXStarShineGenerator, inputRadius);
  HV_NUMBER(JXStarShineGenerator, inputCrossScale);
  HV_NUMBER(JXStarShineGenerator, inputCrossAngle);
  HV_NUMBER(JXStarShineGenerator, inputCrossOpacity);
  HV_NUMBER(JXStarShineGenerator, inputCrossWidth);
  HV_NUMBER(JXStarShineGenerator, inputEpsilon);
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXStarShineGenerator::outputImage>());
})
MR_DEFINE_CLASS(JXSunbeamsGenerator, JXFilter, [](MRClass* cls) {
  MRAddIvar<&JXSunbeamsGenerator::inputCenter>(cls, "inputCenter", "@\"JXVector\"");
  MRAddIvar<&JXSunbeamsGenerator::inputColor>(cls, "inputColor", "@\"JXColor\"");
  HV_NUMBER(JXSunbeamsGenerator, inputSunRadius);
  HV_NUMBER(JXSunbeamsGenerator, inputMaxStriationRadius);
  HV_NUMBER(JXSunbeamsGenerator, inputStriationStrength);
  HV_NUMBER(JXSunbeamsGenerator, inputStriationContrast);
  HV_NUMBER(JXSunbeamsGenerator, inputTime);
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXSunbeamsGenerator::outputImage>());
  cls->addMethod(MR_SELECTOR("regionOf:destRect:"), MRImplementation<&JXSunbeamsGenerator::regionOf>());
})
#undef HV_NUMBER

namespace {

// The striation of a direction: the noise read on the circle of radius
// m·0.4 (20 pixels) about the offset o, at the point's angle, with
// contrast and strength folded into g·noise + f.
#define HV_STRIATION(DIR)                                                              \
  "  vec2 hv_dir = " DIR ";\n"                                                         \
  "  float hv_noise = sample(n, samplerTransform(n, o + hv_dir * (m * 0.4))).g;\n"      \
  "  float st = g * hv_noise + f;\n"

// Three rings (radii r.x > r.y > r.z) of width 1/w, one per colour
// channel, brightened by the striation.
const char kHalo[] =
    "kernel vec4 lenticularHalo(sampler n, vec2 c, vec2 o, float m, float w, float g, float f, vec3 r, __color color) {\n"
    "  vec2 d = destCoord() - c;\n"
    "  float l = length(d);\n"
    HV_STRIATION("d / max(l, 0.000001)")
    "  float k = min(abs(w), 1.0e30);\n"
    "  vec3 ring = max(1.0 - abs(l - r) * k, 0.0);\n"
    "  vec3 rgb = clamp(color.rgb * ring * max(1.0 + st, 0.0), 0.0, 1.0);\n"
    "  float a = max(max(rgb.r, rgb.g), rgb.b);\n"
    "  return vec4(rgb, a);\n"
    "}\n";
// A glow E / (E + (d/r)²) about the centre and a cross along u and v, of
// length r·s (reciprocal len) and width 1/iw, at opacity P^(1/4).
const char kStarShine[] =
    "kernel vec4 starshine(vec2 c, vec2 u, vec2 v, float r, float len, float p, float e, float iw, __color color) {\n"
    "  vec2 d = destCoord() - c;\n"
    "  float x = length(d) / max(abs(r), 1.0e-30);\n"
    "  float glow = e / max(e + x * x, 1.0e-30);\n"
    "  float du = dot(d, u), dv = dot(d, v);\n"
    "  float kl = min(abs(len), 1.0e30), kw = min(abs(iw), 1.0e30);\n"
    "  float au = 1.0 - clamp(abs(du) * kl, 0.0, 1.0), av = 1.0 - clamp(abs(dv) * kl, 0.0, 1.0);\n"
    "  float wu = dv * kw, wv = du * kw;\n"
    "  float cross = sqrt(sqrt(max(p, 0.0))) * (au * au * exp(-min(wu * wu, 80.0)) + av * av * exp(-min(wv * wv, 80.0)));\n"
    "  float a = clamp(glow + cross, 0.0, 1.0);\n"
    "  return vec4(color.rgb * a, a);\n"
    "}\n";
// A disc of radius s and beams fading to nothing at 1/h, striated.
const char kSunbeams[] =
    "kernel vec4 sunbeams(sampler n, vec2 c, vec2 o, float m, float s, float h, float g, float f, __color color) {\n"
    "  vec2 d = destCoord() - c;\n"
    "  float l = length(d);\n"
    HV_STRIATION("d / max(l, 0.000001)")
    "  float sun = clamp(s - l + 0.5, 0.0, 1.0);\n"
    "  float fall = max(1.0 - l * min(abs(h), 1.0e30), 0.0);\n"
    "  float a = clamp(sun + fall * fall * max(st, 0.0), 0.0, 1.0);\n"
    "  return vec4(color.rgb * a, a);\n"
    "}\n";
#undef HV_STRIATION

// One slot for each of the three kernel sources; a new kernel needs a slot of its own.
std::atomic<JXKernel*> haloSlot{nullptr}, starSlot{nullptr}, sunbeamsSlot{nullptr};

Ref<MRDictionary> colorDefault(double r, double g, double b) {
  Ref<JXColor> color = JXColor::colorWithRed(r, g, b);
  return MRDictionary::dictionaryWithPairs({{S(kJXAttributeDefault).get(), color.get()}});
}

// With identity set, the default is entered a second time as the identity value. No maximum is
// entered in either case, so sliderMax bounds the slider alone. For example (type, −2, 0, true,
// −8, −8) gives default and identity −2, minimum −8 and a slider from −8 to 0.
Ref<MRDictionary> scalar(const char* type, double def, double sliderMax, bool identity, double min = 0,
                         double sliderMin = 0) {
  return identity ? numberAttributes(type, {{kJXAttributeDefault, def},
                                            {kJXAttributeIdentity, def},
                                            {kJXAttributeMin, min},
                                            {kJXAttributeSliderMin, sliderMin},
                                            {kJXAttributeSliderMax, sliderMax}})
                  : numberAttributes(type, {{kJXAttributeDefault, def},
                                            {kJXAttributeMin, min},
                                            {kJXAttributeSliderMin, sliderMin},
                                            {kJXAttributeSliderMax, sliderMax}});
}

// Unlike the entries made by scalar, time has a real maximum: 1 is one full turn of the noise
// offset.
Ref<MRDictionary> timeAttributes() {
  return numberAttributes(kJXAttributeTypeScalar, {{kJXAttributeDefault, 0},
                                                   {kJXAttributeIdentity, 0},
                                                   {kJXAttributeMin, 0},
                                                   {kJXAttributeMax, 1},
                                                   {kJXAttributeSliderMin, 0},
                                                   {kJXAttributeSliderMax, 1}});
}

// The noise that can be read: the offset circles (128, 128) at radius 30 and the striation adds 20
// about it, so coordinates run from 78 to 178. One pixel of margin each side gives 77 to 179,
// hence the size 102. A change to the 30, to m or to the kernel's 0.4 has to be carried over to
// this rectangle.
const DXRect kNoiseRegion = DXRectMake(77, 77, 102, 102);

}  // namespace

// Time 0 gives (158, 128), 0.25 gives about (128, 158), and 1 comes back to the start, so an
// animation over 0 to 1 loops.
DXPoint JXLightNoiseOffset(float time) {
  // The angle is computed in double, rounded to float, and widened again for the cosine and sine.
  const double a = static_cast<float>(2.0 * static_cast<double>(time) * 3.141592653589793);
  return DXPoint{128 + 30 * std::cos(a), 128 + 30 * std::sin(a)};
}

// Apart from inputTime, no input gets an identity value here, as scalar is called with false.
Ref<MRDictionary> JXLenticularHaloGenerator::customAttributes() const {
  return MRDictionary::dictionaryWithPairs({
      {S("inputColor").get(), colorDefault(1, 0.9, 0.8).get()},
      {S("inputHaloRadius").get(), scalar(kJXAttributeTypeDistance, 70, 1000, false).get()},
      {S("inputHaloWidth").get(), scalar(kJXAttributeTypeDistance, 87, 300, false).get()},
      {S("inputHaloOverlap").get(), scalar(kJXAttributeTypeScalar, 0.77, 1, false).get()},
      {S("inputStriationStrength").get(), scalar(kJXAttributeTypeScalar, 0.5, 3, false).get()},
      {S("inputStriationContrast").get(), scalar(kJXAttributeTypeScalar, 1, 5, false).get()},
      {S("inputTime").get(), timeAttributes().get()},
  });
}

MRObject* JXLenticularHaloGenerator::outputImage() {
  if (filter_support::hasNonFiniteNumber(this)) return nullptr;
  const float R = floatOf(inputHaloRadius.get()), W = floatOf(inputHaloWidth.get());
  const float V = floatOf(inputHaloOverlap.get()), G = floatOf(inputStriationStrength.get());
  const float K = floatOf(inputStriationContrast.get());
  Ref<JXSampler> noise = JXSampler::samplerWithImage(JXImage::noiseImage());
  const DXPoint off = JXLightNoiseOffset(floatOf(inputTime.get()));
  Ref<JXVector> o = JXVector::vectorWithX(off.x, off.y);
  // The distance between neighbouring rings. Overlap 0.77 and width 87 give about 20; overlap 1
  // gives 0, and the three rings then coincide.
  const float e = static_cast<float>((1.0 - V) * static_cast<double>(W));
  // Largest first, one radius for each of red, green and blue. The defaults give about 110, 90 and
  // 70, so the halo is red on the outside and blue on the inside.
  Ref<JXVector> radii = JXVector::vectorWithX(R + 2.0 * e, R + e, R);
  // A ring fades to 0 one width beyond its radius, so the outermost one ends at W plus its radius:
  // about 87 + 110 = 197 with the defaults. Nothing is lit past that, and the square below can
  // bound the image.
  const double rho = static_cast<float>(W + (R + 2.0 * e));
  const double cx = component(inputCenter.get(), 0), cy = component(inputCenter.get(), 1);
  Ref<JXFilterShape> domain = JXFilterShape::shapeWithRect(DXRectMake(cx - rho, cy - rho, 2 * rho, 2 * rho));
  // With m = 50 the kernel's m · 0.4 is the 20 pixel radius that kNoiseRegion counts on. A width
  // of 0 makes w infinite, which the kernel caps.
  Ref<MRNumber> m = MRNumber::numberWithFloat(50), w = MRNumber::numberWithFloat(1.0f / W);
  // Together g · noise + f equals G · (K · (noise − 0.5) + 0.5): contrast K stretches the noise
  // about its middle, then strength G scales it. Noise of 0.5 gives G / 2 whatever the contrast.
  Ref<MRNumber> g = MRNumber::numberWithFloat(G * K);
  Ref<MRNumber> f = MRNumber::numberWithFloat(static_cast<float>(G * 0.5 * (1.0 - K)));
  // The arguments follow the order of the kernel's parameters, with the noise sampler first; the
  // definition key and shape come after them.
  Ref<JXImage> out = apply(JXFilterKernelFromSource(kHalo, &haloSlot),
                           {noise.get(), inputCenter.get(), o.get(), m.get(), w.get(), g.get(), f.get(), radii.get(),
                            inputColor.get(), S(kJXApplyOptionDefinition).get(), static_cast<MRObject*>(domain.get()),
                            nullptr},
                           MR_SELECTOR("regionOf:destRect:"));
  return filter_support::autoreleased(out);
}

// The noise is read by direction from the centre, not by pixel position, so the patch is the same
// for any destination. The index can be ignored because the noise is the kernel's one sampler.
DXRect JXLenticularHaloGenerator::regionOf(int32_t, DXRect) { return kNoiseRegion; }

// Opacity and epsilon are exponents of ten, which is why their ranges run from −8 to 0. The angle
// has slider limits of minus and plus pi but no minimum or maximum.
Ref<MRDictionary> JXStarShineGenerator::customAttributes() const {
  return MRDictionary::dictionaryWithPairs({
      {S("inputColor").get(), colorDefault(1, 0.8, 0.6).get()},
      {S("inputRadius").get(), scalar(kJXAttributeTypeDistance, 50, 300, true).get()},
      {S("inputCrossScale").get(), scalar(kJXAttributeTypeScalar, 15, 100, true).get()},
      {S("inputCrossAngle").get(), numberAttributes(kJXAttributeTypeAngle, {{kJXAttributeDefault, 0.6},
                                                                            {kJXAttributeIdentity, 0.6},
                                                                            {kJXAttributeSliderMin, -3.141592653589793},
                                                                            {kJXAttributeSliderMax, 3.141592653589793}})
                                       .get()},
      {S("inputCrossOpacity").get(), scalar(kJXAttributeTypeScalar, -2, 0, true, -8, -8).get()},
      {S("inputCrossWidth").get(), scalar(kJXAttributeTypeDistance, 2.5, 10, true, 0, 0.5).get()},
      {S("inputEpsilon").get(), scalar(kJXAttributeTypeScalar, -2, 0, true, -8, -8).get()},
  });
}

MRObject* JXStarShineGenerator::outputImage() {
  if (filter_support::hasNonFiniteNumber(this)) return nullptr;
  const float r = floatOf(inputRadius.get()), s = floatOf(inputCrossScale.get());
  const float A = floatOf(inputCrossAngle.get()), W = floatOf(inputCrossWidth.get());
  // The default −2 gives 0.01, and the kernel's fourth root lifts that to about 0.32. The lowest
  // slider value, −8, still leaves a cross strength of 0.01.
  const float P = static_cast<float>(std::pow(10.0, static_cast<double>(floatOf(inputCrossOpacity.get()))));
  // E sets how tight the glow is: with 0.01 it is 1 at the centre, half at a tenth of the radius
  // and about 0.01 at the radius.
  const float E = static_cast<float>(std::pow(10.0, static_cast<double>(floatOf(inputEpsilon.get()))));
  const double a = A;
  // Two unit vectors at right angles, the directions of the cross's arms. For each arm the kernel
  // uses one projection as the distance along it and the other as the distance from its axis.
  Ref<JXVector> u = JXVector::vectorWithX(std::cos(a), std::sin(a)), v = JXVector::vectorWithX(-std::sin(a), std::cos(a));
  // The arm length is radius times scale, 50 · 15 = 750 pixels by default, and an arm reaches 0
  // there. A product of 0 makes the reciprocal infinite, and the kernel caps it.
  Ref<MRNumber> nr = MRNumber::numberWithFloat(r), nl = MRNumber::numberWithFloat(1.0f / (r * s));
  Ref<MRNumber> np = MRNumber::numberWithFloat(P), ne = MRNumber::numberWithFloat(E);
  // With width 2.5 the factor is 0.4, so an arm has dropped to exp(−1), about 0.37, at 2.5 pixels
  // from its axis.
  Ref<MRNumber> nw = MRNumber::numberWithFloat(1.0f / W);
  // No definition is passed: the glow thins out with distance but has no radius at which it ends.
  // No region selector is needed either, as there is no sampler among the arguments.
  Ref<JXImage> out = apply(JXFilterKernelFromSource(kStarShine, &starSlot),
                           {inputCenter.get(), u.get(), v.get(), nr.get(), nl.get(), np.get(), ne.get(), nw.get(),
                            inputColor.get(), nullptr});
  return filter_support::autoreleased(out);
}

// Despite its name, inputMaxStriationRadius is a plain factor on the sun's radius, so it is typed
// as a scalar and not as a distance.
Ref<MRDictionary> JXSunbeamsGenerator::customAttributes() const {
  return MRDictionary::dictionaryWithPairs({
      {S("inputColor").get(), colorDefault(1, 0.5, 0).get()},
      {S("inputSunRadius").get(), scalar(kJXAttributeTypeDistance, 40, 800, true).get()},
      {S("inputMaxStriationRadius").get(), scalar(kJXAttributeTypeScalar, 2.58, 10, true).get()},
      {S("inputStriationStrength").get(), scalar(kJXAttributeTypeScalar, 0.5, 3, true).get()},
      {S("inputStriationContrast").get(), scalar(kJXAttributeTypeScalar, 1.375, 5, true).get()},
      {S("inputTime").get(), timeAttributes().get()},
  });
}

MRObject* JXSunbeamsGenerator::outputImage() {
  if (filter_support::hasNonFiniteNumber(this)) return nullptr;
  const float S0 = floatOf(inputSunRadius.get()), M = floatOf(inputMaxStriationRadius.get());
  const float G = floatOf(inputStriationStrength.get()), K = floatOf(inputStriationContrast.get());
  Ref<JXSampler> noise = JXSampler::samplerWithImage(JXImage::noiseImage());
  const DXPoint off = JXLightNoiseOffset(floatOf(inputTime.get()));
  Ref<JXVector> o = JXVector::vectorWithX(off.x, off.y);
  // The distance at which the beams have faded to nothing: 40 · 2.58 = 103.2 with the defaults. It
  // sets both the bounding square, about 206 pixels wide, and the kernel's h, so the two agree.
  const float rho = S0 * M;
  const double cx = component(inputCenter.get(), 0), cy = component(inputCenter.get(), 1);
  Ref<JXFilterShape> domain = JXFilterShape::shapeWithRect(DXRectMake(cx - rho, cy - rho, 2.0 * rho, 2.0 * rho));
  // The fade is squared in the kernel: halfway out, 1 − l · h is 0.5 and the beam has a quarter of
  // its strength.
  Ref<MRNumber> m = MRNumber::numberWithFloat(50), h = MRNumber::numberWithFloat(1.0f / rho);
  // The same folding of contrast and strength as in the halo. Strength 0.5 and contrast 1.375 give
  // g = 0.6875 and f = −0.09375, so noise below about 0.136 turns negative; the kernel cuts that
  // to 0, which leaves dark gaps between the beams.
  Ref<MRNumber> g = MRNumber::numberWithFloat(G * K);
  Ref<MRNumber> f = MRNumber::numberWithFloat(static_cast<float>(G * 0.5 * (1.0 - K)));
  // The sun's radius goes in as the input object itself, while the derived values are wrapped in
  // new numbers. Its order has to match the kernel's s, which follows m.
  Ref<JXImage> out = apply(JXFilterKernelFromSource(kSunbeams, &sunbeamsSlot),
                           {noise.get(), inputCenter.get(), o.get(), m.get(), inputSunRadius.get(), h.get(), g.get(),
                            f.get(), inputColor.get(), S(kJXApplyOptionDefinition).get(),
                            static_cast<MRObject*>(domain.get()), nullptr},
                           MR_SELECTOR("regionOf:destRect:"));
  return filter_support::autoreleased(out);
}

// The halo's patch fits here as well because both use the same offset function and m = 50; a
// different m in one of them would need its own region.
DXRect JXSunbeamsGenerator::regionOf(int32_t, DXRect) { return kNoiseRegion; }
