/*
 * Builds each filter's output as a chain of kernel applications: outputImage returns the input
 * early when the numbers leave nothing to do, else wraps images in samplers, applies one to three
 * kernels, and returns the last result autoreleased. Passes whose kernels read neighbouring pixels
 * name regionOf as their region selector, and the user info object tells that method which pass is
 * asking. The class definitions register the selectors used for this, so selector text and
 * registration must agree. Kernels are held in shared atomic slots, one for each source text; the
 * other state is the filter's own inputs.
 */
#include "filters/processing/sharpen/jx_sharpening.h"

#include <atomic>
#include <cmath>

#include "filters/filter_support.h"
#include "filters/kernel_slot.h"
#include "filters/noise_reduction_kernel.h"
#include "filters/processing/sharpen/sharpen_support.h"
#include "helvin/JXFilterAttributes.h"
#include "helvin/JXFilterKeys.h"
#include "image/api/jx_kernel.h"
#include "image/api/jx_vector.h"
#include "platform/runtime/ivar.h"
#include "platform/runtime/message.h"

using filter_support::autoreleased;
using filter_support::floatOf;
using filter_support::S;
using filter_support::withinTolerance;
using namespace sharpen_support;

// The member's name is also turned into the runtime name, so renaming a member renames the input
// key as well. Both macros rely on the lambda parameter being called cls.
#define HV_NUMBER_IVAR(CLASS, NAME) MRAddIvar<&CLASS::NAME>(cls, #NAME, "@\"MRNumber\"")
// The selector text must equal the one outputImage hands to apply, since the region method is
// looked up under that name.
#define HV_REGION_METHOD(CLASS) \
  cls->addMethod(MR_SELECTOR("regionOf:destRect:userInfo:"), MRImplementation<&CLASS::regionOf>())

// No region method is registered here: the kernel reads both samplers only at their own
// coordinates, and the reach of the blur belongs to the blurring sampler.
MR_DEFINE_CLASS(JXUnsharpMask, JXFilter, [](MRClass* cls) {
  MRAddIvar<&JXUnsharpMask::inputImage>(cls, "inputImage", "@\"JXImage\"");
  HV_NUMBER_IVAR(JXUnsharpMask, inputRadius);
  HV_NUMBER_IVAR(JXUnsharpMask, inputIntensity);
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXUnsharpMask::outputImage>());
})
MR_DEFINE_CLASS(JXSharpenLuminance, JXFilter, [](MRClass* cls) {
  MRAddIvar<&JXSharpenLuminance::inputImage>(cls, "inputImage", "@\"JXImage\"");
  HV_NUMBER_IVAR(JXSharpenLuminance, inputSharpness);
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXSharpenLuminance::outputImage>());
  HV_REGION_METHOD(JXSharpenLuminance);
})
MR_DEFINE_CLASS(JXNoiseReduction, JXFilter, [](MRClass* cls) {
  MRAddIvar<&JXNoiseReduction::inputImage>(cls, "inputImage", "@\"JXImage\"");
  HV_NUMBER_IVAR(JXNoiseReduction, inputNoiseLevel);
  HV_NUMBER_IVAR(JXNoiseReduction, inputSharpness);
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXNoiseReduction::outputImage>());
  HV_REGION_METHOD(JXNoiseReduction);
})
MR_DEFINE_CLASS(JXRAWSharpen, JXFilter, [](MRClass* cls) {
  MRAddIvar<&JXRAWSharpen::inputImage>(cls, "inputImage", "@\"JXImage\"");
  HV_NUMBER_IVAR(JXRAWSharpen, inputSharpness);
  HV_NUMBER_IVAR(JXRAWSharpen, inputChrominanceSoftness);
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXRAWSharpen::outputImage>());
  HV_REGION_METHOD(JXRAWSharpen);
})
MR_DEFINE_CLASS(JXHomomorphicSharpen, JXFilter, [](MRClass* cls) {
  MRAddIvar<&JXHomomorphicSharpen::inputImage>(cls, "inputImage", "@\"JXImage\"");
  HV_NUMBER_IVAR(JXHomomorphicSharpen, inputRadius);
  HV_NUMBER_IVAR(JXHomomorphicSharpen, inputIntensity);
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXHomomorphicSharpen::outputImage>());
})
#undef HV_NUMBER_IVAR
#undef HV_REGION_METHOD

