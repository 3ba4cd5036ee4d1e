/*
 * Two filters that resample an image at points pushed aside by the content of a second image.
 * JXDisplacementDistortion uses the second image's red and green directly as the offset, while
 * JXGlassDistortion treats its texture as a repeating height field and pushes by its slope. For
 * the glass, outputImage works out a set of scale and shift vectors once and sends them two ways:
 * as kernel arguments and, packed in an array, as the user info from which regionOf works out the
 * source areas. The kernel, the argument list, the array and regionOf therefore depend on one
 * another's order and meaning. Both filters keep the image's own domain, so content pushed past
 * its edge is cut off.
 */
#include "filters/effects/jx_displacement_distortions.h"

#include <atomic>
#include <cmath>

#include "filters/effects/effects_support.h"
#include "filters/filter_support.h"
#include "filters/kernel_slot.h"
#include "helvin/JXFilterKeys.h"
#include "image/api/jx_filter_shape.h"
#include "image/api/jx_kernel.h"
#include "image/api/jx_sampler.h"
#include "platform/razador/array.h"
#include "platform/runtime/ivar.h"
#include "platform/runtime/message.h"

using effects::component;
using filter_support::floatOf;
using filter_support::numberAttributes;
using filter_support::S;

MR_DEFINE_CLASS(JXDisplacementDistortion, JXFilter, [](MRClass* cls) {
  MRAddIvar<&JXDisplacementDistortion::inputImage>(cls, "inputImage", "@\"JXImage\"");
  MRAddIvar<&JXDisplacementDistortion::inputDisplacementImage>(cls, "inputDisplacementImage", "@\"JXImage\"");
  MRAddIvar<&JXDisplacementDistortion::inputScale>(cls, "inputScale", "@\"MRNumber\"");
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXDisplacementDistortion::outputImage>());
})
MR_DEFINE_CLASS(JXGlassDistortion, JXFilter, [](MRClass* cls) {
  MRAddIvar<&JXGlassDistortion::inputImage>(cls, "inputImage", "@\"JXImage\"");
  MRAddIvar<&JXGlassDistortion::inputTexture>(cls, "inputTexture", "@\"JXImage\"");
  MRAddIvar<&JXGlassDistortion::inputCenter>(cls, "inputCenter", "@\"JXVector\"");
  MRAddIvar<&JXGlassDistortion::inputScale>(cls, "inputScale", "@\"MRNumber\"");
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXGlassDistortion::outputImage>());
  // outputImage passes this same selector string to apply, so the two spellings must stay equal.
  cls->addMethod(MR_SELECTOR("regionOf:destRect:userInfo:"), MRImplementation<&JXGlassDistortion::regionOf>());
})

namespace {

// The displacement image's red and green, centred on half its coverage,
// move the point by up to half the scale each way: p + (d.rg - d.a/2)·s. A
// clear displacement pixel moves nothing.
const char kDisplaceFromImage[] =
    "kernel vec4 displaceFromImage(sampler src, sampler displacement, float s) {\n"
    "  vec2 p = destCoord();\n"
    "  vec4 d = sample(displacement, samplerTransform(displacement, p));\n"
    "  return sample(src, samplerTransform(src, p + (d.rg - vec2(0.5 * d.a)) * s));\n"
    "}\n";
// The glass: the texture's luma is a height field repeated with a period of
// its size less one pixel (v2) from the centre; a point's texture position
// is p·v1 + v3 in periods (v4 and v5 give the positions one pixel to the
// right and one up). The height's differences towards those neighbours,
// times 8 (a slope of one eighth of the grey range a pixel moves fully) and
// each held within [-1, 1], move the point by up to half the scale.
const char kGlassDistort[] =
    "kernel vec4 glassDistort(sampler src, sampler texture, vec2 v1, vec2 v3, vec2 v4, vec2 v5, vec2 v2,"
    " float s) {\n"
    "  vec2 p = destCoord();\n"
    "  vec2 o = samplerOrigin(texture) + vec2(0.5);\n"
    "  vec3 luma = vec3(0.2125, 0.7154, 0.0721);\n"
    "  float h0 = dot(sample(texture, samplerTransform(texture, o + fract(p * v1 + v3) * v2)).rgb, luma);\n"
    "  float hx = dot(sample(texture, samplerTransform(texture, o + fract(p * v1 + vec2(v4.x, v3.y)) * v2)).rgb,"
    " luma);\n"
    "  float hy = dot(sample(texture, samplerTransform(texture, o + fract(p * v1 + vec2(v3.x, v5.y)) * v2)).rgb,"
    " luma);\n"
    "  vec2 g = clamp(vec2(hx - h0, hy - h0) * 8.0, -1.0, 1.0);\n"
    "  return sample(src, samplerTransform(src, p + g * (0.5 * s)));\n"
    "}\n";

// One slot for each kernel source; a slot is passed with the same source string on each call, and
// a new kernel needs a slot of its own.
std::atomic<JXKernel*> displaceSlot{nullptr}, glassSlot{nullptr};

// Identity and minimum are fixed at 0 because both kernels multiply their offset by the scale, so
// 0 returns the image unmoved. The slider may start higher, as the glass does at 0.01.
Ref<MRDictionary> distance(double def, double sliderMin, double sliderMax) {
  return numberAttributes(kJXAttributeTypeDistance, {{kJXAttributeDefault, def},
                                                     {kJXAttributeIdentity, 0},
                                                     {kJXAttributeMin, 0},
                                                     {kJXAttributeSliderMin, sliderMin},
                                                     {kJXAttributeSliderMax, sliderMax}});
}

}  // namespace

