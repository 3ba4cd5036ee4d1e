/*
 * Tests the translation of a per-pixel fragment program into the four-pixel form, where each
 * register holds one component of four pixels. Some tests compare the exact text, register numbers
 * included, so a change in the order of emission shows up there. Others count opcodes, or run the
 * program on the four-pixel machine and compare its outputs with the per-pixel reference or with
 * known values. In the runs, outputs are indexed by output number, pixel and component, and
 * result.color is number 1.
 */
#include "image/compiler/sse/transpose_program.h"

#include <bit>

#include "image/compiler/ir/target.h"
#include "tests/image/compiler/sse/four_pixel_test.h"
#include "tests/image/compiler/sse/opcode_families.h"

// Every family computes for four pixels what it computes per pixel, before
// and after register allocation.
TEST(SseFourPixel, OpcodeFamilies) {
  four_pixel_inputs in = standard_inputs();
  for (const family_case &c : opcode_families) {
    SCOPED_TRACE(c.name);
    program_ptr source = source_program(c.body, c.version);
    ASSERT_NE(source, nullptr);
    program_ptr four = four_pixel_program(source.get());
    // The tolerances belong to the family, because opcodes computed by approximation cannot match
    // the reference bit for bit. The allocated program is then compared with the unallocated one.
    expect_like_reference(source.get(), four.get(), in, c.abs_tol, c.rel_tol);
    expect_same_after_allocation(four.get(), in);
  }
}

TEST(SseFourPixel, ProgramRecord) {
  program_ptr source = source_program("MUL result.color, fragment.color, 0.5;", 6);
  // This option must not carry over: the check below expects SL_OPTION_NO_CONSTANT_POOL alone,
  // while the version is copied.
  source->options = SL_OPTION_RELAXED;
  program_ptr four = four_pixel_program(source.get());
  ASSERT_NE(four, nullptr);
  EXPECT_EQ(four->target, SL_TARGET_SSEFP);
  EXPECT_STREQ(sl_target_name(four->target), "SSEfp1.0");
  EXPECT_EQ(four->version, 6u);
  EXPECT_EQ(four->pixels_per_vector, 4);
  EXPECT_EQ(four->options, SL_OPTION_NO_CONSTANT_POOL);
  // Registers are numbered densely from 0.
  EXPECT_EQ(four->reg_count, highest_register(program_text(four.get())) + 1);
  // The translation builds a new program and leaves the source with its one instruction.
  EXPECT_NE(source->insns, nullptr);
  EXPECT_EQ(insn_count(source.get()), 1);
}

TEST(SseFourPixel, Refusals) {
  program_ptr vertex(body_program("MOV result.position, vertex.position;", SL_TARGET_ARBVP));
  EXPECT_EQ(four_pixel_program(vertex.get()), nullptr);
  program_ptr sse = source_program("MOV result.color, fragment.color;");
  // Only the target differs from an accepted program, so the refusal comes from it alone.
  sse->target = SL_TARGET_SSEFP;
  EXPECT_EQ(four_pixel_program(sse.get()), nullptr);
  program_ptr fragment = source_program("MOV result.color, fragment.color;");
  program_ptr four = four_pixel_program(fragment.get());
  ASSERT_NE(four, nullptr);
  EXPECT_EQ(four_pixel_program(four.get()), nullptr);
  // Another four-pixel form (the OpenCL one keeps its target).
  fragment->pixels_per_vector = 4;
  // The same program was translated a few lines above; the changed pixels_per_vector is what gets
  // it refused now.
  EXPECT_EQ(four_pixel_program(fragment.get()), nullptr);
  program_ptr software = source_program("MOV result.color, fragment.color;");
  software->target = SL_TARGET_JXSW;
  EXPECT_NE(four_pixel_program(software.get()), nullptr);
}

TEST(SseFourPixel, KernelArgumentComponent) {
  program_ptr source = source_program("MOV r0, program.local[0].y;");
  program_ptr four = four_pixel_program(source.get());
  // A local is the same for four pixels, so each component is loaded and spread over a register:
  // r1, r3, r5 and r7 hold x, y, z and w. The selector .y repeats one component, so the four parts
  // of r0 (r8 to r11) are copies of r3.
  EXPECT_EQ(program_text(four.get()),
            "LOCAL r0, 0;\nSPLAT r1, r0, 0;\n"
            "LOCAL r2, 0;\nSPLAT r3, r2, 1;\n"
            "LOCAL r4, 0;\nSPLAT r5, r4, 2;\n"
            "LOCAL r6, 0;\nSPLAT r7, r6, 3;\n"
            "MOV r8, r3;\nMOV r9, r3;\nMOV r10, r3;\nMOV r11, r3;\n");
}

