// The per-target sequence over one kernel: an affine sampler transform
// feeding a texture read, a colour made of two locals, and a premultiplied
// result.
#include <bit>
#include <string>

#include "image/compiler/assembly/arb_writer.h"
#include "image/compiler/opencl/cl_transpose.h"
#include "image/compiler/optimize.h"
#include "image/compiler/ir/program_limits.h"
#include "tests/image/compiler/gl_context.h"
#include "tests/image/compiler/passes/pass_test.h"

namespace {

// Each part tests a different move. The AST depends only on a texture coordinate and locals, so it
// can go to the vertex program. The product of two locals is the same for all pixels and can go to
// the constant program. The rest needs the texel and stays in the fragment program.
const char *const kernel_body =
    "AST r0, fragment.texcoord[0], program.local[0], program.local[1];"
    "TEX r1, r0, texture[0], RECT;"
    "MUL r2, program.local[2], program.local[3];"
    "MUL r1, r1, r2;"
    "MULA result.color, r1;";

// Holds a kernel together with the variant compiled from it and frees both at the end of the test,
// also when an assertion returns early. Pointers from slot() belong to the variant and end with
// this object.
struct compiled {
  sl_kernel_struct *kernel = sl_kernel_new();
  sl_variant variant{};
  bool ok = false;

  explicit compiled(const sl_variant_key &key, const char *body = kernel_body) {
    kernel->program = body_program(body);
    // If the body does not parse, the compile call is skipped and ok stays false, so the tests
    // check ok before they look at a slot.
    ok = kernel->program && sl_kernel_compile_variant(kernel, &key, &variant);
  }
  ~compiled() {
    sl_variant_free(&variant);
    sl_kernel_free(kernel);
  }
  // Gives null for a program that the variant does not have.
  sl_program_struct *slot(int s) const { return variant.programs[s]; }
};

sl_variant_key key_for(uint32_t target, uint32_t max_locals, uint8_t max_texcoords) {
  sl_variant_key key{};
  // The target takes the low 20 bits and the limit on locals the bits above. For 0x10011 and 16
  // locals the word is 0x1010011.
  key.target = target | (max_locals << 20);
  key.version = 1;
  key.max_texcoords = max_texcoords;
  return key;
}

// The kernel uses locals 0 to 3, so the hoisted product goes to the next free one, local 4.
const char *const constant_program = "MUL program.local[4], program.local[2], program.local[3];";
// The coordinate now comes from texcoord[1], which the vertex program fills, since texcoord[0]
// already carries the untransformed one. The MULA is written out as a multiplication of xyz by w,
// with alpha left as it was.
const char *const fragment_program =
    "TEX r0, fragment.texcoord[1], texture[0], RECT; MUL r0, r0, program.local[4]; MUL r0.xyz, r0, r0.w;"
    "MOV result.color, r0;";

// The vertex part where AST lowers to DP2H (the software and OpenCL
// families).
const char *const dot_product_vertex_program =
    "DP2H r0.x, vertex.texcoord[0], program.local[0]; DP2H r0.y, vertex.texcoord[0], program.local[1];"
    "MOV result.texcoord[1], r0;";

}  // namespace

