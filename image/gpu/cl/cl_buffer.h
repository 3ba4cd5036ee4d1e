#ifndef HELVIN_IMAGE_GPU_CL_CL_BUFFER_H
#define HELVIN_IMAGE_GPU_CL_CL_BUFFER_H

// OpenCL buffers ("fe-cl-buffer"): engine objects that wrap one OpenCL image
// (its stream), and the mapping between the engine's pixel formats and
// OpenCL image formats.

#include <cstdint>

#include "image/engine/object.h"
#include "image/gpu/cl/cl_api.h"

struct fe_context_struct;

struct fe_cl_buffer_struct : fe_object_struct {
  cl_context context;      // retained
  cl_mem stream;           // retained
  cl_command_queue queue;  // retained
  void *share_context;     // the GL context whose texture backs the image, or null
  uint64_t byte_count;     // height x row pitch x depth (depth 0 counting as 1)
  cl_mem_flags flags;
  cl_image_format format;
  uint64_t width, height, depth;  // depth 0 or 1: a 2-D image
  uint64_t row_pitch;
  uint64_t bit_count;
  uint32_t internal_format;
  void *host_ptr;
  fe_object_struct *texture;  // retained, or null
};

fe_type_struct *fe_cl_buffer_type_id();

// A buffer in the OpenCL context and queue (both retained); with
// create_image its image is made now and a failure gives null.
fe_cl_buffer_struct *fe_cl_buffer_new(cl_context context, cl_command_queue queue, cl_mem_flags flags,
                                      const cl_image_format *format, uint64_t width, uint64_t height, uint64_t depth,
                                      uint64_t row_pitch, uint32_t internal_format, uint64_t bit_count,
                                      void *host_ptr, void *share_context, bool create_image);
// A buffer with its image in the context's OpenCL context and queue.
fe_cl_buffer_struct *fe_cl_context_create_buffer(fe_context_struct *context, cl_mem_flags flags,
                                                 const cl_image_format *format, uint64_t width, uint64_t height,
                                                 uint64_t depth, uint64_t row_pitch, void *host_ptr);
// Adopts an image: the old one is released, the new one retained, and the
// geometry read from it.
void fe_cl_buffer_set_stream(fe_cl_buffer_struct *buffer, cl_mem stream);
void fe_cl_buffer_set_texture(fe_cl_buffer_struct *buffer, fe_object_struct *texture);
void fe_cl_buffer_set_byte_count(fe_cl_buffer_struct *buffer, uint64_t count);

// Accessors; 0 or null for a null buffer.
uint64_t fe_cl_buffer_bytes(const fe_cl_buffer_struct *buffer);
cl_command_queue fe_cl_buffer_get_command_queue(const fe_cl_buffer_struct *buffer);
cl_mem fe_cl_buffer_get_stream(const fe_cl_buffer_struct *buffer);
cl_mem_flags fe_cl_buffer_get_flags(const fe_cl_buffer_struct *buffer);
uint64_t fe_cl_buffer_get_width(const fe_cl_buffer_struct *buffer);
uint64_t fe_cl_buffer_get_height(const fe_cl_buffer_struct *buffer);
uint64_t fe_cl_buffer_get_bpr(const fe_cl_buffer_struct *buffer);
const cl_image_format *fe_cl_buffer_get_format(const fe_cl_buffer_struct *buffer);
uint32_t fe_cl_buffer_get_internal_format(const fe_cl_buffer_struct *buffer);
fe_object_struct *fe_cl_buffer_get_texture(const fe_cl_buffer_struct *buffer);

// Sharing with OpenGL: a buffer over a shared texture (cl_gl_texture.h) is
// acquired before OpenCL draws into it and released after, which puts its
// pixels into the GL texture; a buffer without one is never acquired.
bool fe_cl_buffer_valid_texture(const fe_cl_buffer_struct *buffer);
bool fe_cl_buffer_acquire_objects(fe_cl_buffer_struct *buffer);
void fe_cl_buffer_release_objects(fe_cl_buffer_struct *buffer);

// The page block an engine buffer's image uses; the destructor callback
// gives it back to the page allocator when the image goes.
struct fe_cl_page_record {
  uintptr_t address;
  size_t size;
};
void CL_CALLBACK fe_cl_buffer_stream_destructor_cb(cl_mem memory, void *record);

// Blocking read of the top-left width x height pixels into memory with the
// row pitch; the context's queue, or the buffer's own without a context.
// False when nothing could be read (an empty region reads nothing and
// answers true).
bool fe_cl_context_read_buffer(fe_context_struct *context, fe_cl_buffer_struct *buffer, uint64_t width,
                               uint64_t height, uint64_t row_pitch, void *memory);

// Formats.
bool fe_cl_create_format(fe_context_struct *context, uint32_t format, cl_image_format *out);
uint32_t fe_format_from_cl_format(fe_context_struct *context, const cl_image_format *format);
uint32_t fe_cl_format_get_num_bits_for_format(fe_context_struct *context, const cl_image_format *format);
bool fe_cl_texture_format_p(fe_context_struct *context, uint32_t format);
bool fe_cl_buffer_format_p(fe_context_struct *context, uint32_t format);

#endif
