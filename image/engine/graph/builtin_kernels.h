#ifndef HELVIN_IMAGE_ENGINE_GRAPH_BUILTIN_KERNELS_H
#define HELVIN_IMAGE_ENGINE_GRAPH_BUILTIN_KERNELS_H

#include <atomic>
#include <cstdint>

#include "image/engine/kernel.h"

// The kernels the render graph inserts by itself, made on first use from
// description texts stored with the program and kept for the process.

enum : int32_t {
  FE_KERNEL_IDENTITY = 0,
  FE_KERNEL_PREMULTIPLY = 1,
  FE_KERNEL_UNPREMULTIPLY = 2,
  FE_KERNEL_MATRIX = 3,
  FE_KERNEL_MATRIX_TRANSPOSE = 4,
  FE_KERNEL_MATRIX_NOBIAS = 5,
  FE_KERNEL_MATRIX_DIAGONAL = 6,
  FE_KERNEL_DECODE = 7,
  FE_KERNEL_CLAMP_TO_ALPHA = 8,
  FE_KERNEL_DOWNSAMPLE = 9,
  FE_KERNEL_AFFINE = 10,
  FE_KERNEL_BLACK = 11,
  FE_KERNEL_CROP = 12,
  FE_KERNEL_SOURCE_OVER = 13,
  FE_KERNEL_FILL = 14,
  FE_KERNEL_BUILTIN_COUNT = 15,
};

// Kernel n of the table (null above 14, or when its description does not read).
fe_kernel_struct *fe_kernel_builtin(int32_t n);

// The kernel in the slot, made from the description when the slot is still
// empty. Slots are read without a lock and filled under one process-wide
// mutex with a second check.
fe_kernel_struct *fe_kernel_set(const char *description, uint32_t option, std::atomic<fe_kernel_struct *> *slot);


#endif
