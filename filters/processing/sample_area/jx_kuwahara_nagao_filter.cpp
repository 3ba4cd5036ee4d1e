/*
 * Smooths an image without crossing edges by choosing, per pixel, the calmest of four neighbouring
 * windows. outputImage has one filter compute window means for the whole image and a second one
 * compute variances from those means, so the kernel needs just a few lookups per pixel whatever
 * the radius. The four window offsets travel twice, as kernel arguments and as user info, and
 * kuwaharaNagaoROI derives the region to read from the latter. The filters run in a fixed order,
 * since the variance takes the means as an input.
 */
#include "filters/processing/sample_area/jx_kuwahara_nagao_filter.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "filters/filter_support.h"
#include "filters/kernel_slot.h"
#include "filters/processing/sample_area/pass_support.h"
#include "filters/saturating_int.h"
#include "helvin/JXFilterKeys.h"
#include "helvin/JXSampler.h"
#include "image/api/jx_vector.h"
#include "platform/razador/array.h"
#include "platform/runtime/ivar.h"
#include "platform/runtime/message.h"

using filter_support::S;

MR_DEFINE_CLASS(JXKuwaharaNagaoFilter, JXFilter, [](MRClass* cls) {
  MRAddIvar<&JXKuwaharaNagaoFilter::inputImage>(cls, "inputImage", "@\"JXImage\"");
  MRAddIvar<&JXKuwaharaNagaoFilter::inputRadius>(cls, "inputRadius", "@\"MRNumber\"");
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXKuwaharaNagaoFilter::outputImage>());
  // The name has to match the selector passed to apply in outputImage, and the arguments are the
  // sampler index, the destination rectangle and the user info.
  cls->addMethod(MR_SELECTOR("kuwaharaNagaoROI:destRect:userInfo:"),
                 MRImplementation<&JXKuwaharaNagaoFilter::kuwaharaNagaoROI>());
})

namespace {

// The window of the smallest v.r + v.g + v.b (a later window must be
// strictly smaller to win); its mean.
const char kKuwaharaNagao[] =
    "kernel vec4 kuwaharaNagao(sampler means, sampler variances, vec2 o0, vec2 o1, vec2 o2, vec2 o3) {\n"
    "  vec2 d = destCoord();\n"
    "  vec4 best = sample(means, samplerTransform(means, d + o0));\n"
    "  vec4 w = sample(variances, samplerTransform(variances, d + o0));\n"
    "  float low = w.r + w.g + w.b;\n"
    "  float v;\n"
#define HV_WINDOW(O)                                                            \
  "  w = sample(variances, samplerTransform(variances, d + " O "));\n"          \
  "  v = w.r + w.g + w.b;\n"                                                   \
  "  best = v < low ? sample(means, samplerTransform(means, d + " O ")) : best;\n" \
  "  low = min(v, low);\n"
    HV_WINDOW("o1") HV_WINDOW("o2") HV_WINDOW("o3")
#undef HV_WINDOW
    "  return best;\n"
    "}\n";

std::atomic<JXKernel*> kuwaharaSlot{nullptr};

// Asks a filter for its output by key. A nil filter and a result that is not a JXImage both come
// back as nil, so outputImage has a single failure to test after each stage.
Ref<JXImage> imageOf(JXFilter* f) {
  if (!f) return nullptr;
  return Ref<JXImage>(dynamic_cast<JXImage*>(f->valueForKey(S("outputImage").get()).get()));
}

}  // namespace

// The default of 10 works out to windows of 6 x 6, the slider's end of 100 to 51 x 51.
Ref<MRDictionary> JXKuwaharaNagaoFilter::customAttributes() const {
  return MRDictionary::dictionaryWithPairs(
      {{S("inputRadius").get(), filter_support::numberAttributes(kJXAttributeTypeDistance, {{kJXAttributeDefault, 10},
                                                                                            {kJXAttributeMin, 1},
                                                                                            {kJXAttributeSliderMin, 1},
                                                                                            {kJXAttributeSliderMax, 100}})
                                    .get()}});
}

