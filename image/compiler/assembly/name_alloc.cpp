/*
 * Replaces the attributes, parameters, constants and outputs used by a program's instructions with
 * numbered slots, and collects the replaced values in lists whose positions equal the slot
 * numbers. name_alloc walks the instructions in order, rename_insn visits the operands, and rename
 * swaps an operand's base for what bind returns. A hash table remembers earlier replacements, so a
 * value used again normally gets the same slot. Constants with four equal components are packed
 * into shared pool vectors, four to a parameter. The program is flagged at the end, and a flagged
 * program is left untouched.
 */
#include "image/compiler/assembly/name_alloc.h"

#include "toolkit/hash_table.h"
#include "toolkit/heap.h"
#include "toolkit/list.h"

namespace {

// Hashing and comparing go by the value, not its address, so equal operands held in separate
// objects find the same table entry.
uint64_t value_hash(const void *v) { return sl_value_hash(static_cast<const sl_value_struct *>(v)); }
int value_compare(const void *a, const void *b) {
  return sl_value_compare(static_cast<const sl_value_struct *>(a), static_cast<const sl_value_struct *>(b));
}
void value_release(void *v) { sl_value_unref(static_cast<sl_value_struct *>(v)); }

// Decides which constants fit in a single pool component. A vector of NaNs is not replicated, as
// NaN compares unequal to itself.
bool replicated_float4_p(const sl_value_struct *v) {
  return sl_value_kind_of(v) == SL_VALUE_FLOAT4 && v->f4[0] == v->f4[1] && v->f4[0] == v->f4[2] &&
         v->f4[0] == v->f4[3];
}

bool scalar_constant_p(const sl_value_struct *base) {
  return base && (sl_value_kind_of(base) == SL_VALUE_FLOAT || replicated_float4_p(base));
}

struct allocator {
  sl_program_struct *program;
  sl_program_values *lists;
  // The instructions borrow their values: a renamed operand's old value is
  // not released.
  bool borrowed = false;
  // Maps a bound value to its replacement and holds one reference to each, both dropped through
  // value_release.
  x_hash_table_struct *table = nullptr;
  bool opencl = false;
  int32_t next_param = 0, next_attrib = 0, next_output = 0;
  // The constant pool: the current vector, its parameter slot and the next
  // free component (4: full, also the starting state).
  sl_value_struct *pool = nullptr;
  // The allocator owns a reference to the slot but none to pool itself, which stays alive through
  // its entry in lists->params.
  sl_value_struct *pool_slot = nullptr;
  int pool_next = 4;

  // Entries are put at the front while the numbers count up, so the list matches the slot numbers
  // only after name_alloc reverses it. The list takes its own reference to bound.
  sl_value_struct *new_param_slot(sl_value_struct *bound) {
    lists->params = x_list_prepend_(lists->params, sl_value_ref(bound), nullptr);
    return sl_value_new_numbered(SL_VALUE_PARAM_SLOT, next_param++);
  }

  // The replacement of a float4 constant: a pool component or a slot of its own.
  sl_value_struct *bind_float4(sl_value_struct *base) {
    if (!(program->options & SL_OPTION_NO_CONSTANT_POOL) && replicated_float4_p(base)) {
      if (pool_next >= 4) {
        sl_value_struct *vector = sl_value_new_float4_cell(0, 0, 0, 0);
        if (!vector) return nullptr;
        sl_value_unref(pool_slot);
        pool_slot = new_param_slot(vector);
        // The pool vector is still private to this call: its components are
        // filled in as constants arrive.
        pool = vector;
        sl_value_unref(vector);
        pool_next = 0;
      }
      // Writes into a vector that is already in the parameter list. With an empty pool, the
      // constants 2.0 and then 0.5 turn the vector into {2, 0.5, 0, 0} and are replaced by
      // components 0 and 1 of its slot.
      pool->f4[pool_next] = base->f4[0];
      return sl_value_new_scalar(pool_slot, static_cast<uint32_t>(pool_next++));
    }
    return new_param_slot(base);
  }

  // The replacement of one operand's base, or none when it keeps its value.
  sl_value_struct *bind(sl_value_struct *base, bool several_constants) {
    uint32_t kind = sl_value_kind_of(base);
    bool bindable = kind == SL_VALUE_ATTRIB || kind == SL_VALUE_TEXREF || kind == SL_VALUE_PARAM ||
                    kind == SL_VALUE_LOCAL || kind == SL_VALUE_ENV || kind == SL_VALUE_UINT4 ||
                    kind == SL_VALUE_OUTPUT || kind == SL_VALUE_FLOAT4;
    if (!bindable) return nullptr;
    // With several constants in one instruction an earlier hit is passed over, since it may lie in
    // an older pool vector; the constant is stored again beside the others.
    if (auto *hit = static_cast<sl_value_struct *>(x_hash_table_lookup(table, base, nullptr)))
      if (!(kind == SL_VALUE_FLOAT4 && several_constants)) return sl_value_ref(hit);
    sl_value_struct *slot = nullptr;
    switch (kind) {
      case SL_VALUE_ATTRIB:
      case SL_VALUE_TEXREF:
        // For the OpenCL families attributes, texture references and parameters keep their values;
        // only outputs and float4 constants go on to get slots.
        if (opencl) return nullptr;
        lists->attribs = x_list_prepend_(lists->attribs, sl_value_ref(base), nullptr);
        slot = sl_value_new_numbered(SL_VALUE_ATTRIB_SLOT, next_attrib++);
        break;
      case SL_VALUE_PARAM:
      case SL_VALUE_LOCAL:
      case SL_VALUE_ENV:
      case SL_VALUE_UINT4:
        if (opencl) return nullptr;
        slot = new_param_slot(base);
        break;
      case SL_VALUE_OUTPUT:
        lists->outputs = x_list_prepend_(lists->outputs, sl_value_ref(base), nullptr);
        slot = sl_value_new_numbered(SL_VALUE_OUTPUT_SLOT, next_output++);
        break;
      default:
        slot = bind_float4(base);
        break;
    }
    // The table needs references of its own: base may be the temporary that rename releases right
    // after, and slot is handed to the caller.
    if (slot) x_hash_table_insert(table, sl_value_ref(base), sl_value_ref(slot));
    return slot;
  }

