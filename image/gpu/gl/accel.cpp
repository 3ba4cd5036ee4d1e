// Accelerators: making one for a GL context or pixel format (its limits,
// extensions and renderer class), sharing them across the process, the
// capability queries, purge, collection and finalisation.

#include "image/gpu/gl/accel.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <mutex>

#include "image/engine/context.h"
#include "image/engine/format.h"
#include "image/engine/kernel_table.h"
#include "image/engine/texture/texture.h"
#include "toolkit/list.h"

namespace {

// Finds or makes the one accelerator that serves a function table, display mask and renderer id,
// and ends it when its last user lets go. fe_context_accel leads to fe_accel_new, which searches a
// process-wide list and, on a miss, has query_renderer read the capabilities, then the renderer
// class, which may alter them, then the program limits, which depend on them. The list holds no
// references, so a listed accelerator must be let go through fe_accel_release, which takes it off.
// accel_mutex guards the list; each accelerator's own lock guards its cached buffers and contexts.
constexpr int64_t kSoftwareVideoMemory = 64 << 20;

// Held through the whole of fe_accel_new, so that two threads asking for the same renderer cannot
// both miss and list two accelerators. It is not recursive: code that ends in fe_accel_release
// must not run under it.
std::mutex accel_mutex;
x_list *accel_list = nullptr;  // guarded by accel_mutex

// The lock has to be recursive because accel_buffer_last_unref drops cached buffers while holding
// it, and their finalizer locks it again.
void init_recursive(pthread_mutex_t *lock) {
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(lock, &attr);
  pthread_mutexattr_destroy(&attr);
}

void accel_finalize(fe_object_struct *object) {
  auto *accel = static_cast<fe_accel_struct *>(object);
  // With no share context given, the purge leaves the accel contexts alone, so the loop below
  // releases them. The purge also takes accel->lock, which is why the mutex is destroyed last.
  fe_accel_purge(accel, nullptr);
  // The purge empties the texture cache; the cache itself goes with the
  // accelerator.
  fe_release(accel->texture_cache);
  accel->texture_cache = nullptr;
  if (accel->kernel_table != nullptr) fe_kernel_table_free(accel->kernel_table);
  accel->kernel_table = nullptr;
  fe_accel_context_struct *c = accel->contexts;
  accel->contexts = nullptr;
  while (c != nullptr) {
    // The link is read before the release, which may free the node.
    fe_accel_context_struct *next = c->next;
    c->next = nullptr;
    fe_release(c);
    c = next;
  }
  pthread_mutex_destroy(&accel->lock);
}

const fe_class_struct kAccelClass = {"fe-accel", sizeof(fe_class_struct), sizeof(fe_accel_struct),
                                     accel_finalize, nullptr, nullptr, nullptr, 0, nullptr};

const char *gl_string(const DXLDispatch *gl, unsigned name) {
  return reinterpret_cast<const char *>(gl->GetString(name));
}

// The program limits of one kind from GL, or the defaults of a kind the
// renderer lacks.
void fill_limits(fe_accel_struct *accel, const DXLDispatch *gl, int kind, bool present) {
  int32_t *l = accel->limits[kind];
  if (!present) {
    // The values stand in the order of the FE_LIMIT_ enum. Kind 0 gets 0 texture instructions and
    // indirections where the fragment kind gets 128; the last two of the twelve entries are not
    // written.
    const int32_t defaults[10] = {128, 128, 128, 32, 1024, 1024, kind == 0 ? 0 : 128, kind == 0 ? 0 : 128, 12, 16};
    for (int i = 0; i < 10; i++) l[i] = defaults[i];
    return;
  }
  const unsigned target = kind == 0 ? GL_VERTEX_PROGRAM_ARB : GL_FRAGMENT_PROGRAM_ARB;
  // The position of a name is the index its value is stored at, so this order must match the enum
  // from FE_LIMIT_ATTRIBS to FE_LIMIT_TEX_INDIRECTIONS.
  const unsigned names[8] = {GL_MAX_PROGRAM_NATIVE_ATTRIBS_ARB,      GL_MAX_PROGRAM_NATIVE_PARAMETERS_ARB,
                             GL_MAX_PROGRAM_NATIVE_TEMPORARIES_ARB,  GL_MAX_PROGRAM_LOCAL_PARAMETERS_ARB,
                             GL_MAX_PROGRAM_NATIVE_INSTRUCTIONS_ARB, GL_MAX_PROGRAM_NATIVE_ALU_INSTRUCTIONS_ARB,
                             GL_MAX_PROGRAM_NATIVE_TEX_INSTRUCTIONS_ARB,
                             GL_MAX_PROGRAM_NATIVE_TEX_INDIRECTIONS_ARB};
  for (int i = 0; i < 8; i++) {
    int v = 0;
    gl->GetProgramivARB(target, names[i], &v);
    l[i] = v;
  }
  int v = 0;
  gl->GetIntegerv(GL_MAX_TEXTURE_COORDS_ARB, &v);
  l[FE_LIMIT_TEXCOORDS] = v;
  v = 0;
  gl->GetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS_ARB, &v);
  l[FE_LIMIT_TEXUNITS] = v;
  // Without vertex programs the texture coordinates come from the fixed-function units, so their
  // number is a further cap: 8 coordinates with 4 units give 4.
  if ((accel->capabilities & FE_ACCEL_VERTEX_PROGRAMS) == 0) {
    v = 0;
    gl->GetIntegerv(GL_MAX_TEXTURE_UNITS, &v);
    if (v < l[FE_LIMIT_TEXCOORDS]) l[FE_LIMIT_TEXCOORDS] = v;
  }
  if (l[FE_LIMIT_LOCALS] > 32) l[FE_LIMIT_LOCALS] = 32;
  // Runs after the GL value is stored and only ever raises it: with split 16-bit storage, 4 units
  // are reported as 8.
  if ((accel->capabilities & FE_ACCEL_SPLIT_16) != 0 && l[FE_LIMIT_TEXUNITS] < 8) l[FE_LIMIT_TEXUNITS] = 8;
}

