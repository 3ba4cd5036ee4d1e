/*
 * Translates between program target names and codes by scanning one small table in either
 * direction; names must match exactly, including case, so "arbfp1.0" gives 0.
 */
#include "image/compiler/ir/target.h"

#include <cstring>

namespace {

struct target_entry {
  const char *name;
  uint32_t code;
};

const target_entry header_targets[] = {
    {"ARBfp1.0", SL_TARGET_ARBFP},        {"ARBvp1.0", SL_TARGET_ARBVP},
    {"JXfp1.0", SL_TARGET_JXFP},          {"JXvp1.0", SL_TARGET_JXVP},
    {"JXpp1.0", SL_TARGET_JXPP},          {"JXsw1.0", SL_TARGET_JXSW},
    {"Altivecfp1.0", SL_TARGET_ALTIVECFP}, {"SSEfp1.0", SL_TARGET_SSEFP},
};

}  // namespace

uint32_t sl_target_parse(const char *name) {
  if (!name) return 0;
  for (const target_entry &t : header_targets)
    if (strcmp(t.name, name) == 0) return t.code;
  return 0;
}

const char *sl_target_name(uint32_t code) {
  if (code == 0) return "nil";
  for (const target_entry &t : header_targets)
    if (t.code == code) return t.name;
  // These two stay out of the table because sl_target_parse must not accept them, and they share
  // one name.
  if (code == SL_TARGET_OPENCL_CPU || code == SL_TARGET_OPENCL_GPU) return "OpenCL FP 1.0";
  return "unknown";
}