namespace {

// in + k · (in − blur), on all four premultiplied components.
const char kSharpen[] =
    "kernel vec4 sharpen(sampler image, sampler blurred, float k) {\n"
    "  vec4 c = sample(image, samplerCoord(image));\n"
    "  vec4 b = sample(blurred, samplerCoord(blurred));\n"
    "  return c + k * (c - b);\n"
    "}\n";

// The four axial linear taps offsets.x away weighted w.x and the four
// diagonal ones at (±offsets.y, ±offsets.y) weighted w.y; the centre is
// added by the merge.
const char kSharpenLuminanceBlur[] =
    "kernel vec4 sharpenLuminanceBlur(sampler src, vec2 offsets, vec2 w) {\n"
    "  vec2 p = destCoord();\n"
    "  vec2 a = vec2(offsets.x, 0.0), a2 = vec2(0.0, offsets.x);\n"
    "  vec2 g = vec2(offsets.y, offsets.y), g2 = vec2(offsets.y, -offsets.y);\n"
    "  vec4 axial = sample(src, samplerTransform(src, p + a)) + sample(src, samplerTransform(src, p - a)) +\n"
    "               sample(src, samplerTransform(src, p + a2)) + sample(src, samplerTransform(src, p - a2));\n"
    "  vec4 diagonal = sample(src, samplerTransform(src, p + g)) + sample(src, samplerTransform(src, p - g)) +\n"
    "                  sample(src, samplerTransform(src, p + g2)) + sample(src, samplerTransform(src, p - g2));\n"
    "  return w.x * axial + w.y * diagonal;\n"
    "}\n";

// The merge of the luminance filters: the pixel c and its blur b as
// (Y, R − Y, B − Y) with Y = dot(rgb, luma); each component's detail
// scaled by the amount, o = b' + amount · (c' − b'); then R = o.x + o.y,
// B = o.x + o.z and G = g.x · o.x / luma.g + g.y · R + g.z · B (g the
// green-from-luma weights), so Y is o.x. Alpha is the pixel's.
#define HV_LUMA_MERGE                                                      \
  "  vec3 v = vec3(dot(c.rgb, luma.rgb), c.r, c.b);\n"                     \
  "  vec3 vb = vec3(dot(b.rgb, luma.rgb), b.r, b.b);\n"                    \
  "  v = vec3(v.x, v.y - v.x, v.z - v.x);\n"                               \
  "  vb = vec3(vb.x, vb.y - vb.x, vb.z - vb.x);\n"                         \
  "  vec3 o = vb + amount * (v - vb);\n"                                   \
  "  float r = o.x + o.y;\n"                                               \
  "  float bl = o.x + o.z;\n"                                              \
  "  float gr = green.x * o.x / luma.g + green.y * r + green.z * bl;\n"    \
  "  return vec4(r, gr, bl, c.a);\n"

// The blur pass leaves out the centre tap, so it is added here before the merge. The weights 4 ·
// 0.10909 + 4 · 0.11493 + 0.10390 come to 1, so a flat area has b equal to c and passes unchanged.
const char kSharpenLuminanceMerge[] =
    "kernel vec4 sharpenLuminanceMerge(sampler image, sampler blurred, float centre, vec3 amount, vec4 luma,\n"
    "                                  vec3 green) {\n"
    "  vec4 c = sample(image, samplerCoord(image));\n"
    "  vec4 b = sample(blurred, samplerCoord(blurred)) + centre * c;\n" HV_LUMA_MERGE "}\n";

// Here the blurred image is already complete, so unlike the luminance merge no centre share is
// added. Adding one would brighten b and shift every flat area.
const char kSharpenRAWMerge[] =
    "kernel vec4 sharpenRAWMerge(sampler image, sampler blurred, vec3 amount, vec4 luma, vec3 green) {\n"
    "  vec4 c = sample(image, samplerCoord(image));\n"
    "  vec4 b = sample(blurred, samplerCoord(blurred));\n" HV_LUMA_MERGE "}\n";
#undef HV_LUMA_MERGE

// Half size: destination point p covers the source's 2 × 2 pixels about
// 2p; four linear samples at 2p + (±1, ±1) average the 4 × 4 pixels that
// add one of margin on every side.
const char kDownsampleBlockRAW[] =
    "kernel vec4 downsampleBlockRAW(sampler src) {\n"
    "  vec2 q = 2.0 * destCoord();\n"
    "  return 0.25 * (sample(src, samplerTransform(src, q + vec2(-1.0, -1.0))) +\n"
    "                 sample(src, samplerTransform(src, q + vec2(1.0, -1.0))) +\n"
    "                 sample(src, samplerTransform(src, q + vec2(-1.0, 1.0))) +\n"
    "                 sample(src, samplerTransform(src, q + vec2(1.0, 1.0))));\n"
    "}\n";
// Half size: the 2 × 2 pixels about 2p weighted 1/2 and the pairs two
// pixels out along each axis (linear samples at 2p ± (2, 0), 2p ± (0, 2))
// 1/8 each: a cross reaching two pixels beyond the block.
const char kDownsampleCrossRAW[] =
    "kernel vec4 downsampleCrossRAW(sampler src) {\n"
    "  vec2 q = 2.0 * destCoord();\n"
    "  return 0.5 * sample(src, samplerTransform(src, q)) +\n"
    "         0.125 * (sample(src, samplerTransform(src, q + vec2(2.0, 0.0))) +\n"
    "                  sample(src, samplerTransform(src, q - vec2(2.0, 0.0))) +\n"
    "                  sample(src, samplerTransform(src, q + vec2(0.0, 2.0))) +\n"
    "                  sample(src, samplerTransform(src, q - vec2(0.0, 2.0))));\n"
    "}\n";

// The unpremultiplied colour u to L = (log(u + e) − log e) / (log(1 + e) −
// log e), e = 0.01, which maps [0, 1] onto [0, 1]; premultiplied again by
// the pixel's alpha. sharpenExp sharpens L (l + k · (l − blurred l)) and
// maps back: u = exp(L · D + log e) − e, D = log(1 + e) − log e.
const char kLogSpace[] =
    "kernel vec4 logSpace(sampler src) {\n"
    "  vec4 u = unpremultiply(sample(src, samplerCoord(src)));\n"
    "  vec3 l = (log(u.rgb + vec3(0.01)) + vec3(4.605170186)) / 4.615120517;\n"
    "  return premultiply(vec4(l, u.a));\n"
    "}\n";
// Detail is a difference of logarithms, so equal brightness ratios are sharpened about equally in
// shadows and highlights. The result is not clamped: v = 1.1 gives exp(0.4715) − 0.01 ≈ 1.592,
// while a very negative v approaches −0.01 and never falls below it. Alpha comes from the
// unblurred image.
const char kSharpenExp[] =
    "kernel vec4 sharpenExp(sampler image, sampler blurred, float k) {\n"
    "  vec4 l = unpremultiply(sample(image, samplerCoord(image)));\n"
    "  vec4 lb = unpremultiply(sample(blurred, samplerCoord(blurred)));\n"
    "  vec3 v = l.rgb + k * (l.rgb - lb.rgb);\n"
    "  vec3 u = exp(v * 4.615120517 - vec3(4.605170186)) - vec3(0.01);\n"
    "  return premultiply(vec4(u, l.a));\n"
    "}\n";

// Each source text needs a slot of its own; two sources sharing one would get whichever kernel was
// stored first.
std::atomic<JXKernel*> sharpenSlot{nullptr}, lumBlurSlot{nullptr}, lumMergeSlot{nullptr}, rawMergeSlot{nullptr},
    blockSlot{nullptr}, crossSlot{nullptr}, logSlot{nullptr}, expSlot{nullptr};

// The weights add up to 1, so a grey pixel has Y equal to its components and zero colour
// differences. The fourth component only fills the kernels' vec4 parameter; they read luma.rgb and
// luma.g.
Ref<JXVector> lumaWeights() { return JXVector::vectorWithX(0.299, 0.587, 0.114, 0); }
// The last two are −0.299 / 0.587 and −0.114 / 0.587, which solves the luma equation for green.
// They must change together with lumaWeights. For a grey of 0.5: 0.5 / 0.587 − 0.5094 · 0.5 −
// 0.1942 · 0.5 = 0.5.
Ref<JXVector> greenFromLuma() { return JXVector::vectorWithX(1, -0.5093696763202726, -0.19420783645655879); }
// x is the axial distance, y the diagonal one. A linear sample 1.2912 away mixes the pixel one
// step off (0.7088) with the one two steps off (0.2912), which is why the region methods grow by
// 2.
Ref<JXVector> tapOffsets() { return JXVector::vectorWithX(1.2912, 1.2921); }

// The string is made once and deliberately leaked, so the raw pointer stays valid in the argument
// lists without an owner.
MRObject* definitionKey() {
  static MRString* const key = S(kJXApplyOptionDefinition).leak();
  return key;
}

// Describes one number input. hasMin adds a hard minimum of 0 to the slider's lower end; without
// it only the slider starts at 0 and negative values remain legal. There is no hard maximum in
// either case.
Ref<MRDictionary> entry(const char* type, double def, double identity, bool hasMin, double sliderMax) {
  if (hasMin)
    return filter_support::numberAttributes(type, {{kJXAttributeDefault, def},
                                                   {kJXAttributeIdentity, identity},
                                                   {kJXAttributeMin, 0},
                                                   {kJXAttributeSliderMin, 0},
                                                   {kJXAttributeSliderMax, sliderMax}});
  // No kJXAttributeMin here, so a caller may go below the slider's range.
  return filter_support::numberAttributes(
      type, {{kJXAttributeDefault, def}, {kJXAttributeIdentity, identity}, {kJXAttributeSliderMin, 0},
             {kJXAttributeSliderMax, sliderMax}});
}

Ref<MRDictionary> pairs(const char* k1, const Ref<MRDictionary>& v1, const char* k2, const Ref<MRDictionary>& v2) {
  return MRDictionary::dictionaryWithPairs({{S(k1).get(), v1.get()}, {S(k2).get(), v2.get()}});
}

}  // namespace

