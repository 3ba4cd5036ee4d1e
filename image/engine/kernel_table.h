#ifndef HELVIN_IMAGE_ENGINE_KERNEL_TABLE_H
#define HELVIN_IMAGE_ENGINE_KERNEL_TABLE_H

#include <cstdint>

#include "image/engine/kernel.h"

// Kernel tables: per back end, the concatenations of pairs of kernels (one
// inlined into a sampler of the other), keyed by the pair, the sampler, the
// engine version and the concatenation option. A key with no kernel
// records a concatenation the back end refused. Keys hold weak references
// to both kernels and go when either dies.

struct fe_context_struct;
struct fe_kernel_table_struct;

// A kernel key ("fe-kernel-key").
struct fe_kernel_key_struct : fe_object_struct {
  fe_kernel_table_struct *table;
  fe_kernel_struct *first;   // inlined; weak
  fe_kernel_struct *second;  // samples the first; weak
  uint16_t sampler;
  uint8_t version;
  uint8_t flags;  // bit 0 the option, bit 1 invalidated
};

fe_type_struct *fe_kernel_key_type_id();

fe_kernel_table_struct *fe_kernel_table_new();
// Drops every key and kernel, keeping the table.
void fe_kernel_table_purge(fe_kernel_table_struct *table);
// Purges and frees the table; for the back end that owns it.
void fe_kernel_table_free(fe_kernel_table_struct *table);
// Keys in the table (for tests).
int32_t fe_kernel_table_count(fe_kernel_table_struct *table);
uint32_t kernel_key_hash(const fe_kernel_key_struct *key);

// The kernel computing second with first inlined at its sampler (a new
// reference), or null. *needs_test is set when the pair has no key yet:
// the caller tests the kernel on the back end and records the answer.
fe_kernel_struct *fe_kernel_concat(fe_context_struct *context, fe_kernel_struct *first, fe_kernel_struct *second,
                                   bool option, int32_t sampler, bool *needs_test);
void fe_kernel_concat_validate(fe_context_struct *context, fe_kernel_struct *kernel, fe_kernel_struct *first,
                               fe_kernel_struct *second, bool option, int32_t sampler, bool passed);

#endif
