// Kernels on the OpenCL context: the back end's part of the kernel-target
// key, building kernels as OpenCL programs kept in a list of the 32 most
// recently used, the test of whether a kernel fits the device, the limits
// record, and the pass-through and fake kernels.

#include <pthread.h>

#include <cstdlib>
#include <cstdio>
#include <cstring>

#include "image/compiler/opencl/cl_prelude.h"
#include "image/compiler/opencl/cl_writer.h"
#include "image/engine/graph/builtin_kernels.h"
#include "image/engine/kernel_compile.h"
#include "image/engine/nodes/kernel_object.h"
#include "image/gpu/cl/cl_context.h"
#include "platform/libsystem/log.h"

namespace {

// Turns engine kernels into OpenCL kernels and selects the one to run next. fe_cl_load_kernel
// searches a list ordered by last use; on a miss it gets OpenCL C text from the engine's compiler,
// builds it with the prelude and puts the record in front, reusing the last record when the list
// is full. The choice is left in c->current, which points into the list or at the fake record, or
// is null when no kernel is needed. The pass-through and fake records are part of the context, and
// one attempt is made to build them, on first use.
constexpr uint32_t kTargetMask = 0xFFFFF;
// Bit 26 lies above the 20 bits of kTargetMask, so it can't collide with a target code.
constexpr uint32_t kHoistLocalsBit = 1u << 26;
constexpr size_t kBuildLogBytes = 2048;

// Runs one work item per pixel; items beyond dim.xy return at once, so the global size may be
// rounded up. st_delta.xy is the source step per column and zw per row, taken at pixel centres:
// with origin 0 and steps of 1, pixel (2, 3) samples (2.5, 3.5). dim.zw offsets the destination.
// Flipped, in an image 100 high with dim.w = 10, row 5 goes to 100 - 16 = 84.
const char kPassThroughGPU[] = R"CL(// OpenCL FP 1.0
__kernel void passThroughKernel(write_only image2d_t dest, int flipped, int4 dim, float2 st_origin, float4 st_delta,
                                read_only image2d_t src, sampler_t src_sampler)
{
    int x = (int)get_global_id(0), y = (int)get_global_id(1);
    if (x >= dim.x || y >= dim.y) return;
    float2 p = (float2)(st_origin.x + ((float)x + 0.5f) * st_delta.x + ((float)y + 0.5f) * st_delta.z,
                        st_origin.y + ((float)x + 0.5f) * st_delta.y + ((float)y + 0.5f) * st_delta.w);
    int out_y = flipped ? get_image_height(dest) - (y + dim.w + 1) : y + dim.w;
    write_imagef(dest, (int2)(x + dim.z, out_y), read_imagef(src, src_sampler, p));
}
)CL";

// Runs one work item per row, in blocks of up to 256 pixels: a width of 600 goes as 256, 256 and
// 88. The arrays hold one channel each, 64 float4 being 256 values. The block helpers aren't
// OpenCL built-ins, so this text needs the prelude that build_record adds.
const char kPassThroughCPU[] = R"CL(// OpenCL FP 1.0
#define BLOCK_SIZE  256
__kernel void passThroughKernel(write_only image2d_t dest, int flipped, int4 dim, float2 st_origin, float4 st_delta,
                                read_only image2d_t src, sampler_t src_sampler)
{
    int y = (int)get_global_id(0);
    if (y >= dim.y || dim.x <= 0) return;
    float2 first = (float2)(st_origin.x + 0.5f * st_delta.x + ((float)y + 0.5f) * st_delta.z,
                            st_origin.y + 0.5f * st_delta.y + ((float)y + 0.5f) * st_delta.w);
    float2 last = first + (float)dim.x * (float2)(st_delta.x, st_delta.y);
    float2 step = (last - first) / (float)dim.x;
    int out_y = flipped ? get_image_height(dest) - (y + dim.w + 1) : y + dim.w;
    float4 r[BLOCK_SIZE / 4], g[BLOCK_SIZE / 4], b[BLOCK_SIZE / 4], a[BLOCK_SIZE / 4];
    for (int offset = 0; offset < dim.x; offset += BLOCK_SIZE) {
        int count = min(BLOCK_SIZE, dim.x - offset);
        __async_work_group_stream_from_image(src, src_sampler, first + (float)offset * step, step, count, r, g, b, a);
        __async_work_group_stream_to_image(dest, (size_t)(dim.z + offset), (size_t)out_y, (size_t)count, r, g, b, a);
    }
}
)CL";

