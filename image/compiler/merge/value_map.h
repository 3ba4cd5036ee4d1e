// A map between values by structural equality, used while two programs are
// merged: the base of an operand that the map knows is replaced by the
// value it maps to, keeping the operand's wrappers.
#pragma once

#include "image/compiler/ir/value.h"

struct x_hash_table_struct;
struct x_heap_struct;

class sl_value_map {
 public:
  // The entries live in heap (an arena the caller frees after the map).
  explicit sl_value_map(x_heap_struct *heap);
  ~sl_value_map();
  sl_value_map(const sl_value_map &) = delete;
  sl_value_map &operator=(const sl_value_map &) = delete;

  bool ok() const { return table_ != nullptr; }
  // from maps to to from now on (both borrowed; the map takes references).
  void learn(sl_value_struct *from, sl_value_struct *to);
  // Same, taking over the caller's references of both values.
  void learn_adopt(sl_value_struct *from, sl_value_struct *to);
  // The value that the base of value maps to, or none (borrowed).
  sl_value_struct *lookup(const sl_value_struct *value) const;
  // Replaces the value in slot by its mapped form when the map knows its
  // base; false when a rebuilt value could not be made.
  bool map(sl_value_struct **slot) const;

 private:
  x_hash_table_struct *table_ = nullptr;
};