Ref<MRDictionary> JXDisplacementDistortion::customAttributes() const {
  return MRDictionary::dictionaryWithPairs({{S("inputScale").get(), distance(50, 0, 200).get()}});
}

MRObject* JXDisplacementDistortion::outputImage() {
  if (filter_support::hasNonFiniteNumber(this)) return filter_support::autoreleased(inputImage);
  Ref<JXSampler> image = JXSampler::samplerWithImage(inputImage.get());
  Ref<JXSampler> displacement = JXSampler::samplerWithImage(inputDisplacementImage.get());
  Ref<JXFilterShape> domain = image ? image->definition() : nullptr;
  // Used just when inputScale is null, so that the kernel's third argument is still a number
  // object.
  Ref<MRNumber> scale = effects::floatNumber(floatOf(inputScale.get()));
  // With scale 50, an opaque displacement pixel of red 1 and green 0.5 shifts the sampling point
  // by (25, 0). At alpha 0.5 the neutral level drops to 0.25, which suits premultiplied colour.
  Ref<JXImage> out = apply(JXFilterKernelFromSource(kDisplaceFromImage, &displaceSlot),
                           {image.get(), displacement.get(), inputScale ? inputScale.get() : scale.get(),
                            S(kJXApplyOptionDefinition).get(), static_cast<MRObject*>(domain.get()), nullptr});
  return filter_support::autoreleased(out);
}

Ref<MRDictionary> JXGlassDistortion::customAttributes() const {
  return MRDictionary::dictionaryWithPairs({{S("inputScale").get(), distance(200, 0.01, 500).get()}});
}

MRObject* JXGlassDistortion::outputImage() {
  if (filter_support::hasNonFiniteNumber(this)) return filter_support::autoreleased(inputImage);
  Ref<JXSampler> image = JXSampler::samplerWithImage(inputImage.get());
  Ref<JXSampler> texture = JXSampler::samplerWithImage(inputTexture.get());
  // A missing texture becomes the null rectangle, so it is refused by the same test as an unusable
  // size.
  const DXRect e = texture ? texture->extent() : DXRectNull;
  // The period is the texture's size less one pixel: a texture without a
  // finite size of at least 2 × 2 has none.
  if (DXRectIsNull(e) || DXRectIsInfinite(e) || !(e.size.width >= 2 && e.size.height >= 2) ||
      !std::isfinite(e.size.width) || !std::isfinite(e.size.height))
    return effects::noResultFor(this, "inputTexture");
  // The size check above keeps both values at 1 or more, so the divisions below cannot be by zero.
  // A texture 64 pixels wide gives a period of 63.
  const float w = static_cast<float>(e.size.width - 1), h = static_cast<float>(e.size.height - 1);
  const float cx = static_cast<float>(component(inputCenter.get(), 0));
  const float cy = static_cast<float>(component(inputCenter.get(), 1));
  // v1 turns pixels into periods and v2 turns a fraction of a period back into texture pixels.
  Ref<JXVector> v1 = JXVector::vectorWithX(1 / w, 1 / h), v2 = JXVector::vectorWithX(w, h);
  // v3 puts the centre at position 0 of a period. v4 differs from it just in x and v5 just in y,
  // each by one pixel: with w = 63 and cx = 10, v3.x is -10/63 and v4.x is -9/63.
  Ref<JXVector> v3 = JXVector::vectorWithX(-cx / w, -cy / h), v4 = JXVector::vectorWithX((1 - cx) / w, -cy / h);
  Ref<JXVector> v5 = JXVector::vectorWithX(-cx / w, (1 - cy) / h);
  // Needed just by regionOf; the kernel gets the same point from samplerOrigin.
  Ref<JXVector> origin = JXVector::vectorWithX(e.origin.x, e.origin.y);
  Ref<MRNumber> scale = inputScale ? Ref<MRNumber>(inputScale) : effects::floatNumber(0);
  Ref<JXFilterShape> domain = image ? image->definition() : nullptr;
  // regionOf reads this array by index, so the order is fixed: the scale first, then the vectors
  // in the kernel's argument order, with v2 after v5, and the origin last.
  Ref<MRArray> info =
      MRArray::arrayWithObjects({scale.get(), v1.get(), v3.get(), v4.get(), v5.get(), v2.get(), origin.get()});
  Ref<JXImage> out = apply(JXFilterKernelFromSource(kGlassDistort, &glassSlot),
                           {image.get(), texture.get(), v1.get(), v3.get(), v4.get(), v5.get(), v2.get(), scale.get(),
                            S(kJXApplyOptionDefinition).get(), static_cast<MRObject*>(domain.get()),
                            S(kJXApplyOptionUserInfo).get(), static_cast<MRObject*>(info.get()), nullptr},
                           MR_SELECTOR("regionOf:destRect:userInfo:"));
  return filter_support::autoreleased(out);
}

