/*
 * Creates, copies and frees program and kernel records with the lists they own. Freeing releases
 * the contents first, then the list cells, then the record, because each is reached through the
 * next.
 */
#include "image/compiler/ir/program.h"

#include <cstdlib>

#include "toolkit/allocator.h"
#include "toolkit/list.h"

sl_program_struct *sl_program_new() {
  return static_cast<sl_program_struct *>(x_calloc(1, sizeof(sl_program_struct)));
}

sl_program_struct *sl_program_copy(const sl_program_struct *p) {
  if (!p) return nullptr;
  sl_program_struct *c = sl_program_new();
  if (!c) return nullptr;
  *c = *p;
  // The structure assignment copied the source's list pointer; a list of its own must replace it,
  // or freeing both programs would free the same instructions twice.
  c->insns = sl_insn_list_copy(p->insns);
  return c;
}

void sl_program_free(sl_program_struct *p) {
  if (!p) return;
  sl_insn_list_free(p->insns);
  x_free(p);
}

void sl_value_list_free(x_list_struct *list) {
  for (x_list_struct *l = list; l; l = l->next) sl_value_unref(static_cast<sl_value_struct *>(l->data));
  x_list_free_(list, nullptr);
}

void sl_program_values_free(sl_program_values *lists) {
  if (!lists) return;
  sl_value_list_free(lists->params);
  sl_value_list_free(lists->attribs);
  sl_value_list_free(lists->outputs);
  lists->params = lists->attribs = lists->outputs = nullptr;
}

sl_kernel_struct *sl_kernel_new() {
  auto *k = static_cast<sl_kernel_struct *>(x_calloc(1, sizeof(sl_kernel_struct)));
  if (!k) return nullptr;
  for (int i = 0; i < SL_KERNEL_MAX_SAMPLERS; i++) {
    // Zero is a valid local number, so the zero fill cannot stand for "no local".
    k->sampler_matrix[i] = SL_KERNEL_NO_LOCAL;
    k->sampler_extent[i] = SL_KERNEL_NO_LOCAL;
  }
  return k;
}

void sl_kernel_free(sl_kernel_struct *k) {
  if (!k) return;
  free(k->name);
  free(k->notice);
  sl_program_free(k->program);
  for (x_list_struct *l = k->params; l; l = l->next) free(l->data);
  x_list_free_(k->params, nullptr);
  x_free(k);
}