// The intensity has no hard minimum: a negative one softens, and −1 yields exactly the blurred
// copy, since c − (c − b) = b.
Ref<MRDictionary> JXUnsharpMask::customAttributes() const {
  return pairs("inputRadius", entry(kJXAttributeTypeDistance, 2.5, 0, true, 100), "inputIntensity",
               entry(kJXAttributeTypeScalar, 0.5, 0, false, 1));
}
// Without a hard minimum the sharpness may be negative; at −1 the luminance amount is 0 and the
// luminance becomes that of the blur.
Ref<MRDictionary> JXSharpenLuminance::customAttributes() const {
  return MRDictionary::dictionaryWithPairs(
      {{S("inputSharpness").get(), entry(kJXAttributeTypeScalar, 0.4, 0, false, 2).get()}});
}
Ref<MRDictionary> JXNoiseReduction::customAttributes() const {
  return pairs("inputNoiseLevel", entry(kJXAttributeTypeScalar, 0.02, 0, true, 0.1), "inputSharpness",
               entry(kJXAttributeTypeScalar, 0.4, 0, true, 2));
}
// The default softness of 0.9 leaves a tenth of the chrominance detail, so the defaults change
// colour edges as well as luminance.
Ref<MRDictionary> JXRAWSharpen::customAttributes() const {
  return pairs("inputSharpness", entry(kJXAttributeTypeScalar, 0.4, 0, true, 2), "inputChrominanceSoftness",
               entry(kJXAttributeTypeScalar, 0.9, 0, true, 1));
}
Ref<MRDictionary> JXHomomorphicSharpen::customAttributes() const {
  return pairs("inputRadius", entry(kJXAttributeTypeDistance, 2.5, 0, true, 100), "inputIntensity",
               entry(kJXAttributeTypeScalar, 0.5, 0, true, 1));
}

