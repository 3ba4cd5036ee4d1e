#ifndef HELVIN_IMAGE_ENGINE_CONTEXT_H
#define HELVIN_IMAGE_ENGINE_CONTEXT_H

#include <cstdint>

#include "image/engine/kernel_target.h"
#include "image/engine/object.h"
#include "helvin/DXGeometry.h"
#include "helvin/DXGeometry.h"
#include "platform/runtime/ref.h"
#include "platform/dizuzi/color_space.h"
#include "toolkit/list.h"

// Engine contexts: where images are rendered. Each back end ("fe-context-gl",
// "fe-context-sw", "fe-context-cl", "fe-context-null") allocates its subclass
// of "fe-context" and calls fe_context_construct to fill the common part.

class MRObject;
class MRString;
struct fe_bitmap_struct;
struct fe_buffer_struct;
struct fe_context_struct;
struct fe_image_struct;
struct fe_kernel_struct;
struct fe_kernel_table_struct;
struct fe_texture_cache_struct;
struct fe_texture_object_struct;
struct fe_tiled_bitmap_struct;
struct fe_params_struct;

// One vertex of a quad: position (x, y, 0, 1), the number of texture
// coordinate sets in use, and the sets.
struct fe_vertex_struct {
  float position[4];
  uint32_t n_texcoords;
  float texcoord[16][4];
};

// An entry of the context's cache of converted colour constants.
struct fe_color_cache_entry {
  double components[4];
  float result[4];  // premultiplied, in the working space
  DXColorSpaceRef color_space;  // retained
};

// Flag bits of the context.
enum : uint32_t {
  FE_CONTEXT_COMPILE_ONLY = 1u << 0,
  FE_CONTEXT_DISABLE_MERGING = 1u << 1,
  FE_CONTEXT_CPU_VERTEX_PROGRAMS = 1u << 2,
  FE_CONTEXT_OUTPUT_PREMULTIPLIED = 1u << 3,
  FE_CONTEXT_PARAMETRIC_COLOR_MATCHING = 1u << 4,
  FE_CONTEXT_REORDER_AFFINE_MATRICES = 1u << 5,
  FE_CONTEXT_INLINE_AFFINE_MATRICES = 1u << 6,
  FE_CONTEXT_DOWNSAMPLING_SHIFT = 7,
  FE_CONTEXT_DOWNSAMPLING_MASK = 3u << 7,
  FE_CONTEXT_ACCELERATED = 1u << 9,
  FE_CONTEXT_OPENCL = 1u << 10,
  FE_CONTEXT_WRAP_MODE_SHIFT = 11,  // bit 11 + wrap mode: modes sampled natively
  FE_CONTEXT_DO_NOT_MODIFY_INPUTS = 1u << 19,
};

// Downsampling modes.
enum : uint32_t {
  FE_DOWNSAMPLING_FASTEST = 0,
  FE_DOWNSAMPLING_FAST = 1,
  FE_DOWNSAMPLING_GOOD = 2,
};

// The common part of every context; the back end's part follows it.
struct fe_context_struct : fe_object_struct {
  uint32_t version;
  x_list *finalized_images;  // identities of dead images; guarded by the context mutex
  uint32_t n_finalized_images;           // at most FE_CONTEXT_MAX_FINALIZED
  const DXRect *current_roi;
  fe_buffer_struct *current_buffer;
  MRObject *user_info;  // retained, or null
  DXColorSpaceRef working_color_space;  // retained, or null: no colour matching
  DXColorSpaceRef output_color_space;   // retained, or null: no output matching
  uint32_t working_format;
  uint64_t texture_formats;  // bit f: the back end takes format f as textures
  uint8_t promoted_formats[35];
  uint32_t abort_flag;
  uint16_t render_depth;
  uint16_t abort_suppression;
  uint16_t callback_depth;
  int32_t progress_total;  // node numbers of a render can exceed 16 bits
  int32_t progress_done;
  int16_t color_cube_size;
  fe_color_cache_entry color_cache[4];
  int32_t color_cache_next;
  void *gl_context;
  void *share_context;
  void *gl_pixel_format;
  void *accelerator;
  void *accel_vtable;
  // Profiling.
  const char *current_kernel_name;
  void *profile_table;
  double pass_start_time;
  double pass_area;
  double total_time;
  double total_output_area;
  uint32_t flags;
  int32_t dump_textures;
  int32_t tree_print_numbers[3];
  uint32_t print_tree;
  float timestamp;  // seconds of fe_read_timer at the start of the current render
};

