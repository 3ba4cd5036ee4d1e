#ifndef HELVIN_IMAGE_ENGINE_BUFFER_BUFFER_INTERNAL_H
#define HELVIN_IMAGE_ENGINE_BUFFER_BUFFER_INTERNAL_H

#include <mutex>

#include "image/engine/buffer/render_buffer.h"

// Shared between the files of the render buffers only.

// Guards the busy flags, the stacks and activation (with its condition).
std::mutex &fe_buffer_mutex();

// Puts a new buffer on the list of all buffers; takes a dying one off it,
// moving its textures to the invalid list.
void fe_buffer_remember(fe_buffer_struct *buffer);
void fe_buffer_forget(fe_buffer_struct *buffer);

// The OpenCL copy of a buffer (buffer_cl.cpp): made on the first activation
// on an OpenCL context (cleared or filled from a current CPU bitmap as the
// mode asks) and kept in cl_buffer; null when it cannot be made. Reading it
// into the CPU bitmap answers whether that worked; releasing drops it.
struct fe_cl_buffer_struct;
fe_cl_buffer_struct *fe_buffer_ensure_cl_buffer(fe_context_struct *context, fe_buffer_struct *buffer, uint32_t mode);
bool fe_buffer_read_cl_buffer(fe_buffer_struct *buffer);
void fe_buffer_release_cl_buffer(fe_buffer_struct *buffer);

#endif
