// The loads of the loop body: argument splats read from the splat block,
// loads folded into their one use, loads nobody reads left out.
#include "image/cpu/jit/body_plan.h"

#include <array>
#include <cstddef>

#include "image/cpu/jit/jit_program.h"
#include "toolkit/list.h"

using namespace fe_jit;

namespace {

// How far ahead a load's uses are looked for; a load whose register is
// neither overwritten nor dead within that many instructions is kept.
constexpr size_t kWindow = 512;

int reg_number(const sl_value_struct *v) {
  if (!v || sl_value_kind_of(v) != SL_VALUE_REG || v->num < 0 || v->num > 15) return -1;
  return v->num;
}

// The two-operand operations of the emitter, whose second operand may be
// memory; the commutative ones may take memory as the first instead.
bool binary_p(uint32_t op) {
  switch (op) {
    case SL_OP_ADD: case SL_OP_SUB: case SL_OP_MUL: case SL_OP_MIN: case SL_OP_MAX: case SL_OP_AND:
    case SL_OP_ANDC: case SL_OP_OR: case SL_OP_XOR: case SL_OP_CMPGT: case SL_OP_CMPGE: case SL_OP_CMPEQ:
    case SL_OP_MRGH: case SL_OP_MRGL:
      return true;
    default:
      return false;
  }
}
bool commutative_p(uint32_t op) {
  return op == SL_OP_ADD || op == SL_OP_MUL || op == SL_OP_AND || op == SL_OP_OR || op == SL_OP_XOR;
}
// One-operand operations whose operand may be memory.
bool unary_p(uint32_t op) {
  switch (op) {
    case SL_OP_MOV: case SL_OP_RCP: case SL_OP_RSQ: case SL_OP_CTS: case SL_OP_CTF: case SL_OP_SPLAT:
    case SL_OP_SLWI: case SL_OP_SRWI:
      return true;
    default:
      return false;
  }
}

bool load_p(uint32_t op) { return op == SL_OP_CONST || op == SL_OP_LOCAL; }

// Whether source position k of i can be read from memory by the emitter
// (another source of the same register disqualifies it, since the register
// is then read as well).
bool foldable(const sl_insn_struct *i, int k) {
  if (unary_p(i->opcode)) return k == 0;
  if (!binary_p(i->opcode)) return false;
  int r = reg_number(i->src[k]);
  int other = reg_number(i->src[1 - k]);
  if (r < 0 || other < 0 || other == r) return false;
  if (k == 1) return true;
  // Memory as the first operand: the operation is written with its
  // operands swapped.
  return commutative_p(i->opcode);
}

}  // namespace

bool fe_jit_slot_operand(const fe_jit_program *p, const sl_value_struct *v, Operand *o) {
  if (!v || sl_value_kind_of(v) != SL_VALUE_PARAM_SLOT) return false;
  if (v->num < 0 || static_cast<uint32_t>(v->num) >= p->const_count) return false;
  auto *c = static_cast<const sl_value_struct *>(x_list_nth(p->lists.params, v->num));
  if (c && sl_value_kind_of(c) == SL_VALUE_LOCAL) {
    if (c->num < 0 || static_cast<uint32_t>(c->num) >= p->locals) return false;
    *o = mem(RDI, static_cast<int32_t>(FE_JIT_LOCALS_OFFSET) + 16 * c->num);
  } else {
    *o = mem(RSI, static_cast<int32_t>(FE_JIT_CONST_OFFSET) + 16 * v->num);
  }
  return true;
}

