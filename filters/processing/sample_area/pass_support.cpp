/*
 * Carries the steps a chained pass needs around its kernel: making samplers, cutting and packing
 * weight lists into arguments, and applying the kernel with its options. Weights are meant to be
 * packed in the grouping that the generated kernel text declares, and the vectors made for them
 * have to stay alive until the pass has been applied.
 */
#include "filters/processing/sample_area/pass_support.h"

#include <algorithm>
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
  if (userInfo) options->setObject(userInfo, S(kJXApplyOptionUserInfo).get());
  options->setObject(S("yes").get(), S("preserve_format").get());
  // Without this entry the format is left to the engine, which suits minima and maxima but not
  // running sums.
  if (sums == Sums::kFloat) options->setObject(MRNumber::numberWithInt(kJXFormatRGBAf).get(), S("format").get());
  return filter->apply_arguments_options(kernel, args.get(), options.get(), region);
}

bool appendPackedWeights(const MRArray* weights, std::vector<MRObject*>* arguments, std::vector<Ref<JXVector>>* held) {
  const size_t k = weights->count();
  // Example: 6 weights become a vec4 and a vec2, and 9 become two vec4 and a float. This must
  // agree with weightType and weightOf in the pass kernels.
  for (size_t g = 0; g < k; g += 4) {
    const size_t size = std::min<size_t>(4, k - g);
    double v[4];
    for (size_t j = 0; j < size; j++) {
      const auto* w = dynamic_cast<const MRNumber*>(weights->objectAtIndex(g + j));
      // Groups before the bad weight have already been appended, so after false the argument list
      // is incomplete and not to be used.
      if (!w) return false;
      v[j] = static_cast<double>(w->floatValue());
    }
    if (size == 1) {
      arguments->push_back(weights->objectAtIndex(g));
      continue;
    }
    held->push_back(JXVector::vectorWithValues(v, size));
    // arguments takes a bare pointer while held owns the vector, so held must outlive the use of
    // arguments. The single weight above is owned by the weights array instead.
    arguments->push_back(held->back().get());
  }
  return true;
}

bool finiteWeights(const MRArray* weights) {
  for (size_t i = 0; i < weights->count(); i++) {
    const auto* w = dynamic_cast<const MRNumber*>(weights->objectAtIndex(i));
    // Tested as float because the weights are passed on in that precision: a double of 1e300
    // counts as infinite here. An empty list gives true.
    if (!w || !std::isfinite(w->floatValue())) return false;
  }
  return true;
}

Ref<MRArray> slice(const MRArray* list, size_t first, size_t count) {
  std::vector<MRObject*> objects;
  // The caller must keep first + count within the list.
  for (size_t i = first; i < first + count; i++) objects.push_back(list->objectAtIndex(i));
  return MRArray::arrayWithObjects(objects.data(), objects.size());
}

float clampRadius(float radius, float limit, const char* filterName, std::atomic<bool>* logged) {
  // Written as a negated comparison so that a NaN radius, for which the comparison is false, is
  // returned as it is.
  if (!(std::fabs(radius) > limit)) return radius;
  // exchange hands the old value to one caller at a time, so of several threads clamping at once
  // just one writes the line.
  if (!logged->exchange(true))
    x_log("%s: radius %g beyond the limit %g, clamped\n", filterName, static_cast<double>(radius),
          static_cast<double>(limit));
  return radius < 0 ? -limit : limit;
}

}  // namespace sample_area
