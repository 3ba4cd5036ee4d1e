#include "image/compiler/passes/cse.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>

#include "image/compiler/ir/scratch.h"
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

// Running out of memory while compiling ends the process.
[[noreturn]] void out_of_memory() { abort(); }

// The first arena block of a thread's first pass; later passes start with
// room for what the last one used.
constexpr size_t kFirstArenaBlock = size_t(16) << 10;

// Expressions further back than this are recomputed, so that reuse does not
// keep a register alive for long.
constexpr int32_t reuse_window = 64;

struct cse_entry {
  sl_insn_struct *insn;
  uint64_t hash;  // spread_insn_hash of the instruction when it was entered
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

// The expressions: entries by instruction content, at most one per content,
// in an open-addressed array of hashes and entries, so that a look-up reads
// a run of neighbouring slots rather than a chain of scattered cells.
class expr_table {
 public:
  // The entry whose instruction equals insn (hash h), or none.
  cse_entry *find(const sl_insn_struct *insn, uint64_t h) const {
    if (slots_.empty()) return nullptr;
    for (size_t i = h & mask_;; i = (i + 1) & mask_) {
      const slot &s = slots_[i];
      if (!s.entry) return nullptr;
      if (s.entry != tombstone() && s.hash == h && compare_insns(s.entry->insn, insn) == 0) return s.entry;
    }
  }
  // Enters e under its instruction's content, in place of an equal entry.
  void put(cse_entry *e) {
    if ((used_ + 1) * 2 > slots_.size()) rehash();
    const uint64_t h = e->hash;
    size_t free_slot = SIZE_MAX;
    for (size_t i = h & mask_;; i = (i + 1) & mask_) {
      slot &s = slots_[i];
      if (!s.entry) {
        if (free_slot == SIZE_MAX) {
          free_slot = i;
          used_++;
        }
        break;
      }
      if (s.entry == tombstone()) {
        if (free_slot == SIZE_MAX) free_slot = i;
      } else if (s.hash == h && compare_insns(s.entry->insn, e->insn) == 0) {
        s.entry = e;
        return;
      }
    }
    slots_[free_slot] = slot{h, e};
  }
  // Takes out the entry e itself.
  void remove(const cse_entry *e) {
    if (slots_.empty()) return;
    for (size_t i = e->hash & mask_;; i = (i + 1) & mask_) {
      slot &s = slots_[i];
      if (!s.entry) return;
      if (s.entry == e) {
        s.entry = tombstone();
        return;
      }
    }
  }

 private:
  struct slot {
    uint64_t hash;
    cse_entry *entry;  // none: never used; tombstone(): removed
  };
  static cse_entry *tombstone() {
    static cse_entry mark{};
    return &mark;
  }
  // Room for twice the slots in use (removed ones dropped), at least 64.
  void rehash() {
    size_t live = 0;
    for (const slot &s : slots_)
      if (s.entry && s.entry != tombstone()) live++;
    size_t size = 64;
    while (size < 4 * (live + 1)) size *= 2;
    // The new table is built in the spare array and the old one becomes the
    // spare; both keep their capacity on the thread for the next pass.
    if (!spare_.assign(size, slot{0, nullptr})) out_of_memory();
    spare_.swap(slots_);
    const sl_scratch_array<slot> &old = spare_;
    mask_ = size - 1;
    used_ = 0;
    for (const slot &s : old) {
      if (!s.entry || s.entry == tombstone()) continue;
      size_t i = s.hash & mask_;
      while (slots_[i].entry) i = (i + 1) & mask_;
      slots_[i] = s;
      used_++;
    }
  }

  sl_scratch_array<slot> slots_{SL_SCRATCH_CSE_EXPRS};
  sl_scratch_array<slot> spare_{SL_SCRATCH_CSE_EXPRS_SPARE};
  size_t mask_ = 0;
  size_t used_ = 0;  // slots holding an entry or a tombstone
};

inline void *reg_key(int32_t reg) { return reinterpret_cast<void *>(static_cast<intptr_t>(reg)); }
inline int32_t key_reg(const void *key) { return static_cast<int32_t>(reinterpret_cast<intptr_t>(key)); }

// A value for each register: a vector indexed by the register number, as
// numbers are dense, where a hash table would be looked up several times
// an instruction. A negative number (none is expected) goes to a map.
template <typename T>
struct reg_slots {
  explicit reg_slots(int kind) : dense(kind) {}
  sl_scratch_array<T *> dense;  // capacity kept on the thread between passes
  std::map<int32_t, T *> negative;

