#ifndef HELVIN_IMAGE_CPU_SW_CONTEXT_H
#define HELVIN_IMAGE_CPU_SW_CONTEXT_H

// The software context ("fe-context-sw"): the engine context of the CPU back
// end. It keeps textures as bitmaps in memory, loads kernels as CPU programs,
// draws quads with the CPU quad renderer and shares one texture cache and one
// kernel table with every other software context of the process.

#include <cstdint>

#include "image/cpu/fragment_state.h"
#include "image/cpu/sw_texture_cache.h"
#include "image/engine/bitmap.h"
#include "image/engine/context.h"
#include "image/engine/kernel_target.h"
#include "image/engine/texture/texture.h"
#include "image/engine/tiles/tiled_bitmap.h"

struct sl_program_struct;

constexpr int FE_SW_TARGETS = 6;         // null textures, one per target code 0 to 5
constexpr int FE_SW_MAX_LOADED_KERNELS = 32;
constexpr uint64_t FE_SW_TEXTURE_FORMATS = 0x53BF85800ull;

// One kernel the context has loaded, most recently used first.
struct fe_sw_loaded_kernel {
  fe_sw_loaded_kernel *next;
  fe_kernel_struct *kernel;  // retained
  fe_kernel_target record;
  const sl_program_struct *vertex_program;  // owned by the kernel's variant
  void *fragment_program;                   // a CPU program owned by the variant
};

// Destination flags.
// FE_SW_DESTINATION_OVER: the active buffer composites what is drawn over
// its content (begun with FE_BUFFER_MODE_OVER).
enum : uint8_t { FE_SW_DESTINATION_FLIPPED = 1, FE_SW_DESTINATION_OVER = 2 };

struct fe_context_sw_struct : fe_context_struct {
  fe_sw_loaded_kernel *loaded_kernels;
  int32_t n_loaded_kernels;
  fe_bitmap_struct *active_destination;  // the bitmap of the active render buffer
  double active_bounds[4];
  // Set by fe_context_sw_set_dest: the context's own copy of the caller's
  // description (owning none of its memory), so that the caller's record may
  // go away while the destination is set.
  fe_bitmap_struct *explicit_destination;  // &explicit_copy, or null
  double explicit_bounds[4];
  fe_bitmap_struct explicit_copy;
  fe_texture_object_struct *null_textures[FE_SW_TARGETS];
  fe_texture_object_struct *bound_textures[FE_FRAGMENT_TEXTURE_UNITS];  // not retained
  uint32_t unit_wrap_modes[FE_FRAGMENT_TEXTURE_UNITS];
  float (*local_variables)[4];  // FE_FRAGMENT_PARAMETERS vectors, 16-byte aligned, inside the object
  uint64_t texture_cache_size;
  float max_texture_bytes;
  const sl_program_struct *vertex_program;  // of the current kernel, or null
  void *fragment_program;                   // of the current kernel, or null
  uint8_t destination_format;
  uint8_t destination_flags;
  float local_storage[FE_FRAGMENT_PARAMETERS + 1][4];  // room for the aligned locals
};

// The software texture ("fe-sw-texture").
using fe_sw_release_fn = void (*)(fe_tile_handle handle);
enum : uint8_t { FE_SW_TEXTURE_OWNS_BITMAP = 1 };

struct fe_sw_texture_struct : fe_texture_object_struct {
  fe_fragment_texture_unit record;  // what the quad renderer and the samplers read
  fe_bitmap_struct own_bitmap;       // the texels when they are copied, or the part of one tile sampled in place
  fe_sw_release_fn release;          // drops borrowed texels, or null
  fe_tile_handle release_argument;
  uint8_t texture_flags;
};

fe_type_struct *fe_context_sw_type_id();
fe_type_struct *fe_sw_texture_type_id();

// A new software context with the options (or null).
fe_context_struct *fe_context_sw_new(fe_params_struct *options);

// Makes the bitmap the destination over the integral interior of the
// rectangle; false, nothing changed, for a bitmap whose data is not aligned
// to its pixel size or whose format is not a render-buffer format. The
// context keeps a copy of the description; the pixel memory stays the
// caller's and must live until the destination is unset.
bool fe_context_sw_set_dest(fe_context_struct *context, fe_bitmap_struct *bitmap, const DXRect *rect);
// Carries out a pending clear of the destination and removes it.
void fe_context_sw_unset_dest(fe_context_struct *context);

// The operations of the class record that other files of the back end use.
bool fe_sw_buffer_format_p(fe_context_struct *context, uint32_t format);
bool fe_sw_texture_format_p(uint32_t format);
uint64_t default_texture_cache_size(uint32_t version);
fe_sw_texture_struct *fe_sw_new_texture(fe_context_struct *context);
// The black value of textures of a format.
float fe_sw_black_value(uint32_t format);
fe_texture_object_struct *fe_sw_load_texture(fe_context_struct *context, fe_tiled_bitmap_struct *bitmap,
                                             const DXRect *rect, int target, int wrap, int filter);
fe_texture_object_struct *fe_sw_null_texture(fe_context_struct *context, int target);
void fe_sw_set_texture_modes(fe_context_struct *context, fe_texture_object_struct *texture, int target,
                             uint32_t format, int wrap, int filter);
fe_texture_cache_struct *fe_sw_texture_cache(fe_context_struct *context, bool create);
void fe_sw_texture_limits(fe_context_struct *context, double size[2], uint64_t *bytes);
void fe_sw_bind_texture(fe_context_struct *context, fe_texture_object_struct *texture, int unit);
void fe_sw_unbind_texture(fe_context_struct *context, int unit, int flag);
void fe_sw_wrap_mode(fe_context_struct *context, int unit, int wrap);

void fe_sw_kernel_target(fe_context_struct *context, const fe_kernel_request *request, fe_kernel_target *record);
bool fe_sw_load_kernel(fe_context_struct *context, fe_kernel_struct *kernel, const fe_kernel_target *record,
                       bool test_only);
void fe_sw_set_local_variables(fe_context_struct *context, int count, const float (*values)[4]);
// Twelve entries in the order of the compiler's limits array (ten) and two zeros.
const int32_t *fe_sw_program_limits(fe_context_struct *context, int stage);
fe_kernel_table_struct *fe_sw_kernel_table(fe_context_struct *context);
// Drops every entry of the context's loaded-kernel list.
void fe_sw_unload_kernels(fe_context_sw_struct *context);
// The shared kernel table when it exists (no making).
fe_kernel_table_struct *fe_sw_existing_kernel_table();

void fe_sw_quad(fe_context_struct *context, const fe_vertex_struct vertices[4]);

#endif