// Reads what the renderer can do from its GL context; false when the
// version or a required extension rules it out.
bool query_renderer(fe_accel_struct *accel, DXLContextObj gl_context) {
  const DXLDispatch *gl = DXLGetDispatch(gl_context);
  if (gl == nullptr) return false;
  // Stays current until the function returns; the destructor puts the caller's context back on the
  // failing returns too.
  fe_gl_scoped_current current(gl_context);
  float viewport[2] = {0, 0}, rectangle = 0;
  gl->GetFloatv(GL_MAX_VIEWPORT_DIMS, viewport);
  gl->GetFloatv(GL_MAX_RECTANGLE_TEXTURE_SIZE_ARB, &rectangle);
  // A size has to fit both as a viewport and as a rectangle texture, so the smaller bound counts:
  // 8192 and 4096 give 4096.
  accel->max_width = viewport[0] < rectangle ? viewport[0] : rectangle;
  accel->max_height = viewport[1] < rectangle ? viewport[1] : rectangle;
  int size3d = 0;
  gl->GetIntegerv(GL_MAX_3D_TEXTURE_SIZE, &size3d);
  accel->max_3d_size = size3d;
  const char *version = gl_string(gl, GL_VERSION);
  const char *extensions = gl_string(gl, GL_EXTENSIONS);
  const char *renderer = gl_string(gl, GL_RENDERER);
  // The required checks come before any capability is set. On false, fe_accel_new releases the
  // accelerator without ever listing it.
  if (!fe_accel_version_ok(version)) return false;
  if (!fe_gl_extension_present(extensions, "GL_DUZIDE_client_storage") ||
      !fe_gl_extension_present(extensions, "GL_EXT_texture_rectangle"))
    return false;
  const struct {
    const char *name;
    uint32_t bit;
  } optional[] = {
      {"GL_ARB_vertex_program", FE_ACCEL_VERTEX_PROGRAMS},
      {"GL_ARB_fragment_program", FE_ACCEL_FRAGMENT_PROGRAMS},
      {"GL_DUZIDE_texture_range", FE_ACCEL_TEXTURE_RANGE},
      {"GL_ARB_texture_non_power_of_two", FE_ACCEL_NPOT_TEXTURES},
      {"GL_EXT_gpu_program_parameters", FE_ACCEL_GPU_PROGRAM_PARAMETERS},
      {"GL_DUZIDE_float_pixels", FE_ACCEL_FLOAT_PIXELS},
      {"GL_EXT_framebuffer_object", FE_ACCEL_FRAMEBUFFER_OBJECTS},
  };
  for (const auto &o : optional)
    if (fe_gl_extension_present(extensions, o.name)) accel->capabilities |= o.bit;
  // Reads renderer_id, so fe_accel_new has to store the id before it calls this function.
  accel->renderer_class = fe_accel_class_for(accel->renderer_id, renderer);
  // Classes 3 and 8 are marked as native 16-bit whatever the extensions say, and class 3 loses
  // framebuffer objects even when GL lists them. Any other class gets split 16-bit storage, but
  // only when it lacks float pixels, so this switch never sets both 16-bit bits.
  switch (accel->renderer_class) {
    case 3:
      accel->capabilities &= ~FE_ACCEL_FRAMEBUFFER_OBJECTS;
      accel->capabilities |= FE_ACCEL_NATIVE_16;
      break;
    case 8: accel->capabilities |= FE_ACCEL_NATIVE_16; break;
    default:
      if ((accel->capabilities & FE_ACCEL_FLOAT_PIXELS) == 0) accel->capabilities |= FE_ACCEL_SPLIT_16;
      break;
  }
  if (accel->renderer_class == 4) {
    accel->max_width -= 2;
    accel->max_height -= 2;
  }
  // Has to follow the switch above, since fill_limits reads the split 16-bit bit as well as the
  // program bits.
  fill_limits(accel, gl, 0, (accel->capabilities & FE_ACCEL_VERTEX_PROGRAMS) != 0);
  fill_limits(accel, gl, 1, (accel->capabilities & FE_ACCEL_FRAGMENT_PROGRAMS) != 0);
  return true;
}

