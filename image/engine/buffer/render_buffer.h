#ifndef HELVIN_IMAGE_ENGINE_BUFFER_RENDER_BUFFER_H
#define HELVIN_IMAGE_ENGINE_BUFFER_RENDER_BUFFER_H

#include <pthread.h>

#include <cstdint>

#include "image/engine/bitmap.h"
#include "image/engine/object.h"
#include "helvin/DXGeometry.h"
#include "toolkit/list.h"

// Render buffers ("fe-buffer"): off-screen rectangles that a context renders
// into. A context renders into the buffer on top of its buffer stack:
// beginning a buffer pushes it (waiting while another thread renders into
// it), ending it pops it and reactivates the one below. The pixels live in
// a CPU bitmap wrapped in a single-bitmap tiled bitmap; textures made from a
// buffer are remembered with it and become invalid when it is rendered into
// again.

struct fe_context_struct;
struct fe_texture_object_struct;
struct fe_tiled_bitmap_struct;

// Flag bits of a buffer.
enum : uint8_t {
  FE_BUFFER_FLIPPED = 1,
  FE_BUFFER_BITMAP_CURRENT = 2,  // the CPU bitmap holds the current contents
  FE_BUFFER_UPLOAD = 4,          // a GPU copy still has to be filled from the CPU bitmap
  FE_BUFFER_CLEAR_PENDING = 8,
  FE_BUFFER_BUSY = 16,  // on a context's stack and activated
  FE_BUFFER_OVER = 32,  // begun with FE_BUFFER_MODE_OVER
};

// Activation modes.
enum : uint32_t {
  FE_BUFFER_MODE_CLEAR = 1,
  FE_BUFFER_MODE_PRESERVE = 2,
  // With PRESERVE, on a context that draws into the buffers' CPU bitmaps
  // (fe_context_draws_over_buffers_p): what is drawn is composited source-over onto
  // the content instead of replacing it, until the buffer ends.
  FE_BUFFER_MODE_OVER = 4,
  FE_BUFFER_MODE_CREATE = 1u << 31,
};

constexpr uint64_t FE_BUFFER_BYTES_UNKNOWN = ~uint64_t(0);

struct fe_buffer_struct : fe_object_struct {
  fe_buffer_struct *next;   // in the list of all buffers
  fe_buffer_struct *below;  // under this one on the stack of the context that began it
  DXRect bounds;            // integral, in working-space pixels
  uint64_t byte_count;      // cached size of all copies; FE_BUFFER_BYTES_UNKNOWN: compute again
  void *gpu_copy;           // the GPU back end's copy (an engine object, one reference), or none
  fe_tiled_bitmap_struct *bitmap;  // the CPU copy, made on demand
  x_list *textures;                // back-end textures made from the buffer, one reference each
  void *cl_buffer;                 // the OpenCL copy (an fe-cl-buffer, one reference), or none
  uint8_t format;
  uint8_t target;
  uint8_t wrap;
  uint8_t flags;
  pthread_t owner;  // the thread that activated the buffer; valid while busy
};

fe_type_struct *fe_buffer_type_id();

// A buffer over the integral rectangle of the given one, or null.
fe_buffer_struct *fe_buffer_new(uint32_t format, const DXRect *rect);

// Pushes the buffer on the context's stack and makes it the render target,
// waiting while another thread has it busy. A thread that already has the
// buffer busy gets false (and a log line) instead of waiting for itself.
bool fe_buffer_begin(fe_context_struct *context, fe_buffer_struct *buffer, int target, int wrap, bool flipped,
                     uint32_t mode);
// Makes the top of the context's stack (or the back end's own destination)
// the render target.
void fe_buffer_activate(fe_context_struct *context, uint32_t mode);
// Pops the buffer and reactivates the one below.
void fe_buffer_end(fe_context_struct *context, fe_buffer_struct *buffer);

// Gives the buffer a CPU bitmap; false when it cannot be made.
bool fe_buffer_ensure_bitmap(fe_buffer_struct *buffer, uint32_t mode);
fe_bitmap_struct *fe_buffer_get_bitmap(fe_buffer_struct *buffer);
DXRect fe_buffer_bounds(const fe_buffer_struct *buffer);
uint8_t fe_buffer_format(const fe_buffer_struct *buffer);
bool fe_buffer_flipped_p(const fe_buffer_struct *buffer);
// Begun with FE_BUFFER_MODE_OVER on a context that composites onto it.
bool fe_buffer_over_p(const fe_buffer_struct *buffer);
// The next activation clears.
void fe_buffer_clear(fe_buffer_struct *buffer);
// The buffer's textures become invalid; with discard the other copies are
// dropped too.
void fe_buffer_invalidate(fe_buffer_struct *buffer, bool discard);
uint64_t fe_buffer_bytes(fe_buffer_struct *buffer);
bool fe_buffer_set_volatile(fe_buffer_struct *buffer, bool is_volatile);

// A texture of the buffer for the context (retained for the caller), or
// null; found again while the buffer is not rendered into.
fe_texture_object_struct *fe_buffer_texture(fe_context_struct *context, fe_buffer_struct *buffer, int target,
                                            int wrap, int filter);
bool fe_buffer_has_texture_p(fe_buffer_struct *buffer, fe_texture_object_struct *texture);
// The buffer whose textures include the texture (retained), or null.
fe_buffer_struct *fe_buffer_texture_inverse(fe_texture_object_struct *texture);

// Takes the context's textures off the invalid list (and, with all, off
// every buffer's list) and hands them to the caller, who releases them after
// the lists' lock is gone; null when there are none.
x_list *fe_buffer_take_context_textures(fe_context_struct *context, bool all);

// For diagnostics and tests: the number of textures on the invalid list.
int32_t fe_buffer_invalid_texture_count();

#endif