  T *get(int32_t r) const {
    if (r >= 0) return size_t(r) < dense.size() ? dense[size_t(r)] : nullptr;
    auto it = negative.find(r);
    return it == negative.end() ? nullptr : it->second;
  }
  // Room for the registers below n, so that numbering through them does
  // not grow the vector step by step.
  void reserve(int32_t n) {
    if (n > 0 && size_t(n) > dense.size() && !dense.resize(size_t(n), nullptr)) out_of_memory();
  }
  T *&at(int32_t r) {
    if (r < 0) return negative[r];
    if (size_t(r) >= dense.size() && !dense.resize(std::max(size_t(r) + 1, dense.size() * 2), nullptr))
      out_of_memory();
    return dense[size_t(r)];
  }
  // Clears the register's slot and gives what it held.
  T *take(int32_t r) {
    if (r >= 0) {
      if (size_t(r) >= dense.size()) return nullptr;
      T *v = dense[size_t(r)];
      dense[size_t(r)] = nullptr;
      return v;
    }
    auto it = negative.find(r);
    if (it == negative.end()) return nullptr;
    T *v = it->second;
    negative.erase(it);
    return v;
  }
};

struct cse_state {
  x_heap_struct *heap = nullptr;
  x_pool_struct *lists = nullptr;
  expr_table exprs;                      // instruction -> cse_entry
  reg_slots<x_list_struct> users{SL_SCRATCH_CSE_USERS};            // register -> list of cse_entry
  reg_slots<sl_value_struct> copies{SL_SCRATCH_CSE_COPIES};        // register -> value moved into it
  reg_slots<x_list_struct> copy_users{SL_SCRATCH_CSE_COPY_USERS};  // register -> list of registers
  sl_scratch_block heap_block{nullptr, 0};  // the kept block the arena starts in
  bool copy_only = false;

  ~cse_state() { sl_scratch_arena_free(SL_SCRATCH_CSE_ARENA, heap, heap_block); }

  bool init(int32_t reg_count) {
    users.reserve(reg_count);
    copies.reserve(reg_count);
    copy_users.reserve(reg_count);
    heap = sl_scratch_arena_new(SL_SCRATCH_CSE_ARENA, kFirstArenaBlock, &heap_block);
    if (!heap) return false;
    lists = x_list_pool_new_(heap);
    return lists != nullptr;
  }

  // Removes an expression from the table; its user-list cells count as
  // removed from then on.
  void forget(cse_entry *e) {
    exprs.remove(e);
    e->forgotten = true;
  }

  void propagate_copies(sl_insn_struct *insn, bool *all_constant) {
    *all_constant = true;
    for (int k = 0; k < 3 && insn->src[k]; k++) {
      const sl_value_struct *base = sl_value_base(insn->src[k]);
      if (sl_pass_plain_reg_p(base))
        if (sl_value_struct *copy = copies.get(base->num))
          sl_pass_rebase(&insn->src[k], copy);
      uint32_t kind = sl_value_kind_of(sl_value_base(insn->src[k]));
      if (kind != SL_VALUE_FLOAT && kind != SL_VALUE_FLOAT4) *all_constant = false;
    }
  }

  // Rewrites the instruction into a move from an earlier equal one still in
  // the window. Gives the equal expression found (rewritten from or not).
  cse_entry *reuse(sl_insn_struct *insn, int32_t i, uint64_t h) {
    cse_entry *e = exprs.find(insn, h);
    if (!e || i - e->index >= reuse_window) return e;
    sl_pass_rewrite(insn, SL_OP_MOV, sl_value_ref(insn->dest), sl_value_ref(e->insn->dest));
    e->index = i;
    return e;
  }

