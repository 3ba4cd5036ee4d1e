/*
 * Compares the OpenCL C text written for single operands and whole instructions with exact
 * expected strings; no kernel is built or run, so no device is needed. Operands are made by hand
 * and printed directly, while instructions are read from ARB text, optionally edited, given a
 * target and a vector width, checked for writability and then emitted. Both paths collect their
 * output through one stream helper. Since the comparison is by character, a change of spacing or
 * parentheses in the writer fails here even if the meaning stays the same. The refusal tests stop
 * at the writability check and emit nothing.
 */
#include "image/compiler/opencl/cl_statements.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "image/compiler/opencl/cl_value_print.h"
#include "image/compiler/ir/target.h"
#include "tests/image/compiler/compiler_test_util.h"
#include "tests/image/compiler/read_program.h"
#include "toolkit/stream.h"

namespace {

// Runs a printer on a fresh stream and returns what it wrote. The finished buffer passes to
// heap_text, and a null buffer becomes "", so a printer that writes nothing can be compared with
// an empty string.
template <class F>
std::string printed(F print) {
  x_stream_struct s;
  x_stream_init(&s);
  print(&s);
  heap_text t(x_stream_finish(&s));
  return t.text ? t.text : "";
}

// Holds a value made for a test.
struct value {
  sl_value_struct *v;
  // Takes over the caller's reference; the destructor drops exactly that one. A value built on
  // another one is held separately, so each holder accounts for its own reference.
  explicit value(sl_value_struct *made) : v(made) {}
  ~value() { sl_value_unref(v); }
  value(const value &) = delete;
  value &operator=(const value &) = delete;
};

// The statements of a program body written for a target; edit may change
// the program first (operands and immediates the reader has no notation
// for).
std::string statements(const std::string &body, uint32_t target = SL_TARGET_OPENCL_CPU, int pixels_per_vector = 0,
                       bool vertex = false, int mode = SL_CL_MODE_PROGRAM,
                       const std::function<void(sl_program_struct *)> &edit = nullptr) {
  std::string error;
  sl_program_struct *p = read_program("!!ARBfp1.0\n" + body + "END\n", &error);
  EXPECT_NE(p, nullptr) << error;
  // gtest's ASSERT macros need a function returning void, so a failed read is recorded by the
  // EXPECT above and left by this return.
  if (!p) return "";
  // The edit comes before the check and the writer, so both see the changed instruction.
  if (edit) edit(p);
  p->target = target;
  p->pixels_per_vector = static_cast<uint8_t>(pixels_per_vector);
  // A nonzero width also selects the row-loop rules of the check. The final false leaves out the
  // report on stderr that Refusals asks for with true. A failed check is recorded, but the text is
  // still emitted.
  EXPECT_TRUE(sl_cl_program_writable_p(p, pixels_per_vector != 0, vertex, false)) << body;
  sl_cl_index_summary summary{};
  // The indent of two spaces passed here is the one each expected statement starts with.
  std::string out = printed([&](x_stream_struct *s) { sl_emit_instructions(s, p, &summary, "  ", vertex, mode); });
  sl_program_free(p);
  return out;
}

// Gives the answer of the check alone, for the processor target. row_loop sets both the argument
// and the matching width of 4, so the two cannot disagree.
bool writable(const std::string &body, bool row_loop = false, bool vertex = false,
              const std::function<void(sl_program_struct *)> &edit = nullptr) {
  std::string error;
  sl_program_struct *p = read_program("!!ARBfp1.0\n" + body + "END\n", &error);
  EXPECT_NE(p, nullptr) << error;
  if (!p) return false;
  if (edit) edit(p);
  p->target = SL_TARGET_OPENCL_CPU;
  p->pixels_per_vector = row_loop ? 4 : 0;
  bool ok = sl_cl_program_writable_p(p, row_loop, vertex, false);
  sl_program_free(p);
  return ok;
}

}  // namespace

