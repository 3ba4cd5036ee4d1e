#ifndef HELVIN_IMAGE_ENGINE_KERNEL_TARGET_H
#define HELVIN_IMAGE_ENGINE_KERNEL_TARGET_H

#include <cstdint>

// The kernel-target key: 36 bytes naming one compiled variant of a kernel
// for one context and one application of the kernel.
struct fe_kernel_target {
  // Bits 0-19 the back end's target code (bits 4-11 the kind of target, 0x40
  // there meaning OpenCL); bits 20-31 the maximum number of hoisting locals.
  uint32_t target;
  uint8_t version;          // the context's engine version, low 8 bits
  uint8_t hoist_texcoords;  // back end: the maximum number of hoisting texture coordinates
  // Low nibble: bit i when result i is "RGBA_14v0"; high nibble: when it is "RGBA_14".
  uint8_t result_scale_bias;
  // Low nibble: bit i when result i is opaque; bit 4 (back end): the result
  // is produced as separate high and low 8-bit parts.
  uint8_t result_flags;
  uint32_t sampler_14v0;      // bit i: sampler input i is "RGBA_14v0"
  uint32_t sampler_14;        // bit i: sampler input i is "RGBA_14"
  uint32_t linear_emulation;  // back end: the linear filtering of input i is emulated
  uint32_t sampler_opaque;    // bit i: sampler input i is opaque
  uint32_t read_opaque;       // back end: input i is read as opaque
  uint32_t pairing;           // back end: units paired to carry split-precision inputs
  uint32_t options;           // back end: option bits; bit 3 forbids hoisting unless the kernel allows it
};
static_assert(sizeof(fe_kernel_target) == 36);

constexpr uint32_t FE_KERNEL_RESULT_SPLIT = 0x10;

// One input or result of a kernel application: the format code in the low
// six bits of byte 0; byte 1 bit 0 opaque, bits 1-7 the filter mode.
struct fe_kernel_request_entry {
  uint8_t format;
  uint8_t flags;
  uint8_t unused[2];
};
static_assert(sizeof(fe_kernel_request_entry) == 4);

// What a kernel-target key is made from: the kernel's sampler inputs and its
// results (one in practice; at most four fit the key).
struct fe_kernel_request {
  int32_t n_samplers;
  int32_t n_results;
  const fe_kernel_request_entry *samplers;
  const fe_kernel_request_entry *results;
};

#endif
