#ifndef HELVIN_IMAGE_ENGINE_IMAGE_DESCRIPTION_H
#define HELVIN_IMAGE_ENGINE_IMAGE_DESCRIPTION_H

#include "image/engine/image.h"
#include "platform/razador/string.h"
#include "platform/runtime/ref.h"

// The pieces that descriptions of image nodes share.

// The start of the object's block, where the image API's object lies in
// front of the engine header: the address descriptions identify it by.
const void *fe_object_block_start(const fe_object_struct *object);

// "{JXImage:%p", then " metadata %@;" when there is metadata and
// " extent [%g %g %g %g];" unless the extent is infinite.
Ref<MRMutableString> fe_image_description_begin(const fe_image_struct *image);

// " format %s;" with the format's name, when the format is not 0.
void fe_image_description_append_format(MRMutableString *text, const fe_image_struct *image);

#endif