TEST(CompilerCLValues, WholeAndForLanes) {
  // Locals are destroyed in reverse order, so values that wrap others (scalar, swizzle, negated,
  // masked) are released before the ones they were made from.
  value reg(sl_value_new_reg(3)), texcoord(sl_value_new_attrib(22)), local(sl_value_new_local(2));
  value out(sl_value_new_output(7)), half(sl_value_new_float(0.5f)), quarter(sl_value_new_float4(0.25f, 1, -2, 3));
  value slot(sl_value_new_numbered(SL_VALUE_PARAM_SLOT, 4)), out_slot(sl_value_new_numbered(SL_VALUE_OUTPUT_SLOT, 0));
  value scalar(sl_value_new_scalar(slot.v, 2)), swizzle(sl_value_new_swizzle(reg.v, 3, 2, 1, 0));
  value negated(sl_value_new_negate(swizzle.v)), neg_scalar(sl_value_new_negate(scalar.v));
  value masked(sl_value_new_mask(reg.v, 5));
  // lanes is a bit mask: x = 1, y = 2, z = 4, w = 8, so 6 means yz. For a swizzle the lanes select
  // from its own order: wzyx read for yz gives components 2 and 1, "r3.zy". A negated swizzle is
  // instead printed whole with the lanes after it, "-r3.wzyx.xy". The mask 5 keeps x and z, hence
  // "r3.xz" for a two-lane read. Modes 1 and 2 turn the input coordinate into the start and the
  // end of the row.
  struct {
    const sl_value_struct *v;
    uint32_t lanes;
    int mode;
    const char *want;
  } cases[] = {
      {reg.v, 15, 0, "r3"},
      {reg.v, 3, 0, "r3.xy"},
      {texcoord.v, 15, 0, "f1"},
      {texcoord.v, 4, 0, "f1.z"},
      {texcoord.v, 15, 1, "loc_start"},
      {texcoord.v, 3, 2, "loc_end.xy"},
      {local.v, 8, 0, "l2.w"},
      {slot.v, 7, 0, "p4.xyz"},
      {out_slot.v, 15, 0, "o0"},
      // A float read by fewer than four lanes is one literal, by four a
      // float4 of four copies.
      {half.v, 3, 0, "0x1p-1f"},
      {half.v, 15, 0, "(float4)( 0x1p-1f, 0x1p-1f, 0x1p-1f, 0x1p-1f )"},
      {quarter.v, 15, 0, "(float4)( 0x1p-2f, 0x1p+0f, -0x1p+1f, 0x1.8p+1f )"},
      {quarter.v, 6, 0, "(float2)( 0x1p+0f, -0x1p+1f)"},
      {quarter.v, 8, 0, "0x1.8p+1f"},
      {scalar.v, 15, 0, "p4.zzzz"},
      {scalar.v, 2, 0, "p4.z"},
      {swizzle.v, 15, 0, "r3.wzyx"},
      {swizzle.v, 6, 0, "r3.zy"},
      {negated.v, 15, 0, "-r3.wzyx"},
      {negated.v, 3, 0, "-r3.wzyx.xy"},
      {neg_scalar.v, 3, 0, "-p4.zz"},
      {masked.v, 3, 0, "r3.xz"},
  };
  // Each case prints through the call that is told which lanes the reader needs; the calls after
  // the loop have no such argument.
  for (const auto &c : cases)
    EXPECT_EQ(printed([&](x_stream_struct *s) { sl_stream_print_cl_value_for_mask(s, c.v, c.lanes, c.mode); }),
              c.want);
  // Written whole.
  EXPECT_EQ(printed([&](x_stream_struct *s) { sl_stream_print_cl_value(s, out.v, 1); }), "f1_start");
  EXPECT_EQ(printed([&](x_stream_struct *s) { sl_stream_print_cl_value(s, out.v, 2); }), "f1_end");
  EXPECT_EQ(printed([&](x_stream_struct *s) { sl_stream_print_cl_value(s, negated.v, 0); }), "-r3.wzyx");
  EXPECT_EQ(printed([&](x_stream_struct *s) { sl_stream_print_cl_value(s, masked.v, 0); }), "r3.xz");
  // 9 = 1 + 8, the x and w bits.
  EXPECT_EQ(printed([&](x_stream_struct *s) { sl_stream_print_mask(s, 9); }), ".xw");
  // Constants the hexadecimal notation has no digits for.
  EXPECT_EQ(printed([](x_stream_struct *s) { sl_stream_print_cl_float(s, INFINITY); }), "INFINITY");
  EXPECT_EQ(printed([](x_stream_struct *s) { sl_stream_print_cl_float(s, -INFINITY); }), "(-INFINITY)");
  EXPECT_EQ(printed([](x_stream_struct *s) { sl_stream_print_cl_float(s, std::nanf("")); }), "NAN");
}

