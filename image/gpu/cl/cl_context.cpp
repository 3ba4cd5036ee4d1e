// The OpenCL context: choosing the OpenCL context and device, construction
// from options and switches, the destinations, texture units, locals, the
// caches the CPU contexts share, purging, finalisation and the class record.

#include "image/gpu/cl/cl_context.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "image/engine/buffer/render_buffer.h"
#include "image/engine/context_slots.h"
#include "image/engine/format.h"
#include "image/engine/kernel_table.h"
#include "image/engine/page_cache.h"
#include "image/engine/params.h"
#include "image/engine/system_queries.h"
#include "image/engine/texture/texture.h"
#include "image/engine/value_converters.h"
#include "image/gpu/cl/cl_buffer.h"
#include "image/gpu/cl/cl_gl_texture.h"
#include "image/gpu/cl/cl_texture.h"
#include "platform/libsystem/log.h"
#include "platform/libsystem/spin_lock.h"
#include "platform/razador/number.h"

namespace {

// The one CPU OpenCL context of the process, made once and never released.
cl_context g_cpu_context = nullptr;
// std::call_once counts a normal return as done, so a failed attempt is not repeated:
// g_cpu_context then stays null and take_cpu_context answers null from there on.
std::once_flag g_cpu_once;

// The kernel table and texture cache every CPU context shares; made and
// taken under g_cl_lock.
sys::SpinLock g_cl_lock;
// Set once from null by a compare-exchange and not reset here. Each CPU context copies the pointer
// into its own field without taking a reference, so cl_finalize must not free what it points to.
std::atomic<fe_kernel_table_struct *> g_cpu_kernel_table{nullptr};
std::atomic<fe_texture_cache_struct *> g_cpu_texture_cache{nullptr};

// Caps only the default of one eighth of physical memory, which reaches it at 4 GiB; a size given
// through the options may go beyond it.
constexpr uint64_t kMaxDefaultCacheSize = 536870912;
constexpr float kDefaultMaxTextureBytes = 134217728.0f;

fe_context_cl_struct *cl_of(fe_context_struct *context) { return static_cast<fe_context_cl_struct *>(context); }

// The two boolean singletons are MRNumbers too and would pass the cast, so they are refused by
// address: a true given for a size counts as no number instead of as 1. A missing value comes out
// as null as well.
const MRNumber *number_of(const MRObject *value) {
  auto *number = dynamic_cast<const MRNumber *>(value);
  if (number == nullptr || number == MRNumber::trueValue() || number == MRNumber::falseValue()) return nullptr;
  return number;
}

// The first platform: contexts by type are asked of it.
cl_platform_id first_platform(const fe_cl_api *cl) {
  cl_platform_id platform = nullptr;
  cl_uint count = 0;
  // A successful call can still report no platforms, which would leave the handle null, so the
  // count is tested too.
  if (cl->clGetPlatformIDs(1, &platform, &count) != CL_SUCCESS || count == 0) return nullptr;
  return platform;
}

cl_context context_by_type(const fe_cl_api *cl, cl_device_type type, cl_int *error) {
  cl_platform_id platform = first_platform(cl);
  // clCreateContextFromType is not reached on this path, so the error has to be written here:
  // make_cpu_context looks at nothing else.
  if (platform == nullptr) {
    *error = CL_INVALID_PLATFORM;
    return nullptr;
  }
  // The list is pairs of name and value, ended by a single 0.
  const cl_context_properties properties[] = {CL_CONTEXT_PLATFORM, reinterpret_cast<cl_context_properties>(platform),
                                              0};
  return cl->clCreateContextFromType(properties, type, nullptr, nullptr, error);
}

void make_cpu_context() {
  const fe_cl_api *cl = fe_cl();
  if (cl == nullptr) return;
  cl_int error = CL_SUCCESS;
  cl_context context = context_by_type(cl, CL_DEVICE_TYPE_CPU, &error);
  // The reference from creation stays with the global. Users add their own in take_cpu_context, so
  // their releases cannot bring the count to zero.
  if (error == CL_SUCCESS) g_cpu_context = context;
}

// The shared CPU context with one more reference, or null.
cl_context take_cpu_context(const fe_cl_api *cl) {
  // Threads that arrive during the first call wait for it to end, so the read of g_cpu_context
  // below needs no lock.
  std::call_once(g_cpu_once, make_cpu_context);
  // The added reference lets callers release a CPU context exactly as they release a GPU one, on
  // failure paths and in cl_finalize.
  if (g_cpu_context == nullptr || cl->clRetainContext(g_cpu_context) != CL_SUCCESS) return nullptr;
  return g_cpu_context;
}

// Among the context's devices of the type, the one with the most compute
// units (the first of equals); null when there is none.
cl_device_id choose_device(const fe_cl_api *cl, cl_context context, cl_device_type wanted) {
  // The first call asks only for the size of the list in bytes, the second fills it. With 8-byte
  // handles, 24 bytes mean 3 devices.
  size_t bytes = 0;
  if (cl->clGetContextInfo(context, CL_CONTEXT_DEVICES, 0, nullptr, &bytes) != CL_SUCCESS || bytes == 0)
    return nullptr;
  const size_t count = bytes / sizeof(cl_device_id);
  auto *devices = static_cast<cl_device_id *>(std::calloc(count, sizeof(cl_device_id)));
  if (devices == nullptr) return nullptr;
  cl_device_id best = nullptr;
  if (cl->clGetContextInfo(context, CL_CONTEXT_DEVICES, count * sizeof(cl_device_id), devices, nullptr) ==
      CL_SUCCESS) {
    cl_uint best_units = 0;
    for (size_t i = 0; i < count; i++) {
      cl_device_type type = 0;
      // The type must be equal, not merely share a bit: a device that reports further type bits
      // beside the wanted one is passed over.
      if (cl->clGetDeviceInfo(devices[i], CL_DEVICE_TYPE, sizeof type, &type, nullptr) != CL_SUCCESS ||
          type != wanted)
        continue;
      cl_uint units = 0;
      cl_int error = cl->clGetDeviceInfo(devices[i], CL_DEVICE_MAX_COMPUTE_UNITS, sizeof units, &units, nullptr);
      if (error != CL_SUCCESS) {
        x_log("failed to determine max compute units for GPU device number %d. Error = %s\n", static_cast<int>(i),
              fe_cl_get_error_string(error));
        best = devices[i];
        break;
      }
      // The null test lets in a device that reports 0 units, which the comparison alone would
      // refuse. With 8, 16 and 16 units the second device is chosen.
      if (best == nullptr || units > best_units) {
        best = devices[i];
        best_units = units;
      }
    }
  }
  std::free(devices);
  return best;
}

// The image formats of the device, and the flags they grant.
void read_image_formats(const fe_cl_api *cl, fe_context_cl_struct *c) {
  const fe_cl_switches &switches = fe_cl_environment_switches();
  cl_uint count = 0;
  // With 0 entries and no array the call only counts the formats.
  const cl_int error =
      cl->clGetSupportedImageFormats(c->cl_ctx, CL_MEM_READ_WRITE, CL_MEM_OBJECT_IMAGE2D, 0, nullptr, &count);
  if (error != CL_SUCCESS) return;  // nothing granted, nothing logged
  // image_formats has a fixed size, so a longer list is cut. Formats past the cut are neither
  // stored nor able to grant a flag.
  count = std::min(count, FE_CL_MAX_IMAGE_FORMATS);
  if (cl->clGetSupportedImageFormats(c->cl_ctx, CL_MEM_READ_WRITE, CL_MEM_OBJECT_IMAGE2D, count,
                                     c->image_formats, nullptr) != CL_SUCCESS)
    return;
  // Set only after the array has been filled, so a failed second call does not leave a count over
  // unread entries.
  c->n_image_formats = count;
  for (uint32_t i = 0; i < count; i++) {
    const cl_image_format &f = c->image_formats[i];
    // A flag needs both its switch and a matching format: a device with CL_RGBx grants nothing
    // while the switch is off.
    if (switches.rgbx && f.image_channel_order == CL_RGBx && f.image_channel_data_type == CL_UNORM_INT8)
      c->cl_flags |= FE_CL_RGBX_8;
    if (switches.rgbx && f.image_channel_order == CL_RGBx && f.image_channel_data_type == CL_UNORM_INT16)
      c->cl_flags |= FE_CL_RGBX_16;
    if (switches.rgba_14 && f.image_channel_order == CL_RGBA && f.image_channel_data_type == CL_SFIXED14_DUZIDE)
      c->cl_flags |= FE_CL_RGBA_14;
  }
  if (switches.rgbx) {
    const bool has8 = (c->cl_flags & FE_CL_RGBX_8) != 0, has16 = (c->cl_flags & FE_CL_RGBX_16) != 0;
    if (!has8 && !has16)
      x_log("Requested CL_RGBx (8bpp & 16bpp) support but this context doesn't support it.\n");
    else if (!has8)
      x_log("Requested CL_RGBx (8bpp) support but this context doesn't support it.\n");
    else if (!has16)
      x_log("Requested CL_RGBx (16bpp) support but this context doesn't support it.\n");
  }
  if (switches.rgba_14 && !(c->cl_flags & FE_CL_RGBA_14))
    x_log("Requested RGBA14 support but this context doesn't support it.\n");
}

void read_cache_options(fe_context_cl_struct *c, fe_params_struct *options) {
  const auto memory = static_cast<double>(fe_system_physical_memory());
  // 2 GiB of memory gives a cache of 256 MiB; 16 GiB would give 2 GiB and is held to 512 MiB.
  c->texture_cache_size = std::min<uint64_t>(static_cast<uint64_t>(memory * 0.125), kMaxDefaultCacheSize);
  c->max_texture_bytes = kDefaultMaxTextureBytes;
  if (options == nullptr) return;
  // The fraction is taken of all physical memory, not of the default: 0.25 on a machine with 8 GiB
  // gives 2 GiB.
  if (const MRNumber *fraction = number_of(fe_params_get(options, "max_cache_fraction"))) {
    const double bytes = memory * static_cast<double>(fraction->floatValue());
    // Converting a negative double to an unsigned type is undefined, so anything not above zero,
    // NaN included, becomes 0.
    c->texture_cache_size = bytes > 0 ? static_cast<uint64_t>(bytes) : 0;
  }
  // Read after the fraction, so an absolute size wins when both options are given. A negative one
  // becomes 0 instead of wrapping to a huge size.
  if (const MRNumber *size = number_of(fe_params_get(options, "max_cache_size"))) {
    const long long bytes = size->longLongValue();
    c->texture_cache_size = bytes > 0 ? static_cast<uint64_t>(bytes) : 0;
  }
  // Despite the option's name this is a number of bytes, not a side length; fe_cl_texture_limits
  // combines it with the device's allocation limit.
  if (const MRNumber *bytes = number_of(fe_params_get(options, "max_texture_size")))
    c->max_texture_bytes = bytes->floatValue();
}

// The options text of clBuildProgram: the device's own, then a blank and
// FE_CL_BUILD_OPTIONS, cut to fit with its terminator.
void make_build_options(fe_context_cl_struct *c) {
  // strncpy writes no terminator when it has to cut, hence the explicit one after it.
  std::strncpy(c->build_options, c->cpu ? "" : "-cl-mad-enable", FE_CL_BUILD_OPTIONS_SIZE - 1);
  c->build_options[FE_CL_BUILD_OPTIONS_SIZE - 1] = '\0';
  // secure_getenv answers null in a process running with raised privileges, so there the
  // environment adds nothing.
  const char *extra = secure_getenv("FE_CL_BUILD_OPTIONS");
  if (extra == nullptr) return;
  size_t used = std::strlen(c->build_options);
  const char *pieces[2] = {" ", extra};
  for (const char *piece : pieces) {
    // used never exceeds the size less one, so the subtraction cannot wrap and a byte is left for
    // the terminator. On a GPU an extra of "-w" gives "-cl-mad-enable -w", 17 characters; on a CPU
    // the text starts with the blank.
    const size_t room = FE_CL_BUILD_OPTIONS_SIZE - 1 - used;
    const size_t n = std::min(room, std::strlen(piece));
    std::memcpy(c->build_options + used, piece, n);
    used += n;
    c->build_options[used] = '\0';
  }
}

// Runs from the most dependent to the least: caches are purged while still attached, then kernels,
// textures, destination and samplers go, and the queue and OpenCL context they were used with come
// last.
void cl_finalize(fe_object_struct *object) {
  fe_context_cl_struct *c = cl_of(static_cast<fe_context_struct *>(object));
  fe_context_purge(c);
  fe_cl_context_release_GL(c);
  // A CPU context only borrows the shared cache and table, so it just forgets them below; freeing
  // them would break the other CPU contexts.
  if (!c->cpu) {
    fe_release(c->texture_cache);
    if (c->kernel_table != nullptr) fe_kernel_table_free(c->kernel_table);
  }
  c->texture_cache = nullptr;
  c->kernel_table = nullptr;
  fe_cl_unload_kernels(c);
  for (fe_texture_object_struct *&texture : c->null_textures) {
    fe_release(texture);
    texture = nullptr;
  }
  fe_release(c->destination);
  c->destination = nullptr;
  const fe_cl_api *cl = fe_cl();
  if (cl == nullptr) return;
  for (cl_sampler &sampler : c->samplers) {
    if (sampler != nullptr) cl->clReleaseSampler(sampler);
    sampler = nullptr;
  }
  if (c->queue != nullptr) cl->clReleaseCommandQueue(c->queue);
  // For a CPU context this gives back only the reference added by take_cpu_context; the shared
  // context lives on.
  if (c->cl_ctx != nullptr) cl->clReleaseContext(c->cl_ctx);
  c->queue = nullptr;
  c->cl_ctx = nullptr;
}

int cl_get_bitmap(fe_context_struct *context, fe_bitmap_struct *bitmap, const DXRect *rect) {
  return fe_cl_get_bitmap(context, bitmap, rect);
}

// The engine core reaches this back end through these hooks; a new hook has to be assigned here to
// take effect.
const fe_context_class_struct kOpenCLClass = [] {
  fe_context_class_struct klass = {};
  klass.base = {"fe-context-cl", sizeof(fe_context_class_struct), sizeof(fe_context_cl_struct), cl_finalize,
                nullptr,         nullptr,                         nullptr,                      0,
                nullptr};
  klass.buffer_activate = fe_cl_buffer_activate;
  klass.buffer_format_p = fe_cl_buffer_format_p;
  klass.load_texture = fe_cl_load_texture;
  klass.null_texture = fe_cl_null_texture;
  klass.set_texture_modes = fe_cl_set_texture_modes;
  klass.texture_cache = fe_cl_texture_cache;
  klass.texture_limits = fe_cl_texture_limits;
  klass.bind_texture = fe_cl_bind_texture;
  klass.unbind_texture = fe_cl_unbind_texture;
  klass.kernel_target = fe_cl_kernel_target;
  klass.load_kernel = fe_cl_load_kernel;
  klass.set_local_variables = fe_cl_set_local_variables;
  klass.program_limits = fe_cl_program_limits;
  klass.kernel_table = fe_cl_kernel_table;
  klass.quad = fe_cl_quad;
  klass.purge = fe_cl_purge;
  // The slot has a general function type. The inner static_cast makes the compiler check
  // cl_get_bitmap against the real signature, which the reinterpret_cast alone would not do.
  klass.get_bitmap = reinterpret_cast<fe_context_gl_op_fn>(static_cast<fe_context_get_bitmap_fn>(cl_get_bitmap));
  klass.wrap_mode = fe_cl_wrap_mode;
  return klass;
}();

}  // namespace

