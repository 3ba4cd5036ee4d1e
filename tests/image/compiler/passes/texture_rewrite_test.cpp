// The rewrites of texture reads and of the colour output for render targets.
#include <bit>

#include "image/compiler/passes/eliminate_premultiply.h"
#include "image/compiler/passes/emulate_linear.h"
#include "image/compiler/passes/output_bits.h"
#include "image/compiler/passes/pair_texunits.h"
#include "image/compiler/passes/scale_bias.h"
#include "image/compiler/passes/set_opaque.h"
#include "tests/image/compiler/passes/pass_test.h"

namespace {

// The bias of the second scale-bias set.
const float bias_b = std::bit_cast<float>(0xBF808323u);

// Has a read, an unpremultiply, a premultiply and an output write, so that a pass which ignored
// its empty selection would find something to change.
const char *const unchanged_program =
    "TEX r0, fragment.texcoord[0], texture[0], 2D; DIVA r1, r0; MULA r2, r1; MOV result.color, r2;";

}  // namespace

TEST(CompilerScaleBias, Cases) {
  // The units are a bit mask, so 2 selects texture[1] and 1 selects texture[0]. Bit 0 of the flags
  // selects the colour output. A texel t is read as t * 4 - 1.
  auto set_a = [](uint32_t units, uint32_t flags) {
    return [=](sl_program_struct *p) { sl_program_scale_bias(p, units, flags, 4.0f, -1.0f); };
  };
  // Saturation has to act on the mapped value. A texel of 0.1 maps to -0.6 and is clamped to 0;
  // clamping the raw texel first would let the negative value through.
  run_cases(set_a(2, 0), {{"a saturating read: the saturation moves to the map",
                           "TEX_SAT r0, fragment.texcoord[0], texture[1], 2D; MOV result.color, r0;",
                           "TEX r1, fragment.texcoord[0], texture[1], 2D; MAD_SAT r0, r1, 4, -1; MOV result.color, r0;"},
                          {"other units stay", "TEX r0, fragment.texcoord[0], texture[0], 2D;",
                           "TEX r0, fragment.texcoord[0], texture[0], 2D;"}});
  // The output gets the inverse map, v * 0.25 + 0.25. A texel of 0.5 becomes 1 in r1 and is
  // written as 0.5 again.
  run_cases(set_a(1, 1), {{"a read into the colour output gets both maps",
                           "TEX result.color, fragment.texcoord[0], texture[0], 2D;",
                           "TEX r0, fragment.texcoord[0], texture[0], 2D; MAD r1, r0, 4, -1; MAD result.color, r1, 0.25, 0.25;"}});
  // The saturation stays with the value, ahead of the inverse map, while the write mask goes to
  // the MAD, which is now the instruction that writes the output.
  run_cases(set_a(0, 1), {{"the output alone", "MOV_SAT result.color.xyz, fragment.color;",
                           "MOV_SAT r0, fragment.color; MAD result.color.xyz, r0, 0.25, 0.25;"}});
  run_cases(set_a(0, 0), {{"nothing selected", unchanged_program, unchanged_program}});
}

TEST(CompilerScaleBias, SecondSetBiasBits) {
  EXPECT_FLOAT_EQ(bias_b, -1.004002f);
  sl_program_struct *p = body_program("TEX_SAT r0, fragment.texcoord[0], texture[3], RECT; MOV result.color, r0;");
  ASSERT_NE(p, nullptr);
  // The mask 8 is bit 3 and selects texture[3]; the flag 1 adds the inverse map at the output.
  sl_program_scale_bias(p, 8, 1, 4.0f, bias_b);
  EXPECT_TRUE(same_program(p,
                           "TEX r1, fragment.texcoord[0], texture[3], RECT; MAD_SAT r0, r1, 4, -1.004002;"
                           "MOV r2, r0; MAD result.color, r2, 0.25, 0.2510005;"));
  // The rewritten program is TEX, MAD_SAT, MOV, MAD, so the two maps are at 1 and 3. Both pointers
  // lead into p and must be used before it is freed.
  const sl_insn_struct *map = insn_at(p, 1), *inverse = insn_at(p, 3);
  // The decimal in the expected text is rounded, so the exact bits of the constant are compared
  // here.
  EXPECT_EQ(std::bit_cast<uint32_t>(map->src[2]->f), 0xBF808323u);
  // Solving v = t * 4 + bias for t gives the constant -bias / 4, about 0.2510005.
  EXPECT_EQ(inverse->src[2]->f, -bias_b / 4.0f);
  sl_program_free(p);
}

