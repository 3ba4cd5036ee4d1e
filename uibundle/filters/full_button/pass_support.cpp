/*
 * Applies a kernel on behalf of the button's passes and supplies shared constants for inputs left
 * unset. A failed compile or a null argument ends in a null image, which the passes hand on as
 * their result.
 */
#include "uibundle/filters/full_button/pass_support.h"

#include <vector>

#include "filters/kernel_slot.h"
#include "platform/razador/array.h"
#include "platform/razador/dictionary.h"
#include "uibundle/filters/generator_support.h"

namespace full_button {

Ref<JXImage> applyKernel(JXFilter* filter, const char* source, std::atomic<JXKernel*>* slot,
                         std::initializer_list<MRObject*> arguments, const JXFilterShape* domain, MRSelector region,
                         MRObject* userInfo) {
  JXKernel* kernel = JXFilterKernelFromSource(source, slot);
  if (kernel == nullptr) return Ref<JXImage>();
  // A single null argument drops the whole image, so an input that may be unset has to go through
  // numberOrZero() or colourOrBlack() first.
  for (MRObject* a : arguments)
    if (a == nullptr) return Ref<JXImage>();
  Ref<MRArray> list = MRArray::arrayWithObjects(arguments);
  Ref<MRMutableDictionary> options = MRMutableDictionary::dictionary();
  if (domain != nullptr)
    options->setObject(const_cast<JXFilterShape*>(domain), generator_support::definitionKey());
  if (userInfo != nullptr) options->setObject(userInfo, generator_support::userInfoKey());
  return filter->apply_arguments_options(kernel, list.get(), options.get(), region);
}

MRNumber* one() {
  // Leaked on purpose: the object lives as long as the process, so callers may keep the bare
  // pointer and must not release it.
  static MRNumber* const n = MRNumber::numberWithFloat(1.0f).leak();
  return n;
}

JXColor* opaqueBlack() {
  static JXColor* const c = JXColor::colorWithRed(0, 0, 0, 1).leak();
  return c;
}

MRObject* numberOrZero(MRNumber* n) {
  static MRNumber* const zero = MRNumber::numberWithFloat(0.0f).leak();
  return n != nullptr ? n : zero;
}

MRObject* colourOrBlack(JXColor* c) { return c != nullptr ? c : opaqueBlack(); }

}  // namespace full_button
