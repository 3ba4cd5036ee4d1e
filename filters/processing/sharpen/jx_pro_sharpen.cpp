/*
 * Sharpens luma by weighting the differences between successive blurs of it, and builds an edge
 * image that limits the sharpening or is shown by itself. Pixels go from RGB to YIQ, through a
 * chain of blur levels each made from the one before, into a combine kernel that changes Y alone,
 * and back to RGB. JXProSharpen uses six bands everywhere; JXProSharpenEdges uses three and mixes
 * the result over the input by the edge image; JXProSharpeningEdgesDisplay returns the edge image,
 * softened. The helpers apply their kernels through the calling filter, so that filter's class has
 * to register the region selectors they use.
 */
#include "filters/processing/sharpen/jx_pro_sharpen.h"

#include <atomic>
#include <cmath>

#include "filters/filter_support.h"
#include "filters/kernel_slot.h"
#include "helvin/JXFilterAttributes.h"
#include "helvin/JXFilterKeys.h"
#include "image/api/jx_kernel.h"
#include "platform/runtime/ivar.h"
#include "platform/runtime/message.h"

using filter_support::autoreleased;
using filter_support::floatOf;
using filter_support::S;
using namespace sharpen_support;

// The ivar name is the stringized member name, so the two cannot differ.
#define HV_NUMBER_IVAR(CLASS, NAME) MRAddIvar<&CLASS::NAME>(cls, #NAME, "@\"MRNumber\"")
// Registers the horizontal and vertical region methods of one blur spacing. N is pasted into the
// selector text and is also the template argument, so it has to be a plain literal: 4 gives
// horizBlur4ROI and vertBlur4ROI.
#define HV_LEVEL_METHODS(CLASS, N)                                                                   \
  cls->addMethod(MR_SELECTOR("horizBlur" #N "ROI:destRect:userInfo:"),                              \
                 MRImplementation<&CLASS::horizBlurROI<N>>());                                      \
  cls->addMethod(MR_SELECTOR("vertBlur" #N "ROI:destRect:userInfo:"), MRImplementation<&CLASS::vertBlurROI<N>>())
// For the classes that run edgesOf, whose last pass names this selector.
#define HV_EXPAND_METHOD(CLASS) \
  cls->addMethod(MR_SELECTOR("expandByOneROI:destRect:userInfo:"), MRImplementation<&CLASS::expandByOneROI>())

MR_DEFINE_CLASS(JXProSharpen, JXFilter, [](MRClass* cls) {
  MRAddIvar<&JXProSharpen::inputImage>(cls, "inputImage", "@\"JXImage\"");
  HV_NUMBER_IVAR(JXProSharpen, inputFalloff);
  HV_NUMBER_IVAR(JXProSharpen, inputSharpness);
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXProSharpen::outputImage>());
  // The spacings 1 to 32 are those outputImage passes to pyramidLevel as 1 << (i - 1) for i from 1
  // to 6. A further level there needs its pair of methods here.
  HV_LEVEL_METHODS(JXProSharpen, 1);
  HV_LEVEL_METHODS(JXProSharpen, 2);
  HV_LEVEL_METHODS(JXProSharpen, 4);
  HV_LEVEL_METHODS(JXProSharpen, 8);
  HV_LEVEL_METHODS(JXProSharpen, 16);
  HV_LEVEL_METHODS(JXProSharpen, 32);
})
MR_DEFINE_CLASS(JXProSharpenEdges, JXFilter, [](MRClass* cls) {
  MRAddIvar<&JXProSharpenEdges::inputImage>(cls, "inputImage", "@\"JXImage\"");
  HV_NUMBER_IVAR(JXProSharpenEdges, inputFalloff);
  HV_NUMBER_IVAR(JXProSharpenEdges, inputSharpness);
  HV_NUMBER_IVAR(JXProSharpenEdges, inputEdgeScale);
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXProSharpenEdges::outputImage>());
  // Three levels, hence the spacings 1, 2 and 4.
  HV_LEVEL_METHODS(JXProSharpenEdges, 1);
  HV_LEVEL_METHODS(JXProSharpenEdges, 2);
  HV_LEVEL_METHODS(JXProSharpenEdges, 4);
  HV_EXPAND_METHOD(JXProSharpenEdges);
})
MR_DEFINE_CLASS(JXProSharpeningEdgesDisplay, JXFilter, [](MRClass* cls) {
  MRAddIvar<&JXProSharpeningEdgesDisplay::inputImage>(cls, "inputImage", "@\"JXImage\"");
  HV_NUMBER_IVAR(JXProSharpeningEdgesDisplay, inputEdgeScale);
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXProSharpeningEdgesDisplay::outputImage>());
  // Used by two kinds of pass in this class: the edge search and the smallBlur passes, which both
  // read one pixel out.
  HV_EXPAND_METHOD(JXProSharpeningEdgesDisplay);
})
#undef HV_NUMBER_IVAR
#undef HV_LEVEL_METHODS
#undef HV_EXPAND_METHOD

