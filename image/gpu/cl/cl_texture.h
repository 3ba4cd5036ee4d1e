#ifndef HELVIN_IMAGE_GPU_CL_CL_TEXTURE_H
#define HELVIN_IMAGE_GPU_CL_CL_TEXTURE_H

// OpenCL textures ("fe-cl-texture"): what kernels read their inputs
// through. A texture either borrows one tile of a tiled bitmap or owns a
// copy of the pixels, and its image uses that memory directly; a texture
// over a rendered buffer reads the buffer's image. Also the samplers and
// the read-back of the destination.

#include <cstdint>

#include "image/engine/bitmap.h"
#include "image/engine/texture/texture.h"
#include "image/engine/tiles/tiled_bitmap.h"
#include "image/gpu/cl/cl_api.h"

struct fe_cl_buffer_struct;

// Texture flags.
enum : uint8_t {
  FE_CL_TEXTURE_OWNS_BITMAP = 1u << 0,
  FE_CL_TEXTURE_NORMALIZED = 1u << 1,
};

struct fe_cl_texture_struct : fe_texture_object_struct {
  fe_bitmap_struct *bitmap;     // the pixels the image reads, or null
  fe_cl_buffer_struct *buffer;  // owned
  fe_bitmap_struct own_bitmap;  // when the texture owns its pixels
  void (*release)(fe_tile_handle handle);
  fe_tile_handle release_argument;
  uint8_t texture_flags;
};

fe_type_struct *fe_cl_texture_type_id();
fe_cl_texture_struct *fe_cl_new_texture(fe_context_struct *context);

// Operations of the class record.
fe_texture_object_struct *fe_cl_load_texture(fe_context_struct *context, fe_tiled_bitmap_struct *bitmap,
                                             const DXRect *rect, int target, int wrap, int filter);
fe_texture_object_struct *fe_cl_null_texture(fe_context_struct *context, int target);
void fe_cl_set_texture_modes(fe_context_struct *context, fe_texture_object_struct *texture, int target,
                             uint32_t format, int wrap, int filter);
int fe_cl_get_bitmap(fe_context_struct *context, fe_bitmap_struct *bitmap, const DXRect *rect);

// A texture over the image of a rendered engine buffer (retained), or null.
fe_texture_object_struct *fe_cl_texture_buffer(fe_context_struct *context, fe_buffer_struct *buffer, int target,
                                               int wrap, int filter);

// Samplers: the index of (normalised, wrap, filter), -1 for a wrap mode or
// filter without one, and the context's sampler there (made on first need).
int fe_cl_sampler_index(bool normalized, int wrap, int filter);
cl_sampler fe_cl_create_sampler(fe_context_struct *context, bool normalized, int wrap, int filter);

#endif