FE_DEFINE_TYPE_ID(fe_context_cl_type_id, kOpenCLClass.base, fe_context_type_id())

bool fe_context_cl_p(const fe_context_struct *context) {
  return context != nullptr && fe_is_a(context, fe_context_cl_type_id());
}

// Works in two halves. First the OpenCL context, device and queue are found, and each failure
// releases what was obtained before it. Then the new object takes over the context and queue
// references, and cl_finalize is what releases them; no step after that makes the call fail.
fe_context_struct *fe_context_cl_new(fe_params_struct *options) {
  const fe_cl_api *cl = fe_cl();
  if (cl == nullptr) return nullptr;
  const fe_cl_switches &switches = fe_cl_environment_switches();

  // The OpenCL context: a GPU one unless software is asked for, else (or
  // when that fails) the shared CPU one. This build shares no objects with
  // GL contexts, so a GPU context is always asked for by type.
  cl_context context = nullptr;
  bool cpu = options != nullptr && fe_params_get_bool(options, "software_renderer", false);
  if (!cpu) {
    cl_int error = CL_SUCCESS;
    context = context_by_type(cl, CL_DEVICE_TYPE_GPU, &error);
    if (error != CL_SUCCESS) x_log("Unable to create GPU based context (no share group). Error = %s\n",
                                   fe_cl_get_error_string(error));
    if (error != CL_SUCCESS || context == nullptr) {
      // A handle that comes with an error is not a whole context (PoCL's
      // cannot even be released): it is dropped untouched.
      context = nullptr;
      x_log("Attempted to create GL GPU based context but failed. Falling back to software.\n");
      cpu = true;
    }
  }
  if (cpu) context = take_cpu_context(cl);
  if (context == nullptr) return nullptr;
  const cl_device_type wanted = cpu ? CL_DEVICE_TYPE_CPU : CL_DEVICE_TYPE_GPU;

  // From here on there is no fallback: a GPU context without a fitting device or a queue makes the
  // whole call answer null instead of trying the CPU.
  cl_device_id device = choose_device(cl, context, wanted);
  if (device == nullptr) {
    cl->clReleaseContext(context);
    return nullptr;
  }
  cl_int error = CL_SUCCESS;
  // Properties of 0 ask for an in-order queue without profiling.
  cl_command_queue queue = cl->clCreateCommandQueue(context, device, 0, &error);
  if (queue == nullptr || error != CL_SUCCESS) {
    x_log("Failed to create command queue. Error = %s\n", fe_cl_get_error_string(error));
    if (queue != nullptr) cl->clReleaseCommandQueue(queue);
    cl->clReleaseContext(context);
    return nullptr;
  }

  auto *c = static_cast<fe_context_cl_struct *>(fe_new(fe_context_cl_type_id()));
  if (c == nullptr) {
    cl->clReleaseCommandQueue(queue);
    cl->clReleaseContext(context);
    return nullptr;
  }
  // Filled in before the helpers run, since read_image_formats queries c->cl_ctx and
  // make_build_options tests c->cpu.
  c->queue = queue;
  c->device = device;
  c->cl_ctx = context;
  c->cpu = cpu;
  if (switches.image_cache) c->cl_flags |= FE_CL_IMAGE_CACHE;
  read_image_formats(cl, c);

  if (options != nullptr) {
    // This object and those read below are stored without a reference being taken here, so
    // something else has to keep them alive.
    if (MRObject *gl = fe_params_get(options, "gl_context")) {
      c->gl_context = gl;
      c->cl_flags |= FE_CL_HAS_GL_CONTEXT;
    }
    if (MRObject *format = fe_params_get(options, "gl_pixel_format")) c->gl_pixel_format = format;
    if (MRObject *vtable = fe_params_get(options, "accel_vtable")) c->accel_vtable = vtable;
    // The GL context itself is the default share context; an explicit option replaces it.
    c->share_context = c->gl_context;
    if (MRObject *share = fe_params_get(options, "share_context")) c->share_context = share;
  }
  fe_context_construct(c, options);
  // Rounds up to a multiple of 16: 0x1008 becomes 0x1010, and 0x1010 stays. The storage therefore
  // needs up to 15 spare bytes. As locals points into the object itself, a bytewise copy of the
  // context would still point at the old one.
  auto address = reinterpret_cast<uintptr_t>(c->local_storage);
  c->locals = reinterpret_cast<float(*)[4]>((address + 15) & ~uintptr_t(15));
  read_cache_options(c, options);

  c->flags |= FE_CONTEXT_OPENCL;
  if (!cpu) c->flags |= FE_CONTEXT_ACCELERATED;
  // Black and clamp are sampled here; OpenCL repeats only normalised
  // coordinates, so the engine core wraps periodic images for the
  // unnormalised textures of this back end.
  for (uint32_t wrap = 0; wrap <= 2; wrap++) c->flags |= 1u << (FE_CONTEXT_WRAP_MODE_SHIFT + wrap);
  // These wrap modes are cleared explicitly, so none is left on from earlier set-up; the engine
  // core relies on these bits to know what it must wrap itself.
  for (uint32_t wrap = 3; wrap <= 7; wrap++) c->flags &= ~(1u << (FE_CONTEXT_WRAP_MODE_SHIFT + wrap));
  // One bit per format in a 64-bit mask: format 5 sets 0x20. Format numbers must stay below 64,
  // and the shifted 1 must be 64 bits wide to reach those from 32 up.
  c->texture_formats = 0;
  for (uint32_t format = 0; format < FE_FORMAT_COUNT; format++)
    if (fe_cl_texture_format_p(c, format)) c->texture_formats |= 1ull << format;

  c->target_code = cpu ? FE_CL_TARGET_CPU : FE_CL_TARGET_GPU;
  c->transposed = cpu;
  // Neither of these two queries is fatal; a failure is logged and leaves the limit at 0.
  if (cl->clGetDeviceInfo(device, CL_DEVICE_MAX_SAMPLERS, sizeof c->max_samplers, &c->max_samplers, nullptr) !=
      CL_SUCCESS) {
    x_log("unable to determine max num samplers for this device.\n");
    c->max_samplers = 0;
  }
  size_t parameter_size = 0;
  if (cl->clGetDeviceInfo(device, CL_DEVICE_MAX_PARAMETER_SIZE, sizeof parameter_size, &parameter_size, nullptr) !=
      CL_SUCCESS) {
    x_log("unable to determine max parameter size for this device.\n");
    parameter_size = 0;
  }
  c->max_parameter_size = parameter_size;
  // Makes the 12 samplers up front: coordinates normalised or not, two filters, three wrap modes.
  for (int normalized = 0; normalized < 2; normalized++)
    for (int filter : {2, 3})
      for (int wrap = 1; wrap <= 3; wrap++) fe_cl_create_sampler(c, normalized != 0, wrap, filter);
  if (cpu) {
    // Overrides the CPU default of true. Only a value that atoi reads as 1 keeps it on; "0" or
    // plain words turn it off, and an unset variable changes nothing.
    if (const char *transpose = std::getenv("FE_ENABLE_CL_TRANSPOSE")) c->transposed = std::atoi(transpose) == 1;
  }
  make_build_options(c);
  return c;
}