namespace {

// Y0 + the sum of w_i · (Y_i − Y_(i+1)): each detail band of the pyramid
// (the difference of two successive levels) weighted; I, Q and alpha of
// the unblurred image. All weights 0 give back the first image.
const char kSharpenCombine6[] =
    "kernel vec4 sharpenCombine6(sampler s0, sampler s1, sampler s2, sampler s3, sampler s4, sampler s5,\n"
    "                            sampler s6, float w0, float w1, float w2, float w3, float w4, float w5) {\n"
    "  vec4 c = sample(s0, samplerCoord(s0));\n"
    "  float y1 = sample(s1, samplerCoord(s1)).r, y2 = sample(s2, samplerCoord(s2)).r;\n"
    "  float y3 = sample(s3, samplerCoord(s3)).r, y4 = sample(s4, samplerCoord(s4)).r;\n"
    "  float y5 = sample(s5, samplerCoord(s5)).r, y6 = sample(s6, samplerCoord(s6)).r;\n"
    "  float y = c.r + w0 * (c.r - y1) + w1 * (y1 - y2) + w2 * (y2 - y3) + w3 * (y3 - y4) + w4 * (y4 - y5) +\n"
    "            w5 * (y5 - y6);\n"
    "  return vec4(y, c.gba);\n"
    "}\n";
// The same sum over three bands. With equal weights w the inner levels cancel and it becomes Y0 +
// w · (Y0 − Y3), a plain unsharp mask; unequal weights favour some band widths over others. Y is
// not clamped.
const char kSharpenCombine3[] =
    "kernel vec4 sharpenCombine3(sampler s0, sampler s1, sampler s2, sampler s3, float w0, float w1, float w2) {\n"
    "  vec4 c = sample(s0, samplerCoord(s0));\n"
    "  float y1 = sample(s1, samplerCoord(s1)).r, y2 = sample(s2, samplerCoord(s2)).r;\n"
    "  float y3 = sample(s3, samplerCoord(s3)).r;\n"
    "  return vec4(c.r + w0 * (c.r - y1) + w1 * (y1 - y2) + w2 * (y2 - y3), c.gba);\n"
    "}\n";
// The input mixed toward the sharpened image by the edge mask's red.
const char kEdgeSharpenOverlay[] =
    "kernel vec4 edgeSharpenOverlay(sampler image, sampler sharpened, sampler edges) {\n"
    "  vec4 c = sample(image, samplerCoord(image));\n"
    "  vec4 s = sample(sharpened, samplerCoord(sharpened));\n"
    "  return mix(c, s, sample(edges, samplerCoord(edges)).r);\n"
    "}\n";
// The binomial (1, 2, 1) × (1, 2, 1) / 16 with taps d pixels apart.
const char kSmallBlur[] =
    "kernel vec4 smallBlur(sampler src, float d) {\n"
    "  vec2 p = destCoord();\n"
    "  vec2 x = vec2(d, 0.0), y = vec2(0.0, d);\n"
    "  vec4 s = 4.0 * sample(src, samplerTransform(src, p));\n"
    "  s += 2.0 * (sample(src, samplerTransform(src, p - x)) + sample(src, samplerTransform(src, p + x)) +\n"
    "              sample(src, samplerTransform(src, p - y)) + sample(src, samplerTransform(src, p + y)));\n"
    "  s += sample(src, samplerTransform(src, p - x - y)) + sample(src, samplerTransform(src, p + x - y)) +\n"
    "       sample(src, samplerTransform(src, p - x + y)) + sample(src, samplerTransform(src, p + x + y));\n"
    "  return s / 16.0;\n"
    "}\n";

// Slots for the kernels whose source stands above. The YIQ conversions and the two edge kernels
// come from functions and need none here.
std::atomic<JXKernel*> combine6Slot{nullptr}, combine3Slot{nullptr}, overlaySlot{nullptr}, smallBlurSlot{nullptr};

// Made once and deliberately leaked, so the raw pointer can go into argument lists for the life of
// the process.
MRObject* definitionKey() {
  static MRString* const key = S(kJXApplyOptionDefinition).leak();
  return key;
}

// The same pattern for the key that precedes floatFormat() in the lists.
MRObject* formatKey() {
  static MRString* const key = S(kJXApplyOptionFormat).leak();
  return key;
}

// Minimum and slider minimum are 0 for each input described here. The identity value is a
// description for users of the attributes; the outputImage methods do not compare their inputs
// with it.
Ref<MRDictionary> entry(double def, double identity, double sliderMax) {
  return filter_support::numberAttributes(kJXAttributeTypeScalar, {{kJXAttributeDefault, def},
                                                                   {kJXAttributeIdentity, identity},
                                                                   {kJXAttributeMin, 0},
                                                                   {kJXAttributeSliderMin, 0},
                                                                   {kJXAttributeSliderMax, sliderMax}});
}

// The YIQ form of the image (RGBA float) and its nearest sampler.
Ref<JXSampler> yiqOf(JXFilter* filter, JXSampler* p0) {
  // The conversion covers the input's own domain; growth, if there is some, begins with the blur
  // levels.
  Ref<JXFilterShape> d = definitionOf(p0);
  Ref<JXImage> y = filter->apply(rgbToYIQKernel(), {p0, definitionKey(), d.get(), formatKey(), floatFormat(), nullptr});
  return nearest(y.get());
}

// The RGB form of the combined image.
Ref<JXImage> rgbOf(JXFilter* filter, JXImage* combined) {
  // Takes its domain from the combined image, so whatever the blur levels added around the input
  // is carried over. No format is requested, unlike in the YIQ passes, which ask for float.
  Ref<JXSampler> sc = nearest(combined);
  Ref<JXFilterShape> d = definitionOf(sc.get());
  return filter->apply(yiqToRGBKernel(), {sc.get(), definitionKey(), d.get(), nullptr});
}

// The edge image: edgesPrep of the input, then findEdges with the gain 10
// to the power of the edge scale (in double precision, rounded to single),
// over the prepared image's domain, its region one pixel wider.
Ref<JXImage> edgesOf(JXFilter* filter, JXSampler* p0, const MRNumber* edgeScale) {
  // The sampler is passed in so that JXProSharpenEdges can read the same one again in its overlay.
  Ref<JXFilterShape> d0 = definitionOf(p0);
  Ref<JXImage> e = filter->apply(edgesPrepKernel(), {p0, definitionKey(), d0.get(), nullptr});
  Ref<JXSampler> pe = nearest(e.get());
  // The scale is an exponent: 1 gives a gain of 10, and the default of 1.2 about 15.85, so small
  // slider steps have a large effect.
  Ref<MRNumber> gain =
      MRNumber::numberWithFloat(static_cast<float>(std::pow(10.0, static_cast<double>(floatOf(edgeScale)))));
  Ref<JXFilterShape> de = definitionOf(pe.get());
  // The selector is looked for on the filter passed in, so each caller's class has to register
  // expandByOneROI.
  return filter->apply(findEdgesKernel(), {pe.get(), gain.get(), definitionKey(), de.get(), nullptr},
                       MR_SELECTOR("expandByOneROI:destRect:userInfo:"));
}

}  // namespace

