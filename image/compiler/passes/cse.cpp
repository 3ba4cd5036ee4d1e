#include "image/compiler/passes/cse.h"

#include <cstring>

#include "image/compiler/passes/constant_fold.h"
#include "image/compiler/passes/pass_support.h"
#include "toolkit/hash_table.h"
#include "toolkit/heap.h"
#include "toolkit/list.h"

uint64_t hash_insns(const void *p) {
  auto *insn = static_cast<const sl_insn_struct *>(p);
  uint64_t h = insn->opcode;
  for (uint8_t b : insn->imm) h = h * 33 + b;
  for (int k = 0; k < 3 && insn->src[k]; k++) h = h * 33 + sl_value_hash(insn->src[k]);
  return h;
}

int compare_insns(const void *pa, const void *pb) {
  auto *a = static_cast<const sl_insn_struct *>(pa);
  auto *b = static_cast<const sl_insn_struct *>(pb);
  if (a->opcode != b->opcode || memcmp(a->imm, b->imm, sizeof a->imm) != 0) return 1;
  if (sl_insn_source_count(a) != sl_insn_source_count(b)) return 1;
  for (int k = 0; k < 3 && a->src[k]; k++)
    if (sl_value_compare(a->src[k], b->src[k]) != 0) return 1;
  return 0;
}

void hash_list_cons(x_pool_struct *pool, x_hash_table_struct *table, const void *key, void *item) {
  auto *list = static_cast<x_list_struct *>(x_hash_table_lookup(table, key, nullptr));
  if (x_list_find(list, item)) return;
  x_hash_table_insert(table, key, x_list_prepend_(list, item, pool));
}

void hash_list_delq(x_pool_struct *pool, x_hash_table_struct *table, const void *key, void *item) {
  auto *list = static_cast<x_list_struct *>(x_hash_table_lookup(table, key, nullptr));
  if (!x_list_find(list, item)) return;
  list = x_list_remove_(list, item, pool);
  if (list)
    x_hash_table_insert(table, key, list);
  else
    x_hash_table_remove(table, key);
}

namespace {

// Expressions further back than this are recomputed, so that reuse does not
// keep a register alive for long.
constexpr int32_t reuse_window = 64;

struct cse_entry {
  sl_insn_struct *insn;
  int32_t index;
  // Removed from the expressions. It stays in the user lists of the other
  // registers it names, where it is passed over, instead of being looked
  // for in each: the lists of registers read all through a program (its
  // parameters) grow with the program.
  bool forgotten;
};

// The expression table's hash: hash_insns spread over every bit. The table
// picks buckets by the low bits, and in hash_insns those come mostly from
// the opcode and the sources' kinds, so instructions that differ only in
// their registers would share a few long chains.
uint64_t spread_insn_hash(const void *insn) {
  return x_pointer_hash(reinterpret_cast<const void *>(static_cast<uintptr_t>(hash_insns(insn))));
}

inline void *reg_key(int32_t reg) { return reinterpret_cast<void *>(static_cast<intptr_t>(reg)); }

struct cse_state {
  x_heap_struct *heap = nullptr;
  x_pool_struct *lists = nullptr;
  x_hash_table_struct *exprs = nullptr;       // instruction -> cse_entry
  x_hash_table_struct *users = nullptr;       // register -> list of cse_entry
  x_hash_table_struct *copies = nullptr;      // register -> value moved into it
  x_hash_table_struct *copy_users = nullptr;  // register -> list of registers
  bool copy_only = false;

  bool init(void *buffer, size_t size) {
    heap = x_heap_new_with_ptr(0, buffer, size);
    if (!heap) return false;
    lists = x_list_pool_new_(heap);
    exprs = x_hash_table_new_(spread_insn_hash, compare_insns, nullptr, nullptr, heap, nullptr);
    users = x_hash_table_new_(x_int_hash, x_int_compare, nullptr, nullptr, heap, nullptr);
    copies = x_hash_table_new_(x_int_hash, x_int_compare, nullptr, nullptr, heap, nullptr);
    copy_users = x_hash_table_new_(x_int_hash, x_int_compare, nullptr, nullptr, heap, nullptr);
    return lists && exprs && users && copies && copy_users;
  }

  x_list_struct *list_at(x_hash_table_struct *table, int32_t reg) {
    return static_cast<x_list_struct *>(x_hash_table_lookup(table, reg_key(reg), nullptr));
  }

  void drop_list(x_hash_table_struct *table, int32_t reg) {
    x_list_struct *list = list_at(table, reg);
    if (!list) return;
    x_hash_table_remove(table, reg_key(reg));
    x_list_free_(list, lists);
  }

