#ifndef HELVIN_IMAGE_GPU_GL_ACCEL_H
#define HELVIN_IMAGE_GPU_GL_ACCEL_H

// Accelerators ("fe-accel"): one GPU renderer as reached through one
// accelerator function table, with its limits, extensions and renderer
// class, and what the GL back-end contexts on it share: the offscreen GL
// contexts (accel contexts), the texture cache, the kernel table and a few
// cached offscreen buffers. Accelerators are shared by the process, one per
// function table, display mask and renderer id.

#include <pthread.h>

#include <cstdint>

#include "helvin/HelvinExport.h"
#include "image/engine/object.h"
#include "image/gpu/gl/accel_vtable.h"
#include "image/gpu/gl/gl_state_view.h"

struct fe_context_struct;
struct fe_kernel_table_struct;
struct fe_texture_cache_struct;
struct fe_kernel_request;
struct fe_kernel_target;

// Capability bits.
enum : uint32_t {
  FE_ACCEL_VERTEX_PROGRAMS = 1u << 0,
  FE_ACCEL_FRAGMENT_PROGRAMS = 1u << 1,
  FE_ACCEL_TEXTURE_RANGE = 1u << 2,
  FE_ACCEL_NPOT_TEXTURES = 1u << 3,
  FE_ACCEL_GPU_PROGRAM_PARAMETERS = 1u << 4,
  FE_ACCEL_FLOAT_PIXELS = 1u << 5,
  FE_ACCEL_NATIVE_16 = 1u << 6,
  FE_ACCEL_SPLIT_16 = 1u << 7,
  FE_ACCEL_FRAMEBUFFER_OBJECTS = 1u << 8,
};

// The program limits of one program kind, in the order of the compiler's
// limits record; the last two are the OpenCL back end's and stay 0.
enum {
  FE_LIMIT_ATTRIBS,
  FE_LIMIT_PARAMS,
  FE_LIMIT_TEMPS,
  FE_LIMIT_LOCALS,
  FE_LIMIT_INSNS,
  FE_LIMIT_ALU_INSNS,
  FE_LIMIT_TEX_INSNS,
  FE_LIMIT_TEX_INDIRECTIONS,
  FE_LIMIT_TEXCOORDS,
  FE_LIMIT_TEXUNITS,
  FE_LIMIT_COUNT = 12,
};

constexpr int FE_ACCEL_CACHED_BUFFERS = 4;
constexpr int FE_ACCEL_SPARE_PLANES = 4;

// The plane textures of a finalized buffer, kept for the next buffer of the
// same storage format and size in the same share group: making a large
// texture costs its allocation and the driver's clearing of every page,
// more than drawing into it. A slot is emptied when it goes unused for a
// few collections, on purge and with the accelerator.
struct fe_accel_spare_planes {
  uint32_t textures[2];
  DXLContextObj owner;  // retained through the function table
  uint64_t width, height;
  uint8_t storage_format;
  uint8_t age;
};

struct fe_accel_context_struct;

struct fe_accel_struct : fe_object_struct {
  pthread_mutex_t lock;  // recursive
  const fe_accel_vtable *vtable;
  uint32_t display_mask;
  uint32_t renderer_id;
  int32_t renderer_class;
  int64_t video_memory;
  double max_width, max_height;
  int32_t max_3d_size;
  fe_accel_context_struct *contexts;
  fe_object_struct *cached_buffers[FE_ACCEL_CACHED_BUFFERS];
  int32_t buffer_countdown[FE_ACCEL_CACHED_BUFFERS];
  fe_accel_spare_planes spares[FE_ACCEL_SPARE_PLANES];
  fe_texture_cache_struct *texture_cache;
  int32_t limits[2][FE_LIMIT_COUNT];  // vertex, fragment
  fe_kernel_table_struct *kernel_table;
  uint32_t capabilities;
};

// Accel-context flag bits.
enum : uint8_t {
  FE_ACCEL_CONTEXT_DRAWN = 1,
  FE_ACCEL_CONTEXT_FBO_ATTACHED = 2,
};

