/*
 * Changes an image's chroma from its neighbourhood while each output pixel keeps the luma and
 * alpha of its input pixel. Every outputImage wraps the input in a sampler, chains one or more
 * kernels through apply and hands back the last image autoreleased. The kernels that read
 * neighbouring pixels are applied with a region selector, which the filter's class has to register
 * in its MR_DEFINE_CLASS block under the same text. Two of the blurs share one nine-tap kernel and
 * differ in offsets and weights, while the Gaussian one leaves the blurring to JXGaussianBlur and
 * then restores the luma. The kernel slots at file scope are the state the filters have in common.
 */
#include "filters/processing/sharpen/jx_chroma_blurs.h"

#include <atomic>

#include "filters/filter_support.h"
#include "filters/kernel_slot.h"
#include "filters/processing/jx_gaussian_blur.h"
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
using namespace sharpen_support;

// Registers a blur with one number input. INPUT serves both as the member pointer and, stringized,
// as the ivar name, so the key used by name and the C++ field cannot drift apart. The selector
// text is the one the blurs pass to apply; each class binds it to its own METHOD, so the same
// selector can answer with a different margin per class.
#define HV_CHROMA_CLASS(NAME, INPUT, METHOD)                                                \
  MR_DEFINE_CLASS(NAME, JXFilter, [](MRClass* cls) {                                        \
    MRAddIvar<&NAME::inputImage>(cls, "inputImage", "@\"JXImage\"");                         \
    MRAddIvar<&NAME::INPUT>(cls, #INPUT, "@\"MRNumber\"");                                   \
    cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&NAME::outputImage>());      \
    cls->addMethod(MR_SELECTOR("cheapChromaBlurROI:destRect:userInfo:"),                    \
                   MRImplementation<&NAME::METHOD>());                                      \
  })

// Written out by hand because this filter has no number input and its region method goes by
// another selector than the blurs'.
MR_DEFINE_CLASS(JXSmallChromaMorphologyMinimum, JXFilter, [](MRClass* cls) {
  MRAddIvar<&JXSmallChromaMorphologyMinimum::inputImage>(cls, "inputImage", "@\"JXImage\"");
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXSmallChromaMorphologyMinimum::outputImage>());
  // This text has to stay equal to the selector that outputImage passes with the morphology
  // kernel.
  cls->addMethod(MR_SELECTOR("smallChromaMorphologyMinimumROI:destRect:userInfo:"),
                 MRImplementation<&JXSmallChromaMorphologyMinimum::smallChromaMorphologyMinimumROI>());
})
HV_CHROMA_CLASS(JXSmallCircularChromaBlur, inputAmount, cheapChromaBlurROI)
HV_CHROMA_CLASS(JXFlat3X3ChromaBlur, inputAmount, cheapChromaBlurROI)
HV_CHROMA_CLASS(JXFlat5X5ChromaBlur, inputAmount, cheapChromaBlurROI)
#undef HV_CHROMA_CLASS
MR_DEFINE_CLASS(JXGaussianChromaBlurMinimum, JXFilter, [](MRClass* cls) {
  // No region method is registered here: the one kernel this class applies itself reads both
  // samplers at the output pixel's own position.
  MRAddIvar<&JXGaussianChromaBlurMinimum::inputImage>(cls, "inputImage", "@\"JXImage\"");
  MRAddIvar<&JXGaussianChromaBlurMinimum::inputRadius>(cls, "inputRadius", "@\"MRNumber\"");
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXGaussianChromaBlurMinimum::outputImage>());
})