constexpr uint32_t FE_CONTEXT_MAX_FINALIZED = 1024;

// Operations whose arguments are fixed by the OpenGL back end alone.
using fe_context_gl_op_fn = void (*)();

// The class record of the context kinds: the base fields, then the 39
// back-end operations in this order. An empty slot means "not supported";
// bind_texture, unbind_texture and quad are filled by every back end.
struct fe_context_class_struct {
  fe_class_struct base;
  bool (*set)(fe_context_struct *context, MRString *key, MRObject *value);
  MRObject *(*get)(fe_context_struct *context, MRString *key);  // a new reference
  void *(*current_context)(fe_context_struct *context);
  void (*buffer_activate)(fe_context_struct *context, fe_buffer_struct *buffer, void *storage);
  bool (*buffer_format_p)(fe_context_struct *context, uint32_t format);
  fe_texture_object_struct *(*load_texture)(fe_context_struct *context, fe_tiled_bitmap_struct *bitmap,
                                            const DXRect *rect, int target, int wrap_mode,
                                            int filter_mode);
  fe_context_gl_op_fn texture_accel;
  fe_context_gl_op_fn texture_surface;
  fe_context_gl_op_fn texture_wrap;
  fe_texture_object_struct *(*null_texture)(fe_context_struct *context, int target);
  fe_context_gl_op_fn texture_is_buffer_p;
  void (*set_texture_modes)(fe_context_struct *context, fe_texture_object_struct *texture, int target,
                            uint32_t format, int wrap_mode, int filter_mode);
  fe_texture_cache_struct *(*texture_cache)(fe_context_struct *context, bool create);
  void (*texture_limits)(fe_context_struct *context, double max_size[2], uint64_t *max_bytes);
  void (*bind_texture)(fe_context_struct *context, fe_texture_object_struct *texture, int unit);
  void (*unbind_texture)(fe_context_struct *context, int unit, int flag);
  void (*kernel_target)(fe_context_struct *context, const fe_kernel_request *request,
                        fe_kernel_target *target);
  bool (*load_kernel)(fe_context_struct *context, fe_kernel_struct *kernel,
                      const fe_kernel_target *target, bool test_only);
  void (*set_local_variables)(fe_context_struct *context, int count, const float (*values)[4]);
  const int32_t *(*program_limits)(fe_context_struct *context, int stage);
  fe_kernel_table_struct *(*kernel_table)(fe_context_struct *context);
  void (*begin)(fe_context_struct *context);
  void (*end)(fe_context_struct *context);
  void (*quad)(fe_context_struct *context, const fe_vertex_struct vertices[4]);
  void (*flush)(fe_context_struct *context);
  void (*finish)(fe_context_struct *context);
  bool (*update)(fe_context_struct *context);
  void (*purge)(fe_context_struct *context);
  void (*collect)(fe_context_struct *context);
  fe_context_gl_op_fn get_bitmap;
  fe_context_gl_op_fn pixel_aligned_p;
  bool (*set_blend)(fe_context_struct *context, int mode, int *previous_mode);
  fe_context_gl_op_fn wait_dma;
  fe_context_gl_op_fn test_dma;
  fe_context_gl_op_fn texture_tilable_p;
  fe_context_gl_op_fn texture_tile_map;
  void (*before_render)(fe_context_struct *context);
  void (*after_render)(fe_context_struct *context);
  void (*wrap_mode)(fe_context_struct *context, int unit, int wrap_mode);
};

// The operations of a context's own class record, or null when the record
// carries none (family operations are never inherited).
const fe_context_class_struct *fe_context_class(const fe_context_struct *context);

fe_type_struct *fe_context_type_id();

// Fills the common part from the defaults and the option list (or null) and
// puts the context at the head of the list of all contexts.
void fe_context_construct(fe_context_struct *context, fe_params_struct *options);

// The default engine version: 5 for one known client application, else 7.
uint32_t fe_context_default_version();
// The default working format ("RGBA_14") for any version.
uint32_t fe_default_working_format(uint32_t version);
// The shared generic linear RGB space (not retained for the caller).
DXColorSpaceRef fe_default_working_color_space();

// Sets one option; "downsampling_mode" takes "fast", "good" and "fastest"
// (other values leave it); other keys go to the back end's set operation.
bool fe_context_set(fe_context_struct *context, MRString *key, MRObject *value);

