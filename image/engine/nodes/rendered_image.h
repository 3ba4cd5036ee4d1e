#ifndef HELVIN_IMAGE_ENGINE_NODES_RENDERED_IMAGE_H
#define HELVIN_IMAGE_ENGINE_NODES_RENDERED_IMAGE_H

#include <cstdint>

#include "image/engine/image.h"

// Rendered images: content drawn once, when the image is made, into a tiled
// buffer on the making context, by a client's OpenGL callback or by
// rendering another image (flattening its graph). The result is an image
// over a bitmap whose provider hands the tiles to any context as render
// buffers.

struct fe_params_struct;

// Called once per tile with the OpenGL context, the info and the tile's
// rectangle, while that tile is the render target.
using fe_gl_callback_fn = void (*)(void *gl_context, void *info, const DXRect *rect);

// Options "flipped" and "opaque" (false by default) and "color_space" (by
// default a device RGB space). Null when the context renders no such format
// or nothing can be made.
fe_image_struct *fe_image_new_with_gl_callback(fe_context_struct *context, uint32_t format,
                                               const fe_params_struct *options, fe_gl_callback_fn callback,
                                               void *info, const DXRect *rect);
// The image rendered over the rectangle, in the colour space (null: the
// image's own); null when the render was aborted.
fe_image_struct *fe_image_flatten(fe_context_struct *context, fe_image_struct *image, uint32_t format,
                                  DXColorSpace *color_space, const DXRect *rect);

// The OpenGL context of an engine context (its current_context operation),
// or null.
void *fe_context_gl_context(fe_context_struct *context);

#endif
