#include "image/compiler/passes/reg_alloc.h"

#include <deque>

#include "image/compiler/passes/dead_code_elim.h"
#include "image/compiler/passes/pass_support.h"
#include "toolkit/heap.h"
#include "toolkit/list.h"
#include "toolkit/pool.h"

sl_reg_record *needed_assq(int32_t virtual_reg, x_list_struct *records) {
  for (x_list_struct *l = records; l; l = l->next) {
    auto *r = static_cast<sl_reg_record *>(l->data);
    if (r->virtual_reg == virtual_reg) return r;
  }
  return nullptr;
}

namespace {

struct output_write {
  uint32_t kind;
  int32_t number;
  uint32_t covered;
};

struct allocator {
  x_heap_struct *heap = nullptr;
  x_pool_struct *cells = nullptr;
  x_list_struct *live = nullptr;
  x_list_struct *spare = nullptr;  // records to reuse
  std::deque<int32_t> free_regs;
  int32_t next_reg = 0;
  std::vector<output_write> outputs;

  sl_reg_record *new_record(int32_t v) {
    sl_reg_record *r;
    if (spare) {
      r = static_cast<sl_reg_record *>(spare->data);
      spare = x_list_remove_head_(spare, cells);
    } else {
      r = static_cast<sl_reg_record *>(x_heap_malloc(heap, sizeof(sl_reg_record)));
      if (!r) return nullptr;
    }
    r->virtual_reg = v;
    if (!free_regs.empty()) {
      r->physical_reg = free_regs.front();
      free_regs.pop_front();
    } else {
      r->physical_reg = next_reg++;
    }
    r->physical = sl_value_new_reg(r->physical_reg);
    r->needed = 0;
    live = x_list_prepend_(live, r, cells);
    return r;
  }

  void retire(sl_reg_record *r) {
    live = x_list_remove_(live, r, cells);
    free_regs.push_back(r->physical_reg);
    sl_value_unref(r->physical);
    r->physical = nullptr;
    spare = x_list_prepend_(spare, r, cells);
  }

  // False when the write is wholly covered by later writes of the output.
  bool note_output(const sl_value_struct *dest) {
    const sl_value_struct *base = sl_value_base(dest);
    uint32_t kind = sl_value_kind_of(base);
    if (kind != SL_VALUE_OUTPUT && kind != SL_VALUE_OUTPUT_SLOT) return true;
    uint32_t m = sl_pass_write_mask(dest);
    for (output_write &w : outputs) {
      if (w.kind != kind || w.number != base->num) continue;
      if ((m & ~w.covered) == 0) return false;
      w.covered |= m;
      return true;
    }
    outputs.push_back({kind, base->num, m});
    return true;
  }

  void step(sl_insn_struct *insn) {
    if (!insn->dest) {
      // KIL discards the pixel; it has no destination but must stay.
      if (insn->opcode != SL_OP_KIL) {
        sl_insn_set_nop(insn);
        return;
      }
    } else if (sl_pass_reg_dest_p(insn->dest)) {
      int32_t v = sl_pass_reg(insn->dest);
      sl_reg_record *r = needed_assq(v, live);
      if (!r) {
        sl_insn_set_nop(insn);
        return;
      }
      r->needed = sl_pass_plain_reg_p(insn->dest) ? 0 : r->needed & ~sl_pass_write_mask(insn->dest);
      sl_pass_rebase(&insn->dest, r->physical);
      if (!r->needed) retire(r);
    } else if (insn->opcode != SL_OP_RESULT && !note_output(insn->dest)) {
      sl_insn_set_nop(insn);
      return;
    }
    for (int k = 0; k < 3 && insn->src[k]; k++) {
      const sl_value_struct *base = sl_value_base(insn->src[k]);
      if (!sl_pass_plain_reg_p(base)) continue;
      sl_reg_record *r = needed_assq(base->num, live);
      if (!r) r = new_record(base->num);
      if (!r) continue;
      r->needed |= value_mask(insn->src[k]);
      sl_pass_rebase(&insn->src[k], r->physical);
    }
  }
};

bool self_move_p(const sl_insn_struct *insn) {
  return insn->opcode == SL_OP_MOV && sl_pass_plain_reg_p(insn->dest) && sl_pass_plain_reg_p(insn->src[0]) &&
         insn->dest->num == insn->src[0]->num;
}

}  // namespace

void sl_program_reg_alloc(sl_program_struct *program) {
  alignas(16) char buffer[32768];
  allocator a;
  a.heap = x_heap_new_with_ptr(0, buffer, sizeof buffer);
  if (!a.heap) return;
  a.cells = x_list_pool_new_(a.heap);
  if (!a.cells) {
    x_heap_free(a.heap);
    return;
  }
  sl_insn_vector insns = sl_pass_load(program);
  for (size_t n = insns.size(); n-- > 0;) a.step(insns[n]);
  for (x_list_struct *l = a.live; l; l = l->next) sl_value_unref(static_cast<sl_reg_record *>(l->data)->physical);
  sl_insn_vector kept;
  kept.reserve(insns.size());
  for (sl_insn_struct *insn : insns) {
    if (insn->opcode == SL_OP_NOP || self_move_p(insn))
      sl_insn_free(insn);
    else
      kept.push_back(insn);
  }
  sl_pass_store(program, kept);
  program->reg_count = a.next_reg;
  x_heap_free(a.heap);
}
