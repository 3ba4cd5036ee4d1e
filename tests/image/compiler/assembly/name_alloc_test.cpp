/*
 * Reads short ARB programs, runs sl_program_name_alloc over them and checks which slot each
 * operand was bound to. Most tests go through the named fixture, which reads, allocates and frees,
 * while slot_text turns an operand into a short text such as "p0.x" to compare. Slots number from
 * 0 within each list, and a slot number is also the position of the bound value in lists.params,
 * lists.attribs or lists.outputs. Two tests work on a program of their own because they must
 * change it before allocation.
 */
#include "image/compiler/assembly/name_alloc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/image/compiler/compiler_test_util.h"
#include "tests/image/compiler/read_program.h"

namespace {

// Owns the program and the lists filled for it. A failed read is only recorded here and leaves p
// null, since a constructor cannot end the test, so each test asserts on n.p before it looks at an
// instruction.
struct named {
  sl_program_struct *p = nullptr;
  sl_program_values lists{};
  explicit named(const std::string &body, uint32_t options = 0, const char *header = "!!ARBfp1.0") {
    std::string error;
    p = read_program(std::string(header) + "\n" + body + "\nEND\n", &error);
    EXPECT_NE(p, nullptr) << error;
    if (!p) return;
    // The allocator takes no option argument and reads them from the program, so they must be set
    // before the call below.
    p->options = options;
    sl_program_name_alloc(p, &lists);
  }
  ~named() {
    sl_program_values_free(&lists);
    sl_program_free(p);
  }
  sl_insn_struct *insn(int n) const { return insn_at(p, n); }
  const sl_value_struct *param(int n) const { return static_cast<sl_value_struct *>(x_list_nth(lists.params, n)); }
};

// "p3.z" for a scalar of a parameter slot, and so on.
std::string slot_text(const sl_value_struct *v) {
  // Wrapped values recurse into wrap.base, so a negated y component of parameter slot 3 gives
  // "-p3.y". A kind without a case shows its type name in angle brackets, which makes an operand
  // that was not renamed visible in the failure text.
  std::string out;
  const char *letters = "xyzw";
  switch (sl_value_kind_of(v)) {
    case SL_VALUE_PARAM_SLOT: return "p" + std::to_string(v->num);
    case SL_VALUE_ATTRIB_SLOT: return "a" + std::to_string(v->num);
    case SL_VALUE_OUTPUT_SLOT: return "o" + std::to_string(v->num);
    case SL_VALUE_REG: return "r" + std::to_string(v->num);
    case SL_VALUE_SCALAR: return slot_text(v->wrap.base) + "." + letters[v->wrap.arg];
    // The mask is printed as a decimal bit set with x=1, y=2, z=4 and w=8: .xyz gives mask7 and .w
    // gives mask8.
    case SL_VALUE_MASK: return slot_text(v->wrap.base) + ".mask" + std::to_string(v->wrap.arg);
    case SL_VALUE_NEGATE: return "-" + slot_text(v->wrap.base);
    default: return std::string("<") + sl_value_type_name(sl_value_kind_of(v)) + ">";
  }
}

std::vector<float> components(const sl_value_struct *v) {
  return {v->f4[0], v->f4[1], v->f4[2], v->f4[3]};
}

}  // namespace

TEST(CompilerNameAlloc, BindingsInOrderOfFirstUse) {
  named n("TEMP r0;\n"
          "MUL r0, fragment.texcoord[0], program.local[2];\n"
          "MAD r0, r0, state.matrix.mvp.row[0], fragment.texcoord[0];\n"
          "MOV result.color.xyz, r0;\n"
          "MOV result.color.w, program.local[2];");
  ASSERT_NE(n.p, nullptr);
  EXPECT_TRUE(n.p->flags & SL_FLAG_NAMES_ALLOCATED);
  EXPECT_EQ(slot_text(n.insn(0)->src[0]), "a0");
  EXPECT_EQ(slot_text(n.insn(0)->src[1]), "p0");
  // The matrix row is the second distinct parameter met, after program.local[2], so it gets slot
  // 1. The repeated texcoord and local reads reuse a0 and p0.
  EXPECT_EQ(slot_text(n.insn(1)->src[1]), "p1");
  EXPECT_EQ(slot_text(n.insn(1)->src[2]), "a0");
  EXPECT_EQ(slot_text(n.insn(2)->dest), "o0.mask7");
  EXPECT_EQ(slot_text(n.insn(3)->dest), "o0.mask8");
  EXPECT_EQ(slot_text(n.insn(3)->src[0]), "p0");
  ASSERT_EQ(x_list_length(n.lists.params), 2);
  // This compares pointers, so it holds only because asking for an equal local, parameter,
  // attribute or output value again yields the same object.
  EXPECT_EQ(n.param(0), sl_value_new_local(2));
  EXPECT_EQ(n.param(1), sl_value_new_param(0));
  ASSERT_EQ(x_list_length(n.lists.attribs), 1);
  EXPECT_EQ(x_list_nth(n.lists.attribs, 0), sl_value_new_attrib(21));
  ASSERT_EQ(x_list_length(n.lists.outputs), 1);
  EXPECT_EQ(x_list_nth(n.lists.outputs, 0), sl_value_new_output(1));
}

