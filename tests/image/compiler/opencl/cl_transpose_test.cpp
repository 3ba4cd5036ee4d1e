#include "image/compiler/opencl/cl_transpose.h"

#include <gtest/gtest.h>

#include <string>

#include "image/compiler/ir/target.h"
#include "tests/image/compiler/compiler_test_util.h"
#include "tests/image/compiler/program_text.h"
#include "tests/image/compiler/read_program.h"

namespace {

// The four-pixel form of a program body (registers declared by the body).
std::string transposed(const std::string &body, uint32_t version = 1, uint32_t options = 0) {
  std::string error;
  sl_program_struct *p = read_program("!!ARBfp1.0\n" + body + "END\n", &error);
  EXPECT_NE(p, nullptr) << error;
  if (!p) return "";
  p->target = SL_TARGET_OPENCL_CPU;
  p->version = version;
  p->options = options;
  sl_program_struct *four = sl_cl_transpose_program(p);
  sl_program_free(p);
  EXPECT_NE(four, nullptr);
  if (!four) return "";
  EXPECT_EQ(four->pixels_per_vector, 4);
  EXPECT_TRUE(four->options & SL_OPTION_NO_CONSTANT_POOL);
  std::string lines = program_lines(four);
  sl_program_free(four);
  return lines;
}

// The lines that read the four pixels' coordinates and turn them into
// columns r8 (x) and r9 (y) of four pixels (r10, r11: z and w).
const std::string coordinates =
    "ATTR r0, fragment.texcoord[0], 0;\n"
    "ATTR r1, fragment.texcoord[0], 1;\n"
    "ATTR r2, fragment.texcoord[0], 2;\n"
    "ATTR r3, fragment.texcoord[0], 3;\n"
    "MRGH r4, r1, r3;\n"
    "MRGH r5, r0, r2;\n"
    "MRGL r6, r1, r3;\n"
    "MRGL r7, r0, r2;\n"
    "MRGH r8, r5, r4;\n"
    "MRGL r9, r5, r4;\n"
    "MRGH r10, r7, r6;\n"
    "MRGL r11, r7, r6;\n";

}  // namespace

TEST(CompilerCLTranspose, TextureReadIntoTwoComponents) {
  const std::string body = "TEMP r0;\nTEX r0.xy, fragment.texcoord[0], texture[1], RECT;\nMOV result.color, r0;\n";
  const std::string reads = coordinates +
                            "READ_T r12, r8, r9;\n"
                            "READ_T r13, r8, r9;\n"
                            "READ_T r14, r8, r9;\n"
                            "READ_T r15, r8, r9;\n";
  // Version 1 stores every channel read; version 5 only the masked ones.
  // The reads of x and y land in r0's x and y; z and w go through moves at
  // version 1 and stay unwritten (r18, r20) at version 5.
  EXPECT_EQ(transposed(body, 1), reads +
                                     "MOV r16, r14;\nMOV r17, r15;\n"
                                     "MOV r18, r12;\nMOV r19, r13;\nMOV r20, r16;\nMOV r21, r17;\n"
                                     "WRITE_T result.color, r18;\nWRITE_T result.color, r19;\n"
                                     "WRITE_T result.color, r20;\nWRITE_T result.color, r21;\n");
  EXPECT_EQ(transposed(body, 5), reads +
                                     "MOV r16, r12;\nMOV r17, r13;\nMOV r19, r18;\nMOV r21, r20;\n"
                                     "WRITE_T result.color, r16;\nWRITE_T result.color, r17;\n"
                                     "WRITE_T result.color, r19;\nWRITE_T result.color, r21;\n");
  std::string error;
  sl_program_struct *p = read_program("!!ARBfp1.0\n" + body + "END\n", &error);
  p->target = SL_TARGET_OPENCL_CPU;
  sl_program_struct *four = sl_cl_transpose_program(p);
  // The immediates: lane, dimension count, texture unit.
  sl_insn_struct *read = insn_at(four, 13);
  EXPECT_EQ(read->opcode, SL_OP_READ_T);
  EXPECT_EQ(read->imm[0], 1);
  EXPECT_EQ(read->imm[1], 2);
  EXPECT_EQ(read->imm[2], 1);
  // Already in the four-pixel form; a target without the OpenCL bits.
  EXPECT_EQ(sl_cl_transpose_program(four), nullptr);
  p->target = 0x20;
  EXPECT_EQ(sl_cl_transpose_program(p), nullptr);
  sl_program_free(four);
  sl_program_free(p);
}

TEST(CompilerCLTranspose, SwizzleWithConstantsAndNegation) {
  EXPECT_EQ(transposed("TEMP r0, r1;\nMOV r0, program.local[0];\nSWZ r1, r0, w, 0, 1, -x;\n"
                       "MOV result.color, r1;\n"),
            "MOV r0, program.local[0].x;\n"
            "MOV r1, program.local[0].y;\n"
            "MOV r2, program.local[0].z;\n"
            "MOV r3, program.local[0].w;\n"
            "MOV r4, r3;\n"
            "ZERO r5;\n"
            "MOV r6, 1.0;\n"
            "MOV r7, r0;\n"
            "XOR r8, r7, {2147483648, 2147483648, 2147483648, 2147483648};\n"
            "MOV r9, r4;\nMOV r10, r5;\nMOV r11, r6;\nMOV r12, r8;\n"
            "WRITE_T result.color, r9;\nWRITE_T result.color, r10;\n"
            "WRITE_T result.color, r11;\nWRITE_T result.color, r12;\n");
}

