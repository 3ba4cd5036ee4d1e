/*
 * Makes, copies, blanks and frees instructions, singly or in lists, and tests whether two may
 * trade places. Cells come from the per-thread cache. Each copy takes its own value references,
 * which freeing or blanking drops again. The class tests just look up the opcode.
 */
#include "image/compiler/ir/insn.h"

#include <cstring>

#include "image/compiler/ir/cell_cache.h"
#include "toolkit/list.h"

namespace {
// Instructions are cells of the bucket allocator's 48-byte class.
constexpr int insn_bucket = 5;
}  // namespace

sl_insn_struct *sl_insn_new(uint32_t opcode) {
  auto *i = static_cast<sl_insn_struct *>(sl_cell_alloc0(insn_bucket));
  if (i) i->opcode = opcode;
  return i;
}

sl_insn_struct *sl_insn_copy(const sl_insn_struct *i) {
  if (!i) return nullptr;
  sl_insn_struct *c = sl_insn_new(i->opcode);
  if (!c) return nullptr;
  c->dest = sl_value_ref(i->dest);
  for (int k = 0; k < 3; k++) c->src[k] = sl_value_ref(i->src[k]);
  memcpy(c->imm, i->imm, sizeof c->imm);
  return c;
}

void sl_insn_free(sl_insn_struct *i) {
  if (!i) return;
  sl_value_unref(i->dest);
  for (sl_value_struct *s : i->src) sl_value_unref(s);
  sl_cell_free(insn_bucket, i);
}

void free_insn(void *insn, void *) { sl_insn_free(static_cast<sl_insn_struct *>(insn)); }

// Turns the instruction into a no-op in place, so a list that holds it needs no relinking. The
// slots are cleared after their references are dropped, or a later sl_insn_free would drop them
// twice.
void sl_insn_set_nop(sl_insn_struct *i) {
  if (!i) return;
  i->opcode = SL_OP_NOP;
  sl_value_unref(i->dest);
  i->dest = nullptr;
  for (sl_value_struct *&s : i->src) {
    sl_value_unref(s);
    s = nullptr;
  }
  memset(i->imm, 0, sizeof i->imm);
}

int sl_insn_source_count(const sl_insn_struct *i) {
  int n = 0;
  while (n < 3 && i->src[n]) n++;
  return n;
}

x_list_struct *sl_insn_list_copy(x_list_struct *list) {
  x_list_struct *copy = nullptr;
  // Prepending builds the list backwards without walking to its tail each time; the final reverse
  // restores execution order.
  for (x_list_struct *l = list; l; l = l->next)
    copy = x_list_prepend_(copy, sl_insn_copy(static_cast<sl_insn_struct *>(l->data)), nullptr);
  return x_list_reverse(copy);
}

void sl_insn_list_free(x_list_struct *list) {
  x_list_foreach(list, free_insn, nullptr);
  x_list_free_(list, nullptr);
}

bool sl_insn_tex_insn_p(const sl_insn_struct *i) { return sl_opcode_tex_p(i->opcode); }
bool sl_insn_scalar_insn_p(const sl_insn_struct *i) { return sl_opcode_scalar_p(i->opcode); }
bool sl_insn_splats_output_p(const sl_insn_struct *i) { return sl_opcode_splats_output_p(i->opcode); }
bool sl_insn_vector_insn_p(const sl_insn_struct *i) { return sl_opcode_vector_p(i->opcode); }
bool sl_insn_saturated_p(const sl_insn_struct *i) { return sl_opcode_saturated_p(i->opcode); }
bool sl_insn_commutative_p(const sl_insn_struct *i) { return sl_opcode_commutative_p(i->opcode); }

bool sl_insn_dependent_p(const sl_insn_struct *a, const sl_insn_struct *b) {
  int32_t reg = sl_value_reg_index(a->dest);
  // A negative index means that the destination is no register, so no source can match it.
  if (reg < 0) return false;
  for (int k = 0; k < 3 && b->src[k]; k++)
    if (sl_value_reg_index(b->src[k]) == reg) return true;
  return false;
}

bool sl_insn_swappable_p(const sl_insn_struct *a, const sl_insn_struct *b) {
  if (a->dest && b->dest && sl_value_reg_index(a->dest) == sl_value_reg_index(b->dest)) return false;
  // Both directions count: if a writes register 1 and b reads it, the first call finds it; if a
  // reads register 2 and b writes it, the second does.
  return !sl_insn_dependent_p(a, b) && !sl_insn_dependent_p(b, a);
}
