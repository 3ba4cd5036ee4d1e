/*
 * Erodes or dilates by a square window using a short chain of 3 x 3 passes instead of reading the
 * whole window at once. outputImage picks the minimum or maximum kernel from the radius's sign,
 * then applies it to its own result with growing spacing until the window is wide enough. Each
 * pass sends its spacing twice: as a kernel argument and as the user info from which regionOf
 * works out the source area.
 */
#include "filters/processing/sample_area/jx_cheap_morphology.h"

#include <atomic>
#include <cmath>

#include "filters/filter_support.h"
#include "filters/kernel_slot.h"
#include "filters/saturating_int.h"
#include "helvin/JXFilterKeys.h"
#include "helvin/JXSampler.h"
#include "filters/processing/sample_area/pass_support.h"
#include "image/api/jx_vector.h"
#include "platform/runtime/ivar.h"
#include "platform/runtime/message.h"

using filter_support::S;

MR_DEFINE_CLASS(JXCheapMorphology, JXFilter, [](MRClass* cls) {
  MRAddIvar<&JXCheapMorphology::inputImage>(cls, "inputImage", "@\"JXImage\"");
  MRAddIvar<&JXCheapMorphology::inputRadius>(cls, "inputRadius", "@\"MRNumber\"");
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXCheapMorphology::outputImage>());
  cls->addMethod(MR_SELECTOR("regionOf:destRect:userInfo:"), MRImplementation<&JXCheapMorphology::regionOf>());
})

namespace {

// The per-component minimum or maximum (premultiplied, alpha included) of
// the nine pixels at (i * s.x, j * s.y), i and j in {-1, 0, 1}.
#define HV_FOLD3X3(NAME, FOLD)                                                   \
  "kernel vec4 " NAME "(sampler src, vec2 s) {\n"                                \
  "  vec2 d = destCoord();\n"                                                    \
  "  vec4 m = sample(src, samplerTransform(src, d));\n"                          \
  "  m = " FOLD "(m, sample(src, samplerTransform(src, d + vec2(-s.x, -s.y))));\n" \
  "  m = " FOLD "(m, sample(src, samplerTransform(src, d + vec2(0.0, -s.y))));\n"  \
  "  m = " FOLD "(m, sample(src, samplerTransform(src, d + vec2(s.x, -s.y))));\n"  \
  "  m = " FOLD "(m, sample(src, samplerTransform(src, d + vec2(-s.x, 0.0))));\n"  \
  "  m = " FOLD "(m, sample(src, samplerTransform(src, d + vec2(s.x, 0.0))));\n"   \
  "  m = " FOLD "(m, sample(src, samplerTransform(src, d + vec2(-s.x, s.y))));\n"  \
  "  m = " FOLD "(m, sample(src, samplerTransform(src, d + vec2(0.0, s.y))));\n"   \
  "  m = " FOLD "(m, sample(src, samplerTransform(src, d + vec2(s.x, s.y))));\n"   \
  "  return m;\n"                                                                \
  "}\n"

const char kMin3x3[] = HV_FOLD3X3("min3x3", "min");
const char kMax3x3[] = HV_FOLD3X3("max3x3", "max");
#undef HV_FOLD3X3

// Each kernel text has its own slot, and outputImage must switch the two together.
std::atomic<JXKernel*> minSlot{nullptr};
std::atomic<JXKernel*> maxSlot{nullptr};

}  // namespace

Ref<MRDictionary> JXCheapMorphology::customAttributes() const {
  return MRDictionary::dictionaryWithPairs(
      {{S("inputRadius").get(), filter_support::numberAttributes(kJXAttributeTypeDistance, {{kJXAttributeIdentity, 0},
                                                                                            {kJXAttributeDefault, 5},
                                                                                            {kJXAttributeSliderMin, -50},
                                                                                            {kJXAttributeSliderMax, 50}})
                                    .get()}});
}

// Identity: a radius whose integer part is 0 (nil reads as 0). The passes
// number ceil(log3(2|r| + 1)), at most 21 for any 32-bit radius.
MRObject* JXCheapMorphology::outputImage() {
  if (filter_support::hasNonFiniteNumber(this)) return filter_support::autoreleased(inputImage);
  // The fraction is dropped, so 2.9 acts as 2 and -0.7 as 0. Staying in float lets the most
  // negative 32-bit value be negated below without overflow.
  float x = static_cast<float>(filter_support::saturatingInt32(filter_support::floatOf(inputRadius.get())));
  if (x == 0 || !inputImage) return filter_support::autoreleased(inputImage);
  const char* text = kMin3x3;
  std::atomic<JXKernel*>* slot = &minSlot;
  if (x < 0) {
    text = kMax3x3;
    slot = &maxSlot;
    x = -x;
  }
  JXKernel* kernel = JXFilterKernelFromSource(text, slot);
  // The full window side: a radius of 5 needs 11 pixels.
  const float target = 2 * std::floor(x) + 1;
  Ref<JXImage> image = inputImage;
  float s = 1, reach = 1;
  // At the top of each turn s is the side already covered, and a pass with spacing s joins three
  // such windows into one of side 3s without gaps. Radius 5 takes spacings 1, 3 and 1, which add
  // up to 5. A null image from a pass ends the loop and is returned.
  while (target > reach && image) {
    reach = 3 * s;
    // This equals (target - s) / 2: with 9 covered and 11 wanted, the spacing becomes 1 instead of
    // 9. It never exceeds the covered side, so the windows still overlap or touch.
    if (reach >= target) s = s - 0.5f * (reach - target);
    Ref<JXSampler> sampler = sample_area::samplerWithMode(image.get(), kJXSamplerFilterNearest);
    // A negative inset enlarges the shape: spacing 3 extends the domain by 3 pixels on each side,
    // where the pass can still reach the image.
    const int32_t grow = filter_support::saturatingInt32(-static_cast<double>(s));
    Ref<JXFilterShape> domain = sampler->definition()->insetByX(grow, grow);
    Ref<JXVector> spacing = JXVector::vectorWithX(s, s);
    image = apply(kernel, {sampler.get(), spacing.get(), S(kJXApplyOptionDefinition).get(), domain.get(),
                           S(kJXApplyOptionUserInfo).get(), MRNumber::numberWithFloat(s).get(), nullptr});
    // Taken from reach, not from the spacing, because s must again mean the side covered so far.
    s = reach;
  }
  return filter_support::autoreleased(image);
}

DXRect JXCheapMorphology::regionOf(int32_t, DXRect destRect, MRObject* userInfo) {
  const auto* s = dynamic_cast<const MRNumber*>(userInfo);
  const double spacing = s ? static_cast<double>(s->floatValue()) : 0;
  // Spacing 3 turns (0, 0, 10, 10) into (-3, -3, 16, 16). User info that is not a number counts as
  // spacing 0, and a non-finite spacing leaves the rectangle as it is.
  return std::isfinite(spacing) ? DXRectInset(destRect, -spacing, -spacing) : destRect;
}