// Every pixel of the source, scaled to bytes and written with its channels
// turned (w, x, y, z): a diagnostic that shows the quads being drawn.
const char kFakeSource[] = R"CL(// OpenCL FP 1.0
__constant sampler_t fakeSampler = CLK_NORMALIZED_COORDS_FALSE | CLK_ADDRESS_CLAMP_TO_EDGE | CLK_FILTER_NEAREST;
__kernel void fakeKernel(write_only image2d_t dest, read_only image2d_t src)
{
    int2 p = (int2)((int)get_global_id(0), (int)get_global_id(1));
    if (p.x >= get_image_width(dest) || p.y >= get_image_height(dest)) return;
    float4 c = read_imagef(src, fakeSampler, p) * 255.0f;
    uchar4 v = convert_uchar4_sat((float4)(c.w, c.x, c.y, c.z));
    write_imagef(dest, p, convert_float4(v) / 255.0f);
}
)CL";

fe_context_cl_struct *cl_of(fe_context_struct *context) { return static_cast<fe_context_cl_struct *>(context); }

const char *kernel_name(const fe_kernel_struct *kernel) {
  const char *name = fe_kernel_name(kernel);
  return name != nullptr ? name : "";
}

void log_build_failure(const fe_cl_api *cl, fe_context_cl_struct *c, cl_program program, const char *heading,
                       const char *source) {
  x_log("########################################\n%s", heading);
  // The source goes in as an argument, not as the format, because kernel text may contain percent
  // signs.
  x_log("%s\n\n", source);
  char log[kBuildLogBytes + 1] = {};
  if (cl->clGetProgramBuildInfo(program, c->device, CL_PROGRAM_BUILD_LOG, kBuildLogBytes, log, nullptr) !=
      CL_SUCCESS)
    log[0] = '\0';
  log[kBuildLogBytes] = '\0';
  x_log("%s\n", log);
  x_log("########################################\n\n");
}

// Frees what the record holds but not the record, since it also serves the two records embedded in
// the context. Cleared fields make a second call harmless.
void free_record(const fe_cl_api *cl, fe_cl_kernel_record *record) {
  if (cl != nullptr) {
    if (record->kernel_object != nullptr) cl->clReleaseKernel(record->kernel_object);
    if (record->program != nullptr) cl->clReleaseProgram(record->program);
  }
  record->kernel_object = nullptr;
  record->program = nullptr;
  fe_release(record->kernel);
  record->kernel = nullptr;
}

uint32_t argument_count(const fe_cl_api *cl, cl_kernel kernel, bool *ok) {
  cl_uint count = 0;
  *ok = cl->clGetKernelInfo(kernel, CL_KERNEL_NUM_ARGS, sizeof count, &count, nullptr) == CL_SUCCESS;
  return *ok ? count : 0;
}

// The OpenCL C text of the kernel for the key: written once from the
// compiled variant (its vertex part and fragment program) and kept in the
// fragment stage of the variant.
const char *program_text(fe_kernel_struct *kernel, const fe_kernel_target *key, const int32_t *limits) {
  fe_kernel_variant_struct *variant = fe_kernel_compile(kernel, key);
  if (variant == nullptr) return nullptr;
  fe_kernel_stage_struct &stage = variant->stages[FE_KERNEL_STAGE_FRAGMENT];
  // Threads may share a kernel, so the text is written under its mutex and just once. The stage
  // keeps ownership and callers must not free it. The limits matter only to the call that writes
  // the text.
  pthread_mutex_lock(&kernel->mutex);
  if (stage.text == nullptr && stage.program != nullptr) {
    char *written = sl_program_assemble_cl(variant->stages[FE_KERNEL_STAGE_VERTEX].program, stage.program, limits,
                                           kernel_name(kernel));
    if (written != nullptr) {
      stage.text_length = std::strlen(written);
      stage.text = written;
    }
  }
  pthread_mutex_unlock(&kernel->mutex);
  return stage.text;
}

