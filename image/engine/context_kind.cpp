/*
 * Classifies a context by its flags and by the name of its class. Each test answers false for a
 * null context, and the compound tests get that from the basic ones they call first.
 */
#include "image/engine/context_kind.h"

#include <cstring>

bool fe_context_opencl_p(const fe_context_struct *context) {
  return context != nullptr && (context->flags & FE_CONTEXT_OPENCL) != 0;
}

bool fe_context_opengl_p(const fe_context_struct *context) {
  // The OpenCL flag outweighs the class name. The name must match exactly, so a class derived
  // under another name does not count.
  return context != nullptr && !fe_context_opencl_p(context) &&
         strcmp(fe_object_class(context)->name, "fe-context-gl") == 0;
}

bool fe_context_cl_is_gpu_based(const fe_context_struct *context) {
  return fe_context_opencl_p(context) && (context->flags & FE_CONTEXT_ACCELERATED) != 0;
}

// The accelerator function table begins with its hardware flag byte, 0 for
// the software table.
bool fe_context_gl_is_DXLS_based(const fe_context_struct *context) {
  // The order matters: the table is read only once it is known to exist.
  return fe_context_opengl_p(context) && context->accel_vtable != nullptr &&
         *static_cast<const uint8_t *>(context->accel_vtable) == 0;
}

bool fe_context_draws_over_buffers_p(const fe_context_struct *context) {
  return context != nullptr && !fe_context_opencl_p(context) &&
         strcmp(fe_object_class(context)->name, "fe-context-sw") == 0;
}

bool fe_context_gpu_p(const fe_context_struct *context) {
  return fe_context_opengl_p(context) || fe_context_cl_is_gpu_based(context);
}