bool fe_context_cl_set_dest(fe_context_struct *context, fe_cl_buffer_struct *buffer, const DXRect *rect) {
  if (!fe_context_cl_p(context) || rect == nullptr) return false;
  // A compile-only context never draws, so this succeeds without recording a destination;
  // fe_context_cl_unset_dest skips such a context too.
  if (context->flags & FE_CONTEXT_COMPILE_ONLY) return true;
  fe_context_cl_struct *c = cl_of(context);
  // Retained before the old one is released: when the same buffer is set again, the other order
  // could destroy it in between.
  fe_retain(buffer);
  fe_release(c->destination);
  c->destination = buffer;
  DXRect interior;
  fe_DXRectIntegralInterior(&interior, *rect);
  // Stored as origin and then size, not as two corners; active_bounds uses the same order.
  c->destination_rect[0] = interior.origin.x;
  c->destination_rect[1] = interior.origin.y;
  c->destination_rect[2] = interior.size.width;
  c->destination_rect[3] = interior.size.height;
  // A buffer over a shared GL texture is acquired for OpenCL first.
  if (buffer != nullptr && buffer->share_context != nullptr) return fe_cl_buffer_acquire_objects(buffer);
  return true;
}

void fe_context_cl_unset_dest(fe_context_struct *context) {
  if (!fe_context_cl_p(context) || (context->flags & FE_CONTEXT_COMPILE_ONLY)) return;
  fe_context_cl_struct *c = cl_of(context);
  // The GL objects are handed back first, because the release after it may drop the last reference
  // to the buffer.
  fe_cl_buffer_release_objects(c->destination);
  fe_release(c->destination);
  c->destination = nullptr;
}