// Step 3 of a load: whether the kernel's parameters fit the device's
// samplers and parameter space (an image and a sampler per sampler
// parameter, one value per vector or colour).
bool fits_device(const fe_context_cl_struct *c, const fe_kernel_struct *kernel) {
  uint64_t samplers = 0, constants = 0;
  const uint64_t most_constants = c->max_parameter_size / 4;
  const int32_t n = fe_kernel_get_n_params(kernel);
  // Runs one step past the last parameter so that its count is checked too. A sampler parameter
  // costs 2: with max_samplers 16, eight of them pass and nine (18) fail. A parameter space of
  // 1024 bytes allows 1024 / 4 = 256 vectors and colours.
  for (int32_t i = 0; i <= n; i++) {
    if (samplers > c->max_samplers || constants > most_constants) return false;
    if (i == n) break;
    const uint8_t kind = fe_kernel_get_param_type(kernel, i, nullptr);
    if (kind == FE_PARAM_SAMPLER) samplers += 2;
    if (kind == FE_PARAM_VECTOR || kind == FE_PARAM_COLOR) constants += 1;
  }
  return true;
}

// A record whose OpenCL kernel comes from the source with the prelude.
bool build_record(fe_context_cl_struct *c, fe_cl_kernel_record *record, const char *text, const char *entry,
                  const char *options, const char *heading_format, bool by_name, const char *name) {
  const fe_cl_api *cl = fe_cl();
  // The joined source is this function's to free, and it has to last through the build because a
  // failure logs it.
  char *source = sl_cl_program_source(text);
  if (source == nullptr) return false;
  cl_int error = CL_SUCCESS;
  const char *sources[1] = {source};
  cl_program program = cl->clCreateProgramWithSource(c->cl_ctx, 1, sources, nullptr, &error);
  if (program == nullptr || error != CL_SUCCESS) {
    std::free(source);
    return false;
  }
  error = cl->clBuildProgram(program, 1, &c->device, options, nullptr, nullptr);
  if (error != CL_SUCCESS) {
    // The format must match by_name: an integer code and a name when true, a single error string
    // when false.
    char heading[512];
    if (by_name)
      std::snprintf(heading, sizeof heading, heading_format, static_cast<int>(error), name);
    else
      std::snprintf(heading, sizeof heading, heading_format, fe_cl_get_error_string(error));
    log_build_failure(cl, c, program, heading, source);
    std::free(source);
    cl->clReleaseProgram(program);
    return false;
  }
  std::free(source);
  cl_kernel kernel = cl->clCreateKernel(program, entry, &error);
  if (kernel == nullptr || error != CL_SUCCESS) {
    x_log("########################################\nclCreateKernel() failed (%d) for kernel %s.\n",
          static_cast<int>(error), name);
    cl->clReleaseProgram(program);
    return false;
  }
  // The record is written on success alone, so after a failure it is as the caller passed it.
  record->program = program;
  record->kernel_object = kernel;
  return true;
}

}  // namespace

void fe_cl_kernel_target(fe_context_struct *context, const fe_kernel_request *, fe_kernel_target *key) {
  fe_context_cl_struct *c = cl_of(context);
  key->target = (c->target_code & kTargetMask) | kHoistLocalsBit;
  // The 14-bit image format reads and writes its pixels itself.
  key->sampler_14 = 0;
  // Keeps the low four bits: 0x1F becomes 0x0F. With bit 4 and sampler_14 both 0, the second
  // comparison for a null kernel in fe_cl_load_kernel holds.
  key->result_scale_bias &= 0x0F;
  if (c->target_code == FE_CL_TARGET_CPU) {
    const fe_cl_switches &switches = fe_cl_environment_switches();
    // Hoisting on the CPU needs both switches; for other targets the field stays as the caller set
    // it.
    key->hoist_texcoords = switches.hoisting && switches.transpose ? 16 : 0;
  }
}

