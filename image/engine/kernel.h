#ifndef HELVIN_IMAGE_ENGINE_KERNEL_H
#define HELVIN_IMAGE_ENGINE_KERNEL_H

#include <pthread.h>

#include <cstdint>

#include "image/engine/object.h"

// Engine kernels ("fe-kernel"): a parsed kernel-language kernel with its
// parameter descriptors and the variants compiled from it.

struct sl_kernel_struct;
struct fe_kernel_variant_struct;

// One descriptor per kernel parameter.
struct fe_kernel_param_desc {
  uint8_t kind;   // 0 unrecognised, 1 sampler, 2 vector, 3 colour
  uint8_t index;  // the number after "#" in the parameter's declaration
  uint8_t size;   // vector components, 4 for a colour, a sampler's dimension
  uint8_t unused;
};

struct fe_kernel_struct : fe_object_struct {
  uint32_t uid;  // 0 until the kernel is first hashed
  sl_kernel_struct *program;
  void *callback;  // client value of callback slot 0
  int32_t n_params;
  fe_kernel_param_desc *descriptors;  // stored at the end of the kernel
  pthread_mutex_t mutex;              // guards compilation
  fe_kernel_variant_struct *variants;  // newest first
};

fe_type_struct *fe_kernel_type_id();

// Bytes reserved in front of every kernel for the image API's object.
constexpr size_t FE_KERNEL_RESERVE = 16;

// The identity hash of a kernel: word 0 its unique id (assigned on first
// hash, from 1, counted apart from images), words 1 and 2 the halves of its
// address, word 3 the tag 0x6B65726E.
void fe_kernel_hash(fe_object_struct *kernel, uint32_t digest[4]);

#endif