// Sharpness 0 makes the six weights 0, whatever the falloff.
Ref<MRDictionary> JXProSharpen::customAttributes() const {
  return MRDictionary::dictionaryWithPairs(
      {{S("inputFalloff").get(), entry(0.6, 0.5, 1).get()}, {S("inputSharpness").get(), entry(0.6, 0, 1).get()}});
}
// The sharpness slider goes to 2 here, against 1 in JXProSharpen.
Ref<MRDictionary> JXProSharpenEdges::customAttributes() const {
  return MRDictionary::dictionaryWithPairs({{S("inputFalloff").get(), entry(0.69, 0.5, 1).get()},
                                            {S("inputSharpness").get(), entry(1.13, 0, 2).get()},
                                            {S("inputEdgeScale").get(), entry(1.2, 1, 5.5).get()}});
}
Ref<MRDictionary> JXProSharpeningEdgesDisplay::customAttributes() const {
  return MRDictionary::dictionaryWithPairs({{S("inputEdgeScale").get(), entry(1.2, 1, 5.5).get()}});
}

// No identity shortcut: every pass runs. w_i = s · f^i / (1 + f + … + f^5)
// in single precision, the powers by repeated multiplication.
MRObject* JXProSharpen::outputImage() {
  if (filter_support::hasNonFiniteNumber(this)) return autoreleased(inputImage);
  const float f = floatOf(inputFalloff.get()), s = floatOf(inputSharpness.get());
  // w[0] is the power 0 of the falloff and total starts at that 1, so the loop begins at index 1
  // and adds the five remaining powers. A falloff of 0 leaves the finest band alone.
  float w[6] = {1, 0, 0, 0, 0, 0};
  float p = f, total = 1;
  for (int i = 1; i < 6; i++) {
    w[i] = p;
    total += p;
    p = p * f;
  }
  // Dividing by the total makes the weights add up to the sharpness, so falloff shifts strength
  // between bands without changing the sum. With both inputs at 0.6 the total is 2.38336 and k
  // about 0.2517, and the weights run from 0.2517 and 0.1510 down to 0.0196.
  const float k = s / total;
  Ref<MRNumber> weights[6];
  for (int i = 0; i < 6; i++) weights[i] = MRNumber::numberWithFloat(w[i] * k);

  Ref<JXSampler> p0 = nearest(inputImage.get());
  // Six bands are differences of neighbours, so they need seven levels, the first being the
  // unblurred image.
  Ref<JXSampler> levels[7];
  levels[0] = yiqOf(this, p0.get());
  Ref<JXFilterShape> d = definitionOf(levels[0].get());
  for (int i = 1; i < 7; i++) {
    // Each level blurs the previous one with twice the spacing, so the order of the loop matters
    // and the reach grows quickly with few taps.
    levels[i] = pyramidLevel(this, levels[i - 1].get(), 1 << (i - 1));
    // The combine kernel reads all levels, so its domain has to include each of theirs.
    d = unite(d.get(), definitionOf(levels[i].get()).get());
  }
  // Seven samplers, then six weights, finest first, as in the kernel's signature. Float is
  // requested so that signed chroma and a Y pushed outside 0 to 1 survive until the conversion
  // back.
  Ref<JXImage> c = apply(JXFilterKernelFromSource(kSharpenCombine6, &combine6Slot),
                         {levels[0].get(), levels[1].get(), levels[2].get(), levels[3].get(), levels[4].get(),
                          levels[5].get(), levels[6].get(), weights[0].get(), weights[1].get(), weights[2].get(),
                          weights[3].get(), weights[4].get(), weights[5].get(), definitionKey(), d.get(), formatKey(),
                          floatFormat(), nullptr});
  return autoreleased(rgbOf(this, c.get()));
}