// No identity shortcut: a radius below 1 still gives m = 1 (four windows
// of the pixel itself). The box blur and the variance hold m to their own
// limits.
MRObject* JXKuwaharaNagaoFilter::outputImage() {
  if (filter_support::hasNonFiniteNumber(this)) return filter_support::autoreleased(inputImage);
  if (!inputImage) return nullptr;
  const float radius = filter_support::floatOf(inputRadius.get());
  // The window side, roughly half of radius + 1, rounded to the nearest whole number with halves
  // going up: radius 10 gives floor(5.5 + 0.5) = 6, and radius 9 gives floor(5 + 0.5) = 5. A nil
  // radius reads as 0 and gives 1.
  const int32_t m = filter_support::saturatingInt32(std::floor(static_cast<double>(radius + 1.0f) * 0.5 + 0.5));
  Ref<JXFilter> box = JXFilter::filterWithName(S("JXBoxBlur").get());
  if (box) {
    box->setValue_forKey(inputImage.get(), S("inputImage").get());
    box->setValue_forKey(MRNumber::numberWithFloat(static_cast<float>(m)).get(), S("inputRadius").get());
  }
  Ref<JXImage> meansImage = imageOf(box.get());
  if (!meansImage) return nullptr;
  // The variance gets the same m as the box, so that a mean and a variance read at one position
  // describe the same window. A different size here would make the kernel judge one window and
  // return the mean of another.
  Ref<JXFilter> variance = JXFilter::filterWithName(S("JXVarianceConvolution").get());
  if (variance) {
    variance->setValue_forKey(inputImage.get(), S("inputImage").get());
    variance->setValue_forKey(meansImage.get(), S("inputMeans").get());
    variance->setValue_forKey(MRNumber::numberWithFloat(static_cast<float>(m)).get(), S("inputRadius").get());
  }
  Ref<JXImage> variancesImage = imageOf(variance.get());
  if (!variancesImage) return nullptr;
  // The offsets below are whole numbers, so nearest mode reads exactly one window's value; a blend
  // would mix the statistics of adjacent windows.
  Ref<JXSampler> means = sample_area::samplerWithMode(meansImage.get(), kJXSamplerFilterNearest);
  Ref<JXSampler> variances = sample_area::samplerWithMode(variancesImage.get(), kJXSamplerFilterNearest);
  // The two offsets used on both axes, always m - 1 apart, so windows on opposite sides overlap by
  // one row or column. For m = 5 they are -2 and 2, for m = 6 they are -3 and 2, and for m = 1
  // both are 0. The integer division rounds m / 2 down before the sign is applied.
  const float a = static_cast<float>(-(m / 2));
  const float b = static_cast<float>(static_cast<int32_t>(static_cast<float>(m - 1) + a));
  Ref<JXVector> o[4] = {JXVector::vectorWithX(a, a), JXVector::vectorWithX(a, b), JXVector::vectorWithX(b, a),
                        JXVector::vectorWithX(b, b)};
  MRObject* offsets[4] = {o[0].get(), o[1].get(), o[2].get(), o[3].get()};
  // The same vectors that go to the kernel, packed for the region method so that the two cannot
  // disagree.
  Ref<MRArray> userInfo = MRArray::arrayWithObjects(offsets, 4);
  Ref<JXSampler> source = sample_area::samplerWithMode(inputImage.get(), kJXSamplerFilterNearest);
  // The blurred means can extend past the source, and the output is defined wherever either of
  // them is.
  Ref<JXFilterShape> domain = source->definition()->unionWith(means->definition().get());
  Ref<JXImage> out = apply(JXFilterKernelFromSource(kKuwaharaNagao, &kuwaharaSlot),
                           {means.get(), variances.get(), o[0].get(), o[1].get(), o[2].get(), o[3].get(),
                            S(kJXApplyOptionDefinition).get(), domain.get(), S(kJXApplyOptionUserInfo).get(),
                            userInfo.get(), nullptr},
                           MR_SELECTOR("kuwaharaNagaoROI:destRect:userInfo:"));
  return filter_support::autoreleased(out);
}

// The sampler index is ignored because means and variances are read at the same places. With m = 6
// the offsets run from -3 to 2, so a destination 100 wide starting at 0 needs 105 columns starting
// at -3. Missing, empty or foreign user info falls back to the destination itself.
DXRect JXKuwaharaNagaoFilter::kuwaharaNagaoROI(int32_t, DXRect destRect, MRObject* userInfo) {
  const auto* offsets = dynamic_cast<const MRArray*>(userInfo);
  if (!offsets || offsets->count() == 0) return destRect;
  float minX = 0, maxX = 0, minY = 0, maxY = 0;
  // The first offset seeds all four limits. Starting from the zeros instead would wrongly include
  // 0 whenever the offsets all lay on one side of it.
  for (size_t i = 0; i < offsets->count(); i++) {
    const auto* v = dynamic_cast<const JXVector*>(offsets->objectAtIndex(i));
    if (!v) return destRect;
    const float x = static_cast<float>(v->X()), y = static_cast<float>(v->Y());
    if (i == 0 || x < minX) minX = x;
    if (i == 0 || x > maxX) maxX = x;
    if (i == 0 || y < minY) minY = y;
    if (i == 0 || y > maxY) maxY = y;
  }
  return DXRectMake(destRect.origin.x + minX, destRect.origin.y + minY, destRect.size.width + (maxX - minX),
                    destRect.size.height + (maxY - minY));
}
