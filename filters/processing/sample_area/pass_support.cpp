#include "filters/processing/sample_area/pass_support.h"

#include <cmath>

#include "filters/filter_support.h"
#include "helvin/JXFilterKeys.h"
#include "helvin/JXImageFormats.h"
#include "helvin/JXSampler.h"
#include "platform/libsystem/log.h"
#include "platform/razador/array.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/number.h"

using filter_support::S;

namespace sample_area {

Ref<JXSampler> samplerWithMode(JXImage* image, const char* mode) {
  if (image == nullptr) return nullptr;
  Ref<MRDictionary> options = MRDictionary::dictionaryWithPairs({{S(kJXSamplerFilterMode).get(), S(mode).get()}});
  return JXSampler::samplerWithImage(image, options.get());
}

Ref<JXImage> applyPass(JXFilter* filter, JXKernel* kernel, const std::vector<MRObject*>& arguments,
                       JXFilterShape* domain, MRObject* userInfo, MRSelector region, Sums sums) {
  Ref<MRArray> args = MRArray::arrayWithObjects(arguments.data(), arguments.size());
  Ref<MRMutableDictionary> options = MRMutableDictionary::dictionary();
  options->setObject(domain, S(kJXApplyOptionDefinition).get());
  options->setObject(userInfo, S(kJXApplyOptionUserInfo).get());
  options->setObject(S("yes").get(), S("preserve_format").get());
  if (sums == Sums::kFloat) options->setObject(MRNumber::numberWithInt(kJXFormatRGBAf).get(), S("format").get());
  return filter->apply_arguments_options(kernel, args.get(), options.get(), region);
}

float clampRadius(float radius, float limit, const char* filterName, std::atomic<bool>* logged) {
  if (!(std::fabs(radius) > limit)) return radius;
  if (!logged->exchange(true))
    x_log("%s: radius %g beyond the limit %g, clamped\n", filterName, static_cast<double>(radius),
          static_cast<double>(limit));
  return radius < 0 ? -limit : limit;
}

}  // namespace sample_area