namespace {

// Luma of the NTSC matrix; chroma of a colour u is u − luma(u).
#define HV_LUMA "vec3(0.299, 0.587, 0.114)"

// YIQC: the unpremultiplied colour's Y, and I and Q moved into [0, 1]
// (0.5 + I · 0.5 / 0.595716, 0.5 + Q · 0.5 / 0.522591: the largest
// magnitudes of I and Q over the RGB cube), premultiplied again.
const char kRGBToYIQC[] =
    "kernel vec4 convertFromRGBToYIQC(sampler src) {\n"
    "  vec4 u = unpremultiply(sample(src, samplerCoord(src)));\n"
    "  float y = dot(u.rgb, vec3(0.299, 0.587, 0.114));\n"
    "  float i = 0.5 + 0.8393261218 * dot(u.rgb, vec3(0.595716, -0.274453, -0.321263));\n"
    "  float q = 0.5 + 0.9567711652 * dot(u.rgb, vec3(0.211456, -0.522591, 0.311135));\n"
    "  return premultiply(vec4(y, i, q, u.a));\n"
    "}\n";

// One neighbour of the morphology: its chroma replaces the best so far
// when its magnitude (I and Q about their centre) is smaller; clear
// neighbours never win.
#define HV_CANDIDATE(DX, DY)                                                               \
  "  u = unpremultiply(sample(src, samplerTransform(src, p + vec2(" DX ", " DY "))));\n"  \
  "  m = (u.g - 0.5) * (u.g - 0.5) + (u.b - 0.5) * (u.b - 0.5) + 100.0 * (1.0 - step(0.000001, u.a));\n" \
  "  t = 1.0 - step(bm, m);\n"                                                             \
  "  best = mix(best, u.gb, t);\n"                                                         \
  "  bm = mix(bm, m, t);\n"

// The centre's Y and alpha with the least saturated chroma of the 3 × 3
// neighbourhood (the centre first, so it wins ties).
const char kSmallChromaMorphologyMinimum[] =
    "kernel vec4 smallChromaMorphologyMinimum(sampler src) {\n"
    "  vec2 p = destCoord();\n"
    "  vec4 c = unpremultiply(sample(src, samplerTransform(src, p)));\n"
    "  vec2 best = c.gb;\n"
    "  float bm = (c.g - 0.5) * (c.g - 0.5) + (c.b - 0.5) * (c.b - 0.5);\n"
    "  vec4 u;\n"
    "  float m;\n"
    "  float t;\n" HV_CANDIDATE("-1.0", "-1.0") HV_CANDIDATE("0.0", "-1.0") HV_CANDIDATE("1.0", "-1.0")
        HV_CANDIDATE("-1.0", "0.0") HV_CANDIDATE("1.0", "0.0") HV_CANDIDATE("-1.0", "1.0")
            HV_CANDIDATE("0.0", "1.0") HV_CANDIDATE("1.0", "1.0")
    "  return premultiply(vec4(c.r, best, c.a));\n"
    "}\n";
#undef HV_CANDIDATE

// YIQC back to RGB by the inverse NTSC matrix, with the input pixel's
// luma and alpha.
const char kYIQCToRGB[] =
    "kernel vec4 convertFromYIQCToRGB(sampler morphology, sampler image) {\n"
    "  vec4 m = unpremultiply(sample(morphology, samplerCoord(morphology)));\n"
    "  vec4 u = unpremultiply(sample(image, samplerCoord(image)));\n"
    "  vec3 yiq = vec3(dot(u.rgb, " HV_LUMA "), (m.g - 0.5) / 0.8393261218, (m.b - 0.5) / 0.9567711652);\n"
    "  vec3 rgb = vec3(dot(yiq, vec3(1.0, 0.95629572, 0.621024416)), dot(yiq, vec3(1.0, -0.272122099, -0.647380597)),\n"
    "                  dot(yiq, vec3(1.0, -1.106989017, 1.704614998)));\n"
    "  return premultiply(vec4(rgb, u.a));\n"
    "}\n";

// The pixel c's unpremultiplied colour u with its chroma moved by the
// amount toward the chroma of the blur b (unpremultiplied: the
// alpha-weighted mean colour); luma and alpha kept.
#define HV_CHROMA_MIX                                                                  \
  "  vec3 u = unpremultiply(c).rgb;\n"                                                 \
  "  vec3 a = unpremultiply(b).rgb;\n"                                                 \
  "  vec3 ca = a - vec3(dot(a, " HV_LUMA "));\n"                                       \
  "  vec3 cu = u - vec3(dot(u, " HV_LUMA "));\n"                                       \
  "  return premultiply(vec4(u + amount * (ca - cu), c.a));\n"

// The nine samples are summed premultiplied, so a clear neighbour adds neither colour nor alpha
// and cannot tint the mean. Dividing by 9 keeps b a valid premultiplied colour, and the later
// unpremultiply gives the alpha-weighted mean. The luma weights sum to 1, so the chroma difference
// that gets added has luma 0: at amount 1 the pixel ends with its own luma plus the mean's chroma,
// at 0.5 it goes half way.
const char kCheapChromaBlur1[] =
    "kernel vec4 cheapChromaBlur1(sampler src, float amount) {\n"
    "  vec2 p = destCoord();\n"
    "  vec4 c = sample(src, samplerTransform(src, p));\n"
    "  vec4 b = c;\n"
    "  b += sample(src, samplerTransform(src, p + vec2(-1.0, -1.0))) + sample(src, samplerTransform(src, p + vec2(0.0, -1.0)));\n"
    "  b += sample(src, samplerTransform(src, p + vec2(1.0, -1.0))) + sample(src, samplerTransform(src, p + vec2(-1.0, 0.0)));\n"
    "  b += sample(src, samplerTransform(src, p + vec2(1.0, 0.0))) + sample(src, samplerTransform(src, p + vec2(-1.0, 1.0)));\n"
    "  b += sample(src, samplerTransform(src, p + vec2(0.0, 1.0))) + sample(src, samplerTransform(src, p + vec2(1.0, 1.0)));\n"
    "  b = b / 9.0;\n" HV_CHROMA_MIX "}\n";

// Nine linear taps: the centre weighted w.z, four axial taps offsets.x out
// weighted w.x, four diagonal ones at (±offsets.y, ±offsets.y) weighted w.y.
const char kCheapChromaBlur2[] =
    "kernel vec4 cheapChromaBlur2(sampler src, vec2 offsets, vec3 w, float amount) {\n"
    "  vec2 p = destCoord();\n"
    "  vec4 c = sample(src, samplerTransform(src, p));\n"
    "  vec2 x = vec2(offsets.x, 0.0), x2 = vec2(0.0, offsets.x);\n"
    "  vec2 g = vec2(offsets.y, offsets.y), g2 = vec2(offsets.y, -offsets.y);\n"
    "  vec4 axial = sample(src, samplerTransform(src, p + x)) + sample(src, samplerTransform(src, p - x)) +\n"
    "               sample(src, samplerTransform(src, p + x2)) + sample(src, samplerTransform(src, p - x2));\n"
    "  vec4 diagonal = sample(src, samplerTransform(src, p + g)) + sample(src, samplerTransform(src, p - g)) +\n"
    "                  sample(src, samplerTransform(src, p + g2)) + sample(src, samplerTransform(src, p - g2));\n"
    "  vec4 b = w.z * c + w.x * axial + w.y * diagonal;\n" HV_CHROMA_MIX "}\n";
#undef HV_CHROMA_MIX

// The luma of the first image with the chroma of the second, the first's
// alpha.
const char kMixLuminanceIn[] =
    "kernel vec4 mixLuminanceIn(sampler image, sampler blurred) {\n"
    "  vec4 c = sample(image, samplerCoord(image));\n"
    "  vec3 u = unpremultiply(c).rgb;\n"
    "  vec3 a = unpremultiply(sample(blurred, samplerCoord(blurred))).rgb;\n"
    "  return premultiply(vec4(a + vec3(dot(u, " HV_LUMA ") - dot(a, " HV_LUMA ")), c.a));\n"
    "}\n";
#undef HV_LUMA

// One slot per kernel source, its address passed along with that source on each use. blur2Slot
// serves both nine-tap filters because they run the same source with different arguments. A new
// kernel needs a slot of its own.
std::atomic<JXKernel*> toYIQCSlot{nullptr}, morphologySlot{nullptr}, fromYIQCSlot{nullptr}, blur1Slot{nullptr},
    blur2Slot{nullptr}, mixSlot{nullptr};

// The option key that precedes a shape in the argument lists. The string is made once, on first
// use, and its reference is given up on purpose, so the raw pointer stays valid for later calls
// without a Ref to hold it.
MRObject* definitionKey() {
  static MRString* const key = S(kJXApplyOptionDefinition).leak();
  return key;
}

// Describes a filter's one number input as a dictionary with a single key. Identity, minimum and
// slider minimum are fixed at 0, so this suits inputs for which 0 means unchanged. For example, a
// default of 3 and a sliderMax of 10 give a slider from 0 to 10 that starts at 3.
Ref<MRDictionary> oneEntry(const char* key, const char* type, double def, double sliderMax) {
  Ref<MRDictionary> e = filter_support::numberAttributes(type, {{kJXAttributeDefault, def},
                                                                {kJXAttributeIdentity, 0},
                                                                {kJXAttributeMin, 0},
                                                                {kJXAttributeSliderMin, 0},
                                                                {kJXAttributeSliderMax, sliderMax}});
  return MRDictionary::dictionaryWithPairs({{S(key).get(), e.get()}});
}

// cheapChromaBlur2 with the filter's taps over a linear sampler; the
// region method goes with the application.
Ref<JXImage> cheapBlur2(JXFilter* filter, JXImage* image, MRNumber* amount, double ox, double oy, double wa,
                        double wd, double wc) {
  // Linear sampling is essential here: the offsets are fractional, and a tap between pixels stands
  // for a weighted mean of its neighbours. With nearest sampling the taps would snap to single
  // pixels and the weights would no longer describe the intended blur.
  Ref<JXSampler> s = linear(image);
  // The output keeps the domain of the input, so the blur does not enlarge the image.
  Ref<JXFilterShape> d = definitionOf(s.get());
  // The order axial, diagonal, centre matches w.x, w.y and w.z in the kernel; swapping them
  // compiles but changes the blur.
  Ref<JXVector> offsets = JXVector::vectorWithX(ox, oy), weights = JXVector::vectorWithX(wa, wd, wc);
  // The arguments follow the kernel's signature (src, offsets, w, amount), then come the option
  // key with its shape and the closing nullptr. The selector goes to the filter passed in, so a
  // class that uses this helper must register cheapChromaBlurROI with a margin wide enough for its
  // offsets.
  return filter->apply(JXFilterKernelFromSource(kCheapChromaBlur2, &blur2Slot),
                       {s.get(), offsets.get(), weights.get(), amount, definitionKey(), d.get(), nullptr},
                       MR_SELECTOR("cheapChromaBlurROI:destRect:userInfo:"));
}

}  // namespace