// A destination's lanes decide how wide the operands are printed: a plain register gives 15, the
// mask 6 stays 6, and component 3 becomes 1 << 3 = 8.
TEST(CompilerCLValues, DestinationLanes) {
  value reg(sl_value_new_reg(1)), masked(sl_value_new_mask(reg.v, 6)), scalar(sl_value_new_scalar(reg.v, 3));
  EXPECT_EQ(sl_cl_destination_lanes(reg.v), 15u);
  EXPECT_EQ(sl_cl_destination_lanes(masked.v), 6u);
  EXPECT_EQ(sl_cl_destination_lanes(scalar.v), 8u);
  EXPECT_EQ(printed([&](x_stream_struct *s) { sl_stream_print_cl_mask_for_destination(s, masked.v, 0); }), ".yz");
  // A destination written in full needs no suffix.
  EXPECT_EQ(printed([&](x_stream_struct *s) { sl_stream_print_cl_mask_for_destination(s, reg.v, 0); }), "");
}

// Argument order differs between the two languages. CMP takes its second operand where the first
// is negative, while OpenCL's select returns its second argument where the condition holds, so r3
// comes before r2. In the same way LRP's r1*r2 + (1-r1)*r3 becomes mix(r3, r2, r1). The space in
// "r1- -r2" matters: without it the two signs would form the decrement operator.
TEST(CompilerCLStatements, OnePixelStatements) {
  struct {
    // One instruction over r0 to r3. Its write mask sets the width of the expected text: fract
    // needs a pointer to a vector of the same width, hence unused_float2 for .xy and unused_float3
    // for .xyz.
    const char *insn;
    const char *cpu;
    // The targets differ in a few functions: the device text uses mad and the native_ forms where
    // the processor text has a plain product and sum and the half_ forms.
    const char *gpu;  // null: as on the processor
  } cases[] = {
      {"MAD_SAT r0, r1, r2, r3;", "  r0 = clamp(r1*r2 + r3, 0.0f, 1.0f);\n", "  r0 = clamp(mad(r1,r2,r3), 0.0f, 1.0f);\n"},
      {"ADD r0.xy, r1, -r2;", "  r0.xy = r1.xy+ -r2.xy;\n", nullptr},
      {"SUB r0, r1, -r2;", "  r0 = r1- -r2;\n", nullptr},
      {"MUL r0.w, r1.x, 0.5;", "  r0.w = r1.x*0x1p-1f;\n", nullptr},
      {"RSQ r0.x, r1.y;", "  r0.x = half_rsqrt(r1.y);\n", "  r0.x = native_rsqrt(r1.y);\n"},
      {"POW r0, r1.x, r2.y;", "  r0 = half_powr(r1.xxxx, r2.yyyy);\n", "  r0 = native_powr(r1.xxxx, r2.yyyy);\n"},
      {"LRP r0, r1, r2, r3;", "  r0 = mix(r3,r2, r1);\n", nullptr},
      {"CMP r0.z, r1, r2, r3;", "  r0.z = select(r3.z,r2.z, isless(r1.z, 0.0f));\n", nullptr},
      {"SGE r0, r1, r2;", "  r0 = select(false_vector, true_vector, isgreaterequal(r1,r2));\n", nullptr},
      {"SLT r0.xy, r1, r2;", "  r0.xy = select(false_vector.xy, true_vector.xy, isless(r1.xy,r2.xy));\n", nullptr},
      {"FRC r0.xy, r1;", "  r0.xy = fract(r1.xy, &unused_float2);\n", nullptr},
      {"FRC r0.xyz, r1;", "  r0.xyz = fract(r1.xyz, &unused_float3);\n", nullptr},
      {"DP3 r0, r1, r2;", "  r0 = dot(r1.xyz,r2.xyz);\n", nullptr},
      {"DPH r0.x, r1, r2;", "  r0.x = dot(r1.xyz,r2.xyz) + r2.w;\n", nullptr},
      {"DP4 r0, r1, r2;", "  r0 = dot(r1,r2);\n", nullptr},
      {"XPD r0.xyz, r1, r2;", "  r0.xyz = (cross(r1,r2)).xyz;\n", nullptr},
      {"SWZ r0, r1, w, -x, 0, -1;", "  r0 = (float4)( r1.w, -r1.x, 0.0f, -1.0f );\n", nullptr},
      {"SWZ r0.xy, -r1, w, -x, 0, -1;", "  r0.xy = ((float4)( -r1.w, - -r1.x, 0.0f, -1.0f )).xy;\n", nullptr},
      {"TEX r0.xy, fragment.texcoord[0], texture[1], RECT;", "  r0.xy = read_imagef(t1, t_sampler1, f0.xy).xy;\n",
       nullptr},
      {"TEX_SAT r0, r1, texture[0], 3D;", "  r0 = clamp(read_imagef(t0, t_sampler0, r1), 0.0f, 1.0f);\n", nullptr},
      {"ABS r0, -r1;", "  r0 = fabs(-r1);\n", nullptr},
      {"MOV r0.x, program.local[3].y;", "  r0.x = l3.y;\n", nullptr},
  };
  for (const auto &c : cases) {
    // All four registers are declared for each case, whether or not the instruction uses them.
    std::string body = std::string("TEMP r0, r1, r2, r3;\n") + c.insn + "\n";
    EXPECT_EQ(statements(body), c.cpu) << c.insn;
    EXPECT_EQ(statements(body, SL_TARGET_OPENCL_GPU), c.gpu ? c.gpu : c.cpu) << c.insn;
  }
}

