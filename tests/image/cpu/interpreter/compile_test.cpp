// The pseudo-operations that programs of the intermediate code turn into.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/compiler/ir/insn.h"
#include "image/compiler/ir/program.h"
#include "image/compiler/ir/value.h"
#include "row_fixture.h"
#include "toolkit/list.h"

namespace {

struct Op {
  uint64_t code;
  uint16_t a, b, c, d;
  bool operator==(const Op &) const = default;
};

std::ostream &operator<<(std::ostream &o, const Op &op) {
  return o << "{" << op.code << ", " << op.a << ", " << op.b << ", " << op.c << ", " << op.d << "}";
}

std::vector<Op> ops_of(const std::string &body, std::string *error = nullptr) {
  std::string why;
  fe_fragment_vm_program *p = fe_fragment_vm_program_from_text(fe_test::program(body).c_str(), &why);
  if (error) *error = why;
  std::vector<Op> ops;
  if (!p) return ops;
  for (uint32_t i = 0; i < p->insn_count; i++) {
    const fe_fragment_vm_insn &in = p->insns[i];
    ops.push_back({in.code, in.a, in.b, in.c, in.d});
  }
  fe_fragment_program_free(p);
  return ops;
}

TEST(InterpreterCompile, OpcodeFormsFollowTheUniformSources) {
  // A register times a literal: the second source is uniform.
  EXPECT_EQ(ops_of("TEMP r;\nMUL r, r, 2.0;\n"),
            (std::vector<Op>{{75, 68, 68, 132, 0}, {10, 0, 0, 0, 0}}));
  // A parameter as the third source of MAD.
  EXPECT_EQ(ops_of("TEMP r, s;\nMAD r, r, s, program.local[3];\n"),
            (std::vector<Op>{{117, 68, 68, 69, 7}, {10, 0, 0, 0, 0}}));
  // A texture read of coordinate set 0 on a rectangle needs no attribute fetch.
  EXPECT_EQ(ops_of("TEMP r;\nTEX r, fragment.texcoord[0], texture[2], RECT;\n"),
            (std::vector<Op>{{123, 68, 0, 2, 0}, {10, 0, 0, 0, 0}}));
  // On a 3-D target the coordinate is fetched first.
  EXPECT_EQ(ops_of("TEMP r;\nTEX r, fragment.texcoord[1], texture[0], 3D;\n"),
            (std::vector<Op>{{0, 1, 22, 0, 0}, {121, 68, 1, 0, 0}, {10, 0, 0, 0, 0}}));
  // A saturated colour output: the operation into slot 1, SAT, WRITE.
  EXPECT_EQ(ops_of("MOV_SAT result.color, fragment.color.primary;\n"),
            (std::vector<Op>{{0, 1, 37, 0, 0}, {27, 1, 1, 0, 0}, {7, 1, 1, 0, 0}, {9, 1, 1, 0, 0}, {10, 0, 0, 0, 0}}));
  // A masked register write, a negated component of a register.
  EXPECT_EQ(ops_of("TEMP r;\nADD r.xz, -r.yyyy, program.local[0];\n"),
            (std::vector<Op>{{3, 1, 68, 1, 0}, {1, 1, 1, 0, 0}, {39, 1, 1, 4, 0}, {8, 68, 1, 5, 0},
                             {10, 0, 0, 0, 0}}));
  // A swizzled parameter.
  EXPECT_EQ(ops_of("TEMP r;\nMOV r, program.local[1].wzyx;\n"),
            (std::vector<Op>{{6, 1, 5, 0x0203, 0x0001}, {27, 68, 1, 0, 0}, {10, 0, 0, 0, 0}}));
  // SWZ keeps its selectors; outputs other than the colour are dropped.
  EXPECT_EQ(ops_of("TEMP r;\nSWZ r, r, -x, 1, 0, w;\nMOV result.depth, r;\n"),
            (std::vector<Op>{{5, 68, 68, 0x0508, 0x0304}, {27, 1, 68, 0, 0}, {10, 0, 0, 0, 0}}));
}

TEST(InterpreterCompile, ArraysGrowByDoubling) {
  std::string body = "TEMP r;\n";
  for (int i = 0; i < 16; i++) body += "ADD r, r, " + std::to_string(i) + ".5;\n";
  std::string error;
  fe_fragment_vm_program *p = fe_fragment_vm_program_from_text(fe_test::program(body).c_str(), &error);
  ASSERT_NE(p, nullptr) << error;
  EXPECT_EQ(p->insn_count, 17u);
  EXPECT_EQ(p->insn_capacity, 32u);
  EXPECT_EQ(p->literal_count, 16u);
  EXPECT_EQ(p->literal_capacity, 16u);
  EXPECT_EQ(p->literals[15].v[3], 15.5f);
  fe_fragment_program_free(p);
}

// More literals than the slot table holds on the stack.
TEST(InterpreterCompile, ManyLiterals) {
  std::string body = "TEMP r;\nMOV r, 0.0;\n";
  for (int i = 1; i <= 300; i++) body += "ADD r, r, {" + std::to_string(i) + ", 1, 0, 0};\n";
  fe_test::Row row(2);
  ASSERT_TRUE(row.run(fe_test::program(body + "MOV result.color, r;\n")));
  EXPECT_EQ(row.at(1), (fe_test::Vec{45150, 300, 0, 0}));
}

// Registers past 63 would reach the literal slots: such programs are refused
// when they are compiled, with the reason.
TEST(InterpreterCompile, MoreThanSixtyFourTemporariesAreRefused) {
  auto temps = [](int n) {
    std::string s = "TEMP t0";
    for (int i = 1; i < n; i++) s += ", t" + std::to_string(i);
    return s + ";\n";
  };
  std::string error;
  EXPECT_FALSE(ops_of(temps(64) + "MOV t63, 1.0;\nMOV result.color, t63;\n", &error).empty()) << error;
  EXPECT_TRUE(ops_of(temps(65) + "MOV t0, 1.0;\n", &error).empty());
  EXPECT_NE(error.find("65 temporaries"), std::string::npos) << error;
  EXPECT_NE(error.find("64"), std::string::npos) << error;
  // A parameter past 63 would reach the register slots.
  EXPECT_TRUE(ops_of("MOV result.color, program.local[64];\n", &error).empty());
  EXPECT_NE(error.find("parameter 64"), std::string::npos) << error;
  // The compile entry refuses the same programs.
  sl_program_struct *ir = sl_program_new();
  ir->reg_count = 100;
  EXPECT_EQ(fe_fragment_program_compile(ir, nullptr, 0), nullptr);
  sl_program_free(ir);
}

// A program with 64 temporaries uses the last one without touching the
// literals.
TEST(InterpreterCompile, TheSixtyFourthTemporaryIsItsOwn) {
  std::string s = "TEMP t0";
  for (int i = 1; i < 64; i++) s += ", t" + std::to_string(i);
  fe_test::Row row(2);
  ASSERT_TRUE(row.run(fe_test::program(s + ";\nMOV t63, {1, 2, 3, 4};\nADD result.color, t63, {0.5, 0.5, 0.5, 0.5};\n")));
  EXPECT_EQ(row.at(1), (fe_test::Vec{1.5f, 2.5f, 3.5f, 4.5f}));
}

// KIL zeroes its destination; the pixel is written all the same.
TEST(InterpreterCompile, KilWritesZeros) {
  sl_program_struct *ir = sl_program_new();
  sl_insn_struct *kil = sl_insn_new(SL_OP_KIL);
  kil->dest = sl_value_new_output(1);
  kil->src[0] = sl_value_new_float(5);
  ir->insns = x_list_append_(nullptr, kil, nullptr);
  std::string error;
  fe_fragment_vm_program *p = fe_fragment_vm_program_new(ir, &error);
  ASSERT_NE(p, nullptr) << error;
  fe_test::Row row(3);
  fe_fragment_render_row(p, &row.state, 0, 0, 3);
  EXPECT_EQ(row.at(2), (fe_test::Vec{0, 0, 0, 0}));
  fe_fragment_program_free(p);
  sl_program_free(ir);
}

}  // namespace