// Makes an accel context without a share context (fe_accel_context.cpp).
}  // namespace

fe_accel_context_struct *fe_accel_context_create(const fe_accel_vtable *vtable, uint32_t format, void *pixel_format,
                                                 DXLContextObj share);

FE_DEFINE_TYPE_ID(fe_accel_type_id, kAccelClass, fe_object_type_id())

fe_gl_scoped_current::fe_gl_scoped_current(DXLContextObj context)
    : previous_(DXLGetCurrentContext()), switched_(context != nullptr && context != previous_) {
  // A null or already current context leaves switched_ false, and the destructor then does
  // nothing, so scopes can nest. The initialiser of switched_ reads previous_, which therefore has
  // to stay declared ahead of it.
  if (switched_) DXLSetCurrentContext(context);
}

fe_gl_scoped_current::~fe_gl_scoped_current() {
  if (switched_) DXLSetCurrentContext(previous_);
}

// The context keeps the reference and the caller only borrows the pointer. A failed attempt stores
// null, so the next call tries again.
fe_accel_struct *fe_context_accel(fe_context_struct *context) {
  if (context == nullptr) return nullptr;
  if (context->accelerator != nullptr) return static_cast<fe_accel_struct *>(context->accelerator);
  // A context whose count has fallen to 0 still gets the accelerator it has, but no new one is
  // made for it.
  if ((fe_retain_count(context) & FE_COUNT_MASK) == 0) return nullptr;
  if (((context->flags & FE_CONTEXT_ACCELERATED) != 0 || context->gl_context != nullptr) &&
      context->accel_vtable != nullptr)
    context->accelerator = fe_accel_new(static_cast<const fe_accel_vtable *>(context->accel_vtable),
                                        static_cast<DXLContextObj>(context->gl_context), context->gl_pixel_format);
  return static_cast<fe_accel_struct *>(context->accelerator);
}