  void invalidate(int32_t x) {
    if (x_list_struct *list = copy_users.take(x)) {
      for (x_list_struct *l = list; l; l = l->next) copies.take(key_reg(l->data));
      x_list_free_(list, lists);
    }
    if (copy_only) return;
    if (x_list_struct *list = users.take(x)) {
      for (x_list_struct *l = list; l; l = l->next) {
        auto *e = static_cast<cse_entry *>(l->data);
        if (!e->forgotten) forget(e);
      }
      x_list_free_(list, lists);
    }
  }

  // The register's list gains d at its front unless d is at its front
  // already. The list is read as a set (invalidate drops the copy of every
  // register on it), so a repeat further down changes nothing; searching the
  // whole list would cost its length for each copy, and a register copied
  // all through a program has a list as long as the program.
  void add_copy_user(int32_t r, int32_t d) {
    x_list_struct *&list = copy_users.at(r);
    if (!list || list->data != reg_key(d)) list = x_list_prepend_(list, reg_key(d), lists);
  }

  void record_copy(sl_insn_struct *insn) {
    int32_t d = insn->dest->num;
    // A move that reads its own destination is no copy: the register no
    // longer holds the value it was moved from.
    if (sl_pass_reg(insn->src[0]) == d) return;
    copies.at(d) = insn->src[0];
    int32_t s = sl_pass_reg(insn->src[0]);
    if (s >= 0) add_copy_user(s, d);
    add_copy_user(d, d);
  }

  // old: the table's entry equal to the instruction (hash h), or none.
  void record_expression(sl_insn_struct *insn, int32_t i, cse_entry *old, uint64_t h) {
    int32_t d = insn->dest->num;
    if (sl_pass_reads_reg(insn, d)) return;
    auto *e = static_cast<cse_entry *>(x_heap_malloc(heap, sizeof(cse_entry)));
    if (!e) {
      if (old) forget(old);
      return;
    }
    e->insn = insn;
    e->hash = h;
    e->index = i;
    e->forgotten = false;
    // The new entry takes the old one's place in one step.
    if (old) old->forgotten = true;
    exprs.put(e);
    // The entry is new, so a list holds it only when this instruction names
    // the register twice.
    int32_t named[4];
    int count = 0;
    auto add_user = [&](int32_t r) {
      if (r < 0) return;
      for (int k = 0; k < count; k++)
        if (named[k] == r) return;
      named[count++] = r;
      x_list_struct *&list = users.at(r);
      list = x_list_prepend_(list, e, lists);
    };
    add_user(d);
    for (int k = 0; k < 3 && insn->src[k]; k++) add_user(sl_pass_reg(insn->src[k]));
  }

  void step(sl_insn_struct *insn, int32_t i) {
    bool all_constant;
    propagate_copies(insn, &all_constant);
    // The expression equal to the instruction: looked up once, since the
    // table can only lose it before the instruction is recorded (which
    // leaves the instruction, and so its hash, as it is).
    cse_entry *equal = nullptr;
    uint64_t h = 0;
    bool looked_up = false;
    if (!copy_only) {
      if (insn->src[0] && all_constant) sl_insn_reduce_constant(insn);
      if (insn->dest) {
        h = spread_insn_hash(insn);
        equal = reuse(insn, i, h);
        looked_up = true;
      }
    }
    int32_t x = sl_pass_reg(insn->dest);
    if (x >= 0) invalidate(x);
    bool plain = sl_pass_plain_reg_p(insn->dest);
    if (insn->opcode == SL_OP_MOV && plain && insn->src[0]) {
      record_copy(insn);
    } else if (!copy_only && plain) {
      if (!looked_up) {
        h = spread_insn_hash(insn);
        equal = exprs.find(insn, h);
      }
      record_expression(insn, i, equal && !equal->forgotten ? equal : nullptr, h);
    }
  }
};

}  // namespace

void _sl_cse_optimize(sl_program_struct *program, bool copy_only) {
  cse_state state;
  state.copy_only = copy_only;
  // Room for the registers the program numbers, but no more than its
  // instructions can name (a program read from text may declare any count).
  const int32_t names = 4 * x_list_length(program->insns) + 4;
  if (state.init(std::min(program->reg_count, names))) {
    int32_t i = 0;
    for (x_list_struct *l = program->insns; l; l = l->next) state.step(static_cast<sl_insn_struct *>(l->data), i++);
  }
}

void sl_cse_optimize(sl_program_struct *program) { _sl_cse_optimize(program, false); }
