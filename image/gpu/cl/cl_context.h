#ifndef HELVIN_IMAGE_GPU_CL_CL_CONTEXT_H
#define HELVIN_IMAGE_GPU_CL_CL_CONTEXT_H

// The OpenCL back end's engine context ("fe-context-cl"): render graphs run
// as OpenCL kernels on a GPU device or on the one CPU OpenCL context that
// the whole process shares. Buffers, formats and textures are in
// cl_buffer.h and cl_texture.h, kernels and the quad in cl_kernels.cpp and
// cl_quad.cpp.

#include <cstddef>
#include <cstdint>

#include "image/engine/context.h"
#include "image/engine/kernel_target.h"
#include "image/gpu/cl/cl_api.h"

struct fe_cl_buffer_struct;
struct fe_params_struct;

constexpr int FE_CL_TEXTURE_UNITS = 16;
constexpr int FE_CL_MAX_KERNELS = 32;
constexpr int FE_CL_SAMPLERS = 12;
constexpr int FE_CL_LOCALS = 64;
constexpr int FE_CL_TARGETS = 6;
constexpr size_t FE_CL_BUILD_OPTIONS_SIZE = 256;
constexpr uint32_t FE_CL_MAX_IMAGE_FORMATS = 128;

constexpr uint32_t FE_CL_TARGET_CPU = 0x10400;
constexpr uint32_t FE_CL_TARGET_GPU = 0x10800;

// One loaded kernel: the OpenCL kernel built for an engine kernel and key.
struct fe_cl_kernel_record {
  fe_cl_kernel_record *next;
  fe_kernel_struct *kernel;  // retained
  fe_kernel_target key;
  cl_kernel kernel_object;  // null for a kernel without OpenCL text
  cl_program program;
  uint32_t n_args;
  // The float4 locals the program declares, which come before its images:
  // a program may declare more (or fewer) than the engine sets.
  uint32_t n_local_args;
  // Linear filtering by the program (cl_filtering.h): the raw program text
  // (owned; null for the fake kernel), the units it may filter itself, the
  // units kernel_object filters itself, and one more build for another set
  // of units, made when a quad needs it.
  char *text;
  uint32_t own_units;
  uint32_t own_mask;
  cl_kernel other_kernel;
  cl_program other_program;
  uint32_t other_mask;
  bool other_failed;  // the build for other_mask failed
};

// Flags of the OpenCL part.
enum : uint8_t {
  FE_CL_ACTIVE_FLIPPED = 1u << 0,
  FE_CL_HAS_GL_CONTEXT = 1u << 1,
  FE_CL_TEXTURE_RANGE = 1u << 2,
  FE_CL_IMAGE_CACHE = 1u << 3,
  FE_CL_RGBX_8 = 1u << 4,
  FE_CL_RGBX_16 = 1u << 5,
  FE_CL_RGBA_14 = 1u << 6,
};

struct fe_context_cl_struct : fe_context_struct {
  cl_command_queue queue;  // owned
  cl_device_id device;
  cl_context cl_ctx;  // one reference
  cl_sampler samplers[FE_CL_SAMPLERS];
  uint32_t target_code;
  bool cpu;  // on the shared CPU OpenCL context
  fe_cl_kernel_record *kernels;  // most recently used first
  int32_t n_kernels;
  fe_cl_kernel_record *current;
  fe_cl_kernel_record pass_through;  // only the kernel and argument count are used
  bool pass_through_tried;
  fe_cl_kernel_record fake;
  bool fake_tried;
  fe_cl_buffer_struct *active_buffer;  // not retained: the engine buffer holds it
  bool active_without_image;           // a buffer is active but has no image: nothing is drawn
  double active_bounds[4];
  fe_cl_buffer_struct *destination;  // retained while set
  double destination_rect[4];
  fe_texture_object_struct *null_textures[FE_CL_TARGETS];
  fe_texture_object_struct *bound_textures[FE_CL_TEXTURE_UNITS];  // not retained
  uint32_t wrap_modes[FE_CL_TEXTURE_UNITS];
  float (*locals)[4];  // FE_CL_LOCALS values, 16-byte aligned, inside the object
  uint32_t n_locals;
  bool transposed;  // kernels run one work item per row
  char build_options[FE_CL_BUILD_OPTIONS_SIZE];
  fe_texture_cache_struct *texture_cache;
  uint64_t texture_cache_size;
  float max_texture_bytes;
  fe_kernel_table_struct *kernel_table;
  uint32_t max_samplers;        // 0 when the device does not tell
  uint64_t max_parameter_size;  // 0 when the device does not tell
  int32_t program_limits[12];   // this context's limits record
  double limit_size[2];         // cached texture limits, 0 until first asked
  uint64_t limit_bytes;
  cl_image_format image_formats[FE_CL_MAX_IMAGE_FORMATS];  // what the device holds as 2-D images
  uint32_t n_image_formats;
  uint8_t cl_flags;
  // The tiled render into GL textures (cl_gl_texture.h): the GL context
  // given last (FE_CL_HAS_GL_CONTEXT once one was), the framebuffer object
  // made in it, the maximum rectangle-texture size and the 16 shared
  // textures, most recently used first.
  void *gl_target;
  uint32_t framebuffer;
  float max_rect;
  struct fe_cl_gl_texture_struct *gl_textures[16];
  float local_storage[FE_CL_LOCALS + 1][4];  // room for the aligned locals
};