void fe_context_cl_texture_cache_purge() {
  // This is registered as a purge routine and can run from inside a page allocation. Code holding
  // g_cl_lock must therefore not allocate pages, or it could end up waiting here for itself.
  std::lock_guard<sys::SpinLock> lock(g_cl_lock);
  if (fe_texture_cache_struct *cache = g_cpu_texture_cache.load(std::memory_order_acquire))
    fe_texture_cache_purge(cache);
}

void fe_cl_buffer_activate(fe_context_struct *context, fe_buffer_struct *buffer, void *cl_buffer) {
  fe_context_cl_struct *c = cl_of(context);
  // All the active state is reset first, so a null buffer leads back to the destination. The pair
  // then has three states: null and false means the destination, null and true means quads draw
  // nothing, and a set pointer with false means that buffer. The pointer is borrowed, not
  // retained.
  c->active_buffer = nullptr;
  c->active_without_image = false;
  // The complement is computed as an int, so the cast brings it back to the width of the flags.
  c->cl_flags &= static_cast<uint8_t>(~FE_CL_ACTIVE_FLIPPED);
  if (buffer == nullptr) return;
  c->active_buffer = static_cast<fe_cl_buffer_struct *>(cl_buffer);
  // A buffer whose image could not be made takes the quads, which draw
  // nothing, rather than the destination.
  c->active_without_image = c->active_buffer == nullptr;
  const DXRect bounds = fe_buffer_bounds(buffer);
  c->active_bounds[0] = bounds.origin.x;
  c->active_bounds[1] = bounds.origin.y;
  c->active_bounds[2] = bounds.size.width;
  c->active_bounds[3] = bounds.size.height;
  if (fe_buffer_flipped_p(buffer)) c->cl_flags |= FE_CL_ACTIVE_FLIPPED;
}