TEST(SseFourPixel, AttributesAndOutputsAreTransposed) {
  program_ptr source = source_program("MOV result.color, fragment.color;");
  program_ptr four = four_pixel_program(source.get());
  // Eight merges turn four pixels into four components. MRGL of r0 and r2 gives x0 x2 y0 y2, MRGL
  // of r1 and r3 gives x1 x3 y1 y3, and MRGL of those two gives x0 x1 x2 x3 in r11. So x ends in
  // r11, y in r10, z in r9 and w in r8.
  const char *transposes =
      "MRGH r4, r1, r3;\nMRGH r5, r0, r2;\nMRGL r6, r1, r3;\nMRGL r7, r0, r2;\n"
      "MRGH r8, r5, r4;\nMRGL r9, r5, r4;\nMRGH r10, r7, r6;\nMRGL r11, r7, r6;\n";
  // The same merges, applied to x, y, z and w in r12 to r15, turn the components back into pixels.
  // Pixel 0 comes out in the last register, r23, and pixel 3 in r20, hence the falling order of
  // the RESULT lines.
  EXPECT_EQ(program_text(four.get()),
            std::string("ATTR r0, fragment.color.primary, 0;\nATTR r1, fragment.color.primary, 1;\n"
                        "ATTR r2, fragment.color.primary, 2;\nATTR r3, fragment.color.primary, 3;\n") +
                transposes +
                "MOV r12, r11;\nMOV r13, r10;\nMOV r14, r9;\nMOV r15, r8;\n"
                "MRGH r16, r13, r15;\nMRGH r17, r12, r14;\nMRGL r18, r13, r15;\nMRGL r19, r12, r14;\n"
                "MRGH r20, r17, r16;\nMRGL r21, r17, r16;\nMRGH r22, r19, r18;\nMRGL r23, r19, r18;\n"
                "RESULT result.color, r23, 0;\nRESULT result.color, r22, 1;\n"
                "RESULT result.color, r21, 2;\nRESULT result.color, r20, 3;\n");
}

TEST(SseFourPixel, SwizzleSelectors) {
  program_ptr source = source_program("SWZ r0, r1, w, 0, 1, -x;");
  program_ptr four = four_pixel_program(source.get());
  // Registers are numbered at first use, so r0 is the w of the source and r5 its x. The negation
  // flips the sign bit (2147483648 is 2 to the power 31) with XOR, which also works for 0.
  EXPECT_EQ(program_text(four.get()),
            "MOV r1, r0;\nZERO r2;\nCONST r3, 1.0;\nMOV r4, r3;\nMOV r6, r5;\n"
            "CONST r7, {2147483648, 2147483648, 2147483648, 2147483648};\nXOR r8, r6, r7;\n");
}

TEST(SseFourPixel, TextureAtTextureCoordinateReadsWithTheAttributes) {
  program_ptr source = source_program("TEX r0, fragment.texcoord[2], texture[1], 2D;");
  program_ptr four = four_pixel_program(source.get());
  std::string text = program_text(four.get());
  // texref[1,2] names texture unit 1 and coordinate set 2; the last operand is the pixel. The
  // texel arrives as an attribute, so only the transposition follows.
  EXPECT_EQ(text.substr(0, text.find("MRGH")),
            "ATTR r0, texref[1,2], 0;\nATTR r1, texref[1,2], 1;\nATTR r2, texref[1,2], 2;\nATTR r3, texref[1,2], 3;\n");
  EXPECT_EQ(count_opcode(four.get(), SL_OP_MRGH) + count_opcode(four.get(), SL_OP_MRGL), 8);
  EXPECT_EQ(count_opcode(four.get(), SL_OP_TEX_T), 0);
}