// Both stages get the same record. It lives in the context and the next call overwrites it, so
// copy what must last. A failed device query counts as 0.
const int32_t *fe_cl_program_limits(fe_context_struct *context, int stage) {
  if (stage < 0 || stage > 1) return nullptr;
  fe_context_cl_struct *c = cl_of(context);
  const fe_cl_api *cl = fe_cl();
  std::memset(c->program_limits, 0, sizeof c->program_limits);
  c->program_limits[3] = FE_CL_LOCALS;
  c->program_limits[9] = FE_CL_TEXTURE_UNITS;
  cl_uint samplers = 0, read_images = 0;
  if (cl != nullptr) {
    if (cl->clGetDeviceInfo(c->device, CL_DEVICE_MAX_SAMPLERS, sizeof samplers, &samplers, nullptr) != CL_SUCCESS)
      samplers = 0;
    if (cl->clGetDeviceInfo(c->device, CL_DEVICE_MAX_READ_IMAGE_ARGS, sizeof read_images, &read_images, nullptr) !=
        CL_SUCCESS)
      read_images = 0;
  }
  c->program_limits[10] = static_cast<int32_t>(samplers);
  c->program_limits[11] = static_cast<int32_t>(read_images);
  return c->program_limits;
}

bool fe_cl_load_kernel(fe_context_struct *context, fe_kernel_struct *kernel, const fe_kernel_target *key,
                       bool test_only) {
  fe_context_cl_struct *c = cl_of(context);
  const fe_cl_api *cl = fe_cl();
  if (cl == nullptr || key == nullptr) return false;
  if (kernel == nullptr) {
    // No program is needed when bit 0 of result_scale_bias equals bit 0 of sampler_14v0, and bit 4
    // equals bit 0 of sampler_14. Otherwise the identity kernel stands in: result_scale_bias 1
    // with sampler_14v0 0 loads it.
    const bool same_a = (key->result_scale_bias & 1) == (key->sampler_14v0 & 1);
    const bool same_b = ((key->result_scale_bias >> 4) & 1) == (key->sampler_14 & 1);
    kernel = same_a && same_b ? nullptr : fe_kernel_builtin(FE_KERNEL_IDENTITY);
    if (kernel == nullptr) {
      if (!test_only) {
        c->current = nullptr;
        c->n_locals = 0;
      }
      return true;
    }
  }
  // link is the address of the pointer leading to the record, so unlinking works the same for the
  // head as for later records.
  fe_cl_kernel_record **link = &c->kernels;
  for (fe_cl_kernel_record *record = *link; record != nullptr; link = &record->next, record = *link) {
    // The key is compared byte by byte, padding included, so callers should build keys from
    // cleared memory or equal ones may miss.
    if (record->kernel != kernel || std::memcmp(&record->key, key, sizeof *key) != 0) continue;
    if (test_only) return true;
    *link = record->next;
    record->next = c->kernels;
    c->kernels = record;
    c->current = record;
    if (fe_cl_environment_switches().fake_program) {
      fe_cl_context_load_fake_kernel(c);
      c->current = &c->fake;
    }
    return true;
  }
  // With the device limits known, a test is answered by counting parameters. If either is 0 it
  // falls through to a real build, whose record is kept while c->current isn't switched to it.
  if (test_only && c->max_samplers != 0 && c->max_parameter_size != 0) return fits_device(c, kernel);

  fe_cl_kernel_record *record = nullptr;
  // A full list gives up its last record, which is emptied and reused, so n_kernels stays the
  // same. c->current must not go on pointing at it.
  if (c->n_kernels >= FE_CL_MAX_KERNELS) {
    fe_cl_kernel_record **last = &c->kernels;
    while ((*last)->next != nullptr) last = &(*last)->next;
    record = *last;
    *last = nullptr;
    if (c->current == record) c->current = nullptr;
    free_record(cl, record);
    std::memset(record, 0, sizeof *record);
  } else {
    record = static_cast<fe_cl_kernel_record *>(std::calloc(1, sizeof(fe_cl_kernel_record)));
    if (record == nullptr) return false;
    c->n_kernels++;
  }
  // The reference keeps the kernel's address from being reused, which the pointer comparison in
  // the search relies on.
  record->kernel = fe_retain(kernel);
  record->key = *key;
  // Stays true when there is no text: the record is then listed without an OpenCL kernel, and
  // later loads find it without compiling again.
  bool ok = true;
  // OpenCL programs have no instruction or register limits to hold them to.
  if (const char *text = program_text(kernel, key, nullptr)) {
    ok = build_record(c, record, text, "program", c->build_options,
                      "clBuildProgram() failed (%d) for kernel %s.\n", true, kernel_name(kernel));
    if (ok) {
      record->n_args = argument_count(cl, record->kernel_object, &ok);
      record->n_locals = static_cast<uint32_t>(sl_cl_kernel_local_count(text));
      if (!ok) free_record(cl, record), record->kernel = nullptr;
    }
  }
  // The record isn't in the list yet, so it can simply be freed. The decrement fits both ways
  // here: a new record goes 5, 6, 5, and a reused one 32, 31.
  if (!ok) {
    free_record(cl, record);
    std::free(record);
    c->n_kernels--;
    return false;
  }
  record->next = c->kernels;
  c->kernels = record;
  if (test_only) return true;
  c->current = record;
  // The real record still takes its place in the list; just the selection is swapped for the fake.
  if (fe_cl_environment_switches().fake_program) {
    fe_cl_context_load_fake_kernel(c);
    c->current = &c->fake;
  }
  return true;
}

