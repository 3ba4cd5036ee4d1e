/*
 * Names a program through private copies of its instructions and list cells that share the
 * source's values. The constructor copies, links and then renames; the destructor compares the
 * copies with the source to find which operands it owns.
 */
#include "image/compiler/assembly/named_program.h"

#include "image/compiler/assembly/name_alloc.h"
#include "toolkit/list.h"

sl_named_program::sl_named_program(const sl_program_struct *source) : source_(source), program_(*source) {
  size_t n = 0;
  for (const x_list_struct *l = source->insns; l; l = l->next) n++;
  insns_.reserve(n);
  for (const x_list_struct *l = source->insns; l; l = l->next)
    insns_.push_back(*static_cast<const sl_insn_struct *>(l->data));
  cells_.resize(n);
  // Cells point into insns_ and at each other, so both vectors reach their final size before any
  // address is taken.
  for (size_t k = 0; k < n; k++) cells_[k] = x_list_struct{&insns_[k], k + 1 < n ? &cells_[k + 1] : nullptr};
  program_.insns = n ? &cells_[0] : nullptr;
  sl_program_name_alloc_borrowed(&program_, &bindings_);
}

sl_named_program::~sl_named_program() {
  sl_program_values_free(&bindings_);
  // An operand that differs from the source's was renamed and holds its own
  // reference.
  size_t k = 0;
  // k pairs each source instruction with its copy, which holds only while the source list keeps
  // its order and operands.
  for (const x_list_struct *l = source_->insns; l; l = l->next, k++) {
    auto *original = static_cast<const sl_insn_struct *>(l->data);
    sl_insn_struct &named = insns_[k];
    if (named.dest != original->dest) sl_value_unref(named.dest);
    for (int s = 0; s < 3; s++)
      if (named.src[s] != original->src[s]) sl_value_unref(named.src[s]);
  }
}