// DIVA divides colour by alpha and MULA multiplies it. The pass turns the first into a plain MOV
// after a read of a selected unit, and removes the effect of the second on its way to the output.
TEST(CompilerEliminatePremultiply, Cases) {
  auto units = [](uint32_t u, uint32_t flags) {
    return [=](sl_program_struct *p) { sl_program_eliminate_premultiply_insns(p, u, flags); };
  };
  // The mask 4 selects texture[2]. The DIVA must be the very next instruction; one ADD in between
  // is enough to keep it.
  run_cases(units(4, 0), {{"an unpremultiply directly after the read", 
                           "TEX r0, fragment.texcoord[0], texture[2], 2D; DIVA r1, r0; MOV result.color, r1;",
                           "TEX r0, fragment.texcoord[0], texture[2], 2D; MOV r1, r0; MOV result.color, r1;"},
                          {"not directly after", "TEX r0, fragment.texcoord[0], texture[2], 2D; ADD r2, r0, 1; DIVA r1, r0;",
                           "TEX r0, fragment.texcoord[0], texture[2], 2D; ADD r2, r0, 1; DIVA r1, r0;"},
                          {"another unit", "TEX r0, fragment.texcoord[0], texture[1], 2D; DIVA r1, r0;",
                           "TEX r0, fragment.texcoord[0], texture[1], 2D; DIVA r1, r0;"}});
  // In the second case the MULA stays where it is and only the source of the MOV changes, from r1
  // to r0. The value of r1 is thus still there for other readers.
  run_cases(units(0, 1), {{"a premultiply into the output", "MULA result.color, r0;", "MOV result.color, r0;"},
                          {"a premultiply moved into the output", "MULA r1, r0; MOV result.color, r1;",
                           "MULA r1, r0; MOV result.color, r0;"}});
  run_cases(units(0, 0), {{"nothing selected", unchanged_program, unchanged_program}});
}

TEST(CompilerSetOpaque, Cases) {
  run_cases([](sl_program_struct *p) { sl_program_set_opaque(p, 1); },
            {{"alpha of reads of the unit becomes 1",
              "TEX r0, fragment.texcoord[0], texture[0], 2D; TEX r1.xyz, fragment.texcoord[0], texture[0], 2D;"
              "TEX result.color.xw, fragment.texcoord[0], texture[0], 2D; TEX r2, fragment.texcoord[0], texture[1], 2D;",
              "TEX r0, fragment.texcoord[0], texture[0], 2D; MOV r0.w, 1; TEX r1.xyz, fragment.texcoord[0], texture[0], 2D;"
              "TEX result.color.xw, fragment.texcoord[0], texture[0], 2D; MOV result.color.w, 1;"
              "TEX r2, fragment.texcoord[0], texture[1], 2D;"}});
  run_cases([](sl_program_struct *p) { sl_program_set_opaque(p, 0); }, {{"nothing selected", unchanged_program, unchanged_program}});
}