// The same body is written twice, for the start and the end of a row. The mode changes only the
// names: vertex.texcoord[0] becomes loc_start or loc_end, and result.texcoord[1] becomes f1_start
// or f1_end. The arithmetic between must stay identical.
TEST(CompilerCLStatements, VertexPartModes) {
  const char *body = "TEMP r0;\nMAD r0, vertex.texcoord[0], 0.5, program.local[0];\nMOV result.texcoord[1], r0;\n";
  EXPECT_EQ(statements(body, SL_TARGET_OPENCL_CPU, 0, false, SL_CL_MODE_ROW_START),
            "  r0 = loc_start*(float4)( 0x1p-1f, 0x1p-1f, 0x1p-1f, 0x1p-1f ) + l0;\n  f1_start = r0;\n");
  EXPECT_EQ(statements(body, SL_TARGET_OPENCL_CPU, 0, false, SL_CL_MODE_ROW_END),
            "  r0 = loc_end*(float4)( 0x1p-1f, 0x1p-1f, 0x1p-1f, 0x1p-1f ) + l0;\n  f1_end = r0;\n");
}

TEST(CompilerCLStatements, FourPixelStatements) {
  // Attribute reads, with and without the vertex part; merges; the zero.
  EXPECT_EQ(statements("TEMP r0, r1, r2;\nATTR r0, fragment.texcoord[0], 2;\nMRGH r1, r0, r2;\n"
                       "MRGL r2, r0, r1;\nZERO r0;\n",
                       SL_TARGET_OPENCL_CPU, 4, false, 0, [](sl_program_struct *p) { insn_at(p, 0)->imm[0] = 2; }),
            "  r0 = f0 + 2.0f * (float4)(st_delta.x, st_delta.y, 0.0f, 0.0f);\n"
            "  r1 = (float4)( r0.x,r2.x,r0.y,r2.y );\n"
            "  r2 = (float4)( r0.z,r1.z,r0.w,r1.w );\n"
            "  r0 = (float4) 0.0f;\n");
  // The immediate, not the 0 written in the body, picks the element: the expected text indexes
  // with [3].
  auto third = [](sl_program_struct *p) { insn_at(p, 0)->imm[0] = 3; };
  // With the vertex part the coordinate is no longer f1 plus a step but a start and a delta per
  // element, scaled by the position loc.x.
  EXPECT_EQ(statements("TEMP r0;\nATTR r0, fragment.texcoord[1], 0;\n", SL_TARGET_OPENCL_CPU, 4, true, 0, third),
            "  r0 = tf1_start[3] + (float)(loc.x) * tf1_delta[3];\n");
  auto texref = [](sl_program_struct *p) {
    sl_insn_struct *i = insn_at(p, 0);
    // The instruction owns its operands, so the old one is released before it is replaced; the new
    // one goes when the program is freed.
    sl_value_unref(i->src[0]);
    i->src[0] = sl_value_new_texref(2, 1);
    i->imm[0] = 3;
  };
  // Unit 2, coordinate 1 and immediate 3 form the name gr2_1_3, one of the arrays that the calls
  // in GroupReads fill.
  EXPECT_EQ(statements("TEMP r0;\nATTR r0, fragment.texcoord[1], 0;\n", SL_TARGET_OPENCL_CPU, 4, true, 0, texref),
            "  r0 = gr2_1_3[index];\n");
  // The same operand is refused when the program has no vertex part.
  EXPECT_FALSE(writable("TEMP r0;\nATTR r0, fragment.texcoord[1], 0;\n", true, false, texref));
  // One texel of one pixel of a 3-dimensional texture.
  auto texel = [](sl_program_struct *p) {
    sl_insn_struct *i = insn_at(p, 0);
    // MAD serves as a carrier because it has three source operands, one for each coordinate; the
    // opcode is swapped after reading.
    i->opcode = SL_OP_TEX_T;
    // Lane 2 is the pixel to read, so z is taken from each of r1, r2 and r3. The 3 is the number
    // of dimensions, with 0.0f filling the fourth component, and the 1 is the texture unit in t1
    // and t_sampler1.
    i->imm[0] = 2;
    i->imm[1] = 3;
    i->imm[2] = 1;
  };
  EXPECT_EQ(statements("TEMP r0, r1, r2, r3;\nMAD r0, r1, r2, r3;\n", SL_TARGET_OPENCL_CPU, 4, false, 0, texel),
            "  r0 = read_imagef(t1, t_sampler1, (float4)(r1.z, r2.z, r3.z, 0.0f));\n");
}

