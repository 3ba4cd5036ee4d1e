// Tables of program text in and program text out for the optimisation
// passes. A case is written as the instructions of an assembly program
// ("ADD r1, r0, 2; MOV result.color, r1;"); the registers r0 to rN that it
// names are declared in order, so rK is register K and the program's
// register count is N + 1. MASK takes its immediate as a last integer
// operand ("MASK r2, r0, r1, 3;"), as the writer prints it.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <regex>
#include <string>

#include "image/compiler/ir/program.h"
#include "image/compiler/ir/target.h"
#include "image/compiler/ir/value_print.h"
#include "tests/image/compiler/compiler_test_util.h"
#include "tests/image/compiler/read_program.h"
#include "toolkit/list.h"
#include "toolkit/stream.h"

struct pass_case {
  const char *name;
  const char *in;
  const char *out;
};

inline std::ostream &operator<<(std::ostream &os, const pass_case &c) { return os << c.name; }

inline int highest_register(const std::string &body) {
  static const std::regex reg(R"(\br(\d+)\b)");
  int high = -1;
  for (auto it = std::sregex_iterator(body.begin(), body.end(), reg); it != std::sregex_iterator(); ++it)
    high = std::max(high, std::stoi((*it)[1].str()));
  return high;
}

// A program of the body's instructions, or none (with a test failure) when
// the text does not read. An empty body gives an empty program.
inline sl_program_struct *body_program(const std::string &body, uint32_t target = SL_TARGET_ARBFP) {
  int high = highest_register(body);
  bool empty = body.find_first_not_of(" \t\n;") == std::string::npos;
  std::string text = std::string("!!") + (target == SL_TARGET_ARBVP ? "ARBvp1.0" : "ARBfp1.0") + "\n";
  if (high >= 0) {
    text += "TEMP r0";
    for (int r = 1; r <= high; r++) text += ", r" + std::to_string(r);
    text += ";\n";
  }
  text += empty ? "NOP;\n" : body;
  text += "\nEND\n";
  std::string error;
  sl_program_struct *p = read_program(text, &error);
  EXPECT_NE(p, nullptr) << error << "\n" << text;
  if (!p) return nullptr;
  p->target = target;
  if (empty) {
    sl_insn_list_free(p->insns);
    p->insns = nullptr;
  }
  for (x_list_struct *l = p->insns; l; l = l->next) {
    auto *i = static_cast<sl_insn_struct *>(l->data);
    if (!sl_opcode_has_immediate_p(i->opcode)) continue;
    int n = sl_insn_source_count(i);
    if (n == 0 || sl_value_kind_of(i->src[n - 1]) != SL_VALUE_FLOAT) continue;
    i->imm[0] = static_cast<uint8_t>(i->src[n - 1]->f);
    sl_value_unref(i->src[n - 1]);
    i->src[n - 1] = nullptr;
  }
  return p;
}

inline std::string insns_text(x_list_struct *insns) {
  x_stream_struct s;
  x_stream_init(&s);
  for (x_list_struct *l = insns; l; l = l->next) sl_stream_print_insn(&s, static_cast<sl_insn_struct *>(l->data));
  heap_text t(x_stream_finish(&s));
  return t.text ? t.text : "";
}

inline std::string program_text(const sl_program_struct *p) { return p ? insns_text(p->insns) : "<none>"; }

inline bool same_insn(const sl_insn_struct *a, const sl_insn_struct *b) {
  if (a->opcode != b->opcode || memcmp(a->imm, b->imm, sizeof a->imm) != 0) return false;
  auto same = [](const sl_value_struct *x, const sl_value_struct *y) {
    if (!x || !y) return x == y;
    // Undefined values never compare equal; two of them match here.
    if (sl_value_kind_of(x) == SL_VALUE_UNDEF) return sl_value_kind_of(y) == SL_VALUE_UNDEF;
    return sl_value_compare(x, y) == 0;
  };
  if (!same(a->dest, b->dest)) return false;
  for (int k = 0; k < 3; k++)
    if (!same(a->src[k], b->src[k])) return false;
  return true;
}

inline testing::AssertionResult same_insns(x_list_struct *actual, const std::string &expected_body,
                                           uint32_t target = SL_TARGET_ARBFP) {
  sl_program_struct *e = body_program(expected_body, target);
  if (!e) return testing::AssertionFailure() << "expected text does not read; actual:\n" << insns_text(actual);
  bool same = x_list_length(actual) == x_list_length(e->insns);
  for (x_list_struct *a = actual, *b = e->insns; same && a; a = a->next, b = b->next)
    same = same_insn(static_cast<sl_insn_struct *>(a->data), static_cast<sl_insn_struct *>(b->data));
  std::string want = program_text(e);
  sl_program_free(e);
  if (same) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "\nactual:\n" << insns_text(actual) << "expected:\n" << want;
}

inline testing::AssertionResult same_program(const sl_program_struct *actual, const std::string &expected_body) {
  if (!actual) return testing::AssertionFailure() << "no program";
  return same_insns(actual->insns, expected_body, actual->target);
}

// Runs a pass over each case's input and compares the result.
inline void run_cases(const std::function<void(sl_program_struct *)> &pass, const pass_case *cases, size_t count,
                      uint32_t target = SL_TARGET_ARBFP) {
  for (size_t n = 0; n < count; n++) {
    SCOPED_TRACE(cases[n].name);
    sl_program_struct *p = body_program(cases[n].in, target);
    if (!p) continue;
    pass(p);
    EXPECT_TRUE(same_program(p, cases[n].out));
    sl_program_free(p);
  }
}

template <size_t N>
void run_cases(const std::function<void(sl_program_struct *)> &pass, const pass_case (&cases)[N],
               uint32_t target = SL_TARGET_ARBFP) {
  run_cases(pass, cases, N, target);
}
