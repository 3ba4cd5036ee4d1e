/*
 * Feeds short assembly texts to the reader and checks the instruction list it builds, or the
 * message it gives when it refuses one. The texts go through read_program, while the tests of a
 * null error pointer and of a cut-off length call sl_aa_parse_program directly. Accepted programs
 * are examined operand by operand: the value's kind first, then the field that kind uses, since
 * the fields differ between kinds. A null program is the sign of refusal, because the message can
 * be empty even then. Later tests cover nesting depth, very long tokens and parallel reads.
 */
#include "image/compiler/assembly/aa_reader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "image/compiler/ir/target.h"
#include "tests/image/compiler/compiler_test_util.h"
#include "tests/image/compiler/read_program.h"

namespace {

// Owns one parsed program for the length of a test. After a refusal p is null and error holds the
// message, and the destructor passes p to sl_program_free either way. The instructions insn
// returns belong to the program, so they must not be used after the holder is gone. Copying a
// holder would free the same program twice.
struct program_holder {
  sl_program_struct *p;
  std::string error;
  explicit program_holder(const std::string &text) { p = read_program(text, &error); }
  ~program_holder() { sl_program_free(p); }
  sl_insn_struct *insn(int n) const { return insn_at(p, n); }
};

std::string fp(const std::string &body) { return "!!ARBfp1.0\n" + body + "\nEND\n"; }

}  // namespace

TEST(CompilerAssemblyReader, MoveFromAttributeToOutput) {
  program_holder h(fp("MOV result.color, fragment.color;"));
  ASSERT_NE(h.p, nullptr) << h.error;
  EXPECT_EQ(h.p->target, SL_TARGET_ARBFP);
  ASSERT_EQ(insn_count(h.p), 1);
  sl_insn_struct *i = h.insn(0);
  EXPECT_EQ(i->opcode, SL_OP_MOV);
  ASSERT_EQ(sl_value_kind_of(i->dest), SL_VALUE_OUTPUT);
  EXPECT_EQ(i->dest->num, 1);
  ASSERT_EQ(sl_value_kind_of(i->src[0]), SL_VALUE_ATTRIB);
  EXPECT_EQ(i->src[0]->num, 37);
  EXPECT_EQ(i->src[1], nullptr);
}

// An unknown header and a program with declarations but no instruction are both refused without
// any message, unlike a syntax error. Code that looked only at the error text would take these for
// successes.
TEST(CompilerAssemblyReader, Headers) {
  program_holder vp("!!ARBvp1.0\nMOV result.position, vertex.position;\nEND\n");
  ASSERT_NE(vp.p, nullptr);
  EXPECT_EQ(vp.p->target, 0x10012u);
  program_holder bad("!!XYZfp1.0\nMOV result.color, fragment.color;\nEND\n");
  EXPECT_EQ(bad.p, nullptr);
  EXPECT_EQ(bad.error, "");
  program_holder empty(fp("TEMP r0;"));
  EXPECT_EQ(empty.p, nullptr);
  EXPECT_EQ(empty.error, "");
}

TEST(CompilerAssemblyReader, MasksAndSwizzles) {
  program_holder h(fp("TEMP r0, r1;\nMOV r0.xw, r1.y;\nMOV r1, r0.wzyx;\nMOV r1.rgb, r0.xy;"));
  ASSERT_NE(h.p, nullptr) << h.error;
  EXPECT_EQ(h.p->reg_count, 2);
  sl_insn_struct *a = h.insn(0);
  ASSERT_EQ(sl_value_kind_of(a->dest), SL_VALUE_MASK);
  // The mask has one bit per component, x being bit 0: .xw is 1 + 8 = 9, and .rgb further down is
  // 1 + 2 + 4 = 7.
  EXPECT_EQ(a->dest->wrap.arg, 9u);
  // This compares addresses, not contents: asking for register 0 again has to give the very value
  // the reader stored.
  EXPECT_EQ(a->dest->wrap.base, sl_value_new_reg(0));
  // A single letter gives a scalar that holds the component's index, y being 1, whereas several
  // letters give a swizzle with four selectors.
  ASSERT_EQ(sl_value_kind_of(a->src[0]), SL_VALUE_SCALAR);
  EXPECT_EQ(a->src[0]->wrap.arg, 1u);
  EXPECT_EQ(a->src[0]->wrap.base, sl_value_new_reg(1));
  sl_insn_struct *b = h.insn(1);
  EXPECT_EQ(b->dest, sl_value_new_reg(1));
  ASSERT_EQ(sl_value_kind_of(b->src[0]), SL_VALUE_SWIZZLE);
  EXPECT_EQ(b->src[0]->swz.sel[0], 3);
  EXPECT_EQ(b->src[0]->swz.sel[3], 0);
  // Two letters: the last one fills the remaining positions.
  sl_insn_struct *c = h.insn(2);
  EXPECT_EQ(c->dest->wrap.arg, 7u);
  ASSERT_EQ(sl_value_kind_of(c->src[0]), SL_VALUE_SWIZZLE);
  EXPECT_EQ(c->src[0]->swz.sel[1], 1);
  EXPECT_EQ(c->src[0]->swz.sel[3], 1);
}