struct fe_accel_context_struct : fe_object_struct {
  const fe_accel_vtable *vtable;
  fe_accel_context_struct *next;
  DXLContextObj gl_context;  // none when the table made none
  fe_gl_state_view state;
  uint32_t framebuffer;
  void *requested_pixel_format;
  void *actual_pixel_format;
  int32_t virtual_screen;
  DXLContextObj share_context;  // retained through the table
  uint8_t in_use;
  fe_object_struct *attached_buffer;
  uint8_t attached_plane;
  uint8_t format;
  uint8_t flags;
};

fe_type_struct *fe_accel_type_id();
fe_type_struct *fe_accel_context_type_id();

// The context's accelerator, made on first use.
fe_accel_struct *fe_context_accel(fe_context_struct *context);
// A retained accelerator for the GL context or pixel format, or none.
HELVIN_EXPORT fe_accel_struct *fe_accel_new(const fe_accel_vtable *vtable, DXLContextObj gl_context, void *pixel_format);
HELVIN_EXPORT void fe_accel_release(fe_accel_struct *accel);

// A capability value (keys 1 to 15; any other key answers 0).
HELVIN_EXPORT int32_t fe_accel_get(const fe_accel_struct *accel, int key, int32_t argument);
HELVIN_EXPORT void fe_accel_max_texture_size(const fe_accel_struct *accel, double size[2]);
// The vertex limits for kind 0, the fragment limits for any other.
HELVIN_EXPORT const int32_t *fe_accel_program_limits(const fe_accel_struct *accel, int kind);
fe_kernel_table_struct *fe_accel_kernel_table(fe_accel_struct *accel);
int32_t fe_accel_get_screen(const fe_accel_vtable *vtable, DXLContextObj gl_context);
// Fills the accelerator's part of a kernel-target key.
void fe_accel_kernel_target(const fe_accel_struct *accel, const fe_kernel_request *request,
                            fe_kernel_target *target);

// A retained accel context in use, or none; a held one is returned when it
// still suits the request, else released first.
fe_accel_context_struct *fe_accel_context(fe_accel_struct *accel, uint32_t format, void *pixel_format,
                                          DXLContextObj share, bool retry, fe_accel_context_struct *held);
void fe_accel_context_release(fe_accel_context_struct *context);
void fe_accel_context_flush(fe_accel_context_struct *context);
DXLContextObj fe_accel_context_dxl_ctx(fe_accel_context_struct *context, fe_gl_state_view **state);

void fe_accel_purge(fe_accel_struct *accel, DXLContextObj share);
void fe_accel_collect(fe_accel_struct *accel);
// Deletes the spare plane textures (of the share group only, when one is
// given).
void fe_accel_drop_spare(fe_accel_struct *accel, DXLContextObj share);
// One collection of the back end: spare plane textures unused since a few
// collections are deleted.
void fe_accel_age_spare(fe_accel_struct *accel);

// The parts of the accelerator's making that depend only on text: the
// renderer class from the renderer id and string, the version test and the
// extension test (a name is present when any of its occurrences is a whole
// word of the list).
int32_t fe_accel_class_for(uint32_t renderer_id, const char *renderer);
int32_t fe_accel_class_speed(int32_t renderer_class);
bool fe_accel_version_ok(const char *version);
bool fe_gl_extension_present(const char *extensions, const char *name);
uint32_t fe_accel_class_quirks(int32_t renderer_class);
bool fe_accel_class_blendable(int32_t renderer_class, uint32_t format);

// Makes a GL context current for the scope and puts the caller's back.
class fe_gl_scoped_current {
 public:
  explicit fe_gl_scoped_current(DXLContextObj context);
  ~fe_gl_scoped_current();
  fe_gl_scoped_current(const fe_gl_scoped_current &) = delete;
  fe_gl_scoped_current &operator=(const fe_gl_scoped_current &) = delete;

 private:
  DXLContextObj previous_;
  bool switched_;
};

#endif
