#ifndef HELVIN_IMAGE_ENGINE_CONTEXT_KIND_H
#define HELVIN_IMAGE_ENGINE_CONTEXT_KIND_H

#include "image/engine/context.h"

// Which kind of back end a context belongs to, as the render graph needs to
// know it: OpenCL contexts carry the OpenCL flag; OpenGL contexts are those
// of the class "fe-context-gl".

bool fe_context_opencl_p(const fe_context_struct *context);
bool fe_context_opengl_p(const fe_context_struct *context);
// An OpenCL context whose device is a GPU: one that is also accelerated.
bool fe_context_cl_is_gpu_based(const fe_context_struct *context);
// An OpenGL context whose accelerator function table is the software
// OpenGL one.
bool fe_context_gl_is_DXLS_based(const fe_context_struct *context);
// An OpenGL context or an OpenCL context on a GPU.
bool fe_context_gpu_p(const fe_context_struct *context);
// A context of the CPU back end (class "fe-context-sw"), the one that
// composites what it draws onto buffers begun with FE_BUFFER_MODE_OVER.
bool fe_context_draws_over_buffers_p(const fe_context_struct *context);

#endif
