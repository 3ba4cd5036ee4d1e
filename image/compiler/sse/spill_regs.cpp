// The spill pass of the SSE register allocation: live-range registers are
// packed into the physical registers in one forward walk. When none is
// free, the value whose next use is furthest away leaves its register
// (stored in its memory slot first when the slot is stale and the value is
// read again); values in memory are reloaded right before their use; every
// register is emptied before a texture fetch, which calls out.
#include <cstddef>

#include "image/compiler/passes/pass_support.h"
#include "image/compiler/sse/sse_reg_alloc.h"
#include "toolkit/heap.h"
#include "toolkit/list.h"

namespace {

constexpr uint32_t def_bit = 1u << 28;
constexpr uint32_t position_mask = def_bit - 1;
constexpr uint32_t no_occurrence = position_mask;

// State bits of a live-range register.
constexpr uint8_t in_register = 1;
constexpr uint8_t in_memory = 2;

struct occurrence {
  uint32_t word;  // position, with def_bit for a definition
  occurrence *next;
};

struct spill_state {
  x_heap *heap;
  int32_t values;          // live-range registers
  int32_t registers;       // physical registers
  occurrence **next;       // per value: its occurrences not yet reached
  int32_t *phys;           // per value: its physical register, or -1
  uint8_t *state;          // per value: in_register, in_memory
  int32_t *holder;         // per physical register: its value, or -1
  bool *reserved;          // per physical register, for the current instruction
  sl_insn_vector out;

  bool init(int32_t value_count, int32_t register_count) {
    values = value_count;
    registers = register_count;
    auto n = static_cast<size_t>(value_count) + 1;
    auto m = static_cast<size_t>(register_count);
    next = static_cast<occurrence **>(x_heap_calloc(heap, sizeof(occurrence *) * n));
    phys = static_cast<int32_t *>(x_heap_malloc(heap, sizeof(int32_t) * n));
    state = static_cast<uint8_t *>(x_heap_calloc(heap, n));
    holder = static_cast<int32_t *>(x_heap_malloc(heap, sizeof(int32_t) * m));
    reserved = static_cast<bool *>(x_heap_calloc(heap, m));
    if (!next || !phys || !state || !holder || !reserved) return false;
    for (size_t v = 0; v < n; v++) phys[v] = -1;
    for (size_t r = 0; r < m; r++) holder[r] = -1;
    return true;
  }

  bool note(int32_t v, uint32_t word) {
    auto *o = static_cast<occurrence *>(x_heap_malloc(heap, sizeof(occurrence)));
    if (!o) return false;
    o->word = word;
    o->next = next[v];
    next[v] = o;
    return true;
  }

  void consume(int32_t v) {
    if (next[v]) next[v] = next[v]->next;
  }
  uint32_t next_position(int32_t v) const { return next[v] ? next[v]->word & position_mask : no_occurrence; }
  bool read_again(int32_t v) const { return next[v] && !(next[v]->word & def_bit); }
  bool stale_in_memory(int32_t v) const { return (state[v] & (in_register | in_memory)) == in_register; }

  void spill(int32_t r, int32_t v) {
    sl_insn_struct *s = sl_pass_insn(SL_OP_SPILL, nullptr, sl_value_new_reg(r));
    if (s) {
      s->imm[0] = static_cast<uint8_t>(v);
      out.push_back(s);
    }
    state[v] |= in_memory;
  }

  // Empties register r; its value is stored first when memory is stale and
  // the value is read again before it is redefined.
  void evict(int32_t r) {
    int32_t v = holder[r];
    if (v < 0) return;
    if (stale_in_memory(v) && read_again(v)) spill(r, v);
    state[v] &= uint8_t(~in_register);
    phys[v] = -1;
    holder[r] = -1;
  }

  int32_t choose() {
    for (int32_t r = 0; r < registers; r++)
      if (holder[r] < 0) return r;
    for (int32_t r = 0; r < registers; r++)
      if (!reserved[r] && !next[holder[r]]) {
        evict(r);
        return r;
      }
    int32_t best = -1;
    uint32_t furthest = 0;
    for (int32_t r = 0; r < registers; r++) {
      if (reserved[r]) continue;
      uint32_t p = next_position(holder[r]);
      if (best < 0 || p > furthest) {
        best = r;
        furthest = p;
      }
    }
    if (best >= 0) evict(best);
    return best;
  }

