/*
 * Smooths an image by building a morphological opening and closing of it and blending the two by a
 * weight. One JXCheapMorphology filter is run four times: twice on the input for the inner erosion
 * and dilation, then once on each of those for the outer step. Its inputs are replaced between
 * runs, so each result has to be read before the next key is set. A positive radius makes it
 * erode, a negative one dilate. A weight of exactly 0 or 1 returns one of the two images and skips
 * the blend.
 */
#include "filters/processing/sample_area/jx_pseudo_median.h"

#include <atomic>

#include "filters/filter_support.h"
#include "filters/kernel_slot.h"
#include "filters/saturating_int.h"
#include "helvin/JXFilterKeys.h"
#include "image/api/jx_sampler.h"
#include "platform/runtime/ivar.h"
#include "platform/runtime/message.h"

using filter_support::S;

MR_DEFINE_CLASS(JXPseudoMedian, JXFilter, [](MRClass* cls) {
  MRAddIvar<&JXPseudoMedian::inputImage>(cls, "inputImage", "@\"JXImage\"");
  MRAddIvar<&JXPseudoMedian::inputRadius>(cls, "inputRadius", "@\"MRNumber\"");
  MRAddIvar<&JXPseudoMedian::inputWeight>(cls, "inputWeight", "@\"MRNumber\"");
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXPseudoMedian::outputImage>());
})

namespace {

// (1 - w) * opening + w * closing, premultiplied.
const char kAverage[] =
    "kernel vec4 average(sampler opening, sampler closing, float w) {\n"
    "  return mix(sample(opening, samplerCoord(opening)), sample(closing, samplerCoord(closing)), w);\n"
    "}\n";

std::atomic<JXKernel*> averageSlot{nullptr};

// The cast turns a result that is no image into nil, which the caller tests for before blending.
Ref<JXImage> imageOf(JXFilter* f) { return Ref<JXImage>(dynamic_cast<JXImage*>(f->valueForKey(S("outputImage").get()).get())); }

}  // namespace

Ref<MRDictionary> JXPseudoMedian::customAttributes() const {
  return MRDictionary::dictionaryWithPairs(
      {{S("inputRadius").get(), filter_support::numberAttributes(kJXAttributeTypeDistance, {{kJXAttributeIdentity, 0},
                                                                                            {kJXAttributeDefault, 5},
                                                                                            {kJXAttributeMin, 0},
                                                                                            {kJXAttributeSliderMin, 0},
                                                                                            {kJXAttributeSliderMax, 50}})
                                    .get()},
       {S("inputWeight").get(), filter_support::numberAttributes(kJXAttributeTypeDistance, {{kJXAttributeDefault, 0.5},
                                                                                            {kJXAttributeMin, 0},
                                                                                            {kJXAttributeMax, 1}})
                                    .get()}});
}

// Identity: a radius of 0 or below (nil reads as 0). Closing: the erosion
// by r of the dilation by r - 1; opening: the dilation by r of the erosion
// by r - 1 (radii made whole by the cheap morphology).
MRObject* JXPseudoMedian::outputImage() {
  // A NaN radius compares false with r <= 0 and would otherwise go on into the morphology.
  if (filter_support::hasNonFiniteNumber(this)) return filter_support::autoreleased(inputImage);
  const float r = filter_support::floatOf(inputRadius.get());
  // A nil weight reads as 0 and so selects the opening.
  const float w = filter_support::floatOf(inputWeight.get());
  if (r <= 0 || !inputImage) return filter_support::autoreleased(inputImage);
  Ref<JXFilter> f = JXFilter::filterWithName(S("JXCheapMorphology").get());
  if (!f) return nullptr;
  // The subtraction is done in double so that a large radius is not rounded, then truncated: 3 and
  // 3.7 both give 2, and 0.5 gives 0. As r is above 0 here, inner cannot be negative and -inner
  // cannot overflow.
  const int32_t inner = filter_support::saturatingInt32(static_cast<double>(r) - 1);
  f->setValue_forKey(inputImage.get(), S("inputImage").get());
  f->setValue_forKey(MRNumber::numberWithInt(inner).get(), S("inputRadius").get());
  Ref<JXImage> eroded = imageOf(f.get());
  f->setValue_forKey(MRNumber::numberWithInt(-inner).get(), S("inputRadius").get());
  Ref<JXImage> dilated = imageOf(f.get());
  // Both inner images must be read before this line replaces the filter's input. For r = 3 the
  // input was eroded and dilated by 2 above; now the dilated image is eroded by 3 for the closing,
  // and the eroded one dilated by 3 for the opening.
  f->setValue_forKey(dilated.get(), S("inputImage").get());
  f->setValue_forKey(inputRadius.get(), S("inputRadius").get());
  Ref<JXImage> closing = imageOf(f.get());
  f->setValue_forKey(eroded.get(), S("inputImage").get());
  f->setValue_forKey(MRNumber::numberWithFloat(-r).get(), S("inputRadius").get());
  Ref<JXImage> opening = imageOf(f.get());
  f->setValue_forKey(nullptr, S("inputImage").get());
  // The two shortcuts come before the nil check, so the image that is not asked for may be
  // missing.
  if (w == 0) return filter_support::autoreleased(opening);
  if (w == 1) return filter_support::autoreleased(closing);
  if (!opening || !closing) return nullptr;
  Ref<JXSampler> a = JXSampler::samplerWithImage(opening.get());
  Ref<JXSampler> b = JXSampler::samplerWithImage(closing.get());
  // The weight goes in as the number object, which cannot be nil here, since nil reads as 0 and
  // has returned above. An opening of 0.2, a closing of 0.6 and a weight of 0.25 give 0.75 * 0.2 +
  // 0.25 * 0.6 = 0.3. The definition option holds the blend to the input's domain.
  Ref<JXImage> out = apply(JXFilterKernelFromSource(kAverage, &averageSlot),
                           {a.get(), b.get(), inputWeight.get(), S(kJXApplyOptionDefinition).get(),
                            inputImage->definition().get(), nullptr});
  return filter_support::autoreleased(out);
}
