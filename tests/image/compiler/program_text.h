// Programs as assembly lines, for comparing whole programs in the tests.
#pragma once

#include <string>

#include "image/compiler/ir/program.h"
#include "image/compiler/ir/value_print.h"
#include "tests/image/compiler/compiler_test_util.h"
#include "toolkit/list.h"
#include "toolkit/stream.h"

// Every instruction of the program as one assembly line, NOPs included.
inline std::string program_lines(const sl_program_struct *p) {
  x_stream_struct s;
  x_stream_init(&s);
  for (x_list_struct *l = p ? p->insns : nullptr; l; l = l->next)
    sl_stream_print_insn(&s, static_cast<const sl_insn_struct *>(l->data));
  heap_text t(x_stream_finish(&s));
  return t.text ? t.text : "";
}
