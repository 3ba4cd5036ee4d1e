// Small helpers shared by the compiler tests.
#pragma once

#include <cstdlib>
#include <cstring>
#include <string>

#include "image/compiler/ir/program.h"
#include "image/compiler/ir/value.h"
#include "toolkit/list.h"

// The header word keeps other bits beside the reference count, so the count has to be masked out
// before comparing.
inline uint32_t value_count(const sl_value_struct *v) { return v->header & SL_VALUE_COUNT_MASK; }

inline int insn_count(const sl_program_struct *p) { return x_list_length(p->insns); }

inline sl_insn_struct *insn_at(const sl_program_struct *p, int n) {
  return static_cast<sl_insn_struct *>(x_list_nth(p->insns, n));
}

// Owns a heap text.
struct heap_text {
  char *text;
  explicit heap_text(char *t) : text(t) {}
  ~heap_text() { free(text); }
  heap_text(const heap_text &) = delete;
  heap_text &operator=(const heap_text &) = delete;
  std::string str() const { return text ? text : "<none>"; }
};
