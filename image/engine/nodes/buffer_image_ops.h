#ifndef HELVIN_IMAGE_ENGINE_NODES_BUFFER_IMAGE_OPS_H
#define HELVIN_IMAGE_ENGINE_NODES_BUFFER_IMAGE_OPS_H

// The image operations of buffer images and the routines that fill the
// tiles of pixels made from a 2D-graphics image.

#include <atomic>
#include <cstdint>

#include "image/engine/context_slots.h"
#include "image/engine/nodes/image_nodes.h"

struct fe_bitmap_struct;
struct fe_shape;

// The collection of idle pixels (fe_context_gc_image_buffers) scans the
// images under the list's lock, not their own mutex: the pixels' pointer and
// the time of last use are read there atomically, so every write of them
// goes through these (the pointer's under the image's mutex as well).
inline void image_buffer_set_cache(fe_image_buffer_struct *image, fe_tiled_bitmap_struct *cache) {
  std::atomic_ref<fe_tiled_bitmap_struct *>(image->cache).store(cache, std::memory_order_relaxed);
}
inline bool image_buffer_has_cache(fe_image_buffer_struct *image) {
  return std::atomic_ref<fe_tiled_bitmap_struct *>(image->cache).load(std::memory_order_relaxed) != nullptr;
}
inline void image_buffer_set_last_use(fe_image_buffer_struct *image, double seconds) {
  std::atomic_ref<double>(image->last_use).store(seconds, std::memory_order_relaxed);
}
inline double image_buffer_last_use(fe_image_buffer_struct *image) {
  return std::atomic_ref<double>(image->last_use).load(std::memory_order_relaxed);
}

// The pixels for the accepted formats, under the image's mutex held by the
// caller: made when missing, converted when needed. A tiled bitmap that a
// conversion replaced is handed out through replaced (the caller releases
// it after letting go of the mutex). Not retained; null without pixels.
fe_tiled_bitmap_struct *image_buffer_get_data_(fe_image_buffer_struct *image, uint64_t accepted,
                                               fe_tiled_bitmap_struct **replaced);

fe_texture_object_struct *image_buffer_texture_ref(fe_context_struct *context, fe_image_struct *image, DXRect *rect,
                                                   int target, int wrap, int filter, void **handle);
bool image_buffer_texture_tilable_p(fe_context_struct *context, fe_image_struct *image, int target);
void image_buffer_texture_tile_map(fe_context_struct *context, fe_image_struct *image, const fe_shape *shape,
                                   int target, int filter, fe_texture_tile_fn routine, void *info);
// A new reference (as the slot's untyped pointer) to the source image for
// the whole extent, or to an image of the part inside it; null otherwise.
void *image_buffer_get_DXImage(fe_context_struct *context, fe_image_struct *image, const DXRect *rect);
void image_buffer_set_shape(fe_image_struct *image, int kind, const fe_shape *shape);
void image_buffer_invalidate(fe_image_struct *image, const fe_shape *shape);
void image_buffer_wait_dma(fe_context_struct *context, fe_image_struct *image);
bool image_buffer_test_dma(fe_context_struct *context, fe_image_struct *image);

// What the fill routines read: the source image and the colour space to
// draw in (both retained, the space may be null).
struct image_provider_source {
  DXImage *image;
  DXColorSpace *color_space;
};
image_provider_source *image_provider_source_new(DXImage *image, DXColorSpace *color_space);
// Frees the record and releases what it holds.
void image_provider_release(void *source);
// Fill the tile whose top-left pixel is (x, y): by reading the source's
// bytes (which have the tile's format), or by drawing the source.
void image_provider_read(uint64_t x, uint64_t y, fe_bitmap_struct *tile, void *source);
void image_provider_draw(uint64_t x, uint64_t y, fe_bitmap_struct *tile, void *source);
// The free routine of a bitmap over a provider's bytes: gives the bytes
// back and releases the provider.
void release_DXImage_data_provider(void *provider);

#endif