TEST(CompilerEmulateLinear, Cases) {
  run_cases([](sl_program_struct *p) { sl_program_emulate_linear(p, 1); },
            {{"four reads weighted by the fractions",
              "TXP r0, fragment.texcoord[0], texture[0], RECT; MOV result.color, r0;",
              "ADD r1, fragment.texcoord[0].xyxy, {-0.5, -0.5, 0.5, 0.5}; FRC r2, r1.xyxy; SUB r2.zw, 1, r2;"
              "MUL r2, r2.xzxz, r2.yyww; TEX r3, r1.xyxy, texture[0], RECT; MUL r4, r3, r2.w;"
              "TEX r3, r1.zyzy, texture[0], RECT; MAD r4, r3, r2.z, r4; TEX r3, r1.xwxw, texture[0], RECT;"
              "MAD r4, r3, r2.y, r4; TEX r3, r1.zwzw, texture[0], RECT; MAD r0, r3, r2.x, r4; MOV result.color, r0;"},
             {"a saturating read saturates the sum", "TEX_SAT r0.xy, fragment.texcoord[0].yxzw, texture[0], RECT;",
              "ADD r1, fragment.texcoord[0].yxyx, {-0.5, -0.5, 0.5, 0.5}; FRC r2, r1.xyxy; SUB r2.zw, 1, r2;"
              "MUL r2, r2.xzxz, r2.yyww; TEX r3, r1.xyxy, texture[0], RECT; MUL r4, r3, r2.w;"
              "TEX r3, r1.zyzy, texture[0], RECT; MAD r4, r3, r2.z, r4; TEX r3, r1.xwxw, texture[0], RECT;"
              "MAD r4, r3, r2.y, r4; TEX r3, r1.zwzw, texture[0], RECT; MAD_SAT r0.xy, r3, r2.x, r4;"},
             {"other units stay", "TEX r0, fragment.texcoord[0], texture[1], RECT;",
              "TEX r0, fragment.texcoord[0], texture[1], RECT;"}});
}

TEST(CompilerPairTexunits, Cases) {
  sl_program_struct *p = body_program("TEX r0, fragment.texcoord[0], texture[1], 2D; MOV result.color, r0;");
  ASSERT_NE(p, nullptr);
  // The mask 2 selects texture[1], and its partner is eight units higher at texture[9]. Two reads
  // of 1 add up to 256 + 1, and the final factor brings this back to 1.
  sl_program_pair_texunits(p, 2, 8, 8);
  EXPECT_TRUE(same_program(p,
                           "TEX r1, fragment.texcoord[0], texture[1], 2D; TEX r2, fragment.texcoord[0], texture[9], 2D;"
                           "MAD r1, r1, 256, r2; MUL r0, r1, 0.00389105058; MOV result.color, r0;"));
  // (256 * high + low) / 257
  EXPECT_EQ(insn_at(p, 3)->src[1]->f, 1.0f / 257.0f);
  sl_program_free(p);
  run_cases([](sl_program_struct *q) { sl_program_pair_texunits(q, 0, 8, 8); },
            {{"nothing selected", unchanged_program, unchanged_program}});
}

TEST(CompilerOutputBits, HighAndLow) {
  // The value is scaled to 256 steps, cut to a whole step and divided by 255. For 0.501 this is
  // 128.256, then 128, then 128/255.
  run_cases([](sl_program_struct *p) { sl_program_output_high_bits(p, 8); },
            {{"high part", "MOV result.color, r0;",
              "MOV r1, r0; MUL r1, r1, 256; FLR r1, r1; MUL result.color, r1, 0.00392156886;"}});
  // The low part keeps the fraction that the high part cuts off, stretched by 256/255; 0.501
  // leaves 0.256. Each write of the output is expanded on its own with a new register, and its
  // mask moves to the last MUL. The constant 1 scales to 256 and leaves a fraction of 0.
  run_cases([](sl_program_struct *p) { sl_program_output_low_bits(p, 8); },
            {{"low part", "ADD r1, r0, 1; MOV result.color.xyz, r1; MOV result.color.w, 1;",
              "ADD r1, r0, 1; MOV r2, r1; MUL r2, r2, 256; FRC r2, r2; MUL result.color.xyz, r2, 1.00392163;"
              "MOV r3, 1; MUL r3, r3, 256; FRC r3, r3; MUL result.color.w, r3, 1.00392163;"}});
  sl_program_struct *p = body_program("MOV result.color, r0;");
  ASSERT_NE(p, nullptr);
  sl_program_output_high_bits(p, 8);
  // The expected factor is worked out in double and rounded once to float, and must match exactly.
  EXPECT_EQ(insn_at(p, 3)->src[1]->f, static_cast<float>(256.0 / 255.0 * (1.0 / 256.0)));
  sl_program_free(p);
}