TEST(SseFourPixel, TextureAtComputedCoordinate) {
  program_ptr source = source_program("TEX r0, r1, texture[3], 2D;");
  program_ptr four = four_pixel_program(source.get());
  std::string text = program_text(four.get());
  // A computed coordinate needs one fetch for each pixel: r0 and r1 hold x and y of four pixels,
  // and the immediates are pixel, dimensions and unit.
  EXPECT_EQ(text.substr(0, text.find("MRGH")),
            "TEX_T r2, r0, r1, #0, 2, texture[3];\nTEX_T r3, r0, r1, #1, 2, texture[3];\n"
            "TEX_T r4, r0, r1, #2, 2, texture[3];\nTEX_T r5, r0, r1, #3, 2, texture[3];\n");
  program_ptr one = four_pixel_program(source_program("TEX r0, r1, texture[0], 1d;").get());
  program_ptr three = four_pixel_program(source_program("TEX r0, r1, texture[0], 3D;").get());
  for (int k = 0; k < 4; k++) {
    const sl_insn_struct *a = insn_at(one.get(), k), *b = insn_at(three.get(), k);
    EXPECT_EQ(a->opcode, SL_OP_TEX_T);
    // The number of coordinate sources follows the dimensions: one for 1D, three for 3D. The
    // lower-case "1d" is accepted as well.
    EXPECT_EQ(sl_insn_source_count(a), 1);
    EXPECT_EQ(a->imm[1], 1);
    EXPECT_EQ(sl_insn_source_count(b), 3);
    EXPECT_EQ(b->imm[0], k);
    EXPECT_EQ(b->imm[1], 3);
  }
}

TEST(SseFourPixel, KillStaysAsLaneMask) {
  program_ptr source = source_program("KIL r0;");
  program_ptr four = four_pixel_program(source.get());
  // Each comparison sets the lanes whose component passes, and the ANDs keep the pixels where all
  // four do. ANDC with a register of ones inverts this, so r13 marks the pixels to kill.
  EXPECT_EQ(program_text(four.get()),
            "ZERO r0;\nCMPGE r2, r1, r0;\nCMPGE r4, r3, r0;\nAND r5, r2, r4;\n"
            "CMPGE r7, r6, r0;\nAND r8, r5, r7;\nCMPGE r10, r9, r0;\nAND r11, r8, r10;\n"
            "CONST r12, {4294967295, 4294967295, 4294967295, 4294967295};\nANDC r13, r11, r12;\nKIL r13;\n");
  // A NaN component is not below 0, so it kills no pixel.
  four_pixel_inputs nan_in = standard_inputs();
  // The final mask is inverted, so a lane with a NaN has to pass CMPGE, as it does in a "not less
  // than" comparison; otherwise the pixel would be killed.
  for (int p = 0; p < 4; p++) nan_in.attribs[SL_ATTRIB_FRAGMENT_TEXCOORD0 + 1][p][1] = std::nanf("");
  program_ptr nan = four_pixel_program(source_program("KIL fragment.texcoord[1].y;").get());
  EXPECT_EQ(run_four_pixel(nan.get(), nan_in).killed, (std::array<bool, 4>{false, false, false, false}));
  // Pixels 0 and 1 have negative components in texture coordinate 0; 2 and 3
  // have none in texture coordinate 1's x, y.
  four_pixel_inputs in = standard_inputs();
  program_ptr some = four_pixel_program(source_program("KIL fragment.texcoord[1].xyxy;").get());
  four_pixel_run run = run_four_pixel(some.get(), in);
  EXPECT_EQ(run.killed, (std::array<bool, 4>{false, false, false, false}));
  // With the sign reversed the same y kills every pixel, which shows that the test above passed
  // because y is positive and not because KIL was lost.
  program_ptr all = four_pixel_program(source_program("KIL -fragment.texcoord[1].y;").get());
  run = run_four_pixel(all.get(), in);
  EXPECT_EQ(run.killed, (std::array<bool, 4>{true, true, true, true}));
}

TEST(SseFourPixel, DistanceVectorHasXOne) {
  program_ptr source = source_program("DST result.color, fragment.texcoord[0], fragment.texcoord[1];");
  program_ptr four = four_pixel_program(source.get());
  four_pixel_run run = run_four_pixel(four.get(), standard_inputs());
  for (int p = 0; p < 4; p++) EXPECT_EQ(run.outputs[1][p][0], 1.0f);
  EXPECT_EQ(count_opcode(four.get(), SL_OP_ZERO), 0);
}