// Identity: |intensity| < 0.001 in single precision.
MRObject* JXUnsharpMask::outputImage() {
  // Checked before the tolerance test and before a sampler is made, so a non-finite input number
  // never reaches the kernel.
  if (filter_support::hasNonFiniteNumber(this)) return autoreleased(inputImage);
  if (withinTolerance(floatOf(inputIntensity.get()))) return autoreleased(inputImage);
  Ref<JXSampler> s0 = plain(inputImage.get());
  // With no radius set, blurred returns an ordinary sampler; c − b is then zero and the result
  // equals the input whatever the intensity.
  Ref<JXSampler> s1 = blurred(inputImage.get(), inputRadius.get());
  // The output keeps the shape of the unblurred sampler, so the spread of the blur does not
  // enlarge the image.
  Ref<JXFilterShape> d = definitionOf(s0.get());
  return autoreleased(apply(JXFilterKernelFromSource(kSharpen, &sharpenSlot),
                            {s0.get(), s1.get(), inputIntensity.get(), definitionKey(), d.get(), nullptr}));
}

// Identity: |sharpness| < 0.001.
MRObject* JXSharpenLuminance::outputImage() {
  if (filter_support::hasNonFiniteNumber(this)) return autoreleased(inputImage);
  const float s = floatOf(inputSharpness.get());
  if (withinTolerance(s)) return autoreleased(inputImage);
  // Only luminance gets s + 1; an amount of 1 makes o = b' + (c' − b') = c', which keeps both
  // colour differences. With s = 0.4, a pixel of Y 0.5 over a blur of 0.4 becomes 0.4 + 1.4 · 0.1
  // = 0.54.
  Ref<JXVector> amount = JXVector::vectorWithX(static_cast<double>(s + 1.0f), 1, 1);
  Ref<JXVector> weights = JXVector::vectorWithX(0.10908890912532807, 0.11493492751121522);
  // The ninth weight goes to the merge rather than to the blur pass. It belongs with the two
  // above: changing one without the others breaks the sum of 1 and shifts the brightness.
  Ref<MRNumber> centre = MRNumber::numberWithFloat(0.1039047f);
  // Clamping repeats the border pixels for taps that fall outside the image; otherwise transparent
  // black would enter the blur and leave a false edge. The fractional offsets also need linear
  // filtering.
  Ref<JXSampler> src = clampLinear(inputImage.get());
  Ref<JXFilterShape> d = inputImage ? inputImage->definition() : Ref<JXFilterShape>();
  // The user info marks this as the blur pass, so that regionOf asks for the two extra pixels. The
  // object only has to be non-null here.
  Ref<JXImage> b = apply(JXFilterKernelFromSource(kSharpenLuminanceBlur, &lumBlurSlot),
                         {src.get(), tapOffsets().get(), weights.get(), S(kJXApplyOptionUserInfo).get(),
                          markerBlur(), definitionKey(), d.get(), nullptr},
                         MR_SELECTOR("regionOf:destRect:userInfo:"));
  Ref<JXSampler> si = plain(inputImage.get()), sb = plain(b.get());
  // No user info is passed, so regionOf returns the destination itself: the merge reads both
  // samplers at their own coordinates.
  return autoreleased(apply(JXFilterKernelFromSource(kSharpenLuminanceMerge, &lumMergeSlot),
                            {si.get(), sb.get(), centre.get(), amount.get(), lumaWeights().get(),
                             greenFromLuma().get(), definitionKey(), d.get(), nullptr},
                            MR_SELECTOR("regionOf:destRect:userInfo:")));
}

