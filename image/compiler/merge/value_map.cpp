/*
 * Keeps a hash table from one value to another, hashed and compared by content, and rewrites
 * operands through it. The table owns a reference to both sides of an entry. A search strips the
 * operand to its base first, and the operand is then rebuilt around the value found.
 */
#include "image/compiler/merge/value_map.h"

#include "toolkit/hash_table.h"

namespace {

uint64_t value_hash(const void *v) { return sl_value_hash(static_cast<const sl_value_struct *>(v)); }
int value_compare(const void *a, const void *b) {
  return sl_value_compare(static_cast<const sl_value_struct *>(a), static_cast<const sl_value_struct *>(b));
}
void value_release(void *v) { sl_value_unref(static_cast<sl_value_struct *>(v)); }

}  // namespace

sl_value_map::sl_value_map(x_heap_struct *heap)
    : table_(x_hash_table_new_(value_hash, value_compare, value_release, value_release, heap, nullptr)) {}

sl_value_map::~sl_value_map() {
  if (table_) x_hash_table_free(table_);
}

void sl_value_map::learn(sl_value_struct *from, sl_value_struct *to) {
  learn_adopt(sl_value_ref(from), sl_value_ref(to));
}

void sl_value_map::learn_adopt(sl_value_struct *from, sl_value_struct *to) {
  // A missing side releases the other, so callers may pass freshly made values without testing
  // them.
  if (!table_ || !from || !to) {
    sl_value_unref(from);
    sl_value_unref(to);
    return;
  }
  // An existing entry keeps its key (the new one is released) and takes the
  // new value.
  x_hash_table_insert(table_, from, to);
}

sl_value_struct *sl_value_map::lookup(const sl_value_struct *value) const {
  if (!table_ || !value) return nullptr;
  return static_cast<sl_value_struct *>(x_hash_table_lookup(table_, sl_value_base(value), nullptr));
}

bool sl_value_map::map(sl_value_struct **slot) const {
  // The result is not looked up again: with 4 to 3 and 3 to 2 both known, 4 becomes 3 and not 2.
  sl_value_struct *to = lookup(*slot);
  if (!to) return true;
  sl_value_struct *mapped = sl_value_base_subst(*slot, to);
  if (!mapped) return false;
  // The old operand goes last because the new one is built from it; on failure the slot still
  // holds it.
  sl_value_unref(*slot);
  *slot = mapped;
  return true;
}