  void rename(sl_value_struct **slot, bool several_constants) {
    sl_value_struct *base = sl_value_base(*slot);
    if (!base) return;
    sl_value_struct *temporary = nullptr;
    // Widening first lets the float 0.5 and the vector {0.5, 0.5, 0.5, 0.5} share one table entry
    // and one pool component.
    if (sl_value_kind_of(base) == SL_VALUE_FLOAT) {
      // A float stands for the float4 with its value in all four components.
      temporary = sl_value_new_float4_cell(base->f, base->f, base->f, base->f);
      if (!temporary) return;
      base = temporary;
    }
    if (sl_value_struct *replacement = bind(base, several_constants)) {
      sl_value_struct *renamed = sl_value_base_subst(*slot, replacement);
      sl_value_unref(replacement);
      // Getting the same pointer back means nothing was replaced. In borrowed mode the operand
      // holds no reference, so the one just returned has to be dropped.
      if (renamed == *slot && borrowed) {
        sl_value_unref(renamed);  // unchanged: the operand stays borrowed
      } else if (renamed) {
        if (!borrowed) sl_value_unref(*slot);
        *slot = renamed;
      }
    }
    sl_value_unref(temporary);
  }

  // Slots are numbered in order of first use, with the destination ahead of the sources. The
  // sources end at the first empty one.
  void rename_insn(sl_insn_struct *insn) {
    sl_value_struct **slots[4];
    int n = 0;
    if (insn->dest) slots[n++] = &insn->dest;
    for (int k = 0; k < 3 && insn->src[k]; k++) slots[n++] = &insn->src[k];
    bool several_constants = false;
    // Before the first pool vector exists no grouping is needed: it will start at component 0, and
    // an instruction has at most four operands to put in it.
    if ((program->options & SL_OPTION_GROUP_CONSTANTS) && pool) {
      int constants = 0;
      for (int k = 0; k < n; k++)
        if (scalar_constant_p(sl_value_base(*slots[k]))) constants++;
      if (constants > 1) {
        several_constants = true;
        // Marks the vector as full so that the group starts a new one. With pool_next at 3 and two
        // constants, one free component is too few; with pool_next at 2 both still fit.
        if (4 - pool_next < constants) pool_next = 4;
      }
    }
    for (int k = 0; k < n; k++) rename(slots[k], several_constants);
  }
};

}  // namespace

namespace {

void name_alloc(sl_program_struct *program, sl_program_values *lists, bool borrowed) {
  if (!program || !lists || (program->flags & SL_FLAG_NAMES_ALLOCATED)) return;
  *lists = sl_program_values{};
  // Gives the table's heap its first 4096 bytes on the stack, so the heap must not outlive this
  // call.
  alignas(16) char buffer[4096];
  x_heap_struct *heap = x_heap_new_with_ptr(0, buffer, sizeof buffer);
  allocator a{program, lists};
  a.borrowed = borrowed;
  a.opencl = (program->target & (SL_FAMILY_OPENCL_CPU | SL_FAMILY_OPENCL_GPU)) != 0;
  a.table = x_hash_table_new_(value_hash, value_compare, value_release, value_release, heap, nullptr);
  if (a.table) {
    for (x_list_struct *l = program->insns; l; l = l->next) a.rename_insn(static_cast<sl_insn_struct *>(l->data));
    // Must come before x_heap_free, as the table lives in that heap. The lists hold their own
    // references, so the bound values survive it.
    x_hash_table_free(a.table);
  }
  sl_value_unref(a.pool_slot);
  lists->params = x_list_reverse(lists->params);
  lists->attribs = x_list_reverse(lists->attribs);
  lists->outputs = x_list_reverse(lists->outputs);
  // Makes a second call return at once, before it could reset the filled lists.
  program->flags |= SL_FLAG_NAMES_ALLOCATED;
  x_heap_free(heap);
}

}  // namespace

// For instructions that own their operands: a replaced operand's old reference is released.
void sl_program_name_alloc(sl_program_struct *program, sl_program_values *lists) {
  name_alloc(program, lists, false);
}

// For instructions that only borrow their operands. Afterwards a changed operand carries a new
// reference while an unchanged one still has none, so the caller must tell the two apart when
// releasing.
void sl_program_name_alloc_borrowed(sl_program_struct *program, sl_program_values *lists) {
  name_alloc(program, lists, true);
}
