#include "image/compiler/kernel_attributes.h"

#include <cstring>

uint32_t sl_kernel_attr_parse(const char *name) {
  static const char *const names[] = {
      "linear",          "identity_ctm", "canonical",       "position_invariant",
      "preserves_opacity", "always_hoist", "no_merge_sample", "no_merge_result",
  };
  if (!name) return 0;
  for (uint32_t bit = 0; bit < sizeof names / sizeof names[0]; bit++)
    if (strcmp(names[bit], name) == 0) return 1u << bit;
  return 0;
}