// The identity of 0 agrees with the early return in outputImage, and the default of 1 replaces the
// pixel's chroma completely by the blurred one.
Ref<MRDictionary> JXSmallCircularChromaBlur::customAttributes() const {
  return oneEntry("inputAmount", kJXAttributeTypeScalar, 1, 1);
}
Ref<MRDictionary> JXFlat3X3ChromaBlur::customAttributes() const {
  return oneEntry("inputAmount", kJXAttributeTypeScalar, 1, 1);
}
Ref<MRDictionary> JXFlat5X5ChromaBlur::customAttributes() const {
  return oneEntry("inputAmount", kJXAttributeTypeScalar, 1, 1);
}
// Here the one input is a radius, not a strength: the chroma is replaced in full, and a radius of
// 0 is what leaves the image unchanged.
Ref<MRDictionary> JXGaussianChromaBlurMinimum::customAttributes() const {
  return oneEntry("inputRadius", kJXAttributeTypeScalar, 3, 10);
}

// No identity shortcut. The converted and the morphology images are RGBA
// float, so the chroma keeps its depth at low alpha.
MRObject* JXSmallChromaMorphologyMinimum::outputImage() {
  // This sampler is used twice: as the source of the conversion, and again in the last pass, which
  // takes luma and alpha from the untouched input.
  Ref<JXSampler> p0 = nearest(inputImage.get());
  Ref<JXFilterShape> d0 = definitionOf(p0.get());
  // Option pairs follow the kernel arguments, each a key and then its value, up to the nullptr
  // that ends the list.
  Ref<JXImage> c = apply(JXFilterKernelFromSource(kRGBToYIQC, &toYIQCSlot),
                         {p0.get(), definitionKey(), d0.get(), S(kJXApplyOptionFormat).get(), floatFormat(), nullptr});
  Ref<JXSampler> sc = nearest(c.get());
  Ref<JXFilterShape> dc = definitionOf(sc.get());
  // A negative inset grows the shape by one pixel on each side, since pixels just outside the
  // image still have neighbours inside it: a 100 × 100 domain becomes 102 × 102. The last pass is
  // defined over d0 again, so the extra ring does not reach the result.
  if (dc) dc = dc->insetByX(-1, -1);
  Ref<JXImage> m = apply(JXFilterKernelFromSource(kSmallChromaMorphologyMinimum, &morphologySlot),
                         {sc.get(), definitionKey(), dc.get(), S(kJXApplyOptionFormat).get(), floatFormat(), nullptr},
                         MR_SELECTOR("smallChromaMorphologyMinimumROI:destRect:userInfo:"));
  Ref<JXSampler> sm = nearest(m.get());
  // The order is morphology first, image second, as in the kernel's signature. Only chroma is read
  // from the morphology image; its Y is dropped in favour of the luma computed from p0. Both are
  // read at the output position, so no region selector is needed.
  return autoreleased(
      apply(JXFilterKernelFromSource(kYIQCToRGB, &fromYIQCSlot), {sm.get(), p0.get(), definitionKey(), d0.get(), nullptr}));
}

