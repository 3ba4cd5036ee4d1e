#ifndef HELVIN_IMAGE_ENGINE_NODES_TILED_BITMAP_IMAGE_H
#define HELVIN_IMAGE_ENGINE_NODES_TILED_BITMAP_IMAGE_H

#include "image/engine/bitmap.h"
#include "image/engine/image.h"
#include "image/engine/tiles/tiled_bitmap.h"

// Images over a bitmap that the engine made itself ("fe-image-tiled-bitmap"):
// the content of accumulators and rendered images, whose bitmaps hand their
// pixels out as render buffers through their provider. Textures are loaded
// from a single-bitmap tiled bitmap over the given description.

struct fe_params_struct;

struct fe_image_tiled_bitmap_struct : fe_image_struct {
  fe_tiled_bitmap_struct *bitmap;  // retained
  DXColorSpace *color_space;       // retained, or null
};

fe_type_struct *fe_image_tiled_bitmap_type_id();

// An image over the bitmap description, with the free routine and info of
// its tiled bitmap (called once when the image goes; when the image cannot
// be made, the caller keeps the info); extent (0, 0, width, height), the bitmap's format, and the options
// "color_space" (a colour space, else none), "flipped", "opaque" and
// "infinite_roi" (false by default) and "premultiplied" (true by default). Null when it cannot be made.
fe_image_struct *fe_image_new_over_bitmap(const fe_bitmap_struct *bitmap, fe_tiled_bitmap_free_fn free_routine,
                                          void *info, const fe_params_struct *options);

#endif
