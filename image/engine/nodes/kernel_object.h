#ifndef HELVIN_IMAGE_ENGINE_NODES_KERNEL_OBJECT_H
#define HELVIN_IMAGE_ENGINE_NODES_KERNEL_OBJECT_H

#include <cstdint>

#include "image/engine/kernel.h"

// Making engine kernels from kernel description texts or parsed kernel
// records, and reading their parameter descriptors.

enum : uint8_t {
  FE_PARAM_UNKNOWN = 0,
  FE_PARAM_SAMPLER = 1,
  FE_PARAM_VECTOR = 2,
  FE_PARAM_COLOR = 3,
};

// The engine owns the text and frees it (free()) after parsing.
constexpr int FE_KERNEL_TEXT_OWNED = 2;

// Parses the text; on an error logs "kernel error: %s\n" and returns null.
fe_kernel_struct *fe_kernel_new_with_string(const char *text, int ownership);
// Wraps a parsed kernel record, which the kernel takes over; null (the
// record freed) when memory ran out.
fe_kernel_struct *fe_kernel_new_with_kernel(sl_kernel_struct *kernel);

int32_t fe_kernel_get_n_params(const fe_kernel_struct *kernel);
// The kind of parameter index (below the count), and its size when asked.
uint8_t fe_kernel_get_param_type(const fe_kernel_struct *kernel, int32_t index, uint8_t *size);
// The name of parameter index (borrowed from the kernel), or null when it
// has none or the index is out of range.
const char *fe_kernel_get_param_name(const fe_kernel_struct *kernel, int32_t index);
void fe_kernel_set_callback(fe_kernel_struct *kernel, int slot, void *value);
void *fe_kernel_callback(const fe_kernel_struct *kernel, int slot);

// The name of parameter index (after ":" in its descriptor), or "" when it
// has none.
const char *fe_kernel_param_name(const fe_kernel_struct *kernel, int32_t index);

// The kernel record's name and attribute bits (null and 0 without a record).
const char *fe_kernel_name(const fe_kernel_struct *kernel);
uint32_t fe_kernel_attributes(const fe_kernel_struct *kernel);

#endif