// Here the AST becomes SWZ and DPH. DPH adds the w of its second operand to a three-component dot
// product, so z is set to 0 first to leave x * a.x + y * a.y + a.w for a local a.
TEST(CompilerVariant, ArbFragmentTarget) {
  compiled c(key_for(0x10011, 16, 8));
  ASSERT_TRUE(c.ok);
  // Four locals from the kernel and one for the hoisted product.
  EXPECT_EQ(c.variant.locals, 5);
  EXPECT_TRUE(same_program(c.slot(SL_VARIANT_CONSTANT), constant_program));
  EXPECT_TRUE(same_program(c.slot(SL_VARIANT_VERTEX),
                           "SWZ r1, vertex.texcoord[0], x, y, 0, 0; DPH r0.x, r1, program.local[0];"
                           "DPH r0.y, r1, program.local[1]; MOV result.texcoord[1], r0;"));
  EXPECT_TRUE(same_program(c.slot(SL_VARIANT_FRAGMENT), fragment_program));
  // The low slot is filled only when the output is split.
  EXPECT_EQ(c.slot(SL_VARIANT_FRAGMENT_LOW), nullptr);
  EXPECT_EQ(c.slot(SL_VARIANT_CONSTANT)->target, 0x10014u);
  EXPECT_EQ(c.slot(SL_VARIANT_VERTEX)->target, SL_TARGET_ARBVP);
  EXPECT_EQ(c.slot(SL_VARIANT_FRAGMENT)->target, SL_TARGET_ARBFP);
  // Once the coordinate and the product are computed elsewhere, one register is enough for the
  // read and both multiplications.
  EXPECT_EQ(c.slot(SL_VARIANT_FRAGMENT)->reg_count, 1);
  EXPECT_EQ(c.slot(SL_VARIANT_VERTEX)->reg_count, 2);
  for (int s = 0; s < 4; s++)
    if (c.slot(s)) {
      EXPECT_EQ(c.slot(s)->version, 1u);
    }
  // The kernel's own program is untouched.
  EXPECT_TRUE(same_program(c.kernel->program, kernel_body));
}

// The same split into three programs as for the ARB target, with the same constant and fragment
// text. Only the vertex part differs, because DP2H takes two components and needs no SWZ to clear
// z.
TEST(CompilerVariant, SoftwareTarget) {
  compiled c(key_for(0x10040, 64, 12));
  ASSERT_TRUE(c.ok);
  EXPECT_TRUE(same_program(c.slot(SL_VARIANT_CONSTANT), constant_program));
  EXPECT_TRUE(same_program(c.slot(SL_VARIANT_VERTEX), dot_product_vertex_program));
  EXPECT_TRUE(same_program(c.slot(SL_VARIANT_FRAGMENT), fragment_program));
  EXPECT_EQ(c.slot(SL_VARIANT_FRAGMENT)->target, SL_TARGET_JXSW);
  EXPECT_EQ(c.slot(SL_VARIANT_VERTEX)->target, 0x10042u);
}

TEST(CompilerVariant, SoftwareTargetReorders) {
  // Depth reordering: the deeper operand's computation comes first, and
  // work the output does not use is dropped before optimisation.
  compiled c(key_for(0x10040, 0, 0),
             "TEX r0, fragment.texcoord[0], texture[0], 2D; TEX r1, fragment.texcoord[1], texture[1], 2D;"
             "ADD r2, r1, r1; MUL r3, r2, r2; ADD result.color, r0, r3;");
  // The chain behind r3 is a read, an ADD and a MUL, three deep, against one read for r0. It
  // therefore moves to the front although r0 is the first operand, and two registers do for the
  // whole program.
  ASSERT_TRUE(c.ok);
  EXPECT_TRUE(same_program(c.slot(SL_VARIANT_FRAGMENT),
                           "TEX r1, fragment.texcoord[1], texture[1], 2D; ADD r0, r1, r1; MUL r1, r0, r0;"
                           "TEX r0, fragment.texcoord[0], texture[0], 2D; ADD result.color, r0, r1;"));
}