DXRect JXGlassDistortion::regionOf(int32_t samplerIndex, DXRect d, MRObject* userInfo) {
  auto* info = dynamic_cast<MRArray*>(userInfo);
  // If the user info lacks an entry or holds one of the wrong type, the method falls back to the
  // destination rectangle for either sampler.
  if (info == nullptr || info->count() < 7) return d;
  auto* scale = dynamic_cast<MRNumber*>(info->objectAtIndex(0));
  const JXVector* v[6];
  for (size_t i = 0; i < 6; i++) {
    v[i] = dynamic_cast<const JXVector*>(info->objectAtIndex(i + 1));
    if (v[i] == nullptr) return d;
  }
  if (scale == nullptr) return d;
  if (samplerIndex == 0) {
    const float s = scale->floatValue();
    // The kernel holds the slope within [-1, 1] and multiplies it by half the scale, so a scale of
    // 200 needs 100 more pixels on each side.
    return DXRectInset(d, -s / 2.0, -s / 2.0);
  }
  const JXVector *V1 = v[0], *V3 = v[1], *V4 = v[2], *V5 = v[3], *V2 = v[4], *origin = v[5];
  const double x = d.origin.x, y = d.origin.y, w = d.size.width, h = d.size.height;
  const float sx = static_cast<float>(V1->X()), sy = static_cast<float>(V1->Y());
  // ua and va are the destination's low edges in periods. The high edges below use V4 and V5
  // instead of V3, which adds the one pixel to the right and above that the kernel reads for its
  // height differences.
  const float ua = static_cast<float>(V3->X() + x * sx), va = static_cast<float>(V3->Y() + y * sy);
  const float ub = static_cast<float>(V4->X() + sx * (x + w)), vb = static_cast<float>(V5->Y() + sy * (y + h));
  // The whole period is the starting answer, and each axis is narrowed on its own if it does not
  // wrap.
  float fa = 0, fb = 1, ga = 0, gb = 1;
  // Equal floors mean that both edges lie in the same repeat. With a period of 63, the centre at
  // 0, x = 70 and a width of 20, ua is 70/63 and ub is 91/63, so the fractions run from 7/63 to
  // 28/63. At x = 50 the edges are 50/63 and 71/63, the floors differ and the full period stays.
  if (std::floor(ua) == std::floor(ub)) {
    fa = ua - std::floor(ua);
    // The floor of ua is subtracted from both ends so that their distance is kept.
    fb = ub - std::floor(ua);
  }
  if (std::floor(va) == std::floor(vb)) {
    ga = va - std::floor(va);
    gb = vb - std::floor(va);
  }
  // Fractions become texture pixels again through V2, counted from the texture's origin; the first
  // example above gives a strip starting 7 pixels in and 21 wide, the 20 destination pixels plus
  // one neighbour.
  return DXRectMake(origin->X() + fa * V2->X(), origin->Y() + ga * V2->Y(), (fb - fa) * V2->X(), (gb - ga) * V2->Y());
}
