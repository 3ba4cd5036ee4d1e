#include "image/engine/nodes/kernel_object.h"

#include <cstdlib>

#include "image/compiler/assembly/aa_reader.h"
#include "image/compiler/kernel_param.h"
#include "image/compiler/ir/program.h"
#include "toolkit/list.h"
#include "platform/libsystem/log.h"

namespace {

fe_kernel_param_desc describe(const char *text) {
  sl_kernel_param_struct record;
  sl_kernel_param_parse(text, &record);
  fe_kernel_param_desc desc{FE_PARAM_UNKNOWN, record.index, 0, 0};
  if (record.kind == SL_PARAM_SAMPLER) {
    desc.kind = FE_PARAM_SAMPLER;
    switch (record.type) {
      case '1': desc.size = 2; break;
      case '2': desc.size = 3; break;
      case '3': desc.size = 4; break;
      case 'C': desc.size = 5; break;
      default: desc.size = 1; break;
    }
  } else if (record.kind == SL_PARAM_LOCAL) {
    if (record.type == 4) {
      desc.kind = FE_PARAM_COLOR;
      desc.size = 4;
    } else {
      desc.kind = FE_PARAM_VECTOR;
      desc.size = static_cast<uint8_t>(record.type + 1);
    }
  }
  return desc;
}

}  // namespace

fe_kernel_struct *fe_kernel_new_with_kernel(sl_kernel_struct *program) {
  if (program == nullptr) return nullptr;
  int32_t n = x_list_length(program->params);
  size_t size = sizeof(fe_kernel_struct) + sizeof(fe_kernel_param_desc) * static_cast<size_t>(n);
  auto *kernel = static_cast<fe_kernel_struct *>(fe_new_with_size(fe_kernel_type_id(), size));
  if (kernel == nullptr) {
    sl_kernel_free(program);
    return nullptr;
  }
  pthread_mutex_init(&kernel->mutex, nullptr);
  kernel->program = program;
  kernel->n_params = n;
  kernel->descriptors = reinterpret_cast<fe_kernel_param_desc *>(kernel + 1);
  int32_t i = 0;
  for (x_list *cell = program->params; cell != nullptr; cell = cell->next)
    kernel->descriptors[i++] = describe(static_cast<const char *>(cell->data));
  return kernel;
}

fe_kernel_struct *fe_kernel_new_with_string(const char *text, int ownership) {
  if (text == nullptr) return nullptr;
  char *error = nullptr;
  sl_kernel_struct *program = sl_aa_parse_kernel(text, &error);
  if (ownership == FE_KERNEL_TEXT_OWNED) free(const_cast<char *>(text));
  if (program == nullptr) {
    x_log("kernel error: %s\n", error != nullptr ? error : "no program");
    free(error);
    return nullptr;
  }
  free(error);
  return fe_kernel_new_with_kernel(program);
}

int32_t fe_kernel_get_n_params(const fe_kernel_struct *kernel) { return kernel->n_params; }

uint8_t fe_kernel_get_param_type(const fe_kernel_struct *kernel, int32_t index, uint8_t *size) {
  const fe_kernel_param_desc &desc = kernel->descriptors[index];
  if (size != nullptr) *size = desc.size;
  return desc.kind;
}

const char *fe_kernel_get_param_name(const fe_kernel_struct *kernel, int32_t index) {
  if (kernel == nullptr || kernel->program == nullptr || index < 0) return nullptr;
  x_list *cell = kernel->program->params;
  for (int32_t i = 0; cell != nullptr && i < index; ++i) cell = cell->next;
  if (cell == nullptr) return nullptr;
  sl_kernel_param_struct record;
  sl_kernel_param_parse(static_cast<const char *>(cell->data), &record);
  return record.name != nullptr && *record.name != '\0' ? record.name : nullptr;
}

void fe_kernel_set_callback(fe_kernel_struct *kernel, int slot, void *value) {
  if (slot == 0) kernel->callback = value;
}

void *fe_kernel_callback(const fe_kernel_struct *kernel, int slot) { return slot == 0 ? kernel->callback : nullptr; }

const char *fe_kernel_param_name(const fe_kernel_struct *kernel, int32_t index) {
  if (kernel == nullptr || kernel->program == nullptr || index < 0) return "";
  const auto *text = static_cast<const char *>(x_list_nth(kernel->program->params, index));
  if (text == nullptr) return "";
  sl_kernel_param_struct record;
  sl_kernel_param_parse(text, &record);
  return record.name != nullptr ? record.name : "";
}

const char *fe_kernel_name(const fe_kernel_struct *kernel) {
  return kernel != nullptr && kernel->program != nullptr ? kernel->program->name : nullptr;
}

uint32_t fe_kernel_attributes(const fe_kernel_struct *kernel) {
  return kernel != nullptr && kernel->program != nullptr ? kernel->program->attributes : 0;
}