// The constant and vertex programs are compared with fixed texts. The fragment program is compared
// with the result of running the four-pixel rewrite on the plain fragment text, so this test
// checks the steps around that rewrite and not its details.
TEST(CompilerVariant, OpenCLTarget) {
  compiled c(key_for(0x10401, 64, 8));
  ASSERT_TRUE(c.ok);
  EXPECT_TRUE(same_program(c.slot(SL_VARIANT_CONSTANT), constant_program));
  EXPECT_TRUE(same_program(c.slot(SL_VARIANT_VERTEX), dot_product_vertex_program));
  const sl_program_struct *four = c.slot(SL_VARIANT_FRAGMENT);
  ASSERT_NE(four, nullptr);
  EXPECT_EQ(four->target, SL_TARGET_OPENCL_CPU);
  EXPECT_EQ(four->version, 1u);
  // A hoisted vertex part, read by work-group.
  EXPECT_EQ(four->options & (SL_OPTION_CL_VERTEX_PART | SL_OPTION_CL_GROUP_READ),
            SL_OPTION_CL_VERTEX_PART | SL_OPTION_CL_GROUP_READ);
  // The fragment slot holds the four-pixel form of the plain fragment
  // program, rewritten with the variant's options (work-group reads change
  // how the texture read is written).
  EXPECT_EQ(four->pixels_per_vector, 4);
  sl_program_struct *plain = body_program(fragment_program, SL_TARGET_OPENCL_CPU);
  ASSERT_NE(plain, nullptr);
  plain->version = 1;
  // The options must be copied before the rewrite, because they change its result.
  plain->options = four->options;
  sl_program_struct *want = sl_cl_transpose_program(plain);
  sl_program_free(plain);
  ASSERT_NE(want, nullptr);
  EXPECT_EQ(insns_text(four->insns), insns_text(want->insns));
  EXPECT_EQ(four->reg_count, want->reg_count);
  // The rewrite must also carry the options over to the new program.
  EXPECT_EQ(four->options, want->options);
  sl_program_free(want);
}

TEST(CompilerVariant, OpenCLTargetRefusesWhatTheFourPixelFormCannotExpress) {
  // A discard has no four-pixel form: the variant fails, empty, so the
  // caller falls back; the GPU family keeps its one-pixel program.
  const char *body = "TEX r0, fragment.texcoord[0], texture[0], 2D; KIL r0; MOV result.color, r0;";
  // The failure is expected to print a message. Capturing starts before the compile and ends right
  // after it, so the message is checked and does not clutter the test log.
  testing::internal::CaptureStderr();
  compiled cpu(key_for(SL_TARGET_OPENCL_CPU, 0, 0), body);
  EXPECT_NE(testing::internal::GetCapturedStderr(), "");
  EXPECT_FALSE(cpu.ok);
  // After a failure no slot may keep a half-finished program, not even one compiled before the
  // fragment part.
  for (int s = 0; s < 4; s++) EXPECT_EQ(cpu.slot(s), nullptr);
  compiled gpu(key_for(SL_TARGET_OPENCL_GPU, 0, 0), body);
  ASSERT_TRUE(gpu.ok);
  EXPECT_NE(gpu.slot(SL_VARIANT_FRAGMENT)->pixels_per_vector, 4);
}

// With limits of 0 for locals and texture coordinates there is no room for hoisted values. The
// affine transform and the product of locals then stay in the fragment program, and the count of
// locals stays at 4.
TEST(CompilerVariant, WithoutHoistingTheCopyIsTheFragmentProgram) {
  compiled c(key_for(0x10011, 0, 0));
  ASSERT_TRUE(c.ok);
  EXPECT_EQ(c.slot(SL_VARIANT_VERTEX), nullptr);
  EXPECT_EQ(c.slot(SL_VARIANT_CONSTANT), nullptr);
  EXPECT_EQ(c.variant.locals, 4);
  EXPECT_TRUE(same_program(c.slot(SL_VARIANT_FRAGMENT),
                           "SWZ r1, fragment.texcoord[0], x, y, 0, 0; DPH r0.x, r1, program.local[0];"
                           "DPH r0.y, r1, program.local[1]; MOV r1, r0; TEX r0, r1, texture[0], RECT;"
                           "MUL r1, program.local[2], program.local[3]; MUL r0, r0, r1; MUL r0.xyz, r0, r0.w;"
                           "MOV result.color, r0;"));
}