// The eight candidates lie at most one pixel away on either axis, so a 10 × 10 destination needs
// 12 × 12 source pixels. The kernel has a single sampler, which is why the index is ignored.
DXRect JXSmallChromaMorphologyMinimum::smallChromaMorphologyMinimumROI(int32_t, DXRect r, MRObject*) {
  return grown(r, 1, 1);
}

// Identity: an amount equal to 0 (also −0); NaN never takes it.
MRObject* JXSmallCircularChromaBlur::outputImage() {
  // Tested before the amount, because a NaN compares unequal to 0 and would pass the next line.
  if (filter_support::hasNonFiniteNumber(this)) return autoreleased(inputImage);
  if (floatOf(inputAmount.get()) == 0) return autoreleased(inputImage);
  // Four axial, four diagonal and one centre weight add up to about 1 (0.4364 + 0.4597 + 0.1039).
  // A small deviation does no harm to the colour, as it scales colour and alpha of the blur alike
  // and cancels when the kernel unpremultiplies.
  return autoreleased(cheapBlur2(this, inputImage.get(), inputAmount.get(), 1.2912, 1.2921, 0.10908890912532807,
                                 0.11493492751121522, 0.10390470414161683));
}

DXRect JXSmallCircularChromaBlur::cheapChromaBlurROI(int32_t, DXRect r, MRObject*) { return grown(r, 2, 2); }

