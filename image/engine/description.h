#ifndef HELVIN_IMAGE_ENGINE_DESCRIPTION_H
#define HELVIN_IMAGE_ENGINE_DESCRIPTION_H

#include "image/engine/object.h"
#include "platform/runtime/ref.h"

// Description texts of engine objects.

// The first description up the class chain that yields a text, else
// "{class-name:address}".
Ref<MRString> fe_object_copy_description(fe_object_struct *object);

// The description laid out over indented lines, or null.
Ref<MRString> fe_object_copy_pretty_description(fe_object_struct *object);

// A description laid out over indented lines (width below 1: 64).
Ref<MRString> fe_pretty_print_description(const MRString *text, int width);

#endif