TEST(CompilerNameAlloc, ScalarConstantsShareThePool) {
  // 0.5 and 0.25 open p0 as x and y, and the second 0.5 finds x again. The float4 takes p1 whole,
  // yet p0 stays open, so 3 and 7 still land in its z and w. With p0 full, -0.75 starts p2.
  named n("TEMP r0;\nMUL r0, r0, 0.5;\nADD r0, r0, 0.25;\nMUL r0, r0, 0.5;\nADD r0, r0, {1, 2, 3, 4};\n"
          "SUB r0, r0, {1, 2, 3, 4};\nMAD r0, r0, 3, 7;\nMOV result.color, -0.75;");
  ASSERT_NE(n.p, nullptr);
  EXPECT_EQ(slot_text(n.insn(0)->src[1]), "p0.x");
  EXPECT_EQ(slot_text(n.insn(1)->src[1]), "p0.y");
  EXPECT_EQ(slot_text(n.insn(2)->src[1]), "p0.x");
  EXPECT_EQ(slot_text(n.insn(3)->src[1]), "p1");
  EXPECT_EQ(slot_text(n.insn(4)->src[1]), "p1");
  EXPECT_EQ(slot_text(n.insn(5)->src[1]), "p0.z");
  EXPECT_EQ(slot_text(n.insn(5)->src[2]), "p0.w");
  EXPECT_EQ(slot_text(n.insn(6)->src[0]), "p2.x");
  ASSERT_EQ(x_list_length(n.lists.params), 3);
  EXPECT_EQ(components(n.param(0)), (std::vector<float>{0.5f, 0.25f, 3, 7}));
  EXPECT_EQ(components(n.param(1)), (std::vector<float>{1, 2, 3, 4}));
  // A pool vector that never fills keeps 0 in its other components.
  EXPECT_EQ(components(n.param(2)), (std::vector<float>{-0.75f, 0, 0, 0}));
}

TEST(CompilerNameAlloc, GroupedConstantsMoveToAFreshVector) {
  // After three constants p0 has one free component, but the MAD needs two. Grouping keeps the
  // constants of one instruction in one vector, so 3 and 7 both go to p1 and p0.w stays 0. Without
  // the option, 3 would have filled p0.w.
  named n("TEMP r0;\nMUL r0, r0, 0.5;\nMUL r0, r0, 0.25;\nMUL r0, r0, 0.125;\nMAD r0, r0, 3, 7;",
          SL_OPTION_GROUP_CONSTANTS);
  ASSERT_NE(n.p, nullptr);
  EXPECT_EQ(slot_text(n.insn(2)->src[1]), "p0.z");
  EXPECT_EQ(slot_text(n.insn(3)->src[1]), "p1.x");
  EXPECT_EQ(slot_text(n.insn(3)->src[2]), "p1.y");
  EXPECT_EQ(components(n.param(0)), (std::vector<float>{0.5f, 0.25f, 0.125f, 0}));
  EXPECT_EQ(components(n.param(1)), (std::vector<float>{3, 7, 0, 0}));
}

TEST(CompilerNameAlloc, GroupedConstantAlreadyBoundIsBoundAgain) {
  named n("TEMP r0;\nMUL r0, r0, 0.5;\nMUL r0, r0, {1, 2, 3, 4};\nMAD r0, 0.5, 2, r0;\n"
          "MAD r0, {1, 2, 3, 4}, 0.25, 0.125;",
          SL_OPTION_GROUP_CONSTANTS);
  ASSERT_NE(n.p, nullptr);
  EXPECT_EQ(slot_text(n.insn(0)->src[1]), "p0.x");
  EXPECT_EQ(slot_text(n.insn(1)->src[1]), "p1");
  // 0.5 is already in p0.x, but the MAD reads two scalar constants, so both are bound anew side by
  // side: 0.5 to p0.y and 2 to p0.z. That leaves only p0.w free for the next instruction.
  EXPECT_EQ(slot_text(n.insn(2)->src[0]), "p0.y");
  EXPECT_EQ(slot_text(n.insn(2)->src[1]), "p0.z");
  // An unequal float4 read by an instruction with several scalar constants
  // gets a new slot of its own; the two constants do not fit the one free
  // component left and go to a fresh pool vector.
  EXPECT_EQ(slot_text(n.insn(3)->src[0]), "p2");
  EXPECT_EQ(slot_text(n.insn(3)->src[1]), "p3.x");
  EXPECT_EQ(slot_text(n.insn(3)->src[2]), "p3.y");
  EXPECT_EQ(x_list_length(n.lists.params), 4);
}

