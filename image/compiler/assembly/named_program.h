// A program named for writing out, without copying it: shallow copies of its
// instructions, which borrow its values, get the names of the bindings
// (sl_program_name_alloc_borrowed), so that only the renamed operands are
// new values. The source program is left unchanged and must outlive this.
#pragma once

#include <vector>

#include "image/compiler/ir/program.h"
#include "toolkit/list.h"

class sl_named_program {
 public:
  explicit sl_named_program(const sl_program_struct *source);
  ~sl_named_program();
  sl_named_program(const sl_named_program &) = delete;
  sl_named_program &operator=(const sl_named_program &) = delete;

  // The named program: the source's fields with the renamed instructions.
  const sl_program_struct *program() const { return &program_; }
  const sl_program_values *bindings() const { return &bindings_; }

 private:
  const sl_program_struct *source_;
  sl_program_struct program_{};
  sl_program_values bindings_{};
  std::vector<sl_insn_struct> insns_;
  std::vector<x_list_struct> cells_;
};