std::vector<fe_jit_body_step> fe_jit_plan_body(const fe_jit_program *p,
                                               const std::vector<const sl_insn_struct *> &insns) {
  const size_t n = insns.size();
  std::vector<fe_jit_body_step> steps(n);

  // Registers holding a kernel argument as its LOCAL loaded it; a SPLAT of
  // one reads the argument's splat instead. Any other write ends the hold,
  // and so does a texture call (it keeps no vector register).
  std::array<int, 16> holds;
  holds.fill(-1);
  for (size_t j = 0; j < n; j++) {
    const sl_insn_struct *i = insns[j];
    if (i->opcode == SL_OP_TEX_T) {
      holds.fill(-1);
      continue;
    }
    if (i->opcode == SL_OP_SPLAT && p->splats_offset) {
      int r = reg_number(i->src[0]);
      if (r >= 0 && holds[static_cast<size_t>(r)] >= 0) {
        steps[j].from_memory = true;
        steps[j].memory =
            mem(RDI, static_cast<int32_t>(p->splats_offset) + 128 * holds[static_cast<size_t>(r)] + 32 * (i->imm[0] & 3));
      }
    }
    int d = reg_number(i->dest);
    if (d < 0) continue;
    holds[static_cast<size_t>(d)] = i->opcode == SL_OP_LOCAL && i->imm[0] < p->locals ? i->imm[0] : -1;
  }

  for (size_t j = 0; j < n; j++) {
    const sl_insn_struct *i = insns[j];
    if (load_p(i->opcode) && !steps[j].from_memory) {
      Operand m;
      if (i->opcode == SL_OP_LOCAL) {
        if (i->imm[0] >= p->locals) continue;
        m = mem(RDI, static_cast<int32_t>(FE_JIT_LOCALS_OFFSET) + 16 * i->imm[0]);
      } else if (!fe_jit_slot_operand(p, i->src[0], &m)) {
        continue;
      }
      steps[j].from_memory = true;
      steps[j].memory = m;
    }
    if (!steps[j].from_memory) continue;
    int d = reg_number(i->dest);
    if (d < 0) continue;
    // The reads of d's value up to its end: overwritten, lost in a texture
    // call, or the end of the body.
    size_t uses = 0, use_at = 0;
    int use_position = -1;
    bool ended = false;
    for (size_t k = j + 1; k < n && k <= j + kWindow; k++) {
      const sl_insn_struct *u = insns[k];
      if (u->opcode == SL_OP_TEX_T) {
        ended = true;
        break;
      }
      // A SPLAT that reads the argument's splat does not read d.
      if (!(u->opcode == SL_OP_SPLAT && steps[k].from_memory)) {
        for (int s = 0; s < 3; s++) {
          if (reg_number(u->src[s]) != d) continue;
          uses++;
          use_at = k;
          use_position = s;
        }
      }
      if (reg_number(u->dest) == d) {
        ended = true;
        break;
      }
    }
    if (!ended && j + kWindow < n) continue;  // not known: keep the load
    // The wide form reads 32 bytes from memory: only the splats have them.
    const bool foldable_width = !p->wide || i->opcode == SL_OP_SPLAT;
    if (uses == 0) {
      steps[j].skip = true;
    } else if (uses == 1 && foldable_width && steps[use_at].folded < 0 && !steps[use_at].from_memory &&
               foldable(insns[use_at], use_position)) {
      steps[j].skip = true;
      steps[use_at].folded = static_cast<int8_t>(use_position);
      steps[use_at].memory = steps[j].memory;
    }
  }
  // MOV d, a; OP d, d, b: OP d, a, b in the three-operand form.
  for (size_t j = 0; p->wide && j + 1 < n; j++) {
    const sl_insn_struct *m = insns[j], *o = insns[j + 1];
    const int d = reg_number(m->dest), a = reg_number(m->src[0]);
    if (m->opcode != SL_OP_MOV || d < 0 || a < 0 || a == d || steps[j].skip || steps[j].from_memory ||
        steps[j].folded >= 0)
      continue;
    if (!binary_p(o->opcode) || steps[j + 1].skip || steps[j + 1].folded == 0 || reg_number(o->dest) != d ||
        reg_number(o->src[0]) != d || (steps[j + 1].folded < 0 && reg_number(o->src[1]) == d))
      continue;
    steps[j].skip = true;
    steps[j + 1].first = static_cast<int8_t>(a);
  }
  return steps;
}
