#ifndef HELVIN_IMAGE_ENGINE_CONTEXT_NULL_H
#define HELVIN_IMAGE_ENGINE_CONTEXT_NULL_H

#include "image/engine/context.h"

// The recording context ("fe-context-null"): runs the whole render path
// (preparation, merging, colour matching, tiling, texture requests, kernel
// compilation for the generic target) and draws nothing, so that a later
// render finds its kernels compiled and its caches filled.

struct fe_texture_object_struct;

struct fe_context_null_struct : fe_context_struct {
  fe_texture_object_struct *null_texture;  // made on first use
};

fe_type_struct *fe_context_null_type_id();
// A constructed recording context; null when memory ran out.
fe_context_null_struct *fe_context_null_new(fe_params_struct *options);

#endif