TEST(CompilerCLStatements, Refusals) {
  const char *unsupported[] = {
      "TEMP r0;\nKIL r0;\n",
      "TEMP r0;\nDST r0, r0, r0;\n",
      "TEMP r0;\nSCS r0.xy, r0.x;\n",
      "TEMP r0;\nLIT r0, r0;\n",
      "TEMP r0;\nTXB r0, r0, texture[0], 2D;\n",
      "TEMP r0;\nEXP r0.x, r0.x;\n",
      "TEMP r0;\nSEL r0, r0, r0, r0;\n",
      "TEMP r0;\nXOR r0, r0, r0;\n",
      // Four-pixel operations outside the row loop.
      "TEMP r0;\nATTR r0, fragment.texcoord[0], 0;\n",
  };
  // Checked with row_loop false, which is what makes the last entry, ATTR, fail; the same
  // operation is written in FourPixelStatements.
  for (const char *body : unsupported) EXPECT_FALSE(writable(body)) << body;
  // Runs that are not whole; a channel write of a lane the run lacks.
  EXPECT_FALSE(writable("TEMP r0, r1;\nREAD_T r0, r1, r1;\nREAD_T r0, r1, r1;\nREAD_T r0, r1, r1;\n", true));
  EXPECT_FALSE(writable("TEMP r0;\nWRITE_T result.color, r0;\nWRITE_T result.color, r0;\n", true));
  // The two POW_T are separated by a MOV, so they do not form one run.
  EXPECT_FALSE(writable("TEMP r0;\nPOW_T r0, r0, program.local[0];\nMOV r0, r0;\nPOW_T r0, r0, program.local[0];\n",
                        true));
  // Four reads in a row are a whole run, where three were refused above. The fourth may overwrite
  // r1, the register that the run reads its coordinates from.
  EXPECT_TRUE(writable("TEMP r0, r1;\nREAD_T r0, r1, r1;\nREAD_T r0, r1, r1;\nREAD_T r0, r1, r1;\n"
                       "READ_T r1, r1, r1;\n",
                       true));
  // In the row loop only the channel writes reach the output.
  EXPECT_FALSE(writable("TEMP r0;\nMOV result.color, r0;\n", true));
  // A missing operand.
  EXPECT_FALSE(writable("TEMP r0;\nADD r0, r0;\n"));
  // The capture covers reading as well as checking, and the comparison is exact, so any other
  // message would fail the test. MOV is writable and goes unnamed; KIL is the single line
  // reported.
  testing::internal::CaptureStderr();
  std::string error;
  sl_program_struct *p = read_program("!!ARBfp1.0\nTEMP r0;\nMOV r0, 1;\nKIL r0;\nEND\n", &error);
  EXPECT_FALSE(sl_cl_program_writable_p(p, false, false, true));
  sl_program_free(p);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "*** KIL\n");
}

