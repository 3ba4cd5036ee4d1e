/*
 * Checks the exact text that the printers produce for values and for whole instructions. Both
 * helpers follow the same path: initialise a stream, print into it, finish it and copy the
 * resulting text into a std::string. The first test walks a table of value kinds, the second
 * builds instructions by hand and sets their operand and immediate fields directly.
 */
#include "image/compiler/ir/value_print.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "image/compiler/ir/register_tables.h"
#include "tests/image/compiler/compiler_test_util.h"
#include "toolkit/stream.h"

namespace {

std::string value_text(const sl_value_struct *v) {
  x_stream_struct s;
  x_stream_init(&s);
  sl_stream_print_value(&s, v);
  heap_text t(x_stream_finish(&s));
  return t.str();
}

std::string insn_text(const sl_insn_struct *i) {
  x_stream_struct s;
  x_stream_init(&s);
  sl_stream_print_insn(&s, i);
  heap_text t(x_stream_finish(&s));
  return t.str();
}

}  // namespace

TEST(CompilerValuePrint, EveryKind) {
  // These three serve as bases for wrappers in the table. A wrapper holds its own reference to its
  // base, so component and local are released separately after the loop; r1 is a static cell and
  // needs no release.
  sl_value_struct *r1 = sl_value_new_reg(1);
  sl_value_struct *local = sl_value_new_local(40);
  sl_value_struct *component = sl_value_new_scalar(local, 2);
  const std::string long_literal(100, 'q');
  struct {
    sl_value_struct *value;
    std::string text;
  } cases[] = {
      {sl_value_new_reg(3), "r3"},
      {sl_value_new_reg(700), "r700"},
      {sl_value_new_numbered(SL_VALUE_REG, -12), "r-12"},
      {sl_value_new_numbered(SL_VALUE_REG, INT_MIN), "r-2147483648"},
      {sl_value_new_numbered(SL_VALUE_PARAM_SLOT, INT_MAX), "p2147483647"},
      {sl_value_new_attrib(0), sl_value_attrib_name(0)},
      {sl_value_new_param(1), sl_value_param_name(1)},
      {sl_value_new_output(0), sl_value_output_name(0)},
      {sl_value_new_numbered(SL_VALUE_ATTRIB_SLOT, 2), "a2"},
      {sl_value_new_numbered(SL_VALUE_OUTPUT_SLOT, 1), "o1"},
      {sl_value_new_numbered(SL_VALUE_VIRTREG, 7), "v7"},
      {sl_value_new_numbered(SL_VALUE_SEMANTIC, 2), "semantic[2]"},
      {sl_value_new_local(5), "program.local[5]"},
      {sl_value_new_env(300), "program.env[300]"},
      {sl_value_new_undef(), "undef"},
      {sl_value_new_literal("abc"), "abc"},
      {sl_value_new_literal(long_literal.c_str()), long_literal},
      {sl_value_new_float(0.5f), "0.5"},
      {sl_value_new_float4(1, 2, 0.25f, -3), "{1.0, 2.0, 0.25, -3.0}"},
      {sl_value_new_uint4(1, 2, 3, 0xFFFFFFFFu), "{1, 2, 3, 4294967295}"},
      {sl_value_new_texture(3, 1), "texture[3]"},
      {sl_value_new_texref(2, 5), "texref[2,5]"},
      {sl_value_new_mask(r1, 0x9), "r1.xw"},
      {sl_value_new_scalar(r1, 1), "r1.y"},
      {sl_value_new_swizzle(r1, 3, 2, 1, 0), "r1.wzyx"},
      {sl_value_new_negate(component), "-program.local[40].z"},
  };
  // In a mask, bit 0 is x and bit 3 is w, so 0x9 prints as .xw. Selectors 0 to 3 map to x, y, z, w
  // in the same way, so 3, 2, 1, 0 prints as .wzyx.
  for (auto &c : cases) {
    ASSERT_NE(c.value, nullptr) << c.text;
    EXPECT_EQ(value_text(c.value), c.text);
    sl_value_unref(c.value);
  }
  EXPECT_EQ(value_text(nullptr), "");
  sl_value_unref(component);
  sl_value_unref(local);
}

TEST(CompilerValuePrint, InstructionsWithImmediatesAndLongOperands) {
  // Each SWZ immediate holds a selector, optionally combined with the negate flag: 1 with the flag
  // prints as -y, and the constant one with it as -1.
  sl_insn_struct *swz = sl_insn_new(SL_OP_SWZ);
  swz->dest = sl_value_new_reg(0);
  swz->src[0] = sl_value_new_reg(1);
  swz->imm[0] = 0;
  swz->imm[1] = 1 | SL_SWZ_NEGATE;
  swz->imm[2] = SL_SWZ_ZERO;
  swz->imm[3] = SL_SWZ_ONE | SL_SWZ_NEGATE;
  EXPECT_EQ(insn_text(swz), "SWZ r0, r1, x, -y, 0, -1;\n");
  sl_insn_free(swz);

  sl_insn_struct *tex = sl_insn_new(SL_OP_TEX_T);
  tex->dest = sl_value_new_reg(2);
  tex->src[0] = sl_value_new_numbered(SL_VALUE_ATTRIB_SLOT, 0);
  // The three immediates print in different forms: the first with a leading #, the second as a
  // bare number, the third as a texture unit.
  tex->imm[0] = 4;
  tex->imm[1] = 255;
  tex->imm[2] = 7;
  EXPECT_EQ(insn_text(tex), "TEX_T r2, a0, #4, 255, texture[7];\n");
  sl_insn_free(tex);

  sl_insn_struct *mask = sl_insn_new(SL_OP_MASK);
  mask->dest = sl_value_new_reg(3);
  mask->src[0] = sl_value_new_reg(4);
  mask->imm[0] = 200;
  EXPECT_EQ(insn_text(mask), "MASK r3, r4, 200;\n");
  sl_insn_free(mask);

  // Operands longer than the writer gathers at a time come out whole and in
  // order.
  const std::string a(200, 'a'), b(60, 'b'), c(300, 'c');
  // The printer writes each source that is set, whatever the opcode takes, so this MOV shows three
  // of them.
  sl_insn_struct *mov = sl_insn_new(SL_OP_MOV);
  mov->dest = sl_value_new_literal(a.c_str());
  mov->src[0] = sl_value_new_literal(b.c_str());
  mov->src[1] = sl_value_new_literal(c.c_str());
  mov->src[2] = sl_value_new_float4(0.5f, 1, 2, 3);
  EXPECT_EQ(insn_text(mov), "MOV " + a + ", " + b + ", " + c + ", {0.5, 1.0, 2.0, 3.0};\n");
  sl_insn_free(mov);

  // No operands, an opcode without a name.
  sl_insn_struct *bare = sl_insn_new(SL_OPCODE_COUNT);
  // The blank after the opcode is written even when no operand follows.
  EXPECT_EQ(insn_text(bare), "unknown ;\n");
  sl_insn_free(bare);
}