void fe_cl_bind_texture(fe_context_struct *context, fe_texture_object_struct *texture, int unit) {
  if (unit < 0 || unit >= FE_CL_TEXTURE_UNITS) return;
  // No reference is taken: the texture has to outlive its binding. A unit out of range is ignored
  // without a sign to the caller.
  cl_of(context)->bound_textures[unit] = texture;
}

void fe_cl_unbind_texture(fe_context_struct *context, int unit, int) {
  if (unit < 0 || unit >= FE_CL_TEXTURE_UNITS) return;
  cl_of(context)->bound_textures[unit] = nullptr;
}

void fe_cl_wrap_mode(fe_context_struct *context, int unit, int mode) {
  if (unit < 0 || unit >= FE_CL_TEXTURE_UNITS) return;
  // The mode belongs to the unit, not to the texture: unbinding leaves it in place for whatever is
  // bound next.
  cl_of(context)->wrap_modes[unit] = static_cast<uint32_t>(mode);
}

void fe_cl_set_local_variables(fe_context_struct *context, int count, const float (*values)[4]) {
  fe_context_cl_struct *c = cl_of(context);
  if (values == nullptr || count <= 0) {
    c->n_locals = 0;
    return;
  }
  // Values beyond FE_CL_LOCALS are dropped. Entries past n keep their old contents, so readers
  // must go by n_locals.
  const int n = std::min(count, FE_CL_LOCALS);
  std::memcpy(c->locals, values, sizeof(float[4]) * static_cast<size_t>(n));
  c->n_locals = static_cast<uint32_t>(n);
}