// Texture limits: the back end's, else 32768 × 32768 pixels and 16 MiB.
void fe_context_texture_limits(fe_context_struct *context, double max_size[2], uint64_t *max_bytes);
bool fe_context_texture_valid_p(fe_context_struct *context, uint32_t format, double width, double height);

// Builds the kernel-target key of an application and lets the back end fill
// its bytes.
void fe_context_kernel_target(fe_context_struct *context, const fe_kernel_request *request,
                              fe_kernel_target *target);
// Whether the back end can run the kernel for the key (true without a loader).
bool fe_context_test_kernel(fe_context_struct *context, fe_kernel_struct *kernel,
                            const fe_kernel_target *target);

void fe_context_abort(fe_context_struct *context);

// Per-render housekeeping: the timestamp, then the texture-cache collection
// of images finalised meanwhile.
void fe_context_pre_render(fe_context_struct *context);
void fe_context_gc_texture_cache(fe_context_struct *context);
// Takes the context's finalised-image list (the caller frees it with
// x_list_free_) and resets it.
x_list *fe_context_finalized_images(fe_context_struct *context);
// Records a finalised image in every context that holds fewer than 1024.
void fe_context_image_finalized(fe_image_struct *image);

// Drops the context's caches: the promoted formats and the back end's.
void fe_context_purge(fe_context_struct *context);

// Seconds since the first call (which returns 0), from the host clock.
double fe_read_timer();

// Reads one option (a new reference, or null); keys the context does not
// keep go to the back end's get operation.
Ref<MRObject> fe_context_get(fe_context_struct *context, MRString *key);

// A run of quads through the back end.
void fe_context_begin(fe_context_struct *context);
void fe_context_end(fe_context_struct *context);
void fe_context_quad(fe_context_struct *context, const fe_vertex_struct vertices[4]);
// One quad with corners (x0, y0), (x1, y0), (x1, y1), (x0, y1) and one set of
// texture coordinates (s0, t0) ... (s0, t1).
void fe_context_rect(fe_context_struct *context, float x0, float y0, float x1, float y1, float s0, float t0,
                     float s1, float t1);
void fe_context_set_local_variables(fe_context_struct *context, int count, const float (*values)[4]);
// Without a blending back end only mode 0 (no blending) succeeds.
bool fe_context_set_blend(fe_context_struct *context, int mode, int *previous_mode);
// Loads a kernel (null: the identity) for a kernel target.
bool fe_context_load_kernel(fe_context_struct *context, fe_kernel_struct *kernel, const fe_kernel_target *target);
// Loads the identity kernel from one sampler of the source format into an
// output of the destination format.
bool fe_context_load_id_kernel(fe_context_struct *context, uint32_t source_format, int filter_mode,
                               bool source_opaque, uint32_t destination_format, bool destination_opaque);
bool fe_context_update(fe_context_struct *context);
// The destination's pixels into the bitmap; 0 without the back end's operation.
int fe_context_get_bitmap(fe_context_struct *context, fe_bitmap_struct *bitmap, const DXRect *rect);

// Housekeeping after renders: the caches of every kind, the back end's and
// the page cache.
void fe_context_collect_(fe_context_struct *context, bool purge, bool full);
void fe_context_collect(fe_context_struct *context, bool purge);
void fe_context_post_render_pass(fe_context_struct *context, bool outermost);
// Releases the textures of the context that wait on the invalid list (and,
// with all, those remembered by every render buffer).
void fe_context_update_buffers(fe_context_struct *context, bool all);

// A copy of the list of all contexts, each retained (the caller releases
// them and frees the list); null when there is none.
x_list *fe_context_copy_context_list();

// A colour constant in the working space, premultiplied, through the
// context's cache of four converted colours.
class DXColor;
void fe_context_convert_color(fe_context_struct *context, float result[4], DXColor *color);
// Empties the colour cache.
void fe_context_purge_cached_colors(fe_context_struct *context);

// The contexts forget what they uploaded of a bitmap, or learn that the
// rectangle (all of it for null) changed.
void fe_context_dirty_bitmap(fe_bitmap_struct *bitmap, const DXRect *rect);
void fe_context_purge_bitmap(fe_bitmap_struct *bitmap);

// The format the context renders a request for the format in: the first
// of its raise chain that the back end takes as a buffer ("BGRA_8" when
// none is), cached per context.
uint32_t fe_context_promote_format(fe_context_struct *context, uint32_t format);
bool fe_context_buffer_format_p(fe_context_struct *context, uint32_t format);

#endif
