#ifndef HELVIN_IMAGE_ENGINE_OBJECT_INTERNAL_H
#define HELVIN_IMAGE_ENGINE_OBJECT_INTERNAL_H

#include <mutex>

#include "image/engine/object.h"

// Shared between the files of the object system only.

// Guards the class registry and the weak-reference table.
std::mutex &fe_object_mutex();

// Takes the weak references of a dying object out of the table and calls
// each callback (most recently registered first) with the lock released.
void fe_object_run_weak_callbacks(fe_object_struct *object);

#endif