fe_texture_cache_struct *fe_cl_texture_cache(fe_context_struct *context, bool create) {
  fe_context_cl_struct *c = cl_of(context);
  // Without create only this context's own pointer is looked at: a CPU context that has not
  // fetched the shared cache yet answers null even if one exists.
  if (c->texture_cache != nullptr || !create) return c->texture_cache;
  // Textures are reused across wrap modes, since the samplers set them.
  bool reuse = true;
  // Only a value that atoi reads as non-zero turns reuse off: "1" does, "0" or plain words do not.
  if (const char *disable = std::getenv("FE_DISABLE_TEXTURE_REUUSE")) reuse = std::atoi(disable) == 0;
  auto limit = [c](fe_texture_cache_struct *cache) {
    // A texture_cache_size of 536870912 passes 805306368 and 134217728 as the first two limits.
    fe_texture_cache_set(cache, static_cast<int64_t>(c->texture_cache_size + 268435456),
                         static_cast<int64_t>(c->texture_cache_size / 4), 256, 128, -1);
  };
  if (!c->cpu) {
    c->texture_cache = fe_texture_cache_new(reuse);
    if (c->texture_cache != nullptr) limit(c->texture_cache);
    return c->texture_cache;
  }
  fe_texture_cache_struct *shared = g_cpu_texture_cache.load(std::memory_order_acquire);
  if (shared == nullptr) {
    // Made outside the spin lock (it allocates); the first one stored wins.
    fe_texture_cache_struct *made = fe_texture_cache_new(reuse);
    if (made == nullptr) return nullptr;
    // The shared cache gets its limits from the context that makes it; CPU contexts that join
    // later do not apply their own sizes.
    limit(made);
    fe_texture_cache_struct *expected = nullptr;
    bool stored;
    {
      std::lock_guard<sys::SpinLock> lock(g_cl_lock);
      // When another thread has stored its cache first, the exchange fails and puts that pointer
      // into expected; ours is then dropped and theirs used.
      stored = g_cpu_texture_cache.compare_exchange_strong(expected, made, std::memory_order_acq_rel);
    }
    if (stored) {
      // Page memory that cannot be had lets the cache's textures go first.
      fe_vm_add_purge_routine(fe_context_cl_texture_cache_purge);
      shared = made;
    } else {
      fe_release(made);
      shared = expected;
    }
  }
  c->texture_cache = shared;
  return shared;
}

