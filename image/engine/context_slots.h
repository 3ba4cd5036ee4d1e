#ifndef HELVIN_IMAGE_ENGINE_CONTEXT_SLOTS_H
#define HELVIN_IMAGE_ENGINE_CONTEXT_SLOTS_H

#include <cstdint>

#include "image/engine/context.h"

// The typed forms of the context operations that the class record keeps as
// fe_context_gl_op_fn (their arguments beyond these belong to the back end
// that fills them). A back end stores its function cast to
// fe_context_gl_op_fn; these accessors cast it back, so every caller uses
// one signature per slot. Each returns null for an empty slot.

struct fe_shape;
struct fe_texture_object_struct;

// Called once per tile of a tile map with the tile's texture and rectangle.
using fe_texture_tile_fn = void (*)(fe_texture_object_struct *texture, void *info, const DXRect *rect);

using fe_context_wait_dma_fn = void (*)(fe_context_struct *context, fe_bitmap_struct *bitmap);
using fe_context_test_dma_fn = bool (*)(fe_context_struct *context, fe_bitmap_struct *bitmap);
using fe_context_texture_tilable_fn = bool (*)(fe_context_struct *context, fe_tiled_bitmap_struct *bitmap,
                                               int target);
using fe_context_texture_tile_map_fn = void (*)(fe_context_struct *context, fe_tiled_bitmap_struct *bitmap,
                                                const fe_shape *shape, int target, int filter,
                                                fe_texture_tile_fn routine, void *info,
                                                const DXAffineTransform *transform);
using fe_context_texture_surface_fn = fe_texture_object_struct *(*)(fe_context_struct *context, void *surface,
                                                                    int target, int wrap, int filter,
                                                                    uint32_t width, uint32_t height);
using fe_context_texture_wrap_fn = fe_texture_object_struct *(*)(fe_context_struct *context, uint32_t name,
                                                                 uint32_t format, int target, int wrap,
                                                                 int filter, const DXRect *rect);
using fe_context_texture_is_buffer_fn = bool (*)(fe_context_struct *context, fe_texture_object_struct *texture,
                                                 fe_buffer_struct *buffer);
using fe_context_texture_accel_fn = fe_texture_object_struct *(*)(fe_context_struct *context,
                                                                  fe_object_struct *accel_buffer, int target,
                                                                  int wrap, int filter);
using fe_context_get_bitmap_fn = int (*)(fe_context_struct *context, fe_bitmap_struct *bitmap, const DXRect *rect);
// Whether pixel-aligned sampling of the current destination may use nearest filtering.
using fe_context_pixel_aligned_fn = bool (*)(fe_context_struct *context);

template <class F>
inline F fe_context_slot_cast(fe_context_gl_op_fn slot) {
  return reinterpret_cast<F>(slot);
}

#define FE_CONTEXT_SLOT_ACCESSOR(name, field, type)                           \
  inline type name(const fe_context_struct *context) {                        \
    const fe_context_class_struct *ops = fe_context_class(context);           \
    return ops != nullptr ? fe_context_slot_cast<type>(ops->field) : nullptr; \
  }

FE_CONTEXT_SLOT_ACCESSOR(fe_context_wait_dma_slot, wait_dma, fe_context_wait_dma_fn)
FE_CONTEXT_SLOT_ACCESSOR(fe_context_test_dma_slot, test_dma, fe_context_test_dma_fn)
FE_CONTEXT_SLOT_ACCESSOR(fe_context_texture_tilable_slot, texture_tilable_p, fe_context_texture_tilable_fn)
FE_CONTEXT_SLOT_ACCESSOR(fe_context_texture_tile_map_slot, texture_tile_map, fe_context_texture_tile_map_fn)
FE_CONTEXT_SLOT_ACCESSOR(fe_context_texture_surface_slot, texture_surface, fe_context_texture_surface_fn)
FE_CONTEXT_SLOT_ACCESSOR(fe_context_texture_accel_slot, texture_accel, fe_context_texture_accel_fn)
FE_CONTEXT_SLOT_ACCESSOR(fe_context_texture_wrap_slot, texture_wrap, fe_context_texture_wrap_fn)
FE_CONTEXT_SLOT_ACCESSOR(fe_context_texture_is_buffer_slot, texture_is_buffer_p, fe_context_texture_is_buffer_fn)
FE_CONTEXT_SLOT_ACCESSOR(fe_context_get_bitmap_slot, get_bitmap, fe_context_get_bitmap_fn)
FE_CONTEXT_SLOT_ACCESSOR(fe_context_pixel_aligned_slot, pixel_aligned_p, fe_context_pixel_aligned_fn)

#undef FE_CONTEXT_SLOT_ACCESSOR

#endif