// The sampler index can be ignored because the blur has one sampler and the merge needs the same
// region of both of its samplers.
DXRect JXSharpenLuminance::regionOf(int32_t, DXRect r, MRObject* userInfo) {
  return userInfo ? grown(r, 2, 2) : r;
}

// No identity shortcut. t = (s + 1) / −0.02f in double precision, rounded
// to single; P = (−s − t·n, t / 3, −s) for n > 0, else (−s, 0, −s).
MRObject* JXNoiseReduction::outputImage() {
  if (filter_support::hasNonFiniteNumber(this)) return autoreleased(inputImage);
  const float s = floatOf(inputSharpness.get());
  const float n = floatOf(inputNoiseLevel.get());
  // By the formula above, the defaults s = 0.4 and n = 0.02 give t = −70 and P ≈ (1.0, −23.33,
  // −0.4).
  Ref<JXVector> P = JXNoiseReductionParameters(s, n);
  // The same nine-tap weights as in JXSharpenLuminance, but with the centre as third component,
  // because this single kernel does blur and merge together.
  Ref<JXVector> weights = JXVector::vectorWithX(0.10908890912532807, 0.11493492751121522, 0.10390470414161683);
  Ref<JXSampler> src = clampLinear(inputImage.get());
  Ref<JXFilterShape> d = inputImage ? inputImage->definition() : Ref<JXFilterShape>();
  // The region goes with this application: another family applying the
  // same kernel object hands its own.
  return autoreleased(apply(JXNoiseReductionKernel(),
                            {src.get(), tapOffsets().get(), weights.get(), P.get(), definitionKey(), d.get(), nullptr},
                            MR_SELECTOR("regionOf:destRect:userInfo:")));
}

