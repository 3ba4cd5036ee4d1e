#ifndef HELVIN_IMAGE_GPU_GL_GL_TEXTURE_H
#define HELVIN_IMAGE_GPU_GL_GL_TEXTURE_H

// GL texture objects ("fe-gl-texture"): the engine texture objects that the
// OpenGL back end samples, made around a GL name it created, around an
// application's texture, over an accelerator buffer, or as the per-target
// null texture; their wrap and filter modes as GL parameters, and binding to
// texture units.

#include <cstdint>

#include "helvin/DXGeometry.h"
#include "image/engine/texture/texture.h"
#include "platform/dizuzi/gl/dxl.h"

struct fe_accel_struct;
struct fe_context_gl_struct;

// Texture-object flags of the GL back end.
enum : uint8_t {
  FE_GL_TEXTURE_PROVIDER = 1,
  FE_GL_TEXTURE_SPLIT = 2,
  FE_GL_TEXTURE_FOREIGN = 4,
  FE_GL_TEXTURE_SHARED = 8,
  FE_GL_TEXTURE_NOT_OWNED = 16,
};

// An application texture's parameters while the engine has it bound.
struct fe_gl_saved_parameters {
  int32_t wrap_s, wrap_t, wrap_r, min_filter, mag_filter;
  float border[4];
};

struct fe_gl_texture_struct : fe_texture_object_struct {
  uint32_t name;
  uint32_t second;                   // split: the low-byte texture
  fe_gl_saved_parameters *saved;     // foreign
  int32_t bind_count;                // foreign
  void *provider;                    // provider-backed
  void *provider_bitmap;             // provider-backed
  uint8_t gl_flags;
};

fe_type_struct *fe_gl_texture_type_id();

// The GL target of an engine target code (rectangle for unknown codes).
unsigned fe_gl_target(int target);
// The encoding of zero of a format, quantised for a split half (0 high byte,
// 1 low byte, -1 whole).
double fe_gl_zero_encoding(uint32_t format, int half);
bool fe_accel_filter_supported_p(const fe_accel_struct *accel, int filter, uint32_t format);

fe_gl_texture_struct *fe_gl_texture_new(fe_context_struct *context, uint32_t name, uint32_t format, int target,
                                        int wrap, int filter, double width, double height);
fe_texture_object_struct *fe_gl_texture_wrap(fe_context_struct *context, uint32_t name, uint32_t format,
                                             int target, int wrap, int filter, const DXRect *rect);
// A texture over a Plexa surface, always BGRA_8.
fe_texture_object_struct *fe_gl_texture_surface(fe_context_struct *context, void *surface, int target, int wrap,
                                                int filter, uint32_t width, uint32_t height);
fe_texture_object_struct *fe_gl_texture_accel(fe_context_struct *context, fe_object_struct *buffer, int target,
                                              int wrap, int filter);
fe_texture_object_struct *fe_gl_null_texture(fe_context_struct *context, int target);
void fe_gl_set_texture_modes(fe_context_struct *context, fe_texture_object_struct *texture, int target,
                             uint32_t format, int wrap, int filter);
void fe_gl_bind_texture_object(fe_context_struct *context, fe_texture_object_struct *texture, int unit);
void fe_gl_unbind_texture_object(fe_context_struct *context, int unit, int flush);
bool fe_gl_texture_is_buffer_p(fe_context_struct *context, fe_texture_object_struct *texture,
                               fe_buffer_struct *buffer);
// Parameters of the texture bound on the GL target of the current GL context.
void fe_gl_texture_set_modes(fe_context_gl_struct *context, DXLContextObj gl_context, unsigned gl_target,
                             uint32_t format, int wrap, int filter, int half);

#endif