TEST(CompilerVariant, RenderTargetRewrites) {
  sl_variant_key key = key_for(0x10011, 0, 0);
  // Both masks select texture[0], so one read goes through both rewrites and their order becomes
  // visible.
  key.scale_bias_b_units = 1;
  key.opaque_units = 1;
  key.output_flags = SL_VARIANT_SPLIT_OUTPUT;
  compiled c(key, "TEX_SAT r0, fragment.texcoord[0], texture[0], 2D; MOV result.color, r0;");
  ASSERT_TRUE(c.ok);
  // The texel is stored as value * 4 - 1.004002; the alpha is 1 (the
  // opaque rewrite runs first, so its move follows the map); the output is
  // split into its high and low bytes.
  EXPECT_TRUE(same_program(c.slot(SL_VARIANT_FRAGMENT),
                           "TEX r0, fragment.texcoord[0], texture[0], 2D; MAD_SAT r0, r0, 4, -1.004002; MOV r0.w, 1;"
                           "MUL r0, r0, 256; FLR r0, r0; MUL result.color, r0, 0.00392156886;"));
  // Both halves start with the same three instructions and differ only in how they cut the scaled
  // value: FLR with 1/255 for the high part, FRC with 256/255 for the low one.
  EXPECT_TRUE(same_program(c.slot(SL_VARIANT_FRAGMENT_LOW),
                           "TEX r0, fragment.texcoord[0], texture[0], 2D; MAD_SAT r0, r0, 4, -1.004002; MOV r0.w, 1;"
                           "MUL r0, r0, 256; FRC r0, r0; MUL result.color, r0, 1.00392163;"));
  // Instruction 1 is the MAD_SAT; its third source holds the bias, which must be exact to the bit.
  EXPECT_EQ(std::bit_cast<uint32_t>(insn_at(c.slot(SL_VARIANT_FRAGMENT), 1)->src[2]->f), 0xBF808323u);
}

// The compile has to report failure for a kernel without a program and leave the zeroed variant
// with null in each slot.
TEST(CompilerVariant, KernelWithoutProgram) {
  sl_kernel_struct *k = sl_kernel_new();
  sl_variant v{};
  sl_variant_key key = key_for(0x10011, 8, 8);
  EXPECT_FALSE(sl_kernel_compile_variant(k, &key, &v));
  for (sl_program_struct *p : v.programs) EXPECT_EQ(p, nullptr);
  sl_kernel_free(k);
}

// Takes compiled variants through the limit check and the assembler and loads them into the OpenGL
// driver, which shows that the text is valid beyond matching an expected string. Without a usable
// context the test is skipped.
TEST(CompilerVariantGL, ArbProgramsFitAndLoad) {
  gl_context &context = gl_context::get();
  if (!context.ok()) GTEST_SKIP() << "OpenGL unavailable: " << context.problem();
  const gl_arb &gl = context.gl();
  int32_t fragment_limits[SL_LIMIT_COUNT], vertex_program_limits[SL_LIMIT_COUNT];
  driver_limits(gl, fragment_limits);
  vertex_limits(gl, vertex_program_limits);
  sl_variant_key split = key_for(0x10011, 0, 0);
  split.scale_bias_b_units = 1;
  split.opaque_units = 1;
  split.output_flags = SL_VARIANT_SPLIT_OUTPUT;
  split.linear_units = 1;
  // The three keys cover hoisting, no hoisting, and the longest form, with the linear filter, the
  // scale and bias, the opaque alpha and a split output together.
  sl_variant_key keys[] = {key_for(0x10011, 16, 8), key_for(0x10011, 0, 0), split};
  for (const sl_variant_key &key : keys) {
    compiled c(key);
    ASSERT_TRUE(c.ok);
    // The constant slot is left out, as it is neither a vertex nor a fragment program and has no
    // GL target to load into.
    for (int s : {SL_VARIANT_VERTEX, SL_VARIANT_FRAGMENT, SL_VARIANT_FRAGMENT_LOW}) {
      const sl_program_struct *p = c.slot(s);
      if (!p) continue;
      bool vertex = s == SL_VARIANT_VERTEX;
      // Vertex and fragment programs have separate limits in the driver, so each is checked and
      // assembled with its own.
      const int32_t *limits = vertex ? vertex_program_limits : fragment_limits;
      SCOPED_TRACE(program_text(p));
      EXPECT_TRUE(sl_program_check_limits(p, limits));
      heap_text text(sl_program_assemble(p, limits, "2024 The Helvin Authors"));
      ASSERT_NE(text.text, nullptr);
      std::string message;
      // Here -1 means that the driver found no error position in the text; anything else fails
      // with the driver's message and the program.
      EXPECT_EQ(load(gl, text.str(), &message, vertex ? GL_VERTEX_PROGRAM_ARB : GL_FRAGMENT_PROGRAM_ARB), -1)
          << message << "\n" << text.str();
    }
  }
}