TEST(CompilerCLTranspose, GammaOfThreeChannels) {
  // POW of x, y and z by scalar components of one local: three POW_T.
  EXPECT_EQ(transposed("TEMP r0;\nMOV r0, program.local[1];\n"
                       "POW r0.xyz, r0.x, program.local[0].y;\nMOV result.color, r0;\n"),
            "MOV r0, program.local[1].x;\n"
            "MOV r1, program.local[1].y;\n"
            "MOV r2, program.local[1].z;\n"
            "MOV r3, program.local[1].w;\n"
            "POW_T r4, r0, program.local[0];\n"
            "POW_T r5, r0, program.local[0];\n"
            "POW_T r6, r0, program.local[0];\n"
            // The result's x is also the base's x: it is computed apart
            // and moved in.
            "MOV r7, r4;\n"
            "MOV r8, r7;\nMOV r9, r5;\nMOV r10, r6;\nMOV r11, r3;\n"
            "WRITE_T result.color, r8;\nWRITE_T result.color, r9;\n"
            "WRITE_T result.color, r10;\nWRITE_T result.color, r11;\n");
  // Into four components, or with the exponent in a register: plain POW.
  std::string four = transposed("TEMP r0;\nMOV r0, program.local[1];\n"
                                "POW r0, r0.x, program.local[0].y;\nMOV result.color, r0;\n");
  EXPECT_EQ(four.find("POW_T"), std::string::npos) << four;
  EXPECT_NE(four.find("POW r4, r0, program.local[0].y;\n"), std::string::npos) << four;
  std::string reg = transposed("TEMP r0;\nMOV r0, program.local[1];\n"
                               "POW r0.xyz, r0.x, r0.y;\nMOV result.color, r0;\n");
  EXPECT_EQ(reg.find("POW_T"), std::string::npos) << reg;
}

TEST(CompilerCLTranspose, ReadAndWriteOfOneRegister) {
  // r0 = r0 * r1 computes into fresh registers and moves them back.
  EXPECT_EQ(transposed("TEMP r0, r1;\nMOV r0, program.local[0];\nMOV r1, program.local[1];\n"
                       "MUL r0.xy, r0, r1;\nMOV result.color, r0;\n"),
            "MOV r0, program.local[0].x;\nMOV r1, program.local[0].y;\n"
            "MOV r2, program.local[0].z;\nMOV r3, program.local[0].w;\n"
            "MOV r4, program.local[1].x;\nMOV r5, program.local[1].y;\n"
            "MOV r6, program.local[1].z;\nMOV r7, program.local[1].w;\n"
            "MUL r8, r0, r4;\nMUL r9, r1, r5;\n"
            "MOV r10, r8;\nMOV r11, r9;\n"
            "MOV r12, r10;\nMOV r13, r11;\nMOV r14, r2;\nMOV r15, r3;\n"
            "WRITE_T result.color, r12;\nWRITE_T result.color, r13;\n"
            "WRITE_T result.color, r14;\nWRITE_T result.color, r15;\n");
}