DXRect JXNoiseReduction::regionOf(int32_t, DXRect r, MRObject*) { return grown(r, 2, 2); }

// Identity: |sharpness| < 0.001 and |softness| < 0.001.
MRObject* JXRAWSharpen::outputImage() {
  if (filter_support::hasNonFiniteNumber(this)) return autoreleased(inputImage);
  const float s = floatOf(inputSharpness.get());
  const float c = floatOf(inputChrominanceSoftness.get());
  // Both must be negligible: with sharpness 0 the softness still changes the colour differences,
  // and the reverse.
  if (withinTolerance(s) && withinTolerance(c)) return autoreleased(inputImage);
  const MRSelector region = MR_SELECTOR("regionOf:destRect:userInfo:");
  Ref<JXFilterShape> d1 = inputImage ? inputImage->definition() : Ref<JXFilterShape>();
  // The shape is halved, then grown by one pixel, as a negative inset enlarges it: a width of 0 to
  // 100 becomes −1 to 51. The margin gives the later steps pixels beyond the border.
  if (d1) d1 = d1->transformBy(DXAffineTransformMakeScale(0.5, 0.5), false)->insetByX(-1, -1);
  Ref<JXSampler> s0 = clampLinear(inputImage.get());
  Ref<JXImage> h = apply(JXFilterKernelFromSource(kDownsampleBlockRAW, &blockSlot),
                         {s0.get(), S(kJXApplyOptionUserInfo).get(), markerDownsampleBlock(), definitionKey(),
                          d1.get(), nullptr},
                         region);
  // Without an image the first pass raised the nil-argument exception.
  if (!h || !inputImage) return nullptr;
  // Taken from the input itself, as the reduced images carry margins and their extents no longer
  // match it.
  const DXRect extent = inputImage->extent();
  Ref<JXFilterShape> d2 = h->definition();
  // Halved once more, now with two pixels of margin, which are eight pixels at full size.
  if (d2) d2 = d2->transformBy(DXAffineTransformMakeScale(0.5, 0.5), false)->insetByX(-2, -2);
  Ref<JXSampler> sh = clampLinear(h.get());
  Ref<JXImage> q = apply(JXFilterKernelFromSource(kDownsampleCrossRAW, &crossSlot),
                         {sh.get(), S(kJXApplyOptionUserInfo).get(), markerDownsampleCross(), definitionKey(),
                          d2.get(), nullptr},
                         region);
  // Two halvings are undone by one scale of 4, so the copy lines up with the input again; the crop
  // then removes the scaled margins.
  Ref<JXImage> u = q ? q->imageByApplyingTransform(DXAffineTransformMakeScale(4, 4)) : Ref<JXImage>();
  if (u) u = u->imageByCroppingToRect(extent);
  // Luminance detail is raised while both colour differences shrink toward the reduced copy: c =
  // 0.9 keeps 0.1 of their detail, c = 1 takes them wholly from the copy.
  Ref<JXVector> amount =
      JXVector::vectorWithX(static_cast<double>(1.0f + s), static_cast<double>(1.0f - c), static_cast<double>(1.0f - c));
  Ref<JXSampler> si = plain(inputImage.get()), su = plain(u.get());
  Ref<JXFilterShape> d = inputImage->definition();
  return autoreleased(apply(JXFilterKernelFromSource(kSharpenRAWMerge, &rawMergeSlot),
                            {si.get(), su.get(), amount.get(), lumaWeights().get(), greenFromLuma().get(),
                             definitionKey(), d.get(), nullptr},
                            region));
}

