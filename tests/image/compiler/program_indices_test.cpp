// Indices that a program names must lie inside their tables, whether the
// program is read from text or built in memory.
#include <gtest/gtest.h>

#include <string>

#include "image/compiler/assembly/arb_writer.h"
#include "image/compiler/optimize.h"
#include "image/compiler/ir/program_limits.h"
#include "image/compiler/ir/register_tables.h"
#include "image/compiler/ir/target.h"
#include "tests/image/compiler/compiler_test_util.h"
#include "tests/image/compiler/read_program.h"

namespace {

// Checks that the reader, the index check, the writer and the variant compiler agree on where each
// index table ends. Program texts go through fp() and read_program(), which must fail with the
// line and the kind of index. Programs built in memory go through one_insn() and
// sl_program_check_indices(), which must name the kind. The limits come from the table returned
// here for the ARBFP target or from constants, so the cases follow a changed limit by themselves.
const int32_t *bounds() { return sl_program_index_limits(SL_TARGET_ARBFP); }

std::string fp(const std::string &line) { return "!!ARBfp1.0\nTEMP r0;\n" + line + "\nEND\n"; }

// A program of one instruction whose source is v (the reference is taken).
sl_program_struct *one_insn(sl_value_struct *v, uint32_t opcode = SL_OP_MOV) {
  sl_program_struct *p = sl_program_new();
  p->target = SL_TARGET_ARBFP;
  sl_insn_struct *i = sl_insn_new(opcode);
  // The destination is a plain colour output, so the source is the index under test.
  i->dest = sl_value_new_output(SL_OUTPUT_COLOR);
  i->src[0] = v;
  p->insns = x_list_append_(p->insns, i, nullptr);
  return p;
}

}  // namespace

TEST(CompilerProgramIndices, HostileIndicesAreRefusedWithTheirLine) {
  // Each index would wrap or run past its table; the reader used to take
  // them and the writer printed program.local[-1] back.
  const struct {
    // Some of these numbers look harmless once cut to 32 bits: 4294967296 becomes 0, a valid
    // matrix row, and 4294967295 becomes -1. The range therefore has to be judged before the
    // number is narrowed.
    const char *line;
    const char *error;
  } cases[] = {
      {"MOV r0, program.local[4294967295];", "3: local index out of range"},
      {"MOV r0, program.local[-1];", "3: local index out of range"},
      {"MOV r0, fragment.texcoord[2147483647];", "3: texture coordinate out of range"},
      {"TEX r0, fragment.texcoord[0], texture[99999999], 2D;", "3: texture unit out of range"},
      {"MOV r0, program.env[-5];", "3: environment index out of range"},
      {"MOV r0, state.matrix.mvp.row[4294967296];", "3: index out of range"},
      {"PARAM c = program.local[999999999999999999999999];", "3: local index out of range"},
  };
  for (const auto &c : cases) {
    std::string error;
    sl_program_struct *p = read_program(fp(c.line), &error);
    EXPECT_EQ(p, nullptr) << c.line;
    EXPECT_EQ(error, c.error) << c.line;
    // EXPECT_EQ carries on after a failure, so a program that was wrongly accepted still gets
    // released here.
    sl_program_free(p);
  }
}

TEST(CompilerProgramIndices, EachIndexKindAtItsBoundAndOnePast) {
  const int32_t locals = bounds()[SL_LIMIT_LOCALS], units = bounds()[SL_LIMIT_TEXUNITS];
  const int32_t coords = bounds()[SL_LIMIT_TEXCOORDS];
  const struct {
    const char *pattern;  // %d: the index
    int32_t limit;
    const char *error;
  } kinds[] = {
      {"MOV r0, program.local[%d];", locals, "3: local index out of range"},
      {"MOV r0, program.env[%d];", SL_PROGRAM_ENV_LIMIT, "3: environment index out of range"},
      {"TEX r0, fragment.texcoord[0], texture[%d], 2D;", units, "3: texture unit out of range"},
      {"MOV r0, fragment.texcoord[%d];", coords, "3: texture coordinate out of range"},
      {"MOV r0, vertex.texcoord[%d];", coords, "3: texture coordinate out of range"},
      {"MOV result.texcoord[%d], r0;", coords, "3: texture coordinate out of range"},
  };
  for (const auto &k : kinds) {
    char line[128];
    // The last valid index is limit - 1. It has to pass the reader, the index check and the
    // writer, which shows that the check is not one too strict.
    snprintf(line, sizeof line, k.pattern, k.limit - 1);
    std::string error;
    sl_program_struct *last = read_program(fp(line), &error);
    EXPECT_NE(last, nullptr) << line << ": " << error;
    EXPECT_TRUE(sl_program_check_indices(last, nullptr)) << line;
    heap_text written(sl_program_assemble(last, nullptr, nullptr));
    EXPECT_NE(written.text, nullptr) << line;
    sl_program_free(last);
    snprintf(line, sizeof line, k.pattern, k.limit);
    // The same error string serves again, because read_program() overwrites it on each call, with
    // "" when there is no error text.
    sl_program_struct *past = read_program(fp(line), &error);
    EXPECT_EQ(past, nullptr) << line;
    EXPECT_EQ(error, k.error) << line;
    sl_program_free(past);
  }
}

