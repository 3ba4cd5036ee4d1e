#ifndef HELVIN_IMAGE_GPU_GL_GL_CONTEXT_H
#define HELVIN_IMAGE_GPU_GL_GL_CONTEXT_H

// The OpenGL back end's engine context ("fe-context-gl"): kernels run as ARB
// programs on the client's GL context or on offscreen accel contexts of the
// context's accelerator.

#include <cstdint>

#include "image/engine/context.h"
#include "image/engine/context_kind.h"
#include "image/engine/nodes/rendered_image.h"
#include "image/engine/kernel_target.h"
#include "image/gpu/gl/accel.h"
#include "image/gpu/gl/gl_state_view.h"

struct fe_params_struct;

constexpr int FE_GL_MAX_PROGRAMS = 32;
constexpr int FE_GL_TEXTURE_UNITS = 16;
constexpr int FE_GL_NULL_TEXTURES = 6;
constexpr int FE_GL_CONVERSION_PROGRAMS = 8;

// Program-entry flags.
enum : uint8_t {
  FE_GL_PROGRAM_TRIED = 1,
  FE_GL_PROGRAM_USABLE = 2,
  FE_GL_PROGRAM_SOFTWARE = 4,
};

// The GL programs of one kernel for one target, most recently used first.
struct fe_gl_program_entry {
  fe_gl_program_entry *next;
  fe_kernel_struct *kernel;  // retained
  fe_kernel_target target;
  uint32_t names[3];          // vertex, fragment, fragment-lo; 0 when none
  const void *software[3];    // CPU vertex program, CPU fragment programs (owned by the kernel)
  uint8_t flags;
};

// Flags of the GL part.
enum : uint8_t {
  FE_GL_DESTINATION_NEEDS_UPDATE = 1u << 1,
  FE_GL_SOFTWARE_FALLBACK = 1u << 2,
  FE_GL_NO_FRAGMENT_PROGRAMS = 1u << 3,
  FE_GL_PIXEL_ALIGNED = 1u << 4,
  FE_GL_DRAWN = 1u << 5,
  FE_GL_ENABLE_FBOS = 1u << 6,
};

struct fe_context_gl_struct : fe_context_struct {
  fe_gl_program_entry *programs;
  int32_t n_programs;
  fe_gl_program_entry *current_program;
  fe_accel_context_struct *accel_context;
  DXLContextObj current_gl_context;
  fe_gl_state_view *current_state;
  fe_texture_object_struct *units[FE_GL_TEXTURE_UNITS];
  uint32_t unit_targets[FE_GL_TEXTURE_UNITS];
  fe_gl_state_view own_state;
  fe_gl_state_view saved_state;
  fe_texture_object_struct *null_textures[FE_GL_NULL_TEXTURES];
  uint32_t conversion_programs[FE_GL_CONVERSION_PROGRAMS];
  fe_object_struct *destination;  // the accel buffer drawn into, or none
  DXRect destination_region;
  uint8_t destination_format;
  bool destination_flipped;
  int64_t virtual_screen;
  uint32_t client_blend[4];  // enabled, source factor, destination factor, equation
  float max_cache_fraction;
  uint64_t max_cache_size;
  uint64_t image_tile_size;
  uint64_t texture_budget;  // the last answer of the texture limits
  uint32_t n_locals;
  uint32_t locals_capacity;
  float (*locals)[4];
  x_list *recorded_quads;
  uint32_t output_plane;
  uint64_t supported_formats;
  uint64_t tested_formats;
  uint8_t gl_flags;
};

fe_type_struct *fe_context_gl_type_id();

// A context over the client's GL context (or none: offscreen only) with the
// pixel format and accelerator function table, or none when no accelerator
// serves them or it is slower than the option "required_speed".
fe_context_struct *fe_context_gl_new(DXLContextObj gl_context, void *pixel_format, const fe_accel_vtable *vtable,
                                     fe_params_struct *options);
int32_t fe_gl_update_accel(fe_context_struct *context);
void fe_gl_texture_max_size(fe_context_struct *context, double size[2]);
void fe_gl_release_context(fe_context_struct *context);

// Operations of the class record.
bool fe_gl_set(fe_context_struct *context, MRString *key, MRObject *value);
MRObject *fe_gl_get(fe_context_struct *context, MRString *key);
void *fe_gl_current_context(fe_context_struct *context);
bool fe_gl_buffer_format_p(fe_context_struct *context, uint32_t format);
void fe_gl_texture_limits(fe_context_struct *context, double max_size[2], uint64_t *max_bytes);
void fe_gl_finish(fe_context_struct *context);
bool fe_gl_update(fe_context_struct *context);
void fe_gl_purge(fe_context_struct *context);
bool fe_gl_pixel_aligned_p(fe_context_struct *context);
bool fe_gl_set_blend(fe_context_struct *context, int mode, int *previous_mode);

// Programs (gl_programs.cpp).
extern uint32_t fe_gl_state_seed;
void fe_gl_kernel_target(fe_context_struct *context, const fe_kernel_request *request, fe_kernel_target *target);
bool fe_gl_load_kernel(fe_context_struct *context, fe_kernel_struct *kernel, const fe_kernel_target *target,
                       bool test_only);
bool fe_gl_load_programs(fe_context_gl_struct *context, DXLContextObj gl_context, fe_gl_program_entry *entry,
                         bool test_only);
const int32_t *fe_gl_program_limits(fe_context_struct *context, int kind);
fe_kernel_table_struct *fe_gl_kernel_table(fe_context_struct *context);
void fe_gl_bind_program(fe_gl_state_view *view, DXLContextObj gl_context, int kind, uint32_t name);
void sync_program_binding(fe_gl_state_view *view, DXLContextObj gl_context, int kind, unsigned gl_target, bool force);
void sync_seed_(fe_gl_state_view *view);
void fe_gl_bind_fragment_program(fe_context_gl_struct *context, int slot, const char *text);
// The text of a compiled program (written on first request) and its length.
bool fe_kernel_get_program_string(fe_kernel_struct *kernel, const fe_kernel_target *target, int index,
                                  const char **text, int32_t *length);
// Deletes every program of the cache (the context's GL context chosen once).
void fe_gl_unload_programs(fe_context_gl_struct *context);
// The quad pipeline (gl_quad.cpp).
// Binds the current program entry's programs and local parameters on the
// GL context (which the caller made current); false when they can't load.
bool fe_gl_update_kernel(fe_context_gl_struct *context, DXLContextObj gl_context);
void fe_gl_mark(fe_context_gl_struct *context, DXLContextObj gl_context);
void fe_gl_emit_quad(DXLContextObj gl_context, const fe_vertex_struct vertices[4]);
void fe_gl_before_render(fe_context_struct *context);
void fe_gl_after_render(fe_context_struct *context);
void fe_gl_begin(fe_context_struct *context);
void fe_gl_quad(fe_context_struct *context, const fe_vertex_struct vertices[4]);
void fe_gl_end(fe_context_struct *context);
void fe_gl_flush(fe_context_struct *context);
void fe_gl_set_local_variables(fe_context_struct *context, int count, const float (*values)[4]);
void fe_gl_wait_dma(fe_context_struct *context, fe_bitmap_struct *bitmap);
bool fe_gl_test_dma(fe_context_struct *context, fe_bitmap_struct *bitmap);
// The axis-aligned integral rectangle of the quad clipped to rect, with
// texture set 0 continued linearly along the quad's edges.
void fe_clip_align_rect(const fe_vertex_struct in[4], fe_vertex_struct out[4], const DXRect *rect);

#endif