// Maps a destination rectangle to the source pixels a pass reads. Markers are compared by pointer,
// which works because each marker function returns one lasting object; a different string with
// equal text would reach the last branch.
DXRect JXRAWSharpen::regionOf(int32_t, DXRect r, MRObject* userInfo) {
  // Halving reads twice the area plus the kernel's margin: a destination of 0 to 10 needs −1 to 21
  // here, and −2 to 22 for the cross, whose taps reach one pixel further.
  if (userInfo == markerDownsampleBlock())
    return DXRectMake(2 * r.origin.x - 1, 2 * r.origin.y - 1, 2 * r.size.width + 2, 2 * r.size.height + 2);
  if (userInfo == markerDownsampleCross())
    return DXRectMake(2 * r.origin.x - 2, 2 * r.origin.y - 2, 2 * r.size.width + 4, 2 * r.size.height + 4);
  // The merge passes no user info and reads each sampler at its own point.
  if (userInfo == nullptr) return r;
  return grown(r, 2, 2);
}

// Identity: |intensity| < 0.001. The logarithmic image is RGBA float: at
// 8 bits its steps would cost several levels of the result.
MRObject* JXHomomorphicSharpen::outputImage() {
  if (filter_support::hasNonFiniteNumber(this)) return autoreleased(inputImage);
  if (withinTolerance(floatOf(inputIntensity.get()))) return autoreleased(inputImage);
  Ref<JXSampler> s0 = plain(inputImage.get());
  Ref<JXFilterShape> d0 = definitionOf(s0.get());
  // The logarithmic image must exist before the blur, since the blur has to average logarithms for
  // the difference in sharpenExp to be a ratio of brightnesses.
  Ref<JXImage> l = apply(JXFilterKernelFromSource(kLogSpace, &logSlot),
                         {s0.get(), definitionKey(), d0.get(), S(kJXApplyOptionFormat).get(), floatFormat(), nullptr});
  Ref<JXSampler> s1 = plain(l.get());
  // Blurs the logarithmic image, not the input; without a radius it equals s1 and the exponential
  // merely undoes the logarithm.
  Ref<JXSampler> s2 = blurred(l.get(), inputRadius.get());
  Ref<JXFilterShape> d1 = definitionOf(s1.get());
  return autoreleased(apply(JXFilterKernelFromSource(kSharpenExp, &expSlot),
                            {s1.get(), s2.get(), inputIntensity.get(), definitionKey(), d1.get(), nullptr}));
}
