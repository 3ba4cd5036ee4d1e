#include "image/compiler/passes/reorder.h"

#include <algorithm>
#include <unordered_set>

#include "image/compiler/passes/from_ssa.h"
#include "image/compiler/passes/pass_support.h"
#include "image/compiler/passes/to_ssa.h"

void reorder_insns(sl_insn_vector &out, sl_insn_struct *insn, const std::vector<uint16_t> &depths,
                   const std::vector<sl_insn_struct *> &writers, std::vector<bool> &emitted) {
  // An explicit stack instead of recursion: long dependence chains cannot
  // exhaust the machine stack.
  struct frame {
    sl_insn_struct *insn;
    int32_t children[3];
    int count, next;
  };
  auto make = [&](sl_insn_struct *i) {
    frame f{i, {-1, -1, -1}, 0, 0};
    for (int k = 0; k < 3 && i->src[k]; k++) {
      int32_t r = sl_pass_reg(i->src[k]);
      if (r < 0 || static_cast<size_t>(r) >= writers.size() || !writers[r] || emitted[r] || writers[r] == i) continue;
      f.children[f.count++] = r;
    }
    std::stable_sort(f.children, f.children + f.count, [&](int32_t a, int32_t b) { return depths[a] > depths[b]; });
    return f;
  };
  std::vector<frame> stack{make(insn)};
  while (!stack.empty()) {
    frame &f = stack.back();
    if (f.next < f.count) {
      int32_t r = f.children[f.next++];
      if (!emitted[r]) stack.push_back(make(writers[r]));
      continue;
    }
    int32_t d = sl_pass_reg(f.insn->dest);
    if (d >= 0 && static_cast<size_t>(d) < emitted.size()) {
      if (emitted[d] && writers[d] == f.insn) {
        stack.pop_back();
        continue;
      }
      emitted[d] = true;
    }
    out.push_back(f.insn);
    stack.pop_back();
  }
}

void sl_program_reorder(sl_program_struct *program) {
  sl_program_to_ssa(program);
  sl_insn_vector insns = sl_pass_load(program);
  size_t span = static_cast<size_t>(sl_pass_reg_span(program, insns));
  std::vector<uint16_t> depths(span, 0);
  std::vector<sl_insn_struct *> writers(span, nullptr);
  std::vector<bool> emitted(span, false);
  for (sl_insn_struct *insn : insns) {
    int32_t d = sl_pass_reg(insn->dest);
    if (d < 0) continue;
    uint32_t depth = 1;
    for (int k = 0; k < 3 && insn->src[k]; k++) {
      int32_t r = sl_pass_reg(insn->src[k]);
      if (r >= 0) depth = std::max<uint32_t>(depth, depths[r] + 1u);
    }
    depths[d] = static_cast<uint16_t>(std::min<uint32_t>(depth, 0xFFFF));
    writers[d] = insn;
  }
  sl_insn_vector out;
  out.reserve(insns.size());
  for (size_t n = 0; n < insns.size(); n++) {
    sl_insn_struct *insn = insns[n];
    bool root = n + 1 == insns.size() || (insn->opcode != SL_OP_NOP && sl_pass_reg(insn->dest) < 0);
    if (!root) continue;
    int32_t d = sl_pass_reg(insn->dest);
    if (d >= 0 && emitted[d]) continue;
    reorder_insns(out, insn, depths, writers, emitted);
  }
  std::unordered_set<sl_insn_struct *> kept(out.begin(), out.end());
  for (sl_insn_struct *insn : insns)
    if (!kept.count(insn)) sl_insn_free(insn);
  sl_pass_store(program, out);
  sl_program_from_ssa(program);
}