  void place(sl_insn_struct *insn);
};

void set_value(sl_value_struct **slot, sl_value_struct *value) {
  sl_pass_rebase(slot, value);
  sl_value_unref(value);
}

void spill_state::place(sl_insn_struct *insn) {
  bool fetch = insn->opcode == SL_OP_TEX_T;
  if (fetch)
    for (int32_t r = 0; r < registers; r++) evict(r);
  for (int32_t r = 0; r < registers; r++) reserved[r] = false;
  for (int k = 0; k < 3 && insn->src[k]; k++) {
    int32_t v = sl_value_reg_index(insn->src[k]);
    if (v >= 0 && phys[v] >= 0) reserved[phys[v]] = true;
  }
  sl_value_struct **slots[4];
  int n = 0;
  for (int k = 0; k < 3 && insn->src[k]; k++) slots[n++] = &insn->src[k];
  if (insn->dest) slots[n++] = &insn->dest;
  for (int i = 0; i < n; i++) {
    int32_t v = sl_value_reg_index(*slots[i]);
    if (v < 0) continue;
    consume(v);
    bool is_dest = slots[i] == &insn->dest;
    if (fetch) {
      // Texture fetches read and write memory slots.
      set_value(slots[i], sl_value_new_numbered(SL_VALUE_VIRTREG, v));
      if (is_dest) state[v] = in_memory;
      continue;
    }
    if (phys[v] < 0 && (is_dest || (state[v] & in_memory))) {
      int32_t r = choose();
      if (r >= 0) {
        reserved[r] = true;
        holder[r] = v;
        phys[v] = r;
        if (!is_dest) {
          sl_insn_struct *u = sl_pass_insn(SL_OP_UNSPILL, sl_value_new_reg(r));
          if (u) {
            u->imm[0] = static_cast<uint8_t>(v);
            out.push_back(u);
          }
          state[v] = in_register | in_memory;
        }
      }
    }
    if (is_dest && phys[v] >= 0) state[v] = in_register;
    // An operand that nothing wrote reads register 0.
    set_value(slots[i], sl_value_new_reg(phys[v] >= 0 ? phys[v] : 0));
  }
  out.push_back(insn);
}

}  // namespace

bool sl_program_spill_regs_(sl_program_struct *program, int32_t register_count) {
  sl_insn_vector reversed = sl_pass_load(program);
  int32_t values = sl_pass_reg_span(program, reversed);
  sl_insn_vector insns(reversed.rbegin(), reversed.rend());
  if (values > SL_SSE_MAX_SPILL_SLOTS || register_count < 4 || reversed.size() >= position_mask) {
    sl_pass_store(program, insns);
    return false;
  }
  alignas(16) char buffer[4096];
  spill_state s{};
  s.heap = x_heap_new_with_ptr(0, buffer, sizeof buffer);
  bool ready = s.heap && s.init(values, register_count);
  // Occurrences, noted from the last instruction up, so that each list ends
  // in program order: within one instruction the sources in slot order,
  // then the destination.
  uint32_t position = static_cast<uint32_t>(reversed.size());
  for (sl_insn_struct *insn : reversed) {
    if (!ready) break;
    position--;
    int32_t d = sl_value_reg_index(insn->dest);
    if (d >= 0) ready = s.note(d, position | def_bit);
    for (int k = sl_insn_source_count(insn) - 1; ready && k >= 0; k--) {
      int32_t v = sl_value_reg_index(insn->src[k]);
      if (v >= 0) ready = s.note(v, position);
    }
  }
  if (!ready) {
    sl_pass_store(program, insns);
    x_heap_free(s.heap);
    return false;
  }
  s.out.reserve(insns.size() + insns.size() / 4);
  for (sl_insn_struct *insn : insns) s.place(insn);
  sl_pass_store(program, s.out);
  program->count = static_cast<uint16_t>(values);
  program->reg_count = register_count;
  x_heap_free(s.heap);
  return true;
}
