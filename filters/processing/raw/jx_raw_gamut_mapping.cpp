/*
 * Runs up to three kernel passes over the input image. An optional matrix pass feeds a tone curve
 * pass, and for one kind of boost a third pass blends the curved image with the uncurved one.
 * outputImage reads the parameters from the dictionary on each call, and the decoder version and
 * the "bknd" number choose the route. The kernel sources and their cache slots are shared by all
 * instances, so only the inputs belong to one filter. Samplers and results are declared in the
 * same linear space, except for the intermediate image between the last two passes.
 */
#include "filters/processing/raw/jx_raw_gamut_mapping.h"

#include <atomic>

#include "filters/filter_support.h"
#include "filters/kernel_slot.h"
#include "filters/processing/raw/linear_adobe_rgb.h"
#include "filters/processing/raw/raw_tone_curve.h"
#include "helvin/JXFilterKeys.h"
#include "helvin/JXSampler.h"
#include "image/api/jx_filter_shape.h"
#include "image/api/jx_kernel.h"
#include "image/api/jx_sampler.h"
#include "image/api/jx_vector.h"
#include "platform/razador/log.h"
#include "platform/razador/number.h"
#include "platform/runtime/ivar.h"
#include "platform/runtime/message.h"

using filter_support::S;

// Registers the two inputs by name and object type and outputImage by selector, so the runtime can
// reach them without the C++ type.
MR_DEFINE_CLASS(JXRAWGamutMapping, JXFilter, [](MRClass* cls) {
  MRAddIvar<&JXRAWGamutMapping::inputImage>(cls, "inputImage", "@\"JXImage\"");
  MRAddIvar<&JXRAWGamutMapping::inputRAWDictionary>(cls, "inputRAWDictionary", "@\"MRDictionary\"");
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXRAWGamutMapping::outputImage>());
})

namespace {

// All kernels work on the unpremultiplied colour and premultiply the
// result by the pixel's alpha.
#define HV_READ "  vec4 p = unpremultiply(sample(src, samplerCoord(src)));\n"

// The colour through the matrix of columns c0, c1, c2.
const char kConvertUsingColorMatrix[] =
    "kernel vec4 convertUsingColorMatrix(sampler src, vec3 c0, vec3 c1, vec3 c2) {\n" HV_READ
    "  return premultiply(vec4(c0 * p.r + c1 * p.g + c2 * p.b, p.a));\n"
    "}\n";

// The tone curve at each component of V into OUT: the segment polynomial of
// the interval holding it; below 0 the line of the slope at 0, above 1 the
// line of the end slope.
#define HV_SEG(S, X) "(((" S ".x * " X " + " S ".y) * " X " + " S ".z) * " X " + " S ".w)"
// X is pasted as text many times, so pass a plain name such as p.r or l. The knots are tested in
// rising order: 0.3 fails 0.1 and 0.2, passes 0.5 and uses s2, while exactly 0.1 already belongs
// to s1. Above 1 the line starts from 1.0, so 1.2 with an end slope of 0.5 gives 1.1.
#define HV_CURVE1(X)                                                                         \
  "(" X " < 0.0 ? s0.z * " X " : " X " < knots.x ? " HV_SEG("s0", X) " : " X " < knots.y ? " \
  HV_SEG("s1", X) " : " X " < knots.z ? " HV_SEG("s2", X) " : " X " <= knots.w ? " HV_SEG("s3", X) " : 1.0 + (" X " - 1.0) * endSlope)"
// curveApply passes its arguments in this order, so a change here needs the same change there.
#define HV_CURVE_ARGS "sampler src, vec4 knots, vec4 s0, vec4 s1, vec4 s2, vec4 s3, float endSlope"

// The curve on each channel.
const char kLocalBoost[] =
    "kernel vec4 localBoost(" HV_CURVE_ARGS ") {\n" HV_READ
    "  return premultiply(vec4(" HV_CURVE1("p.r") ", " HV_CURVE1("p.g") ", " HV_CURVE1("p.b") ", p.a));\n"
    "}\n";
// Bends each channel by itself, so the ratios between channels can shift, unlike in
// boostRGBLNoGamma below.
const char kBoostRGB[] =
    "kernel vec4 boostRGB(" HV_CURVE_ARGS ") {\n" HV_READ
    "  return premultiply(vec4(" HV_CURVE1("p.r") ", " HV_CURVE1("p.g") ", " HV_CURVE1("p.b") ", p.a));\n"
    "}\n";
// The curve on the largest component, the colour scaled with it: the hue
// and the ratios of the channels are kept.
const char kBoostRGBLNoGamma[] =
    "kernel vec4 boostRGBLNoGamma(" HV_CURVE_ARGS ") {\n" HV_READ
    "  float l = max(p.r, max(p.g, p.b));\n"
    "  float m = " HV_CURVE1("l") ";\n"
    "  vec3 c = l > 0.0 ? p.rgb * (m / l) : p.rgb;\n"
    "  return premultiply(vec4(c, p.a));\n"
    "}\n";
// The scaled colour of the second sampler blended over the first by
// amount, fading back to the first from point to point + width of the
// first's largest component.
const char kBoostHybrid[] =
    "kernel vec4 boostHybrid(sampler src, sampler boosted, float point, float width, float amount) {\n" HV_READ
    "  vec4 q = unpremultiply(sample(boosted, samplerCoord(boosted)));\n"
    "  float l = max(p.r, max(p.g, p.b));\n"
    "  float fade = 1.0 - smoothstep(point, point + max(width, 0.00001), l);\n"
    "  return premultiply(vec4(mix(p.rgb, q.rgb, clamp(amount, 0.0, 1.0) * fade), p.a));\n"
    "}\n";
#undef HV_CURVE_ARGS
#undef HV_CURVE1
#undef HV_SEG
#undef HV_READ

// One slot for each kernel source. A slot must stay paired with its source, as it holds the kernel
// built from it.
std::atomic<JXKernel*> matrixSlot{nullptr}, localBoostSlot{nullptr}, boostRGBSlot{nullptr},
    boostNoGammaSlot{nullptr}, boostHybridSlot{nullptr};

// The dictionary's number for the key, or null when there is none or the
// value is not a number.
MRNumber* numberFor(MRDictionary* dictionary, const char* key) {
  // The local reference ends with this function, so the pointer returned is borrowed and is meant
  // to be read at once, while the dictionary still holds the number.
  Ref<MRObject> value = dictionary->valueForKey(S(key).get());
  return dynamic_cast<MRNumber*>(value.get());
}

void logMissing(const char* key) {
  MRLog("JXRAWGamutMapping: key %@ was not found in the RAW dictionary\n", S(key).get());
}

// A value that is present but not a number is treated as missing: it is logged and the fallback is
// used.
float getFloatKey(MRDictionary* dictionary, const char* key, float fallback) {
  if (MRNumber* n = numberFor(dictionary, key)) return n->floatValue();
  logMissing(key);
  return fallback;
}

// For matrix and curve entries: a missing one becomes 0 without a log line.
float quietFloat(MRDictionary* dictionary, const char* key) {
  MRNumber* n = numberFor(dictionary, key);
  return n ? n->floatValue() : 0.0f;
}

Ref<JXSampler> linearSampler(JXImage* image) {
  return JXSampler::samplerWithImage_keysAndValues(
      image, {{S(kJXSamplerColorSpace).get(), static_cast<MRObject*>(CreateLinearAdobeRGB())}});
}

}  // namespace

