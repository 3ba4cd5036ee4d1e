// The formats a context's back end renders into, and the promotion of a
// format to one of them.

#include <atomic>

#include "image/engine/context.h"
#include "image/engine/format.h"
#include "image/engine/graph/tree.h"

bool fe_context_buffer_format_p(fe_context_struct *context, uint32_t format) {
  const fe_context_class_struct *ops = fe_context_class(context);
  return ops != nullptr && ops->buffer_format_p != nullptr && ops->buffer_format_p(context, format);
}

uint32_t fe_context_promote_format(fe_context_struct *context, uint32_t format) {
  if (format >= FE_FORMAT_COUNT) return FE_FORMAT_BGRA_8;
  // Plain byte writes: racing threads write the same value.
  uint8_t cached = std::atomic_ref<uint8_t>(context->promoted_formats[format]).load(std::memory_order_relaxed);
  if (cached != 0) return cached;
  uint32_t promoted = FE_FORMAT_BGRA_8;
  int steps = 0;
  for (uint32_t f = format != 0 ? format : FE_FORMAT_BGRA_8; f != 0 && steps++ < 64; f = fe_format_raise(f)) {
    if (fe_context_buffer_format_p(context, f)) {
      promoted = f;
      break;
    }
  }
  std::atomic_ref<uint8_t>(context->promoted_formats[format]).store(static_cast<uint8_t>(promoted),
                                                                    std::memory_order_relaxed);
  return promoted;
}
