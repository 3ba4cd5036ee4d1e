#ifndef HELVIN_IMAGE_GPU_GL_ACCEL_BUFFER_H
#define HELVIN_IMAGE_GPU_GL_ACCEL_BUFFER_H

// Accel buffers ("fe-accel-buffer"): the GPU copy of an engine buffer, held
// in framebuffer-object textures of an accel context or in pbuffers, drawn
// into plane by plane (a 16-bit buffer on an accelerator that splits 16-bit
// channels has two BGRA_8 planes: high bytes, then low bytes), shared with
// texture objects, cached by the accelerator when released, and read back
// into bitmaps.

#include <cstdint>

#include "helvin/DXGeometry.h"
#include "image/engine/object.h"
#include "image/gpu/gl/accel.h"

struct fe_bitmap_struct;
struct fe_buffer_struct;
struct fe_context_gl_struct;

// Accel-buffer flags.
enum : uint8_t {
  FE_ACCEL_BUFFER_CLEAR_0 = 1,
  FE_ACCEL_BUFFER_CLEAR_1 = 2,
  FE_ACCEL_BUFFER_FLIPPED = 4,
  FE_ACCEL_BUFFER_BORDERED = 8,
  FE_ACCEL_BUFFER_PBUFFER_ONLY = 16,
  FE_ACCEL_BUFFER_ATTACHED = 32,
};

struct fe_accel_buffer_struct : fe_object_struct {
  fe_accel_struct *accel;  // retained
  uint64_t width, height;  // the border included
  uint32_t textures[2];
  uint32_t texture_users;
  DXLContextObj texture_owner;  // retained through the function table
  void *pbuffers[2];
  uint8_t format;
  uint8_t storage_format;
  uint8_t target;
  uint8_t blend_mode;
  uint8_t wrap;
  uint8_t texture_filter;
  uint8_t age;
  uint8_t flags;
};

fe_type_struct *fe_accel_buffer_type_id();

// The engine buffer's accel buffer (not retained for the caller), made when
// flags bit 31 asks and none matches; none on failure.
fe_accel_buffer_struct *fe_buffer_ensure_accel(fe_buffer_struct *buffer, fe_accel_struct *accel, int target,
                                               bool flipped, uint32_t flags, int wrap);
// A new or revived cached buffer; none for sizes that are not finite and
// positive.
fe_accel_buffer_struct *fe_accel_buffer_new(fe_accel_struct *accel, uint32_t format, int target, bool flipped,
                                            int wrap, double width, double height);
bool fe_accel_buffer_matches(const fe_accel_buffer_struct *buffer, const fe_accel_struct *accel, int target,
                             bool flipped, int wrap, double width, double height);

void fe_accel_buffer_size(const fe_accel_buffer_struct *buffer, double size[2]);
uint32_t fe_accel_buffer_format(const fe_accel_buffer_struct *buffer);
bool fe_accel_buffer_split_p(const fe_accel_buffer_struct *buffer);
bool fe_accel_buffer_has_border_p(const fe_accel_buffer_struct *buffer);
uint64_t fe_accel_buffer_bytes(const fe_accel_buffer_struct *buffer);
int fe_accel_buffer_blend_mode(const fe_accel_buffer_struct *buffer);
void fe_accel_buffer_set_blend_mode(fe_accel_buffer_struct *buffer, int mode);
void fe_accel_buffer_clear(fe_accel_buffer_struct *buffer);

// Destination operations of the back-end context.
void fe_gl_buffer_activate(fe_context_struct *context, fe_buffer_struct *buffer, void *accel_buffer);
void fe_gl_buffer_update(fe_context_gl_struct *context);

void fe_accel_buffer_attach(fe_accel_buffer_struct *buffer, int plane, fe_accel_context_struct *context,
                            int32_t screen, bool use_fbos, const DXRect *region);
bool fe_accel_buffer_attach_(fe_accel_buffer_struct *buffer, int plane, fe_accel_context_struct *context,
                             int32_t screen);
void fe_accel_buffer_detach(fe_accel_buffer_struct *buffer, fe_accel_context_struct *context);
void detach_fbo(fe_accel_context_struct *context);
void fe_accel_buffer_drop_fbos(fe_accel_buffer_struct *buffer, fe_accel_context_struct *context);
void fe_accel_context_mark(fe_accel_context_struct *context);

bool fe_accel_buffer_retain_textures(fe_accel_buffer_struct *buffer, DXLContextObj share, uint32_t names[2],
                                     int filter);
void fe_accel_buffer_release_textures(fe_accel_buffer_struct *buffer, DXLContextObj gl_context);
bool fe_accel_texture_buffer(fe_accel_buffer_struct *buffer, fe_accel_context_struct *context,
                             DXLContextObj gl_context, int plane);

// Read-back.
void fe_accel_read_bitmap(fe_accel_struct *accel, DXLContextObj gl_context, fe_bitmap_struct *bitmap);
void accel_buffer_read_bitmap(fe_accel_buffer_struct *buffer, int plane, fe_bitmap_struct *bitmap);
void fe_accel_buffer_read_bitmap(fe_accel_buffer_struct *buffer, fe_bitmap_struct *bitmap);
int fe_gl_get_bitmap(fe_context_struct *context, fe_bitmap_struct *bitmap, const DXRect *rect);

#endif