MRObject* JXRAWGamutMapping::outputImage() {
  // Without usable parameters the input image is handed on unchanged, so the chain still has an
  // image.
  if (filter_support::hasNonFiniteNumber(this) || !inputRAWDictionary)
    return filter_support::autoreleased(inputImage);
  MRDictionary* dict = inputRAWDictionary.get();
  MRObject* linear = CreateLinearAdobeRGB();
  Ref<MRString> colorSpaceKey = S(kJXApplyOptionColorSpace), definitionKey = S(kJXApplyOptionDefinition);

  // A missing version becomes 9999, which keeps it off the version 0 route below and leaves the
  // choice to "bknd".
  MRNumber* versionNumber = numberFor(dict, "version");
  const int version = versionNumber ? versionNumber->intValue() : 9999;

  Ref<JXImage> image = inputImage;
  // "mc00" alone decides whether the matrix is applied. Once it is there, any of the other eight
  // that is missing counts as 0, not as its identity value.
  if (numberFor(dict, "mc00")) {
    float m[3][3];
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        // The first digit is the row and the second the column: i = 1, j = 2 gives "mc12". The
        // final 0 ends the C string.
        const char key[5] = {'m', 'c', static_cast<char>('0' + i), static_cast<char>('0' + j), 0};
        m[i][j] = quietFloat(dict, key);
      }
    Ref<JXSampler> s = linearSampler(inputImage.get());
    Ref<JXFilterShape> d = s ? s->definition() : nullptr;
    // The kernel scales whole columns by p.r, p.g and p.b, so the row-wise m is regrouped here.
    // Output red is then m[0][0] * r + m[0][1] * g + m[0][2] * b.
    Ref<JXVector> c0 = JXVector::vectorWithX(m[0][0], m[1][0], m[2][0]);
    Ref<JXVector> c1 = JXVector::vectorWithX(m[0][1], m[1][1], m[2][1]);
    Ref<JXVector> c2 = JXVector::vectorWithX(m[0][2], m[1][2], m[2][2]);
    image = apply(JXFilterKernelFromSource(kConvertUsingColorMatrix, &matrixSlot),
                  {s.get(), c0.get(), c1.get(), c2.get(), definitionKey.get(), static_cast<MRObject*>(d.get()),
                   colorSpaceKey.get(), linear, nullptr});
  }

  // "ben" is read for its presence only.
  if (!numberFor(dict, "ben")) logMissing("ben");
  MRNumber* kindNumber = numberFor(dict, "bknd");
  if (!kindNumber) logMissing("bknd");
  // A missing kind becomes 0 and so selects the per-channel boostRGB.
  const int kind = kindNumber ? kindNumber->intValue() : 0;
  // Used only by the hybrid blend, though missing keys are logged on every route. With the
  // fallbacks, the boosted colour counts fully up to a largest component of 0.25, by half at 0.375
  // and not at all from 0.5.
  const float point = getFloatKey(dict, "btpnt", 0.25f);
  const float width = getFloatKey(dict, "btwid", 0.25f);
  const float amount = getFloatKey(dict, "blamt", 1.0f);
  // Not to be confused with amount: this one shapes the curve itself and so acts on every route.
  const float blend = getFloatKey(dict, "bamt", 1.0f);
  float slopes[5], values[3];
  for (int k = 0; k < 5; ++k) {
    const char key[7] = {'o', 't', 'r', 'c', 'S', static_cast<char>('0' + k), 0};
    slopes[k] = quietFloat(dict, key);
  }
  // There are three values against five slopes, and their digits start at 1: k = 0 reads "otrcY1".
  for (int k = 0; k < 3; ++k) {
    const char key[7] = {'o', 't', 'r', 'c', 'Y', static_cast<char>('1' + k), 0};
    values[k] = quietFloat(dict, key);
  }
  const raw_tone_curve::Curve curve = raw_tone_curve::segments(slopes, values, blend);
  // The upper ends of the four segments. They must rise, since the kernel tests them in turn, and
  // must match the intervals that the coefficients were computed for.
  Ref<JXVector> knots = JXVector::vectorWithX(0.1, 0.2, 0.5, 1.0);
  Ref<JXVector> seg[4];
  for (int k = 0; k < 4; ++k) {
    const auto& c = curve.segments[k];
    // The order matters: the kernel takes the first component as the cubic coefficient and the
    // last as the constant.
    seg[k] = JXVector::vectorWithX(c[0], c[1], c[2], c[3]);
  }
  Ref<MRNumber> endSlope = MRNumber::numberWithFloat(curve.endSlope);

  // Reads the matrix result, or the input if there was no matrix. The hybrid blend samples it
  // again as its unboosted side.
  Ref<JXSampler> s2 = linearSampler(image.get());
  Ref<JXFilterShape> d2 = s2 ? s2->definition() : nullptr;
  // With tagged set, the result is declared to be in linear Adobe RGB. It is left off for an image
  // that only feeds the next kernel.
  auto curveApply = [&](const char* source, std::atomic<JXKernel*>* slot, bool tagged) {
    JXKernel* kernel = JXFilterKernelFromSource(source, slot);
    if (tagged)
      return apply(kernel, {s2.get(), knots.get(), seg[0].get(), seg[1].get(), seg[2].get(), seg[3].get(),
                            endSlope.get(), colorSpaceKey.get(), linear, definitionKey.get(),
                            static_cast<MRObject*>(d2.get()), nullptr});
    return apply(kernel, {s2.get(), knots.get(), seg[0].get(), seg[1].get(), seg[2].get(), seg[3].get(),
                          endSlope.get(), definitionKey.get(), static_cast<MRObject*>(d2.get()), nullptr});
  };
  // Tested before the kind, so version 0 ignores "bknd".
  if (version == 0) return filter_support::autoreleased(curveApply(kLocalBoost, &localBoostSlot, true));
  if (kind == 0) return filter_support::autoreleased(curveApply(kBoostRGB, &boostRGBSlot, true));
  // Only kinds 0 and 1 are handled; any other number gives no image.
  if (kind != 1) return nullptr;
  Ref<JXImage> t = curveApply(kBoostRGBLNoGamma, &boostNoGammaSlot, false);
  // Neither this sampler nor the pass before it names a colour space, so the two sides of the
  // intermediate image are treated alike.
  Ref<JXSampler> s3 = JXSampler::samplerWithImage(t.get());
  Ref<MRNumber> pointNumber = MRNumber::numberWithFloat(point), widthNumber = MRNumber::numberWithFloat(width),
                amountNumber = MRNumber::numberWithFloat(amount);
  // The uncurved image goes first and the curved one second, as the kernel mixes from src to
  // boosted and takes alpha from src.
  Ref<JXImage> out = apply(JXFilterKernelFromSource(kBoostHybrid, &boostHybridSlot),
                           {s2.get(), s3.get(), pointNumber.get(), widthNumber.get(), amountNumber.get(),
                            colorSpaceKey.get(), linear, definitionKey.get(), static_cast<MRObject*>(d2.get()),
                            nullptr});
  return filter_support::autoreleased(out);
}
