/*
 * Lets a pass edit instructions as an array and gives it the operand, register and opcode helpers
 * for doing so. A pass loads the list into a vector, changes it there and stores it back; until
 * the store, the program's own list doesn't show insertions or removals. Operands are reference
 * counted: functions that build or replace them take over the caller's references, while the
 * predicates only look.
 */
#include "image/compiler/passes/pass_support.h"

#include <algorithm>
#include <cstring>

#include "toolkit/list.h"

sl_insn_vector sl_pass_load(const sl_program_struct *program) {
  sl_insn_vector insns;
  for (x_list_struct *l = program->insns; l; l = l->next) insns.push_back(static_cast<sl_insn_struct *>(l->data));
  return insns;
}

void sl_pass_store(sl_program_struct *program, const sl_insn_vector &insns) {
  // link follows the pointer that leads to the current cell, starting at head, so cutting or
  // extending works the same for an empty list.
  x_list_struct *head = program->insns, **link = &head, *cell = head;
  size_t n = 0;
  for (; cell && n < insns.size(); n++) {
    cell->data = insns[n];
    link = &cell->next;
    cell = cell->next;
  }
  // Fewer instructions than cells: the list is cut before the surplus cells are freed.
  if (cell) {
    *link = nullptr;
    x_list_free_(cell, nullptr);
  }
  x_list_struct *tail = nullptr;
  // Built from the back because prepending needs no walk; the order still comes out as in insns.
  for (size_t k = insns.size(); k > n; k--) tail = x_list_prepend_(tail, insns[k - 1], nullptr);
  *link = tail;
  program->insns = head;
}

void sl_pass_set(sl_value_struct **slot, sl_value_struct *value) {
  // The old value is released first, so a new value taken from inside it must already hold its own
  // reference.
  sl_value_unref(*slot);
  *slot = value;
}

void sl_pass_rebase(sl_value_struct **slot, sl_value_struct *base) {
  // A null result from the substitution leaves the slot as it was.
  if (sl_value_struct *v = sl_value_base_subst(*slot, base)) sl_pass_set(slot, v);
}

uint32_t sl_pass_write_mask(const sl_value_struct *dest) {
  if (dest && sl_value_kind_of(dest) == SL_VALUE_MASK) return dest->wrap.arg & 15u;
  return 15;
}

bool sl_pass_reg_dest_p(const sl_value_struct *dest) {
  if (!dest) return false;
  if (sl_pass_plain_reg_p(dest)) return true;
  // Looks through one mask only; a mask around another wrapper is rejected.
  return sl_value_kind_of(dest) == SL_VALUE_MASK && sl_pass_plain_reg_p(dest->wrap.base);
}

bool sl_pass_reads_reg(const sl_insn_struct *insn, int32_t reg) {
  if (reg < 0) return false;
  // Sources are filled from the front, so the first null ends the scan.
  for (int k = 0; k < 3 && insn->src[k]; k++)
    if (sl_value_reg_index(insn->src[k]) == reg) return true;
  return false;
}

// With a count of 5 this returns register 5 and leaves the count at 6.
sl_value_struct *sl_pass_new_reg(sl_program_struct *program) { return sl_value_new_reg(program->reg_count++); }

int32_t sl_pass_reg_span(const sl_program_struct *program, const sl_insn_vector &insns) {
  int32_t span = std::max(program->reg_count, 0);
  for (const sl_insn_struct *i : insns) {
    // An operand that names no register gives -1 + 1 = 0 and can't raise the span.
    span = std::max(span, sl_pass_reg(i->dest) + 1);
    for (int k = 0; k < 3 && i->src[k]; k++) span = std::max(span, sl_pass_reg(i->src[k]) + 1);
  }
  return span;
}

sl_insn_struct *sl_pass_insn(uint32_t opcode, sl_value_struct *dest, sl_value_struct *a, sl_value_struct *b,
                             sl_value_struct *c) {
  sl_insn_struct *insn = sl_insn_new(opcode);
  if (!insn) {
    // The references were handed over, so they are dropped here on failure; callers must check for
    // null before inserting.
    for (sl_value_struct *v : {dest, a, b, c}) sl_value_unref(v);
    return nullptr;
  }
  insn->dest = dest;
  insn->src[0] = a;
  insn->src[1] = b;
  insn->src[2] = c;
  return insn;
}

void sl_pass_rewrite(sl_insn_struct *insn, uint32_t opcode, sl_value_struct *dest, sl_value_struct *a,
                     sl_value_struct *b, sl_value_struct *c) {
  // Saved before the slots are overwritten, and released only once the new operands are in place.
  sl_value_struct *old[4] = {insn->dest, insn->src[0], insn->src[1], insn->src[2]};
  insn->opcode = opcode;
  insn->dest = dest;
  insn->src[0] = a;
  insn->src[1] = b;
  insn->src[2] = c;
  memset(insn->imm, 0, sizeof insn->imm);
  for (sl_value_struct *v : old) sl_value_unref(v);
}

bool sl_pass_reads_texunit(const sl_insn_struct *insn, uint32_t units) {
  if (!sl_insn_tex_insn_p(insn) || !insn->src[1]) return false;
  const sl_value_struct *t = insn->src[1];
  // Units from 32 up have no bit in the set, and shifting by that much would be undefined.
  if (sl_value_kind_of(t) != SL_VALUE_TEXTURE || t->tex.unit >= 32) return false;
  return (units >> t->tex.unit) & 1u;
}

bool sl_pass_has_twin_p(uint32_t opcode) {
  // A twin sits directly after its base opcode; the bound keeps the last opcode from looking past
  // the table.
  return opcode + 1 < SL_OPCODE_COUNT && sl_opcode_saturated_p(opcode + 1);
}

uint32_t sl_pass_saturated(uint32_t opcode) { return sl_pass_has_twin_p(opcode) ? opcode + 1 : opcode; }

float sl_pass_guard(const sl_program_struct *program) {
  return (program->options & SL_OPTION_LARGE_GUARD) ? 0.0001f : 0.000001f;
}

bool sl_pass_constant_p(const sl_value_struct *value) {
  if (!value) return false;
  uint32_t kind = sl_value_kind_of(value);
  return kind == SL_VALUE_FLOAT || kind == SL_VALUE_FLOAT4;
}

sl_value_struct *sl_pass_masked(sl_value_struct *value, uint32_t mask) {
  // Disjoint masks, such as 3 and 12, give null, so callers must expect no value.
  if (!(sl_pass_write_mask(value) & mask)) return nullptr;
  return sl_value_new_mask(value, mask);
}

bool sl_pass_writes_color_p(const sl_value_struct *dest) {
  // Going to the base makes a masked write of the colour output count too.
  const sl_value_struct *base = sl_value_base(dest);
  return base && sl_value_kind_of(base) == SL_VALUE_OUTPUT && base->num == 1;
}
