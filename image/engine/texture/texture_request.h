#ifndef HELVIN_IMAGE_ENGINE_TEXTURE_TEXTURE_REQUEST_H
#define HELVIN_IMAGE_ENGINE_TEXTURE_TEXTURE_REQUEST_H

#include <cstdint>

#include "image/engine/context_slots.h"
#include "image/engine/image.h"
#include "image/engine/shape.h"

// Requests for textures of images, tiled bitmaps, client textures and shared
// surfaces, routed through the image's or the context's operations, with the
// fallbacks: the context's null texture, and null-texture tiles for the parts
// of a shape outside an image.

struct fe_buffer_struct;
struct fe_texture_struct;
struct fe_tiled_bitmap_struct;

// The typed form of the image family's texture_tile_map slot; an image kind
// stores its function cast to fe_image_gl_op_fn.
using fe_image_texture_tile_map_fn = void (*)(fe_context_struct *context, fe_image_struct *image,
                                              const fe_shape *shape, int target, int filter,
                                              fe_texture_tile_fn routine, void *info);

// The rectangle is intersected with the image's extent and written back; an
// empty one gives the null texture. The handle is set to null first.
fe_texture_object_struct *fe_image_texture_ref(fe_context_struct *context, fe_image_struct *image, DXRect *rect,
                                               int target, int wrap, int filter, void **handle);
bool fe_image_texture_tilable_p(fe_context_struct *context, fe_image_struct *image, int target);
void fe_image_texture_tile_map(fe_context_struct *context, fe_image_struct *image, const fe_shape *shape,
                               int target, int filter, fe_texture_tile_fn routine, void *info);
// Calls the routine for the tiles of the texture's image inside the shape,
// then with the null texture for the rest of the shape.
void fe_texture_tile_map(fe_context_struct *context, const fe_texture_struct *texture, const fe_shape *shape,
                         int filter, fe_texture_tile_fn routine, void *info);

// Loads the rectangle of the tiled bitmap; a bitmap provided as a render
// buffer writes back the rectangle that the buffer (and so the texture)
// holds.
fe_texture_object_struct *fe_context_texture_load(fe_context_struct *context, fe_tiled_bitmap_struct *bitmap,
                                                  DXRect *rect, int target, int wrap, int filter,
                                                  void **handle);
bool fe_context_texture_tilable_p(fe_context_struct *context, fe_tiled_bitmap_struct *bitmap, int target);
void fe_context_texture_tile_map(fe_context_struct *context, fe_tiled_bitmap_struct *bitmap, const fe_shape *shape,
                                 int target, int filter, fe_texture_tile_fn routine, void *info,
                                 const DXAffineTransform *transform);
fe_texture_object_struct *fe_context_texture_plexa(fe_context_struct *context, void *surface, int target, int wrap,
                                                   int filter, uint32_t width, uint32_t height);
// A texture that reads a GPU back end's copy of a buffer, or null.
fe_texture_object_struct *fe_context_texture_accel(fe_context_struct *context, fe_object_struct *accel_buffer,
                                                   int target, int wrap, int filter);
fe_texture_object_struct *fe_context_texture_wrap(fe_context_struct *context, uint32_t name, uint32_t format,
                                                  int target, int wrap, int filter, const DXRect *rect);
bool fe_texture_is_buffer_p(fe_context_struct *context, fe_texture_object_struct *texture,
                            fe_buffer_struct *buffer);

// A shape over the source's region (not owned), or the source's rectangle.
void fe_shape_init_with_shape(fe_shape *shape, const fe_shape *source);

#endif
