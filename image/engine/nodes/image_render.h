#ifndef HELVIN_IMAGE_ENGINE_NODES_IMAGE_RENDER_H
#define HELVIN_IMAGE_ENGINE_NODES_IMAGE_RENDER_H

#include <cstdint>

#include "image/engine/graph/render.h"
#include "image/engine/image.h"
#include "platform/dizuzi/image.h"
#include "platform/runtime/ref.h"

// Rendering an image into a bitmap or a 2D-graphics image.

struct fe_bitmap_struct;

// Renders the image through a render graph of its own (a 16 KB arena on the
// stack, further blocks of 8 KB); the callbacks provide and complete the
// destination.
void fe_image_render_(fe_context_struct *context, fe_image_struct *image, DXColorSpace *color_space, uint32_t format,
                      bool premultiplied, fe_render_setup_fn setup, const DXRect *rect,
                      const DXAffineTransform *matrix, fe_render_finish_fn finish, void *data);

// Renders the image, mapped by the matrix, over the bounds into the
// context's current destination (the one its back end has set), in the
// destination format; a null colour space gives the context's output colour
// space.
void fe_image_render(fe_context_struct *context, fe_image_struct *image, uint32_t format, DXColorSpace *color_space,
                     const DXRect *bounds, const DXAffineTransform *matrix);

// Cuts a bitmap at (x, y) into pieces the context can hold as textures,
// halving along the longer side, and calls render for each piece with its
// origin; pieces whose shorter side is 64 pixels or less and still too big
// are dropped. Bitmap rows run top-down while engine y grows upward.
using fe_bitmap_piece_fn = void (*)(fe_bitmap_struct *piece, double x, double y, void *info);
void fe_bitmap_render_pieces(fe_context_struct *context, fe_bitmap_struct *bitmap, double x, double y,
                             fe_bitmap_piece_fn render, void *info);

// Renders the rectangle at (x, y) of the bitmap's size, seen through the
// matrix, into the bitmap.
void fe_image_get_bitmap(fe_context_struct *context, fe_image_struct *image, DXColorSpace *color_space,
                         fe_bitmap_struct *bitmap, double x, double y, const DXAffineTransform *matrix);

// A new 2D-graphics image of the rendered rectangle, or null.
Ref<DXImage> fe_image_get_DXImage(fe_context_struct *context, fe_image_struct *image, uint32_t format,
                                  DXColorSpace *color_space, DXRect rect, const DXAffineTransform *matrix);

#endif