// A colour written lane by lane is gathered in a register of its own, from
// zero, and written once at the end; lanes never written stay 0.
TEST(InterpreterCompile, ColourWrittenByLanesIsGathered) {
  EXPECT_EQ(ops_of("TEMP r;\nMOV r, program.local[0];\nMOV result.color.xy, r;\nMOV_SAT result.color.w, r.x;\n"),
            (std::vector<Op>{{28, 69, 132, 0, 0},
                             {28, 68, 4, 0, 0},
                             {27, 1, 68, 0, 0},
                             {8, 69, 1, 3, 0},
                             {3, 1, 68, 0, 0},
                             {27, 1, 1, 0, 0},
                             {7, 1, 1, 0, 0},
                             {8, 69, 1, 8, 0},
                             {9, 1, 69, 0, 0},
                             {10, 0, 0, 0, 0}}));
  fe_test::Row row(3);
  row.params[0][0] = 0.25f;
  row.params[0][1] = 0.5f;
  row.params[0][2] = 0.75f;
  row.params[0][3] = 2.0f;
  ASSERT_TRUE(row.run(fe_test::program("TEMP r;\nMOV r, program.local[0];\nMOV result.color.xy, r;\n"
                                       "MOV_SAT result.color.w, r.w;\n")));
  for (uint32_t i = 0; i < 3; i++) EXPECT_EQ(row.at(i), (fe_test::Vec{0.25f, 0.5f, 0.0f, 1.0f})) << i;
}
