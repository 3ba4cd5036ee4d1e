// The live-range pass of the SSE register allocation: walking from the last
// instruction to the first, each value gets a live-range register from its
// last read up to its definition, registers freed above a definition are
// reused first, and two-source operations take the two-address form.
#include <cstddef>
#include <utility>

#include "image/compiler/passes/pass_support.h"
#include "image/compiler/sse/sse_reg_alloc.h"
#include "toolkit/heap.h"
#include "platform/libsystem/log.h"

namespace {

struct free_cell {
  int32_t reg;
  free_cell *next;
};

struct live_ranges {
  x_heap *heap;
  int32_t *stands;  // per source register: the live-range register standing for it, or -1
  free_cell *free_list = nullptr;
  int32_t next = 0;

  void release(int32_t reg) {
    auto *cell = static_cast<free_cell *>(x_heap_malloc(heap, sizeof(free_cell)));
    if (!cell) return;  // the register is then simply not reused
    cell->reg = reg;
    cell->next = free_list;
    free_list = cell;
  }

  int32_t take() {
    if (!free_list) return next++;
    int32_t reg = free_list->reg;
    free_list = free_list->next;
    return reg;
  }
};

// Operations whose machine form overwrites its first source.
bool two_address_p(uint32_t opcode) {
  switch (opcode) {
    case SL_OP_ADD: case SL_OP_MAX: case SL_OP_MIN: case SL_OP_MUL: case SL_OP_SUB: case SL_OP_CMPGT:
    case SL_OP_CMPGE: case SL_OP_AND: case SL_OP_ANDC: case SL_OP_OR: case SL_OP_XOR: case SL_OP_CMPEQ:
    case SL_OP_MRGH: case SL_OP_MRGL: case SL_OP_SLWI: case SL_OP_SRWI:
      return true;
    default:
      return false;
  }
}

// Operations the code generator takes as they are.
bool direct_p(uint32_t opcode) {
  switch (opcode) {
    case SL_OP_MOV: case SL_OP_RCP: case SL_OP_RSQ: case SL_OP_SPLAT: case SL_OP_CONST: case SL_OP_ZERO:
    case SL_OP_LOCAL: case SL_OP_ATTR: case SL_OP_RESULT: case SL_OP_CTS: case SL_OP_CTF: case SL_OP_TEX_T:
    case SL_OP_KIL:
      return true;
    default:
      return false;
  }
}

void set_reg(sl_value_struct **slot, int32_t reg) {
  sl_value_struct *r = sl_value_new_reg(reg);
  sl_pass_rebase(slot, r);
  sl_value_unref(r);
}

sl_insn_struct *new_move(int32_t dest, sl_value_struct *source) {
  return sl_pass_insn(SL_OP_MOV, sl_value_new_reg(dest), sl_value_ref(source));
}

}  // namespace

void sl_sse_virtual_reg_alloc(sl_program_struct *program) {
  sl_insn_vector reversed = sl_pass_load(program);
  int32_t span = sl_pass_reg_span(program, reversed);
  alignas(16) char buffer[4096];
  live_ranges s{x_heap_new_with_ptr(0, buffer, sizeof buffer), nullptr};
  if (s.heap) s.stands = static_cast<int32_t *>(x_heap_malloc(s.heap, sizeof(int32_t) * static_cast<size_t>(span + 1)));
  if (!s.stands) {
    x_heap_free(s.heap);
    return;
  }
  for (int32_t r = 0; r < span; r++) s.stands[r] = -1;

  sl_insn_vector out;
  out.reserve(reversed.size());
  for (sl_insn_struct *insn : reversed) {
    out.push_back(insn);
    int32_t r = sl_value_reg_index(insn->dest);
    if (r >= 0) {
      int32_t lr = s.stands[r];
      if (lr < 0) {
        // Nothing below reads this value.
        sl_insn_set_nop(insn);
        continue;
      }
      set_reg(&insn->dest, lr);
      s.stands[r] = -1;
      s.release(lr);
    }
    for (int k = 0; k < 3 && insn->src[k]; k++) {
      int32_t src = sl_value_reg_index(insn->src[k]);
      if (src < 0) continue;
      if (s.stands[src] < 0) s.stands[src] = s.take();
      set_reg(&insn->src[k], s.stands[src]);
    }

    if (two_address_p(insn->opcode)) {
      if (r < 0 || insn->src[2]) continue;
      int32_t d = sl_value_reg_index(insn->dest);
      int32_t a = sl_value_reg_index(insn->src[0]);
      int32_t b = sl_value_reg_index(insn->src[1]);
      if (a == d) continue;
      if (b == d && sl_opcode_commutative_p(insn->opcode)) {
        std::swap(insn->src[0], insn->src[1]);
        continue;
      }
      // In program order: [save of the second source,] MOV d, a; op d, d, b.
      sl_insn_struct *save = nullptr;
      if (b == d) {
        int32_t copy = s.take();
        save = new_move(copy, insn->src[1]);
        set_reg(&insn->src[1], copy);
      }
      sl_insn_struct *move = new_move(d, insn->src[0]);
      sl_pass_set(&insn->src[0], sl_value_ref(insn->dest));
      if (move) out.push_back(move);
      if (save) {
        out.push_back(save);
        // The copy lives from the save to this instruction only; above the
        // save it is free again.
        s.release(sl_value_reg_index(save->dest));
      }
    } else if (!direct_p(insn->opcode)) {
      x_log_warn("warning: insn %s shouldn't be in SSE code\n", sl_insn_type_name(insn->opcode));
    }
  }
  sl_pass_store(program, out);
  program->reg_count = s.next;
  x_heap_free(s.heap);
}
