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

#endif