TEST(CompilerAssemblyReader, TextureInstructionCarriesTargetLiteral) {
  program_holder h(fp("TEX result.color, fragment.texcoord[0], texture[3], 2D;"));
  ASSERT_NE(h.p, nullptr) << h.error;
  sl_insn_struct *i = h.insn(0);
  EXPECT_EQ(i->opcode, SL_OP_TEX);
  EXPECT_EQ(i->src[0]->num, 21);
  ASSERT_EQ(sl_value_kind_of(i->src[1]), SL_VALUE_TEXTURE);
  EXPECT_EQ(i->src[1]->tex.unit, 3u);
  // The target word does not reach the texture value, whose target field stays 0. It is kept as
  // text in the third operand.
  EXPECT_EQ(i->src[1]->tex.target, 0u);
  ASSERT_EQ(sl_value_kind_of(i->src[2]), SL_VALUE_LITERAL);
  EXPECT_STREQ(i->src[2]->text, "2D");
}

TEST(CompilerAssemblyReader, SwizzleSelectors) {
  program_holder h(fp("TEMP r0, r1;\nSWZ r0, r1, x, -y, 0, 1;\nSWZ_SAT r0, r1, -1, -0, w, b;"));
  ASSERT_NE(h.p, nullptr) << h.error;
  sl_insn_struct *i = h.insn(0);
  EXPECT_EQ(i->opcode, SL_OP_SWZ);
  // Selectors 0 to 3 are the components, 4 is the constant 0 and 5 the constant 1, with 8 added
  // for a minus sign. So -y is 1 + 8 = 9, and in the second instruction -1 is 5 + 8 = 13 and -0 is
  // 4 + 8 = 12, distinct from plain 0. The letter b is the same as z, 2.
  EXPECT_EQ(i->imm[0], 0);
  EXPECT_EQ(i->imm[1], 9);
  EXPECT_EQ(i->imm[2], 4);
  EXPECT_EQ(i->imm[3], 5);
  sl_insn_struct *j = h.insn(1);
  EXPECT_EQ(j->opcode, SL_OP_SWZ_SAT);
  EXPECT_EQ(j->imm[0], 13);
  EXPECT_EQ(j->imm[1], 12);
  EXPECT_EQ(j->imm[2], 3);
  EXPECT_EQ(j->imm[3], 2);

  // Refused are a selector of two letters, a number other than 0 or 1, and a list of three
  // selectors instead of four.
  for (const char *bad : {"SWZ r0, r1, xy, y, z, w;", "SWZ r0, r1, x, y, 2, w;", "SWZ r0, r1, x, y, z;"}) {
    program_holder e(fp(std::string("TEMP r0, r1;\n") + bad));
    EXPECT_EQ(e.p, nullptr) << bad;
    EXPECT_EQ(e.error, "3: syntax error") << bad;
  }
}

TEST(CompilerAssemblyReader, ConstantsAndNegation) {
  // A minus sign before a constant is folded into its value, while one before a register stays as
  // a negate value around the operand. For -r0.x the negation is outside and the component
  // selection inside.
  program_holder h(fp("TEMP r0;\nMAD r0, -0.5, -r0, {1, 2};\nADD r0, 3, -{1.5e1, 2, 3, 4};\nMUL r0, - r0.x, .25;"));
  ASSERT_NE(h.p, nullptr) << h.error;
  sl_insn_struct *mad = h.insn(0);
  ASSERT_EQ(sl_value_kind_of(mad->src[0]), SL_VALUE_FLOAT);
  EXPECT_EQ(mad->src[0]->f, -0.5f);
  ASSERT_EQ(sl_value_kind_of(mad->src[1]), SL_VALUE_NEGATE);
  EXPECT_EQ(mad->src[1]->wrap.base, sl_value_new_reg(0));
  ASSERT_EQ(sl_value_kind_of(mad->src[2]), SL_VALUE_FLOAT4);
  EXPECT_EQ(mad->src[2]->f4[0], 1.0f);
  EXPECT_EQ(mad->src[2]->f4[1], 2.0f);
  // Components left out of a braced constant are filled with 0, the fourth one included.
  EXPECT_EQ(mad->src[2]->f4[2], 0.0f);
  EXPECT_EQ(mad->src[2]->f4[3], 0.0f);
  sl_insn_struct *add = h.insn(1);
  EXPECT_EQ(add->src[0]->f, 3.0f);
  ASSERT_EQ(sl_value_kind_of(add->src[1]), SL_VALUE_FLOAT4);
  EXPECT_EQ(add->src[1]->f4[0], -15.0f);
  sl_insn_struct *mul = h.insn(2);
  ASSERT_EQ(sl_value_kind_of(mul->src[0]), SL_VALUE_NEGATE);
  EXPECT_EQ(sl_value_kind_of(mul->src[0]->wrap.base), SL_VALUE_SCALAR);
  EXPECT_EQ(mul->src[1]->f, 0.25f);
}