// The caller receives one reference, whether the accelerator was found or made.
fe_accel_struct *fe_accel_new(const fe_accel_vtable *vtable, DXLContextObj gl_context, void *pixel_format) {
  if (vtable == nullptr) return nullptr;
  std::lock_guard<std::mutex> hold(accel_mutex);
  fe_accel_context_struct *first = nullptr;
  int32_t screen = 0;
  if (gl_context == nullptr) {
    // Without a GL context, any listed accelerator of the same function table will do; display and
    // renderer are not compared.
    for (x_list *l = accel_list; l != nullptr; l = l->next) {
      auto *a = static_cast<fe_accel_struct *>(l->data);
      if (a->vtable == vtable) return fe_retain(a);
    }
    // A renderer can only be queried through a GL context, so one is made here. Its actual pixel
    // format and screen then stand in for the caller's.
    first = fe_accel_context_create(vtable, FE_FORMAT_BGRA_8, pixel_format, nullptr);
    if (first == nullptr || first->gl_context == nullptr) {
      fe_release(first);
      return nullptr;
    }
    gl_context = first->gl_context;
    pixel_format = first->actual_pixel_format;
    screen = first->virtual_screen;
  } else {
    screen = vtable->context_screen(gl_context);
  }
  // These defaults stay when there is no pixel format or screen_info fails: the main display's
  // mask and renderer id 0.
  uint32_t mask = fe_main_display_mask(), id = 0;
  if (pixel_format != nullptr) {
    uint32_t found_mask = 0, found_id = 0;
    if (vtable->screen_info(pixel_format, screen, &found_mask, &found_id)) {
      mask = found_mask;
      id = found_id;
    }
  }
  // Done before the search, so that listed accelerators are compared by the same mask of 0 they
  // were stored with. A mask of 0 also selects the fixed video memory size below.
  if (id == 0x020200 || id == 0x020400) mask = 0;
  for (x_list *l = accel_list; l != nullptr; l = l->next) {
    auto *a = static_cast<fe_accel_struct *>(l->data);
    // An id of 0 means that the renderer is not known, and table and mask alone then decide the
    // match.
    if (a->vtable == vtable && a->display_mask == mask && (id == 0 || a->renderer_id == id)) {
      fe_release(first);
      return fe_retain(a);
    }
  }
  auto *accel = static_cast<fe_accel_struct *>(fe_new(fe_accel_type_id()));
  if (accel == nullptr) {
    fe_release(first);
    return nullptr;
  }
  init_recursive(&accel->lock);
  accel->display_mask = mask;
  accel->renderer_id = id;
  accel->vtable = vtable;
  // Ownership of the first context passes to the accelerator here, so the failure path below must
  // not release it separately.
  accel->contexts = first;
  // This figure also bounds the buffer cache, which accel_buffer_last_unref holds to a quarter of
  // it: 16 MiB for the fixed 64 MiB.
  accel->video_memory = mask != 0 ? int64_t(vtable->total_vram(mask)) : kSoftwareVideoMemory;
  if (!query_renderer(accel, gl_context)) {
    fe_release(accel);
    return nullptr;
  }
  accel_list = x_list_prepend_(accel_list, accel, nullptr);
  return accel;
}

void fe_accel_release(fe_accel_struct *accel) {
  if (accel == nullptr) return;
  // Cached buffers hold the accelerator; once nothing else does, they go,
  // so that the accelerator and its GL contexts go too.
  fe_object_struct *dropped[FE_ACCEL_CACHED_BUFFERS] = {};
  pthread_mutex_lock(&accel->lock);
  uint32_t cached = 0;
  for (fe_object_struct *b : accel->cached_buffers) cached += b != nullptr;
  // Each cached buffer holds one reference. With three cached, a count of 4 means that the
  // caller's is the only other one, and the slots are emptied.
  if (cached != 0 && (fe_retain_count(accel) & FE_COUNT_MASK) == cached + 1)
    for (int i = 0; i < FE_ACCEL_CACHED_BUFFERS; i++) {
      dropped[i] = accel->cached_buffers[i];
      accel->cached_buffers[i] = nullptr;
    }
  pthread_mutex_unlock(&accel->lock);
  // Released outside both locks: the buffer finalizer calls fe_accel_release itself, which locks
  // accel_mutex. The slots are already empty, so that inner call finds nothing more to drop.
  for (fe_object_struct *b : dropped) fe_release(b);
  std::lock_guard<std::mutex> hold(accel_mutex);
  // The count is tested under accel_mutex, so fe_accel_new cannot find and retain the accelerator
  // between this test and the release.
  if ((fe_retain_count(accel) & FE_COUNT_MASK) == 1) accel_list = x_list_remove_(accel_list, accel, nullptr);
  fe_release(accel);
}