TEST(CompilerNameAlloc, WithoutPoolingEveryConstantHasItsSlot) {
  // Equal constants still share a slot without pooling; what changes is that a scalar fills a
  // whole vector, so 0.5 is stored as {0.5, 0.5, 0.5, 0.5} and read without a component suffix.
  named n("TEMP r0;\nMUL r0, r0, 0.5;\nADD r0, r0, 0.5;\nADD r0, r0, 0.25;", SL_OPTION_NO_CONSTANT_POOL);
  ASSERT_NE(n.p, nullptr);
  EXPECT_EQ(slot_text(n.insn(0)->src[1]), "p0");
  EXPECT_EQ(slot_text(n.insn(1)->src[1]), "p0");
  EXPECT_EQ(slot_text(n.insn(2)->src[1]), "p1");
  ASSERT_EQ(x_list_length(n.lists.params), 2);
  ASSERT_EQ(sl_value_kind_of(n.param(0)), SL_VALUE_FLOAT4);
  EXPECT_EQ(components(n.param(0)), (std::vector<float>{0.5f, 0.5f, 0.5f, 0.5f}));
}

TEST(CompilerNameAlloc, NanComponentIsNotPooled) {
  named n("TEMP r0;\nMUL r0, r0, 0.5;");
  ASSERT_NE(n.p, nullptr);
  // Build an instruction with a float4 whose components would all be equal
  // but one that is not a number.
  sl_program_struct *p = sl_program_copy(n.p);
  // The copy comes from a program whose names are already allocated. With SL_FLAG_NAMES_ALLOCATED
  // left set, the second allocation would do nothing.
  p->flags = 0;
  sl_insn_struct *i = insn_at(p, 0);
  // The instruction holds a reference to its source, which has to be dropped before the pointer is
  // overwritten.
  sl_value_unref(i->src[1]);
  i->src[1] = sl_value_new_float4_cell(NAN, NAN, NAN, NAN);
  sl_program_values lists{};
  sl_program_name_alloc(p, &lists);
  // NaN is unequal even to itself, so four NaN components do not count as one repeated scalar. The
  // value gets the whole slot p0 instead of a pooled p0.x.
  EXPECT_EQ(slot_text(i->src[1]), "p0");
  sl_program_values_free(&lists);
  sl_program_free(p);
}

TEST(CompilerNameAlloc, SecondCallChangesNothing) {
  named n("MOV result.color, fragment.color;");
  ASSERT_NE(n.p, nullptr);
  sl_program_values again{};
  // The pointer is a marker that must never be followed, which is why again is not passed to
  // sl_program_values_free.
  again.params = reinterpret_cast<x_list_struct *>(0x1);  // left as the caller set it
  sl_program_name_alloc(n.p, &again);
  EXPECT_EQ(again.params, reinterpret_cast<x_list_struct *>(0x1));
  EXPECT_EQ(slot_text(n.insn(0)->dest), "o0");
  EXPECT_EQ(slot_text(n.insn(0)->src[0]), "a0");
}

TEST(CompilerNameAlloc, OpenClTargetsKeepAttributesAndParameters) {
  std::string error;
  sl_program_struct *p =
      read_program("!!ARBfp1.0\nMAD result.color, fragment.texcoord[0], program.local[1], 0.5;\nEND\n", &error);
  ASSERT_NE(p, nullptr);
  // Set between reading and allocation, because the allocator chooses by target which operands it
  // renames.
  p->target = 0x10401;
  sl_program_values lists{};
  sl_program_name_alloc(p, &lists);
  sl_insn_struct *i = insn_at(p, 0);
  EXPECT_EQ(slot_text(i->dest), "o0");
  EXPECT_EQ(i->src[0], sl_value_new_attrib(21));
  EXPECT_EQ(i->src[1], sl_value_new_local(1));
  EXPECT_EQ(slot_text(i->src[2]), "p0.x");
  EXPECT_EQ(x_list_length(lists.attribs), 0);
  // The single entry is the pool vector that holds 0.5; program.local[1] stays in the instruction
  // and takes no slot.
  EXPECT_EQ(x_list_length(lists.params), 1);
  sl_program_values_free(&lists);
  sl_program_free(p);
}