// k = s / ((f + 1) + f·f); weights (k, f·k, (f·f)·k), single precision.
MRObject* JXProSharpenEdges::outputImage() {
  if (filter_support::hasNonFiniteNumber(this)) return autoreleased(inputImage);
  Ref<JXSampler> p0 = nearest(inputImage.get());
  // Edges are found in the original input, not in the sharpened image, so the sharpness does not
  // influence the mask.
  Ref<JXImage> edges = edgesOf(this, p0.get(), inputEdgeScale.get());
  Ref<JXSampler> pf = nearest(edges.get());
  const float f = floatOf(inputFalloff.get()), s = floatOf(inputSharpness.get());
  // The closed form for three bands: at falloff 0.69 and sharpness 1.13 the divisor is 2.1661, k
  // about 0.5217 and the weights about 0.522, 0.360 and 0.248, which again add up to the
  // sharpness.
  const float k = s / ((f + 1) + f * f);
  Ref<MRNumber> w0 = MRNumber::numberWithFloat(k), w1 = MRNumber::numberWithFloat(f * k),
                w2 = MRNumber::numberWithFloat((f * f) * k);
  Ref<JXSampler> levels[4];
  levels[0] = yiqOf(this, p0.get());
  Ref<JXFilterShape> d = definitionOf(levels[0].get());
  for (int i = 1; i < 4; i++) {
    levels[i] = pyramidLevel(this, levels[i - 1].get(), 1 << (i - 1));
    d = unite(d.get(), definitionOf(levels[i].get()).get());
  }
  Ref<JXImage> c = apply(JXFilterKernelFromSource(kSharpenCombine3, &combine3Slot),
                         {levels[0].get(), levels[1].get(), levels[2].get(), levels[3].get(), w0.get(), w1.get(),
                          w2.get(), definitionKey(), d.get(), formatKey(), floatFormat(), nullptr});
  Ref<JXImage> r = rgbOf(this, c.get());
  Ref<JXSampler> pr = nearest(r.get());
  // The overlay reads input, edges and sharpened image, whose domains can differ, so it is defined
  // over the union of the three.
  Ref<JXFilterShape> dd =
      unite(unite(definitionOf(p0.get()).get(), definitionOf(pf.get()).get()).get(), definitionOf(pr.get()).get());
  // The order is image, sharpened, edges. A mask of 0 leaves the input pixel, 1 gives the
  // sharpened one, and 0.25 takes a quarter of the way.
  return autoreleased(apply(JXFilterKernelFromSource(kEdgeSharpenOverlay, &overlaySlot),
                            {p0.get(), pr.get(), pf.get(), definitionKey(), dd.get(), nullptr}));
}

// The edge image softened twice by smallBlur of spacing 1.
MRObject* JXProSharpeningEdgesDisplay::outputImage() {
  if (filter_support::hasNonFiniteNumber(this)) return autoreleased(inputImage);
  Ref<JXSampler> p0 = nearest(inputImage.get());
  Ref<JXSampler> s = nearest(edgesOf(this, p0.get(), inputEdgeScale.get()).get());
  // The spacing has to stay at 1 while the passes use expandByOneROI; wider taps would read
  // outside the region it reports.
  Ref<MRNumber> one = MRNumber::numberWithFloat(1);
  Ref<JXImage> b;
  // Two (1, 2, 1) passes act as one (1, 4, 6, 4, 1) / 16 per axis, reaching two pixels. Each pass
  // reads the previous result through s and keeps its domain, so the image does not grow.
  for (int i = 0; i < 2; i++) {
    Ref<JXFilterShape> d = definitionOf(s.get());
    b = apply(JXFilterKernelFromSource(kSmallBlur, &smallBlurSlot), {s.get(), one.get(), definitionKey(), d.get(), nullptr},
              MR_SELECTOR("expandByOneROI:destRect:userInfo:"));
    s = nearest(b.get());
  }
  return autoreleased(b);
}