int32_t fe_accel_get(const fe_accel_struct *accel, int key, int32_t argument) {
  if (accel == nullptr) return 0;
  const uint32_t caps = accel->capabilities;
  // Answers 1 when any bit of the mask is set, so key 6 covers both native and split 16-bit
  // storage.
  auto bit = [&](uint32_t b) { return (caps & b) != 0 ? 1 : 0; };
  switch (key) {
    case 1: return accel->renderer_class;
    case 2: return int32_t(uint32_t(accel->video_memory));
    case 3: return bit(FE_ACCEL_VERTEX_PROGRAMS);
    case 4: return bit(FE_ACCEL_FRAGMENT_PROGRAMS);
    case 5: return bit(FE_ACCEL_FLOAT_PIXELS);
    case 6: return bit(FE_ACCEL_NATIVE_16 | FE_ACCEL_SPLIT_16);
    case 7: return bit(FE_ACCEL_NATIVE_16);
    case 8: return accel->renderer_class == 1 || accel->renderer_class == 2 ? 1 : 0;
    case 9: return fe_accel_class_speed(accel->renderer_class);
    case 10: return accel->max_3d_size;
    case 11: return fe_accel_class_blendable(accel->renderer_class, uint32_t(argument)) ? 1 : 0;
    case 12: return bit(FE_ACCEL_TEXTURE_RANGE);
    case 13: return bit(FE_ACCEL_NPOT_TEXTURES);
    case 15: return bit(FE_ACCEL_FRAMEBUFFER_OBJECTS);
    default: return 0;  // 14 included
  }
}

void fe_accel_max_texture_size(const fe_accel_struct *accel, double size[2]) {
  size[0] = accel != nullptr ? accel->max_width : 0;
  size[1] = accel != nullptr ? accel->max_height : 0;
}

// The array lies inside the accelerator, so the pointer is good only while the accelerator is
// held.
const int32_t *fe_accel_program_limits(const fe_accel_struct *accel, int kind) {
  return accel != nullptr ? accel->limits[kind == 0 ? 0 : 1] : nullptr;
}

fe_kernel_table_struct *fe_accel_kernel_table(fe_accel_struct *accel) {
  if (accel == nullptr) return nullptr;
  if (accel->kernel_table == nullptr) {
    pthread_mutex_lock(&accel->lock);
    if (accel->kernel_table == nullptr) accel->kernel_table = fe_kernel_table_new();
    pthread_mutex_unlock(&accel->lock);
  }
  return accel->kernel_table;
}

int32_t fe_accel_get_screen(const fe_accel_vtable *vtable, DXLContextObj gl_context) {
  return vtable != nullptr ? vtable->context_screen(gl_context) : 0;
}

void fe_accel_purge(fe_accel_struct *accel, DXLContextObj share) {
  if (accel == nullptr) return;
  if (accel->texture_cache != nullptr) fe_texture_cache_purge(accel->texture_cache);
  if (accel->kernel_table != nullptr) fe_kernel_table_purge(accel->kernel_table);
  pthread_mutex_lock(&accel->lock);
  for (int i = 0; i < FE_ACCEL_CACHED_BUFFERS; i++) {
    fe_release(accel->cached_buffers[i]);
    accel->cached_buffers[i] = nullptr;
  }
  if (share != nullptr) {
    // Walking by the address of the link lets the first context be removed like any other. After a
    // removal the link already names the next one, so it only advances past contexts that stay.
    fe_accel_context_struct **link = &accel->contexts;
    while (*link != nullptr) {
      fe_accel_context_struct *c = *link;
      if (c->share_context == share) {
        *link = c->next;
        c->next = nullptr;
        fe_release(c);
      } else {
        link = &c->next;
      }
    }
  }
  pthread_mutex_unlock(&accel->lock);
}

void fe_accel_collect(fe_accel_struct *accel) {
  if (accel == nullptr) return;
  pthread_mutex_lock(&accel->lock);
  for (int i = 0; i < FE_ACCEL_CACHED_BUFFERS; i++) {
    if (accel->cached_buffers[i] == nullptr) continue;
    // Tested before it is lowered: a buffer cached with a countdown of 8 lasts eight collections
    // and goes on the ninth.
    if (accel->buffer_countdown[i] == 0) {
      fe_release(accel->cached_buffers[i]);
      accel->cached_buffers[i] = nullptr;
    } else {
      accel->buffer_countdown[i]--;
    }
  }
  pthread_mutex_unlock(&accel->lock);
}
