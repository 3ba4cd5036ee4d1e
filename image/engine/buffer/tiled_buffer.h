#ifndef HELVIN_IMAGE_ENGINE_BUFFER_TILED_BUFFER_H
#define HELVIN_IMAGE_ENGINE_BUFFER_TILED_BUFFER_H

#include <cstdint>

#include "image/engine/object.h"
#include "helvin/DXGeometry.h"

// Tiled buffers ("fe-tiled-buffer"): rendered content that may be larger than
// any texture of a back end, held as a grid of render buffers. The tile size
// is chosen per context so that every tile is a valid texture for it; a
// context with other limits or formats rebuilds the grid, carrying the
// content across.

struct fe_buffer_struct;
struct fe_context_struct;

struct fe_tiled_buffer_struct : fe_object_struct {
  DXRect bounds;
  uint32_t format;
  float tile_width;
  float tile_height;
  uint32_t tiles_across;
  uint32_t tiles_down;
  uint32_t tile_count;
  fe_buffer_struct **tiles;  // row-major; null entries until first rendered
};

// Called for each tile met; first is true when this call made the tile's buffer.
using fe_tiled_buffer_fn = void (*)(fe_context_struct *context, fe_buffer_struct *tile, bool first, void *info);
// Called once before the first tile is copied out.
using fe_tiled_buffer_setup_fn = void (*)(void *info);

fe_type_struct *fe_tiled_buffer_type_id();
fe_tiled_buffer_struct *fe_tiled_buffer_new(uint32_t format, const DXRect *rect);
uint32_t fe_tiled_buffer_format(const fe_tiled_buffer_struct *tiled);
void fe_tiled_buffer_foreach(fe_context_struct *context, fe_tiled_buffer_struct *tiled, fe_tiled_buffer_fn routine,
                             void *info, const DXRect *rect);
// Draws the content inside the rectangle into the context's current target.
void fe_tiled_buffer_copy(fe_context_struct *context, fe_tiled_buffer_struct *tiled, fe_tiled_buffer_setup_fn setup,
                          void *setup_info, uint32_t destination_format, const DXRect *rect);
// A buffer (retained) holding the rectangle, which is given and returned
// relative to the tiled buffer's origin; null without content.
fe_buffer_struct *fe_tiled_buffer_ref(fe_context_struct *context, fe_tiled_buffer_struct *tiled, DXRect *rect,
                                      int target, int wrap);

#endif