// The same body is compiled for two targets, and only the order of the instructions tells whether
// the grouping ran.
TEST(CompilerVariant, OnlyArbFragmentTargetsAreGrouped) {
  const char *body =
      "TEX r0, fragment.texcoord[0], texture[0], 2D; ADD r1, fragment.texcoord[1], fragment.texcoord[2];"
      "TEX r2, r1, texture[1], 2D; ADD result.color, r0, r2;";
  compiled arb(key_for(0x10011, 0, 0), body);
  compiled engine(key_for(0x10021, 0, 0), body);
  ASSERT_TRUE(arb.ok && engine.ok);
  // Grouped: the coordinate's computation moves above the first read (and
  // the peephole pass then sinks the read at an interpolated coordinate).
  EXPECT_TRUE(same_program(arb.slot(SL_VARIANT_FRAGMENT),
                           "ADD r0, fragment.texcoord[1], fragment.texcoord[2]; TEX r1, r0, texture[1], 2D;"
                           "TEX r0, fragment.texcoord[0], texture[0], 2D; ADD result.color, r0, r1;"));
  // Without the grouping the ADD stays between the two reads. Only the registers change: r1 is
  // free after its last use as a coordinate, so the second read writes it again.
  EXPECT_TRUE(same_program(engine.slot(SL_VARIANT_FRAGMENT),
                           "TEX r0, fragment.texcoord[0], texture[0], 2D; ADD r1, fragment.texcoord[1], fragment.texcoord[2];"
                           "TEX r1, r1, texture[1], 2D; ADD result.color, r0, r1;"));
}

TEST(CompilerVariantGL, VertexProgramsKeepEX2AndLG2) {
  gl_context &context = gl_context::get();
  if (!context.ok()) GTEST_SKIP() << "OpenGL unavailable: " << context.problem();
  sl_program_struct *p = body_program(
      "EX2 r0.x, vertex.color.x; LG2 r0.y, vertex.color.y; LRP r1, vertex.color, vertex.texcoord[0], r0;"
      "MOV result.texcoord[0], r1;",
      SL_TARGET_ARBVP);
  ASSERT_NE(p, nullptr);
  // The body writes no result.position, so the program relies on the fixed transform for the
  // position, which this flag asks for.
  p->flags |= SL_FLAG_POSITION_INVARIANT;
  sl_program_optimize(p);
  heap_text text(sl_program_assemble(p, nullptr, nullptr));
  // The assembled text does not depend on the program, which can be freed before the text is
  // searched and loaded.
  sl_program_free(p);
  ASSERT_NE(text.text, nullptr);
  EXPECT_NE(text.str().find("EX2 "), std::string::npos) << text.str();
  std::string message;
  EXPECT_EQ(load(context.gl(), text.str(), &message, GL_VERTEX_PROGRAM_ARB), -1) << message << "\n" << text.str();
}