// Each entry packs the coordinate number into the high 16 bits and the texture unit into the low
// ones: (1 << 16) | 2 is unit 2 read along f1, and a plain 3 is unit 3 along f0. Every read fills
// four arrays, one for each pixel of a vector, named by unit, coordinate and pixel.
TEST(CompilerCLStatements, GroupReads) {
  sl_cl_index_summary summary{};
  summary.group_read_count = 2;
  summary.group_reads[0] = (1u << 16) | 2;
  summary.group_reads[1] = 3;
  // True asks for the first read of a row, which begins at the start coordinate itself. No
  // programs are passed; the expected text follows from the summary.
  EXPECT_EQ(printed([&](x_stream_struct *s) { sl_emit_group_read(s, nullptr, nullptr, &summary, true, "    "); }),
            "    __async_work_group_stream_from_image(t2, t_sampler2, f1_start.xy, f1_delta.xy, read_amount, "
            "(float4 *)gr2_1_0, (float4 *)gr2_1_1, (float4 *)gr2_1_2, (float4 *)gr2_1_3);\n"
            "    __async_work_group_stream_from_image(t3, t_sampler3, f0_start.xy, f0_delta.xy, read_amount, "
            "(float4 *)gr3_0_0, (float4 *)gr3_0_1, (float4 *)gr3_0_2, (float4 *)gr3_0_3);\n");
  // A later read has to skip what was already covered: the start moves by 4*total_index steps of
  // the delta, four pixels for each vector.
  std::string later = printed([&](x_stream_struct *s) { sl_emit_group_read(s, nullptr, nullptr, &summary, false, ""); });
  // rfind with position 0 can match at the very beginning alone, so this tests a prefix; the array
  // arguments after read_amount are not compared again.
  EXPECT_EQ(later.rfind("__async_work_group_stream_from_image(t2, t_sampler2, "
                        "f1_start.xy + ((float)4*total_index) * f1_delta.xy, f1_delta.xy, read_amount, ",
                        0),
            0u)
      << later;
}