TEST(SseFourPixel, PowerEdgeValues) {
  // Pixel p gets base a and exponent b of its row.
  const float cases[4][2] = {{-2.0f, 2.0f}, {0.0f, 3.0f}, {-2.0f, 0.0f}, {0.0f, 0.0f}};
  four_pixel_inputs in;
  for (int p = 0; p < 4; p++) in.attribs[SL_ATTRIB_FRAGMENT_TEXCOORD0][p] = {cases[p][0], cases[p][1], 4.0f, 0.5f};
  program_ptr source = source_program("POW r0, fragment.texcoord[0].x, fragment.texcoord[0].y; MOV result.color, r0;"
                                      "POW r1, fragment.texcoord[0].z, fragment.texcoord[0].w; MOV result.texcoord[0], r1;");
  program_ptr four = four_pixel_program(source.get());
  four_pixel_run run = run_four_pixel(four.get(), in);
  // A base not above 0 gives 0, even for -2 squared, unless the exponent is 0, which gives 1.
  // These results are exact, whereas 4 to the power 0.5 is approximated and gets a tolerance.
  const float want[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  for (int p = 0; p < 4; p++)
    for (int c = 0; c < 4; c++) {
      EXPECT_EQ(run.outputs[1][p][c], want[p]) << "pixel " << p;
      EXPECT_NEAR(run.outputs[SL_OUTPUT_TEXCOORD0][p][c], 2.0f, 2e-3f);
    }
  expect_same_after_allocation(four.get(), in);
}

TEST(SseFourPixel, ExponentialEdgeValues) {
  four_pixel_inputs in;
  // The power of -200 is below the range of single precision (its biased exponent would be 127 -
  // 200 = -73) and must give exactly 0. The exponent 0 must give exactly 1.
  const float x[4] = {-200.0f, 0.5f, 0.0f, 3.0f};
  for (int p = 0; p < 4; p++) in.attribs[SL_ATTRIB_FRAGMENT_TEXCOORD0][p] = {x[p], 0, 0, 0};
  program_ptr four = four_pixel_program(source_program("EX2 result.color, fragment.texcoord[0].x;").get());
  four_pixel_run run = run_four_pixel(four.get(), in);
  EXPECT_EQ(run.outputs[1][0][0], 0.0f);
  EXPECT_NEAR(run.outputs[1][1][0], 1.41421f, 1e-4f);
  EXPECT_EQ(run.outputs[1][2][0], 1.0f);
  EXPECT_NEAR(run.outputs[1][3][0], 8.0f, 1e-3f);
}

TEST(SseFourPixel, SineIsReducedButSineCosineIsNot) {
  four_pixel_inputs in;
  for (int p = 0; p < 4; p++) in.attribs[SL_ATTRIB_FRAGMENT_TEXCOORD0][p] = {7.0f, 0, 0, 0};
  program_ptr sin = four_pixel_program(source_program("SIN result.color, fragment.texcoord[0].x;").get());
  program_ptr scs = four_pixel_program(source_program("SCS result.color, fragment.texcoord[0].x;").get());
  four_pixel_run a = run_four_pixel(sin.get(), in), b = run_four_pixel(scs.get(), in);
  // The polynomial of 7 - 2 pi, and of 7 itself.
  auto poly = [](float v) {
    // The steps and their order matter: the SCS result below is compared for equality, so each
    // rounding has to be the same.
    float s = v * v;
    float t = s * std::bit_cast<float>(0x3bb31712u);
    t = t + std::bit_cast<float>(0xbe1d2553u);
    t = t * s;
    t = t + std::bit_cast<float>(0x3f7c02bdu);
    return t * v;
  };
  // The reduced argument is about 0.717, where the polynomial is close to the sine.
  EXPECT_NEAR(a.outputs[1][0][0], poly(7.0f - 6.28318548f), 1e-5f);
  EXPECT_NEAR(a.outputs[1][0][0], std::sin(7.0f), 1e-2f);
  EXPECT_EQ(b.outputs[1][0][1], poly(7.0f));
  // Unreduced, the polynomial is far outside the range of a sine. SCS puts its sine in y, hence
  // component 1.
  EXPECT_GT(b.outputs[1][0][1], 40.0f);
}

TEST(SseFourPixel, NewtonStepsByVersion) {
  // Each step of RCP has two subtractions; four components.
  for (uint32_t version : {5u, 7u}) {
    program_ptr four = four_pixel_program(source_program("RCP r0, r1.x;", version).get());
    EXPECT_EQ(count_opcode(four.get(), SL_OP_RCP), 4);
    // Version 7 takes one step, 4 components * 2 subtractions = 8, and version 5 takes two, which
    // gives 16.
    EXPECT_EQ(count_opcode(four.get(), SL_OP_SUB), version == 7 ? 8 : 16);
    program_ptr rsq = four_pixel_program(source_program("RSQ r0.x, r1.x;", version).get());
    // The destination mask leaves one component, so the counts are a quarter of those for RCP.
    EXPECT_EQ(count_opcode(rsq.get(), SL_OP_SUB), version == 7 ? 2 : 4);
  }
}

TEST(SseFourPixel, MaskedTexelStoreByVersion) {
  // From version 2 on only the masked components of a texel reach the
  // register; before, all four do.
  four_pixel_inputs in = standard_inputs();
  // The colour fills r0 first, so z and w have a known value that the fetch either keeps or
  // replaces.
  const char *body = "MOV r0, fragment.color; TEX r0.xy, fragment.texcoord[0], texture[0], 2D; MOV result.color, r0;";
  for (uint32_t version : {1u, 5u}) {
    SCOPED_TRACE(version);
    program_ptr four = four_pixel_program(source_program(body, version).get());
    four_pixel_run run = run_four_pixel(four.get(), in);
    for (int p = 0; p < 4; p++) {
      float4 texel = test_texel(0, 2, in.attribs[SL_ATTRIB_FRAGMENT_TEXCOORD0][p].data());
      float4 color = in.attribs[SL_ATTRIB_FRAGMENT_COLOR][p];
      EXPECT_EQ(run.outputs[1][p][0], texel[0]);
      EXPECT_EQ(run.outputs[1][p][1], texel[1]);
      EXPECT_EQ(run.outputs[1][p][2], version == 1 ? texel[2] : color[2]);
      EXPECT_EQ(run.outputs[1][p][3], version == 1 ? texel[3] : color[3]);
    }
  }
}

TEST(SseFourPixel, ConstantsAreLoadedPerUse) {
  program_ptr four = four_pixel_program(source_program("MUL r0, r1, 0.5; ADD r2, r0, {0, 0, 0, 0};").get());
  // One load per component instruction: four CONST of 0.5 and four ZERO.
  EXPECT_EQ(count_opcode(four.get(), SL_OP_CONST), 4);
  EXPECT_EQ(count_opcode(four.get(), SL_OP_ZERO), 4);
  for (x_list_struct *l = four->insns; l; l = l->next) {
    auto *i = static_cast<const sl_insn_struct *>(l->data);
    // CONST is the one instruction here that may carry a constant as operand; the others must read
    // registers only.
    if (i->opcode == SL_OP_CONST) continue;
    for (int k = 0; k < 3 && i->src[k]; k++) EXPECT_EQ(sl_value_kind_of(i->src[k]), SL_VALUE_REG);
  }
}

TEST(SseFourPixel, DroppedOpcodes) {
  program_ptr four = four_pixel_program(
      source_program("NOP; TXP r0, fragment.texcoord[0], texture[0], 2D; TXB r1, r0, texture[0], 2D;"
                     "EXP r2, r0.x; LOG r3, r0.x; LIT r4, r0; CMPGT r5, r0, r1;").get());
  ASSERT_NE(four, nullptr);
  // The program exists but its list is empty, unlike a refusal, which returns null.
  EXPECT_EQ(four->insns, nullptr);
}

TEST(SseFourPixel, ManySourceRegisters) {
  // More registers than the component table keeps on the stack.
  program_ptr source = source_program("MOV r200, fragment.color; ADD r150, r200, r200; MOV result.color, r150;");
  program_ptr four = four_pixel_program(source.get());
  four_pixel_inputs in = standard_inputs();
  expect_like_reference(source.get(), four.get(), in);
  expect_same_after_allocation(four.get(), in);
}