  // Removes an expression from the table; its user-list cells count as
  // removed from then on.
  void forget(cse_entry *e) {
    x_hash_table_remove_ptr(exprs, e->insn);
    e->forgotten = true;
  }

  void propagate_copies(sl_insn_struct *insn, bool *all_constant) {
    *all_constant = true;
    for (int k = 0; k < 3 && insn->src[k]; k++) {
      const sl_value_struct *base = sl_value_base(insn->src[k]);
      if (sl_pass_plain_reg_p(base))
        if (auto *copy = static_cast<sl_value_struct *>(x_hash_table_lookup(copies, reg_key(base->num), nullptr)))
          sl_pass_rebase(&insn->src[k], copy);
      uint32_t kind = sl_value_kind_of(sl_value_base(insn->src[k]));
      if (kind != SL_VALUE_FLOAT && kind != SL_VALUE_FLOAT4) *all_constant = false;
    }
  }

  void reuse(sl_insn_struct *insn, int32_t i) {
    auto *e = static_cast<cse_entry *>(x_hash_table_lookup(exprs, insn, nullptr));
    if (!e || i - e->index >= reuse_window) return;
    sl_pass_rewrite(insn, SL_OP_MOV, sl_value_ref(insn->dest), sl_value_ref(e->insn->dest));
    e->index = i;
  }

  void invalidate(int32_t x) {
    for (x_list_struct *l = list_at(copy_users, x); l; l = l->next) x_hash_table_remove(copies, l->data);
    drop_list(copy_users, x);
    if (copy_only) return;
    for (x_list_struct *l = list_at(users, x); l; l = l->next) {
      auto *e = static_cast<cse_entry *>(l->data);
      if (!e->forgotten) forget(e);
    }
    drop_list(users, x);
  }

  void record_copy(sl_insn_struct *insn) {
    int32_t d = insn->dest->num;
    // A move that reads its own destination is no copy: the register no
    // longer holds the value it was moved from.
    if (sl_pass_reg(insn->src[0]) == d) return;
    x_hash_table_insert(copies, reg_key(d), insn->src[0]);
    int32_t s = sl_pass_reg(insn->src[0]);
    if (s >= 0) hash_list_cons(lists, copy_users, reg_key(s), reg_key(d));
    hash_list_cons(lists, copy_users, reg_key(d), reg_key(d));
  }

  void record_expression(sl_insn_struct *insn, int32_t i) {
    int32_t d = insn->dest->num;
    if (sl_pass_reads_reg(insn, d)) return;
    if (auto *old = static_cast<cse_entry *>(x_hash_table_lookup(exprs, insn, nullptr))) forget(old);
    auto *e = static_cast<cse_entry *>(x_heap_malloc(heap, sizeof(cse_entry)));
    if (!e) return;
    e->insn = insn;
    e->index = i;
    e->forgotten = false;
    x_hash_table_insert(exprs, insn, e);
    // The entry is new, so a list holds it only when this instruction names
    // the register twice.
    int32_t named[4];
    int count = 0;
    auto add_user = [&](int32_t r) {
      if (r < 0) return;
      for (int k = 0; k < count; k++)
        if (named[k] == r) return;
      named[count++] = r;
      x_hash_table_insert(users, reg_key(r), x_list_prepend_(list_at(users, r), e, lists));
    };
    add_user(d);
    for (int k = 0; k < 3 && insn->src[k]; k++) add_user(sl_pass_reg(insn->src[k]));
  }

  void step(sl_insn_struct *insn, int32_t i) {
    bool all_constant;
    propagate_copies(insn, &all_constant);
    if (!copy_only) {
      if (insn->src[0] && all_constant) sl_insn_reduce_constant(insn);
      if (insn->dest) reuse(insn, i);
    }
    int32_t x = sl_pass_reg(insn->dest);
    if (x >= 0) invalidate(x);
    bool plain = sl_pass_plain_reg_p(insn->dest);
    if (insn->opcode == SL_OP_MOV && plain && insn->src[0])
      record_copy(insn);
    else if (!copy_only && plain)
      record_expression(insn, i);
  }
};

}  // namespace

void _sl_cse_optimize(sl_program_struct *program, bool copy_only) {
  alignas(16) char buffer[4096];
  cse_state state;
  state.copy_only = copy_only;
  if (state.init(buffer, sizeof buffer)) {
    int32_t i = 0;
    for (x_list_struct *l = program->insns; l; l = l->next) state.step(static_cast<sl_insn_struct *>(l->data), i++);
  }
  x_heap_free(state.heap);
}

void sl_cse_optimize(sl_program_struct *program) { _sl_cse_optimize(program, false); }
