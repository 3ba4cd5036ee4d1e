// Kernels on the software context: the back end's part of the kernel-target
// record, loading kernels through a list of the 32 most recently used, the
// local variables and the program limits.

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "image/compiler/ir/program.h"
#include "image/cpu/fragment_compile.h"
#include "image/cpu/sw_context.h"
#include "image/engine/format.h"
#include "image/engine/graph/builtin_kernels.h"
#include "image/engine/kernel_compile.h"
#include "toolkit/list.h"

namespace {

constexpr uint32_t kSoftwareTarget = 0x10040;
constexpr uint32_t kHoistLocals = 64;
// Hoisting may use every coordinate set a vertex carries.
constexpr uint8_t kHoistTexcoords = FE_VERTEX_ATTRIBUTES;
constexpr int32_t kTC = FE_VERTEX_ATTRIBUTES;

fe_context_sw_struct *sw(fe_context_struct *context) { return static_cast<fe_context_sw_struct *>(context); }

uint32_t insn_limit(uint32_t version) { return version < 6 ? 192 : 1024; }

// The limits of the two stages, below version 6 and from it on.
constexpr int32_t kLimits[2][2][12] = {
    {{128, 128, 128, 64, 192, 192, 0, 0, kTC, 0, 0, 0}, {128, 128, 128, 64, 192, 192, 128, 128, kTC, 16, 0, 0}},
    {{128, 128, 128, 64, 1024, 1024, 0, 0, kTC, 0, 0, 0}, {128, 128, 128, 64, 1024, 1024, 128, 128, kTC, 16, 0, 0}},
};

void make_current(fe_context_sw_struct *context, const fe_sw_loaded_kernel *entry) {
  context->vertex_program = entry != nullptr ? entry->vertex_program : nullptr;
  context->fragment_program = entry != nullptr ? entry->fragment_program : nullptr;
}

uint32_t count_insns(const sl_program_struct *program) {
  uint32_t n = 0;
  for (x_list_struct *l = program->insns; l != nullptr; l = l->next) n++;
  return n;
}

}  // namespace

void fe_sw_kernel_target(fe_context_struct *, const fe_kernel_request *request, fe_kernel_target *record) {
  record->target = kSoftwareTarget | (kHoistLocals << 20);
  record->hoist_texcoords = kHoistTexcoords;
  for (int32_t i = 0; i < request->n_samplers && i < 32; i++) {
    const uint32_t format = request->samplers[i].format & 63;
    // Textures without alpha are read as opaque.
    if (format == FE_FORMAT_BGRX_8 || format == FE_FORMAT_XRGB_8) record->read_opaque |= 1u << i;
  }
}

bool fe_sw_load_kernel(fe_context_struct *context, fe_kernel_struct *kernel, const fe_kernel_target *record,
                       bool test_only) {
  fe_context_sw_struct *c = sw(context);
  if (kernel == nullptr) {
    // A plain copy needs no program while the output and unit 0 share their
    // 14-bit encodings; otherwise the identity kernel converts them.
    const bool same_a = (record->result_scale_bias & 1) == (record->sampler_14v0 & 1);
    const bool same_b = ((record->result_scale_bias >> 4) & 1) == (record->sampler_14 & 1);
    kernel = same_a && same_b ? nullptr : fe_kernel_builtin(FE_KERNEL_IDENTITY);
    if (kernel == nullptr) {
      if (!test_only) make_current(c, nullptr);
      return true;
    }
  }
  fe_sw_loaded_kernel **link = &c->loaded_kernels;
  for (fe_sw_loaded_kernel *entry = *link; entry != nullptr; link = &entry->next, entry = *link) {
    if (entry->kernel != kernel || std::memcmp(&entry->record, record, sizeof *record) != 0) continue;
    if (!test_only) {
      *link = entry->next;
      entry->next = c->loaded_kernels;
      c->loaded_kernels = entry;
      make_current(c, entry);
    }
    return true;
  }
  sl_program_struct *fragment = fe_kernel_get_program(kernel, record, 1);
  // A program the CPU cannot run (the interpreter addresses fewer
  // temporaries than the limits allow) fails the test too, so that merging
  // keeps the kernels apart instead of drawing nothing.
  if (test_only)
    return fragment != nullptr && count_insns(fragment) < insn_limit(c->version) &&
           fe_kernel_get_sw_fragment_program(kernel, record, 1) != nullptr;

  void *cpu_program = fe_kernel_get_sw_fragment_program(kernel, record, 1);
  // A fragment program that cannot run on the CPU draws nothing rather than
  // a copy of its first input.
  if (fragment != nullptr && cpu_program == nullptr) return false;
  fe_sw_loaded_kernel *entry = nullptr;
  if (c->n_loaded_kernels >= FE_SW_MAX_LOADED_KERNELS) {
    fe_sw_loaded_kernel **last = &c->loaded_kernels;
    while ((*last)->next != nullptr) last = &(*last)->next;
    entry = *last;
    *last = nullptr;
    fe_release(entry->kernel);
  } else {
    entry = static_cast<fe_sw_loaded_kernel *>(std::calloc(1, sizeof(fe_sw_loaded_kernel)));
    if (entry == nullptr) return false;
    c->n_loaded_kernels++;
  }
  entry->kernel = fe_retain(kernel);
  entry->record = *record;
  entry->vertex_program = fe_kernel_get_program(kernel, record, 0);
  entry->fragment_program = cpu_program;
  entry->next = c->loaded_kernels;
  c->loaded_kernels = entry;
  make_current(c, entry);
  return true;
}

void fe_sw_unload_kernels(fe_context_sw_struct *context) {
  fe_sw_loaded_kernel *entry = context->loaded_kernels;
  context->loaded_kernels = nullptr;
  context->n_loaded_kernels = 0;
  make_current(context, nullptr);
  while (entry != nullptr) {
    fe_sw_loaded_kernel *next = entry->next;
    fe_release(entry->kernel);
    std::free(entry);
    entry = next;
  }
}

void fe_sw_set_local_variables(fe_context_struct *context, int count, const float (*values)[4]) {
  if (values == nullptr || count <= 0) return;
  const int n = std::min(count, FE_FRAGMENT_PARAMETERS);
  std::memcpy(sw(context)->local_variables, values, sizeof(float[4]) * static_cast<size_t>(n));
}

const int32_t *fe_sw_program_limits(fe_context_struct *context, int stage) {
  if (stage < 0 || stage > 1) return nullptr;
  return kLimits[context->version < 6 ? 0 : 1][stage];
}
