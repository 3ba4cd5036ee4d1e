#ifndef HELVIN_IMAGE_ENGINE_CONTEXT_INTERNAL_H
#define HELVIN_IMAGE_ENGINE_CONTEXT_INTERNAL_H

#include <mutex>

#include "image/engine/context.h"

// Guards the list of all contexts and every context's finalised-image list.
std::mutex &fe_context_mutex();

// Puts a constructed context at the head of the list of all contexts;
// false when there is no memory for it.
bool fe_context_list_add(fe_context_struct *context);

// The list of all contexts, most recent first; read under the context mutex.
x_list *fe_context_list();

// Sets the 2-bit downsampling mode from "fast", "good" or "fastest"; any
// other value leaves it.
void fe_context_set_downsampling_mode(fe_context_struct *context, const MRObject *value);

#endif