void fe_cl_context_load_fake_kernel(fe_context_cl_struct *c) {
  if (c->fake_tried) return;
  // Set before the attempt, so a failed build isn't repeated on later loads.
  c->fake_tried = true;
  const fe_cl_api *cl = fe_cl();
  if (cl == nullptr) return;
  if (build_record(c, &c->fake, kFakeSource, "fakeKernel", "",
                   "clBuildProgramExecutable() failed (%s) for fake kernel.\n", false, "fakeKernel")) {
    bool ok = false;
    c->fake.n_args = argument_count(cl, c->fake.kernel_object, &ok);
  }
}

// The pointer returned is not null even if the build failed; kernel_object tells whether there is
// something to run.
fe_cl_kernel_record *fe_cl_pass_through_kernel(fe_context_cl_struct *c) {
  if (!c->pass_through_tried) {
    c->pass_through_tried = true;
    const fe_cl_api *cl = fe_cl();
    const char *text = c->target_code == FE_CL_TARGET_CPU ? kPassThroughCPU : kPassThroughGPU;
    if (cl != nullptr &&
        build_record(c, &c->pass_through, text, "passThroughKernel", "",
                     "clBuildProgramExecutable() failed (%d) for pass-through-kernel.\n", true, "passThroughKernel")) {
      bool ok = false;
      c->pass_through.n_args = argument_count(cl, c->pass_through.kernel_object, &ok);
    }
  }
  return &c->pass_through;
}

void fe_cl_unload_kernels(fe_context_cl_struct *c) {
  const fe_cl_api *cl = fe_cl();
  fe_cl_kernel_record *record = c->kernels;
  // The context lets go of the list and of c->current before the records are freed, so neither is
  // left pointing at freed memory.
  c->kernels = nullptr;
  c->n_kernels = 0;
  c->current = nullptr;
  while (record != nullptr) {
    fe_cl_kernel_record *next = record->next;
    free_record(cl, record);
    std::free(record);
    record = next;
  }
  // These two are embedded in the context, so their contents are freed but not the records.
  free_record(cl, &c->pass_through);
  free_record(cl, &c->fake);
}
