#include <cstring>

#include "image/engine/context.h"
#include "image/engine/context_internal.h"
#include "platform/razador/string.h"

void fe_context_set_downsampling_mode(fe_context_struct *context, const MRObject *value) {
  auto *string = dynamic_cast<const MRString *>(value);
  if (string == nullptr) return;
  const char *text = string->UTF8String();
  uint32_t mode;
  if (std::strcmp(text, "fast") == 0)
    mode = FE_DOWNSAMPLING_FAST;
  else if (std::strcmp(text, "good") == 0)
    mode = FE_DOWNSAMPLING_GOOD;
  else if (std::strcmp(text, "fastest") == 0)
    mode = FE_DOWNSAMPLING_FASTEST;
  else
    return;
  context->flags = (context->flags & ~FE_CONTEXT_DOWNSAMPLING_MASK) | (mode << FE_CONTEXT_DOWNSAMPLING_SHIFT);
}

bool fe_context_set(fe_context_struct *context, MRString *key, MRObject *value) {
  if (key == nullptr) return false;
  if (std::strcmp(key->UTF8String(), "downsampling_mode") == 0) {
    fe_context_set_downsampling_mode(context, value);
    return true;
  }
  // Other keys go to the back end.
  const fe_context_class_struct *ops = fe_context_class(context);
  if (ops != nullptr && ops->set != nullptr) return ops->set(context, key, value);
  return false;
}