TEST(CompilerAssemblyReader, Declarations) {
  program_holder h(fp(
      "OPTION ARB_position_invariant;\nOPTION ARB_fog_linear;\n"
      "PARAM c = {0.5, 1, 2, 3}, m = state.matrix.mvp.row[1];\n"
      "PARAM k = program.local[3], e = program.env[2], big = program.local[40];\n"
      "ATTRIB tc = fragment.texcoord[1];\nOUTPUT out = result.color;\nTEMP t;\n"
      "MAD t, c.y, m, k;\nMUL out, tc, e;\nMOV out.w, big;"));
  ASSERT_NE(h.p, nullptr) << h.error;
  EXPECT_TRUE(h.p->flags & SL_FLAG_POSITION_INVARIANT);
  // Only the TEMP name takes a register. The other declared names are replaced by what they stand
  // for wherever they are used.
  EXPECT_EQ(h.p->reg_count, 1);
  sl_insn_struct *mad = h.insn(0);
  EXPECT_EQ(mad->dest, sl_value_new_reg(0));
  // Selecting one component of a constant folds to a plain float: c.y is the second number of
  // {0.5, 1, 2, 3}, which is 1.
  ASSERT_EQ(sl_value_kind_of(mad->src[0]), SL_VALUE_FLOAT);
  EXPECT_EQ(mad->src[0]->f, 1.0f);
  EXPECT_EQ(mad->src[1], sl_value_new_param(1));
  EXPECT_EQ(mad->src[2], sl_value_new_local(3));
  sl_insn_struct *mul = h.insn(1);
  EXPECT_EQ(mul->dest, sl_value_new_output(1));
  // Texture coordinate sets are numbered in a row: set 0 is attribute 21 in the texture test, so
  // set 1 is 22.
  EXPECT_EQ(mul->src[0], sl_value_new_attrib(22));
  EXPECT_EQ(mul->src[1], sl_value_new_env(2));
  sl_insn_struct *mov = h.insn(2);
  EXPECT_EQ(mov->dest->wrap.base, sl_value_new_output(1));
  ASSERT_EQ(sl_value_kind_of(mov->src[0]), SL_VALUE_LOCAL);
  EXPECT_EQ(mov->src[0]->num, 40);
}

// A name the reader does not know is not an error but is kept as literal text. This includes
// fragment.texcoord without its index, so a misspelt operand passes the reader and has to be
// caught later.
TEST(CompilerAssemblyReader, UnknownNamesAreLiterals) {
  program_holder h(fp("TEMP r0;\nMOV r0, fragment.texcoord;\nMOV r0, result.bogus;\nMOV r0, something;"));
  ASSERT_NE(h.p, nullptr) << h.error;
  for (int n = 0; n < 3; n++) {
    ASSERT_NE(h.insn(n)->src[0], nullptr);
    EXPECT_EQ(sl_value_kind_of(h.insn(n)->src[0]), SL_VALUE_LITERAL);
  }
  EXPECT_STREQ(h.insn(0)->src[0]->text, "fragment.texcoord");
}

// A comment runs to the end of its line, so the semicolon and the MOV inside the first one are not
// read. Two instructions remain.
TEST(CompilerAssemblyReader, CommentsAndInstructionWithoutOperands) {
  program_holder h(fp("# a comment; MOV r0, r1;\n  NOP ;  # trailing\nKIL fragment.color;"));
  ASSERT_NE(h.p, nullptr) << h.error;
  ASSERT_EQ(insn_count(h.p), 2);
  EXPECT_EQ(h.insn(0)->opcode, SL_OP_NOP);
  EXPECT_EQ(h.insn(0)->dest, nullptr);
  EXPECT_EQ(h.insn(1)->opcode, SL_OP_KIL);
  // KIL's operand is a source: the instruction has no destination.
  EXPECT_EQ(h.insn(1)->dest, nullptr);
  ASSERT_NE(h.insn(1)->src[0], nullptr);
  EXPECT_EQ(sl_value_kind_of(h.insn(1)->src[0]), SL_VALUE_ATTRIB);
}

