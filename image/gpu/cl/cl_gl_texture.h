#ifndef HELVIN_IMAGE_GPU_CL_CL_GL_TEXTURE_H
#define HELVIN_IMAGE_GPU_CL_CL_GL_TEXTURE_H

// Shared textures ("fe-cl-gl-texture"): a GL rectangle texture and the
// OpenCL image the back end renders a tile into, then drawn into the
// caller's GL drawable as a quad. The OpenCL driver of this platform shares
// nothing with GL, so the OpenCL image of a shared texture is an image in
// host memory of the tile's size: acquiring it clears it, and releasing it
// reads the pixels back and uploads them into the GL texture. The tiled
// render into a GL context is in cl_gl_render.cpp.

#include <cstddef>
#include <cstdint>

#include "helvin/DXGeometry.h"
#include "image/engine/object.h"
#include "image/gpu/cl/cl_api.h"
#include "platform/dizuzi/gl/dxl.h"

struct fe_cl_buffer_struct;
struct fe_context_struct;

constexpr int FE_CL_GL_IMAGE_CACHE_SIZE = 16;

struct fe_cl_gl_texture_struct : fe_object_struct {
  uint32_t name;        // GL texture name; 0 = none
  size_t client_size;   // bytes of client memory (page memory), 0 = none
  uintptr_t client;     // the pixels on their way into the texture
  cl_mem_flags flags;   // what the OpenCL image was made with
  DXLContextObj gl_context;
  uint32_t format;      // engine pixel format
  uint64_t width, height, row_bytes;  // row bytes of the client memory
  uint32_t internal_format;
  cl_image_format cl_format;  // of the OpenCL image
  cl_mem stream;        // the OpenCL image, or null
};

fe_type_struct *fe_cl_gl_texture_type_id();

// GL internal format and bit count of a shared texture of the engine format.
struct fe_cl_gl_format {
  uint32_t internal_format;
  uint32_t bit_count;
};
fe_cl_gl_format fe_cl_gl_format_for(uint32_t format);

// A texture with a fresh GL name in the context, or null.
fe_cl_gl_texture_struct *fe_cl_gl_texture_new(DXLContextObj gl_context);
bool fe_cl_gl_texture_is_validGL(const fe_cl_gl_texture_struct *texture);
cl_mem fe_cl_gl_texture_get_stream(const fe_cl_gl_texture_struct *texture);
void fe_cl_gl_texture_bind_texture(const fe_cl_gl_texture_struct *texture);
void fe_cl_gl_texture_attach_to_fbo(const fe_cl_gl_texture_struct *texture, uint32_t framebuffer);
void fe_cl_gl_texture_clear(const fe_cl_gl_texture_struct *texture);
void fe_cl_gl_texture_render_to_quad(const fe_cl_gl_texture_struct *texture, DXRect rect);
// Defines the texture's storage for the buffer's size in the engine format;
// client memory is sized by the format's real pixel size. False for a null
// texture or buffer, a size GL cannot take, or when memory cannot be had.
bool fe_cl_gl_texture_upload_texture(fe_cl_gl_texture_struct *texture, const fe_cl_buffer_struct *buffer,
                                     uint32_t format, bool use_texture_range);
// 0 (no use), the buffer's share of the texture's area, or 1 (same size).
double fe_cl_gl_texture_has_matching_properties(const fe_cl_gl_texture_struct *texture,
                                                const fe_cl_buffer_struct *buffer, uint32_t format,
                                                DXLContextObj gl_context);
// The texture's OpenCL image, made on the first call.
cl_mem fe_cl_gl_create_stream_for_context(fe_cl_gl_texture_struct *texture, cl_context context, cl_mem_flags flags);

// Acquiring the buffer's shared texture for OpenCL: clears its image to
// transparent black. Releasing it: the image's pixels into the GL texture.
bool fe_cl_gl_texture_acquire(fe_cl_gl_texture_struct *texture, cl_command_queue queue);
bool fe_cl_gl_texture_release(fe_cl_gl_texture_struct *texture, cl_command_queue queue);

// A buffer whose image is a shared texture's (from the context's cache of
// 16 when one fits), or null.
fe_cl_buffer_struct *fe_cl_context_create_buffer_with_texture(fe_context_struct *context, cl_mem_flags flags,
                                                              uint32_t format, uint64_t width, uint64_t height,
                                                              DXLContextObj gl_context);

// The GL state of the tiled render.
void fe_cl_context_set_GL_context(fe_context_struct *context, DXLContextObj gl_context);
void fe_cl_context_set_max_rect_GL_texture(fe_context_struct *context, float size);

// The tiles of a render: the tile size (the maximum rectangle-texture size,
// limited by FE_CL_GL_MAX_TILE_SIZE when that is above 0, and by the
// device's image limits), then columns and rows over ceil(width) x
// ceil(height) starting at (0, 0); the last column and row hold what is
// left. Empty when the maximum is not above 0 or the size is not a number.
struct fe_cl_gl_tile_plan {
  uint64_t tile_width = 0, tile_height = 0;
  uint64_t columns = 0, rows = 0;
  uint64_t last_width = 0, last_height = 0;
};
fe_cl_gl_tile_plan fe_cl_gl_plan_tiles(double width, double height, float max_rect, int64_t tile_limit,
                                       double device_width, double device_height);

// The render function of the tiled render: (context, render format, info,
// tile rectangle, matrix of six doubles).
using fe_cl_render_fn = void (*)(fe_context_struct *context, uint32_t format, void *info, DXRect rect,
                                 DXAffineTransform matrix);
void fe_cl_context_render_with_gpu(fe_context_struct *context, fe_cl_render_fn function, uint32_t texture_format,
                                   uint32_t render_format, void *info, DXRect rect, DXAffineTransform matrix);

// What a context keeps of GL: released with the context.
void fe_cl_context_release_GL(fe_context_struct *context);

#endif
