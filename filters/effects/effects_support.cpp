/*
 * Builds the small objects that effect filters pass to apply or return as attributes: samplers
 * with one option set, option keys, grown shapes and rectangles, and default entries. It also
 * gives the logged answers for inputs that cannot be computed. The functions keep no state apart
 * from the two option keys, which are made on first use.
 */
#include "filters/effects/effects_support.h"

#include <cmath>
#include <limits>

#include "filters/filter_support.h"
#include "helvin/JXFilterAttributes.h"
#include "helvin/JXFilterKeys.h"
#include "helvin/JXSampler.h"
#include "platform/razador/log.h"

namespace effects {

using filter_support::S;

// The log line takes the class name from the object itself, so filters that share code are still
// told apart.
MRObject* unchangedFor(JXFilter* filter, const char* input, const Ref<JXImage>& image) {
  MRLog("%s: %s leaves the image unchanged", filter->isa()->name(), input);
  return filter_support::autoreleased(image);
}

MRObject* noResultFor(JXFilter* filter, const char* input) {
  MRLog("%s: %s gives no image", filter->isa()->name(), input);
  return nullptr;
}

Ref<MRDictionary> scalarEntry(const char* type, double def, double identity, double min, double sliderMin,
                              double sliderMax) {
  Ref<MRDictionary> entry = filter_support::numberAttributes(type, {{kJXAttributeDefault, def},
                                                                    {kJXAttributeMin, min},
                                                                    {kJXAttributeSliderMin, sliderMin},
                                                                    {kJXAttributeSliderMax, sliderMax}});
  // NaN marks a missing identity because 0 is a valid one, and it needs isnan since NaN compares
  // unequal even to itself. The cast relies on numberAttributes returning a mutable dictionary.
  if (!std::isnan(identity))
    static_cast<MRMutableDictionary*>(entry.get())
        ->setObject(MRNumber::numberWithDouble(identity).get(), S(kJXAttributeIdentity).get());
  return entry;
}

Ref<MRDictionary> colorEntry(const char* type, double red, double green, double blue) {
  Ref<MRMutableDictionary> entry = MRMutableDictionary::dictionary();
  entry->setObject(S("JXColor").get(), S(kJXAttributeClass).get());
  if (type != nullptr) entry->setObject(S(type).get(), S(kJXAttributeType).get());
  entry->setObject(JXColor::colorWithRed(red, green, blue).get(), S(kJXAttributeDefault).get());
  return entry;
}

// An input of 0 gives a factor of 1 and an input of 2 gives 100, so equal steps of the input
// multiply the result by equal factors.
Ref<MRNumber> powerOfTen(const MRNumber* x) {
  return floatNumber(static_cast<float>(std::pow(10.0, static_cast<double>(filter_support::floatOf(x)))));
}

MRObject* definitionKey() {
  // A function-local static is initialised once even when threads race for it. Leaking the
  // reference keeps the string alive until the process ends, so callers may hold the raw pointer
  // but must not release it.
  static MRString* const key = S(kJXApplyOptionDefinition).leak();
  return key;
}

MRObject* userInfoKey() {
  static MRString* const key = S(kJXApplyOptionUserInfo).leak();
  return key;
}

Ref<JXSampler> nearestSampler(JXImage* image) {
  return JXSampler::samplerWithImage_keysAndValues(image,
                                                   {{S(kJXSamplerFilterMode).get(), S(kJXSamplerFilterNearest).get()}});
}

Ref<JXSampler> linearSampler(JXImage* image) {
  return JXSampler::samplerWithImage_keysAndValues(image,
                                                   {{S(kJXSamplerFilterMode).get(), S(kJXSamplerFilterLinear).get()}});
}

Ref<JXSampler> blurSampler(JXImage* image, MRObject* radius) {
  return JXSampler::samplerWithImage_keysAndValues(image, {{S(kJXSamplerBlur).get(), radius}});
}

Ref<JXFilterShape> grownDomain(const JXSampler* sampler, int32_t n) {
  Ref<JXFilterShape> d = sampler ? sampler->definition() : Ref<JXFilterShape>();
  // The most negative count has no negation; one less shrinks as far.
  const int32_t inset = n == std::numeric_limits<int32_t>::min() ? std::numeric_limits<int32_t>::max() : -n;
  // A negative inset moves the sides outwards: n = 1 becomes an inset of −1, which makes the shape
  // two pixels wider and two higher.
  return d ? d->insetByX(inset, inset) : d;
}

bool finiteAtLeast2x2(DXRect r) {
  return !DXRectIsInfinite(r) && std::isfinite(r.origin.x) && std::isfinite(r.origin.y) && std::isfinite(r.size.width) &&
         std::isfinite(r.size.height) && r.size.width >= 2 && r.size.height >= 2;
}

DXRect grownRect(DXRect r, double d) {
  const bool finite = std::isfinite(r.origin.x) && std::isfinite(r.origin.y) && std::isfinite(r.size.width) &&
                      std::isfinite(r.size.height) && std::isfinite(d);
  // The origin moves too: (0, 0, 10, 10) grown by 1 becomes (−1, −1, 12, 12). A d that is not
  // finite also leaves the rectangle alone.
  return finite ? DXRectInset(r, -d, -d) : r;
}

}  // namespace effects