// The switches read from the environment once per process.
struct fe_cl_switches {
  bool half_float = true;
  bool rgba_14 = false;
  bool hoisting = true;
  bool transpose = true;
  bool image_cache = true;
  bool fake_program = false;
  bool texture_range_disabled = false;
  bool rgbx = true;
};
const fe_cl_switches &fe_cl_environment_switches();

fe_type_struct *fe_context_cl_type_id();

// A context from the option list (or none), one reference; null when no
// OpenCL context, device or queue can be had.
fe_context_struct *fe_context_cl_new(fe_params_struct *options);
// Whether the object is an OpenCL context (fe_context_cl_is_gpu_based of
// context_kind.h tells the GPU ones).
bool fe_context_cl_p(const fe_context_struct *context);

// The destination of the following quads when no buffer is active: an
// OpenCL buffer over the largest integral rectangle inside rect.
bool fe_context_cl_set_dest(fe_context_struct *context, fe_cl_buffer_struct *buffer, const DXRect *rect);
void fe_context_cl_unset_dest(fe_context_struct *context);
// Purges the texture cache of the CPU contexts, when it exists.
void fe_context_cl_texture_cache_purge();

const char *fe_cl_get_error_string(int32_t code);

// Operations of the class record.
void fe_cl_buffer_activate(fe_context_struct *context, fe_buffer_struct *buffer, void *cl_buffer);
void fe_cl_bind_texture(fe_context_struct *context, fe_texture_object_struct *texture, int unit);
void fe_cl_unbind_texture(fe_context_struct *context, int unit, int flag);
void fe_cl_wrap_mode(fe_context_struct *context, int unit, int mode);
void fe_cl_set_local_variables(fe_context_struct *context, int count, const float (*values)[4]);
fe_texture_cache_struct *fe_cl_texture_cache(fe_context_struct *context, bool create);
fe_kernel_table_struct *fe_cl_kernel_table(fe_context_struct *context);
void fe_cl_texture_limits(fe_context_struct *context, double size[2], uint64_t *bytes);
void fe_cl_purge(fe_context_struct *context);

// Kernels (cl_kernels.cpp).
void fe_cl_kernel_target(fe_context_struct *context, const fe_kernel_request *request, fe_kernel_target *key);
bool fe_cl_load_kernel(fe_context_struct *context, fe_kernel_struct *kernel, const fe_kernel_target *key,
                       bool test_only);
const int32_t *fe_cl_program_limits(fe_context_struct *context, int stage);
void fe_cl_context_load_fake_kernel(fe_context_cl_struct *context);
// The pass-through kernel of the context, built on first need.
fe_cl_kernel_record *fe_cl_pass_through_kernel(fe_context_cl_struct *context);
// The record's OpenCL kernel that filters the units of own_mask itself
// (those it can: *own_mask is narrowed to them), built when first needed;
// null when that build fails.
cl_kernel fe_cl_record_kernel(fe_context_cl_struct *context, fe_cl_kernel_record *record, uint32_t *own_mask);
// Frees every loaded-kernel record and the pass-through and fake kernels.
void fe_cl_unload_kernels(fe_context_cl_struct *context);

// The quad (cl_quad.cpp).
void fe_cl_quad(fe_context_struct *context, const fe_vertex_struct vertices[4]);
// The launch of a kernel of the work-group size over width x height pixels:
// the dimension count, global and local sizes. One work item per row
// launches height items in groups of the largest row count up to 8 (and
// the work-group size) that divides the height.
struct fe_cl_launch {
  cl_uint dimensions;
  size_t global[2];
  size_t local[2];
  bool has_local;
};
fe_cl_launch fe_cl_launch_shape(size_t work_group_size, bool one_per_row, size_t width, size_t height);

#endif
