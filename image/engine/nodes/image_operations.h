#ifndef HELVIN_IMAGE_ENGINE_NODES_IMAGE_OPERATIONS_H
#define HELVIN_IMAGE_ENGINE_NODES_IMAGE_OPERATIONS_H

#include <cstdint>

#include "image/engine/image.h"
#include "image/engine/shape.h"

// The requests every image node answers through its class's operations,
// with the answer of a kind that has no operation for it.

class MRObject;
struct fe_bitmap_struct;

// The typed forms of the image slots kept as fe_image_gl_op_fn (a kind
// stores its function cast to that type).
using fe_image_wait_dma_fn = void (*)(fe_context_struct *context, fe_image_struct *image);
using fe_image_test_dma_fn = bool (*)(fe_context_struct *context, fe_image_struct *image);
using fe_image_get_bitmap_fn = fe_bitmap_struct *(*)(fe_image_struct *image);

// The bitmap that holds the image's pixels as they are, or null.
fe_bitmap_struct *fe_image_get_static_bitmap(fe_image_struct *image);
// Waits for uploads of the image's pixels to finish; tells whether they have
// (true for a kind that uploads nothing).
void fe_image_wait_dma(fe_context_struct *context, fe_image_struct *image);
bool fe_image_test_dma(fe_context_struct *context, fe_image_struct *image);
// Replaces the opaque shape of a kind that keeps one.
void fe_image_set_opaque_shape(fe_image_struct *image, const fe_shape *shape);
// The metadata's value for the key (not retained), or null.
MRObject *fe_image_get_metadata_for_key(fe_image_struct *image, MRObject *key);
// The part of the image inside the shape changed: the kind drops what it
// keeps of it, and every context forgets the textures made from the image
// at its next collection.
void fe_image_invalidate_shape(fe_image_struct *image, const fe_shape *shape);
// Which rectangles of the given images a render of the image, placed by the
// transform, reads for the rectangle (unions into rects, which the caller
// initialises); false when the image cannot be prepared.
bool fe_image_measure(fe_context_struct *context, fe_image_struct *image, int32_t count,
                      fe_image_struct *const *images, DXRect *rects, const DXRect *rect,
                      const DXAffineTransform *transform);

// The null image: an operator image of kind 5 with the null rectangle as
// extent, made once per process; every call returns it retained.
fe_image_struct *fe_image_operator_new_black();

#endif
