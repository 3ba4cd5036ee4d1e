// Merging of two adjacent kernels: every read of one sampler of the outer
// (parent) kernel is replaced by a copy of the inner (child) kernel's
// program, so that the pair runs as one program without an intermediate
// image.
#pragma once

#include <cstdint>

#include "image/compiler/ir/program.h"

// The merged kernel (a new record the caller frees with sl_kernel_free), or
// none when the pair cannot be merged. sampler is the parent's sampler that
// reads the child's result; with saturate set every replaced read clamps its
// value to [0, 1]. limits is the ten-entry limits array of the program-limits
// check (may be none; its maximum locals and maximum texture units are
// used). target is not used. Neither kernel is changed.
sl_kernel_struct *sl_kernel_inline(const sl_kernel_struct *parent, int sampler, bool saturate,
                                   const sl_kernel_struct *child, const int32_t *limits, uint32_t target);

// The merged kernel's name: "(%s [%d]%s)" with the parent's name, the
// sampler and the child's name, or "(%s %s)" at sampler 0 (a new text).
char *sl_kernel_inline_name(const char *parent, int sampler, const char *child);
// The merged kernel's notice (a new text, or none when neither has one):
// the parent's when the child has none or its text occurs in the parent's,
// the child's when the parent has none or its text occurs in the child's,
// else "%s; %s" with the parent's and then the child's.
char *sl_kernel_inline_notice(const char *parent, const char *child);