TEST(CompilerCLTranspose, DistanceVectorHasOneInX) {
  std::string out = transposed("TEMP r0;\nDST r0, program.local[0], program.local[1];\nMOV result.color, r0;\n");
  EXPECT_EQ(out.rfind("MOV r0, 1.0;\n", 0), 0u) << out;
  EXPECT_NE(out.find("MUL r1, program.local[0].y, program.local[1].y;\n"), std::string::npos) << out;
  EXPECT_NE(out.find("MOV r2, program.local[0].z;\n"), std::string::npos) << out;
  EXPECT_NE(out.find("MOV r3, program.local[1].w;\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("ZERO"), std::string::npos) << out;
}

TEST(CompilerCLTranspose, ReciprocalSquareRootRefinement) {
  auto steps = [](uint32_t version) {
    std::string out = transposed("TEMP r0;\nRSQ r0.x, program.local[0].x;\nMOV result.color, r0;\n", version);
    int n = 0;
    for (size_t at = out.find("MUL"); at != std::string::npos; at = out.find("MUL", at + 1)) n++;
    EXPECT_NE(out.find("ABS r0, program.local[0].x;\nRSQ r1, r0;\n"), std::string::npos) << out;
    return n / 4;  // four multiplications per step
  };
  EXPECT_EQ(steps(0), 1);
  EXPECT_EQ(steps(7), 1);
  EXPECT_EQ(steps(1), 2);
}

TEST(CompilerCLTranspose, SaturationAndNegation) {
  EXPECT_EQ(transposed("MOV_SAT result.color.x, -program.local[0].z;\n"),
            "MUL r0, program.local[0].z, -1.0;\n"
            "MUL r1, program.local[0].z, -1.0;\n"
            "MUL r2, program.local[0].z, -1.0;\n"
            "MUL r3, program.local[0].z, -1.0;\n"
            "MOV r4, r0;\n"
            "ZERO r5;\n"
            "MIN r6, r4, 1.0;\n"
            "MAX r7, r6, r5;\n"
            // The masked output is streamed out, its other components zero.
            "ZERO r8;\n"
            "WRITE_T result.color, r7;\nWRITE_T result.color, r8;\n"
            "WRITE_T result.color, r8;\nWRITE_T result.color, r8;\n");
}

TEST(CompilerCLTranspose, GroupReadsAndVertexPartAttributes) {
  // With the vertex part the attribute reads are the component vectors;
  // with work-group reads a texture read of a coordinate reads the group
  // arrays.
  EXPECT_EQ(transposed("TEMP r0;\nTEX r0, fragment.texcoord[1], texture[2], RECT;\n"
                       "ADD result.color, r0, fragment.texcoord[0];\n",
                       1, SL_OPTION_CL_VERTEX_PART | SL_OPTION_CL_GROUP_READ),
            "ATTR r0, texref[2,1], 0;\nATTR r1, texref[2,1], 1;\n"
            "ATTR r2, texref[2,1], 2;\nATTR r3, texref[2,1], 3;\n"
            "ATTR r4, fragment.texcoord[0], 0;\nATTR r5, fragment.texcoord[0], 1;\n"
            "ATTR r6, fragment.texcoord[0], 2;\nATTR r7, fragment.texcoord[0], 3;\n"
            "ADD r8, r0, r4;\nADD r9, r1, r5;\nADD r10, r2, r6;\nADD r11, r3, r7;\n"
            "WRITE_T result.color, r8;\nWRITE_T result.color, r9;\n"
            "WRITE_T result.color, r10;\nWRITE_T result.color, r11;\n");
}

TEST(CompilerCLTranspose, ThreeDimensionalReadsAreTransposed) {
  std::string out = transposed("TEMP r0;\nTEX r0, fragment.texcoord[0], texture[0], 3D;\nMOV result.color, r0;\n");
  EXPECT_NE(out.find(coordinates + "TEX_T r12, r8, r9, r10, #0, 3, texture[0];\n"), std::string::npos) << out;
  EXPECT_NE(out.find("TEX_T r15, r8, r9, r10, #3, 3, texture[0];\nMRGH r16, r13, r15;\n"), std::string::npos) << out;
}

TEST(CompilerCLTranspose, RefusesWhatItCannotExpress) {
  // A discard, the lighting coefficients and the biased and projected reads
  // have no four-pixel rewriting; dropping them would give wrong pixels.
  const struct {
    const char *line;
    const char *name;
  } cases[] = {
      {"KIL r0;", "KIL"},
      {"LIT r0, r0;", "LIT"},
      {"LIT_SAT r0, r0;", "LIT_SAT"},
      {"TXB r0, r0, texture[0], 2D;", "TXB"},
      {"TXP r0, r0, texture[0], 2D;", "TXP"},
      {"EXP r0.x, r0.x;", "EXP"},
      {"LOG r0.x, r0.x;", "LOG"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.line);
    std::string error;
    sl_program_struct *p = read_program(
        std::string("!!ARBfp1.0\nTEMP r0;\nMOV r0, fragment.texcoord[0];\n") + c.line + "\nMOV result.color, r0;\nEND\n",
        &error);
    ASSERT_NE(p, nullptr) << error;
    p->target = SL_TARGET_OPENCL_CPU;
    testing::internal::CaptureStderr();
    EXPECT_EQ(sl_cl_transpose_program(p), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              std::string("four-pixel form: ") + c.name + " cannot be rewritten per channel\n");
    sl_program_free(p);
  }
}

// An output written in parts (colour, then alpha) is streamed out once,
// with each part's components, after the last part; before, masked writes
// of the output were dropped and the kernel wrote no pixels.
TEST(CompilerCLTranspose, MaskedOutputWritesStreamOnce) {
  const std::string body = "MOV result.color.xyz, program.local[0];\nMOV result.color.w, program.local[1].w;\n";
  EXPECT_EQ(transposed(body),
            "MOV r0, program.local[0].x;\nMOV r1, program.local[0].y;\nMOV r2, program.local[0].z;\n"
            "MOV r3, program.local[1].w;\n"
            "WRITE_T result.color, r0;\nWRITE_T result.color, r1;\n"
            "WRITE_T result.color, r2;\nWRITE_T result.color, r3;\n");
  // A component no write gives is zero.
  EXPECT_EQ(transposed("MOV result.color.x, program.local[0];\n"),
            "MOV r0, program.local[0].x;\nZERO r1;\n"
            "WRITE_T result.color, r0;\nWRITE_T result.color, r1;\n"
            "WRITE_T result.color, r1;\nWRITE_T result.color, r1;\n");
}