TEST(CompilerAssemblyReader, SyntaxErrorsNameTheLine) {
  struct {
    const char *text;
    const char *error;
  } cases[] = {
      {"!!ARBfp1.0\n\n\n\n\n\nMOV r0 r1;\nEND\n", "7: syntax error"},
      {"!!ARBfp1.0\nMOV result.color, fragment.color\nEND\n", "3: syntax error"},
      {"!!ARBfp1.0\nTEMP r0;\nOPTION x;\nEND\n", "3: syntax error"},
      {"!!ARBfp1.0\nMOV result.color, fragment.color;\nEND\nMOV r0, r0;\n", "4: syntax error"},
      {"!!ARBfp1.0\nADD r0, r1, r2, r3, r4;\nEND\n", "2: syntax error"},
      {"!!ARBfp1.0\nMOV r0, {1, 2, 3, 4, 5};\nEND\n", "2: syntax error"},
      {"!!ARBfp1.0\nMOV r0, fragment.texcoord[x];\nEND\n", "2: syntax error"},
      {"!!ARBfp1.0\nTEMP r0;\nSWZ r0, r0, -99999999999999999999, 0, 0, 0;\nEND\n", "3: syntax error"},
      {"!!ARBfp1.0\nMOV r0, r1;\n", "3: syntax error"},
      {"MOV r0, r1;\nEND\n", "1: syntax error"},
      {"", "1: syntax error"},
  };
  for (auto &c : cases) {
    program_holder h(c.text);
    EXPECT_EQ(h.p, nullptr) << c.text;
    EXPECT_EQ(h.error, c.error) << c.text;
  }
}

TEST(CompilerAssemblyReader, DeepNegationExhaustsTheStack) {
  program_holder ok(fp("TEMP r0;\nMOV r0, " + std::string(500, '-') + "r0;"));
  ASSERT_NE(ok.p, nullptr) << ok.error;
  // The number of signs is even, so they cancel in pairs and the bare register is left. An odd
  // number would leave a negate value here.
  EXPECT_EQ(ok.insn(0)->src[0], sl_value_new_reg(0));
  program_holder deep(fp("TEMP r0;\nMOV r0, " + std::string(20000, '-') + "r0;"));
  EXPECT_EQ(deep.p, nullptr);
  EXPECT_EQ(deep.error, "3: memory exhausted");
}

TEST(CompilerAssemblyReader, ErrorTextWithoutOutParameterIsReleased) {
  std::string text = fp("MOV r0 r1;");
  // Null is allowed for the error pointer. The text is still refused, with no message handed out.
  EXPECT_EQ(sl_aa_parse_program(text.c_str(), text.size(), nullptr), nullptr);
  // The length bounds the text: "END" beyond it is not read.
  std::string full = fp("MOV result.color, fragment.color;");
  char *error = nullptr;
  EXPECT_EQ(sl_aa_parse_program(full.c_str(), full.size() - 5, &error), nullptr);
  EXPECT_STREQ(error, "2: syntax error");
  free(error);
}

TEST(CompilerAssemblyReader, LongTokensDoNotOverflow) {
  std::string name(1000, 'a');
  std::string number(1000, '7');
  std::string header = "!!" + std::string(600, 'A');
  // Each is read to its end and refused with the line it is on; none is a
  // program.
  for (const std::string &text :
       {fp("MOV r0, " + name + ";"), fp("MOV r0, " + number + ";"),
        fp("MOV r0, 1" + std::string(400, '0') + ".5e9999;")}) {
    std::string error;
    sl_program_struct *p = read_program(text, &error);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(error, "2: syntax error");
    sl_program_free(p);
  }
  // A header that names no program kind is not read as one.
  std::string error;
  sl_program_struct *p = read_program(header + "\nEND\n", &error);
  EXPECT_EQ(p, nullptr);
  sl_program_free(p);
}

// Each thread counts only the reads that gave both instructions, so the total of 4 x 50 = 200 is
// reached only if no read failed. Parser state shared between calls could spoil the count.
TEST(CompilerAssemblyReader, SeveralThreadsReadAtOnce) {
  std::vector<std::thread> threads;
  std::atomic<int> read{0};
  for (int t = 0; t < 4; t++)
    threads.emplace_back([&read] {
      for (int n = 0; n < 50; n++) {
        sl_program_struct *p = read_program(fp("TEMP r0;\nMAD_SAT r0, fragment.texcoord[0], 0.5, -r0.wzyx;\n"
                                               "MOV result.color, r0;"));
        if (p && insn_count(p) == 2) read++;
        sl_program_free(p);
      }
    });
  for (std::thread &t : threads) t.join();
  EXPECT_EQ(read.load(), 200);
}