fe_kernel_table_struct *fe_cl_kernel_table(fe_context_struct *context) {
  fe_context_cl_struct *c = cl_of(context);
  if (c->kernel_table != nullptr) return c->kernel_table;
  // A GPU context owns its table, and cl_finalize frees it. If the table cannot be made the field
  // stays null and the next call tries again.
  if (!c->cpu) return c->kernel_table = fe_kernel_table_new();
  fe_kernel_table_struct *shared = g_cpu_kernel_table.load(std::memory_order_acquire);
  if (shared == nullptr) {
    fe_kernel_table_struct *made = fe_kernel_table_new();
    if (made == nullptr) return nullptr;
    fe_kernel_table_struct *expected = nullptr;
    bool stored;
    {
      std::lock_guard<sys::SpinLock> lock(g_cl_lock);
      // The same race as for the texture cache: the loser frees its own table and takes the one
      // found in expected.
      stored = g_cpu_kernel_table.compare_exchange_strong(expected, made, std::memory_order_acq_rel);
    }
    if (stored) {
      shared = made;
    } else {
      fe_kernel_table_free(made);
      shared = expected;
    }
  }
  return c->kernel_table = shared;
}

void fe_cl_texture_limits(fe_context_struct *context, double size[2], uint64_t *bytes) {
  fe_context_cl_struct *c = cl_of(context);
  const fe_cl_api *cl = fe_cl();
  // The answers are kept in the context, so the device is normally asked once. A failed query
  // stores 0, which makes the next call ask again.
  if ((c->limit_size[0] == 0 || c->limit_size[1] == 0 || c->limit_bytes == 0) && cl != nullptr) {
    size_t width = 0, height = 0;
    cl_ulong allocation = 0;
    if (cl->clGetDeviceInfo(c->device, CL_DEVICE_IMAGE2D_MAX_WIDTH, sizeof width, &width, nullptr) != CL_SUCCESS)
      width = 0;
    if (cl->clGetDeviceInfo(c->device, CL_DEVICE_IMAGE2D_MAX_HEIGHT, sizeof height, &height, nullptr) != CL_SUCCESS)
      height = 0;
    // The lesser of the device's allocation limit and max_texture_bytes: 1 GiB against the default
    // gives 134217728. It stays 0 when the query fails.
    uint64_t most = 0;
    if (cl->clGetDeviceInfo(c->device, CL_DEVICE_MAX_MEM_ALLOC_SIZE, sizeof allocation, &allocation, nullptr) ==
        CL_SUCCESS)
      most = std::min<uint64_t>(allocation, static_cast<uint64_t>(c->max_texture_bytes));
    c->limit_size[0] = static_cast<double>(width);
    c->limit_size[1] = static_cast<double>(height);
    c->limit_bytes = most;
  }
  // Either result may be left out by passing null.
  if (size != nullptr) {
    size[0] = c->limit_size[0];
    size[1] = c->limit_size[1];
  }
  if (bytes != nullptr) *bytes = c->limit_bytes;
}

void fe_cl_purge(fe_context_struct *context) {
  // A context whose masked count is 0 leaves the caches alone as long as instances of the class
  // are still counted, so one that goes away does not empty the cache the others share.
  if ((fe_retain_count(context) & FE_COUNT_MASK) == 0 && fe_instance_count(fe_context_cl_type_id()) != 0) return;
  fe_context_cl_struct *c = cl_of(context);
  if (c->texture_cache != nullptr) {
    if (c->cpu) {
      // The CPU cache is shared, so its purge takes the same lock as
      // fe_context_cl_texture_cache_purge and the two cannot overlap. A GPU context's cache is its
      // own and goes without.
      std::lock_guard<sys::SpinLock> lock(g_cl_lock);
      fe_texture_cache_purge(c->texture_cache);
    } else {
      fe_texture_cache_purge(c->texture_cache);
    }
  }
  if (c->kernel_table != nullptr) fe_kernel_table_purge(c->kernel_table);
}