MRObject* JXFlat5X5ChromaBlur::outputImage() {
  if (filter_support::hasNonFiniteNumber(this)) return autoreleased(inputImage);
  if (floatOf(inputAmount.get()) == 0) return autoreleased(inputImage);
  // Nine taps cover 25 equal pixels. An axial tap at 1.5 averages pixels 1 and 2, so 0.08 gives
  // each 0.04; a diagonal tap averages a 2 × 2 block, so 0.16 gives each 0.04; the centre has 0.04
  // itself. Together that is 0.32 + 0.64 + 0.04 = 1. Offset and weights depend on each other and
  // have to change together.
  return autoreleased(cheapBlur2(this, inputImage.get(), inputAmount.get(), 1.5, 1.5, 0.08, 0.16, 0.04));
}

// A tap at 1.5 blends the pixels 1 and 2 away, so the margin has to be 2 although the offset
// itself is smaller.
DXRect JXFlat5X5ChromaBlur::cheapChromaBlurROI(int32_t, DXRect r, MRObject*) { return grown(r, 2, 2); }

MRObject* JXFlat3X3ChromaBlur::outputImage() {
  if (filter_support::hasNonFiniteNumber(this)) return autoreleased(inputImage);
  if (floatOf(inputAmount.get()) == 0) return autoreleased(inputImage);
  // Nearest sampling suffices, since the offsets are whole pixels and land on pixel centres.
  Ref<JXSampler> s = nearest(inputImage.get());
  Ref<JXFilterShape> d = definitionOf(s.get());
  return autoreleased(apply(JXFilterKernelFromSource(kCheapChromaBlur1, &blur1Slot),
                            {s.get(), inputAmount.get(), definitionKey(), d.get(), nullptr},
                            MR_SELECTOR("cheapChromaBlurROI:destRect:userInfo:")));
}

// One pixel is enough here, unlike in the nine-tap filters, because the taps are whole pixels at
// distance 1 and are not interpolated.
DXRect JXFlat3X3ChromaBlur::cheapChromaBlurROI(int32_t, DXRect r, MRObject*) { return grown(r, 1, 1); }

// Identity: a radius equal to 0.
MRObject* JXGaussianChromaBlurMinimum::outputImage() {
  if (filter_support::hasNonFiniteNumber(this)) return autoreleased(inputImage);
  if (floatOf(inputRadius.get()) == 0) return autoreleased(inputImage);
  // Asks for the class record before the filter is created by its name, so keep this ahead of the
  // lookup.
  JXGaussianBlur::classRecord();
  Ref<JXFilter> blur = JXFilter::filterWithName_keysAndValues(
      S("JXGaussianBlur").get(), {S("inputImage").get(), inputImage.get(), S("inputRadius").get(), inputRadius.get(), nullptr});
  // Reading outputImage by key runs the blur. A missing filter leaves out null, and the
  // dynamic_cast below turns null, or an object that is not a JXImage, into a null image pointer.
  Ref<MRObject> out = blur ? blur->valueForKey(S("outputImage").get()) : Ref<MRObject>();
  Ref<JXSampler> si = nearest(inputImage.get()), sb = nearest(dynamic_cast<JXImage*>(out.get()));
  // A Gaussian blur can reach past the input's edge, so both domains are united. The kernel uses
  // the input's alpha, so where that is 0 the result stays clear whatever colour the blur has.
  Ref<JXFilterShape> d = unite(definitionOf(si.get()).get(), definitionOf(sb.get()).get());
  return autoreleased(apply(JXFilterKernelFromSource(kMixLuminanceIn, &mixSlot),
                            {si.get(), sb.get(), definitionKey(), d.get(), nullptr}));
}