TEST(CompilerProgramIndices, ProgramsBuiltInMemoryAreCheckedByKind) {
  const int32_t locals = bounds()[SL_LIMIT_LOCALS], units = bounds()[SL_LIMIT_TEXUNITS];
  const struct {
    // The lambdas capture nothing, so they convert to this plain function pointer. Texture
    // references have two rows, one for the unit and one for the coordinate set, each with the
    // other index held at 0.
    sl_value_struct *(*make)(int32_t);
    int32_t limit;
    const char *kind;
  } kinds[] = {
      {[](int32_t n) { return sl_value_new_local(n); }, locals, "local"},
      {[](int32_t n) { return sl_value_new_env(n); }, SL_PROGRAM_ENV_LIMIT, "environment value"},
      {[](int32_t n) { return sl_value_new_attrib(n); }, bounds()[SL_LIMIT_ATTRIBS], "attribute"},
      {[](int32_t n) { return sl_value_new_param(n); }, SL_PARAM_TABLE_SIZE, "state parameter"},
      {[](int32_t n) { return sl_value_new_texture(static_cast<uint32_t>(n), 0); }, units, "texture unit"},
      {[](int32_t n) { return sl_value_new_texref(static_cast<uint32_t>(n), 0); }, units, "texture unit"},
      {[](int32_t n) { return sl_value_new_texref(0, static_cast<uint32_t>(n)); }, bounds()[SL_LIMIT_TEXCOORDS],
       "texture coordinate"},
  };
  for (const auto &k : kinds) {
    // For the makers that take unsigned numbers, -1 arrives as 4294967295 and must be refused just
    // the same.
    for (int32_t n : {k.limit - 1, k.limit, -1}) {
      // Under a swizzle too: the base of a wrapper chain is what counts.
      sl_value_struct *v = k.make(n);
      // The wrapper must exist before the test drops its own reference to v. After that the
      // program owns the whole chain through its instruction.
      sl_value_struct *wrapped = sl_value_new_swizzle(v, 3, 2, 1, 0);
      sl_value_unref(v);
      sl_program_struct *p = one_insn(wrapped);
      const char *what = nullptr;
      bool inside = n >= 0 && n < k.limit;
      EXPECT_EQ(sl_program_check_indices(p, &what), inside) << k.kind << " " << n;
      if (!inside) {
        EXPECT_STREQ(what, k.kind) << n;
        // No writer and no back end takes such a program.
        EXPECT_EQ(sl_program_assemble(p, nullptr, nullptr), nullptr) << k.kind;
        sl_kernel_struct *kernel = sl_kernel_new();
        // The kernel gets a copy, so that freeing the kernel and freeing p release separate
        // programs.
        kernel->program = sl_program_copy(p);
        sl_variant_key key{};
        key.target = SL_TARGET_ARBFP;
        sl_variant variant;
        EXPECT_FALSE(sl_kernel_compile_variant(kernel, &key, &variant)) << k.kind;
        sl_variant_free(&variant);
        sl_kernel_free(kernel);
      }
      sl_program_free(p);
    }
  }
  // Texture-coordinate sets of attributes and outputs count on their own.
  sl_program_struct *coord = one_insn(sl_value_new_attrib(SL_ATTRIB_FRAGMENT_TEXCOORD0 + SL_TEXCOORD_SETS - 1));
  EXPECT_TRUE(sl_program_check_indices(coord, nullptr));
  sl_program_free(coord);
}
