#ifndef HELVIN_IMAGE_ENGINE_NODES_NODE_DESCRIPTIONS_H
#define HELVIN_IMAGE_ENGINE_NODES_NODE_DESCRIPTIONS_H

#include "image/engine/object.h"

// The description texts of promises, samplers and operator images (the
// copy_description slots of their class records; a new string each).

MRString *promise_copy_description(fe_object_struct *object);
MRString *sampler_copy_description(fe_object_struct *object);
MRString *image_operator_copy_description(fe_object_struct *object);

#endif
