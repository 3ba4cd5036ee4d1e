/*
 * Tests the register allocator of the four-pixel form, both its live-range pass alone and the
 * complete allocation. Programs are built from instruction text, and the result is compared as
 * text, by the position of single instructions, or by running it on the four-pixel machine before
 * and after. The passes change the program in place, so a run for comparison has to come before
 * the allocation. Allocation takes and returns the list in program order, while the inner passes
 * expect it reversed.
 */
#include "image/compiler/sse/sse_reg_alloc.h"

#include <string>

#include "image/compiler/ir/target.h"
#include "tests/image/compiler/sse/four_pixel_test.h"

namespace {

// A program of the four-pixel form from instruction text. TEX_T reads its
// immediates (pixel, dimensions, unit) from the last three integer
// operands: "TEX_T r3, r0, r1, 0, 2, 1;".
program_ptr sse_program(const std::string &body) {
  std::string text;
  std::vector<std::array<uint8_t, 3>> tex_imms;
  size_t start = 0;
  while (start < body.size()) {
    size_t end = body.find(';', start);
    if (end == std::string::npos) end = body.size();
    std::string line = body.substr(start, end - start);
    start = end + 1;
    // The piece after the last semicolon may be blank and must not become an empty instruction.
    if (line.find_first_not_of(" \t\n") == std::string::npos) continue;
    if (line.find("TEX_T") != std::string::npos) {
      std::array<uint8_t, 3> imm{};
      // Taken from the back, so each erase exposes the next operand: "TEX_T r3, r0, r1, 0, 2, 1"
      // gives 1, then 2, then 0, stored as {0, 2, 1}, and "TEX_T r3, r0, r1" is left for the
      // parser.
      for (int k = 2; k >= 0; k--) {
        size_t comma = line.rfind(',');
        imm[k] = static_cast<uint8_t>(std::stoi(line.substr(comma + 1)));
        line.erase(comma);
      }
      tex_imms.push_back(imm);
    }
    text += line + ";";
  }
  program_ptr p(body_program(text, SL_TARGET_SSEFP));
  if (!p) return p;
  p->pixels_per_vector = 4;
  size_t n = 0;
  for (x_list_struct *l = p->insns; l; l = l->next) {
    auto *i = static_cast<sl_insn_struct *>(l->data);
    // The immediates were collected in text order, so the n-th TEX_T of the list takes the n-th
    // entry.
    if (i->opcode != SL_OP_TEX_T) continue;
    for (int k = 0; k < 3; k++) i->imm[k] = tex_imms[n][k];
    n++;
  }
  return p;
}

// The program text after the live-range pass, in program order.
std::string after_live_ranges(sl_program_struct *p) {
  // The pass works on the reversed list, from the last instruction to the first, and leaves it
  // reversed; the second reversal restores program order for printing.
  p->insns = x_list_reverse(p->insns);
  sl_sse_virtual_reg_alloc(p);
  p->insns = x_list_reverse(p->insns);
  return program_text(p);
}

four_pixel_inputs attribute_inputs() {
  four_pixel_inputs in = standard_inputs();
  // live_values reads texture coordinates 0 to 7, so 3 to 7 get values here. They are multiples of
  // 0.25, which single precision adds exactly: coordinate 3, pixel 1, component 2 is 1.5 - 0.25 *
  // 6 = 0.
  for (int a = 3; a < 8; a++)
    for (int p = 0; p < 4; p++)
      for (int c = 0; c < 4; c++)
        in.attribs[SL_ATTRIB_FRAGMENT_TEXCOORD0 + a][p][c] = 0.5f * static_cast<float>(a) - 0.25f * static_cast<float>(p * 4 + c);
  return in;
}

// n values live at once: n attribute reads, then a chain of additions.
std::string live_values(int n) {
  // For n = 4 this gives reads r0 to r3, then r4 = r0 + r1, r5 = r4 + r2, r6 = r5 + r3, and r6 as
  // the result. A value read later is also used later, which fixes the choice of what to spill. n
  // must be at least 2.
  std::string body;
  for (int v = 0; v < n; v++)
    body += "ATTR r" + std::to_string(v) + ", fragment.texcoord[" + std::to_string(v / 4 % 8) + "], " +
            std::to_string(v % 4) + ";";
  body += "ADD r" + std::to_string(n) + ", r0, r1;";
  for (int v = 2; v < n; v++)
    body += "ADD r" + std::to_string(n + v - 1) + ", r" + std::to_string(n + v - 2) + ", r" + std::to_string(v) + ";";
  body += "RESULT result.color, r" + std::to_string(2 * n - 2) + ", 0;";
  return body;
}

int position_of(const sl_program_struct *p, uint32_t opcode, int nth = 0) {
  int n = 0;
  // nth is counted down on a matching opcode only, since the right side of the && is not evaluated
  // otherwise.
  for (x_list_struct *l = p->insns; l; l = l->next, n++)
    if (static_cast<const sl_insn_struct *>(l->data)->opcode == opcode && nth-- == 0) return n;
  return -1;
}

}  // namespace

// Nothing reads r2, so the MUL goes, and with it the only reader of r1, so that ATTR goes too.
// Both stay in the list as NOP, which keeps the positions of the others.
TEST(SseRegAlloc, UnreadResultBecomesNop) {
  program_ptr p = sse_program("ATTR r0, fragment.color, 0; ATTR r1, fragment.color, 1; MUL r2, r1, r1;"
                              "RESULT result.color, r0, 0;");
  EXPECT_EQ(after_live_ranges(p.get()), "ATTR r0, fragment.color.primary, 0;\nNOP ;\nNOP ;\n"
                                        "RESULT result.color, r0, 0;\n");
  EXPECT_EQ(p->reg_count, 1);
}

TEST(SseRegAlloc, ValuesOfOneRegisterAreSeparateLiveRanges) {
  // The first value of r0 takes the live-range register that became free
  // above the later write of r0.
  program_ptr p = sse_program("ATTR r0, fragment.color, 0; ATTR r1, fragment.color, 1; ADD r2, r0, r1;"
                              "RESULT result.color, r2, 0; ATTR r0, fragment.color, 2; RESULT result.color, r0, 1;");
  EXPECT_EQ(after_live_ranges(p.get()),
            "ATTR r0, fragment.color.primary, 0;\nATTR r1, fragment.color.primary, 1;\nADD r0, r0, r1;\n"
            "RESULT result.color, r0, 0;\nATTR r0, fragment.color.primary, 2;\nRESULT result.color, r0, 1;\n");
  // Four values were written under three names, but no more than two are live at once.
  EXPECT_EQ(p->reg_count, 2);
}

TEST(SseRegAlloc, TwoAddressForm) {
  // An SSE operation overwrites its first source, so the destination has to be that source. In the
  // first case, with values 1 and 5, the result is 5 - 1 = 4; without the saving MOV the second
  // one would overwrite the 1 and leave 5 - 5 = 0. An addition may swap its operands instead and
  // needs no move.
  const pass_case cases[] = {
      {"a subtraction from the register it writes saves its second source",
       "ATTR r1, fragment.color, 0; ATTR r2, fragment.color, 1; SUB r1, r2, r1; ADD r3, r1, r2;"
       "RESULT result.color, r3, 0;",
       "ATTR r0, fragment.color.primary, 0;\nATTR r1, fragment.color.primary, 1;\nMOV r2, r0;\nMOV r0, r1;\n"
       "SUB r0, r0, r2;\nADD r0, r0, r1;\nRESULT result.color, r0, 0;\n"},
      {"an addition swaps its sources",
       "ATTR r1, fragment.color, 0; ATTR r2, fragment.color, 1; ADD r1, r2, r1; ADD r3, r1, r2;"
       "RESULT result.color, r3, 0;",
       "ATTR r0, fragment.color.primary, 0;\nATTR r1, fragment.color.primary, 1;\nADD r0, r0, r1;\n"
       "ADD r0, r0, r1;\nRESULT result.color, r0, 0;\n"},
      {"three addresses become a move and two",
       "ATTR r0, fragment.color, 0; ATTR r1, fragment.color, 1; MRGH r2, r0, r1; ADD r3, r2, r0;"
       "ADD r4, r3, r1; RESULT result.color, r4, 0;",
       "ATTR r2, fragment.color.primary, 0;\nATTR r1, fragment.color.primary, 1;\nMOV r0, r2;\nMRGH r0, r0, r1;\n"
       "ADD r0, r0, r2;\nADD r0, r0, r1;\nRESULT result.color, r0, 0;\n"},
      {"shifts overwrite their source",
       "ATTR r0, fragment.color, 0; SLWI r1, r0, 23; ADD r2, r1, r0; RESULT result.color, r2, 0;",
       "ATTR r1, fragment.color.primary, 0;\nMOV r0, r1;\nSLWI r0, r0, 23;\nADD r0, r0, r1;\n"
       "RESULT result.color, r0, 0;\n"},
  };
  for (const pass_case &c : cases) {
    SCOPED_TRACE(c.name);
    program_ptr p = sse_program(c.in);
    EXPECT_EQ(after_live_ranges(p.get()), c.out);
  }
}

TEST(SseRegAlloc, OtherOpcodesAreReported) {
  program_ptr p = sse_program("ATTR r0, fragment.color, 0; DP3 r1, r0, r0; RESULT result.color, r1, 0;");
  testing::internal::CaptureStderr();
  after_live_ranges(p.get());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "warning: insn DP3 shouldn't be in SSE code\n");
  // The instruction is reported but stays in place.
  EXPECT_EQ(insn_at(p.get(), 1)->opcode, SL_OP_DP3);
}

TEST(SseRegAlloc, SeventeenLiveValuesSpillOnce) {
  program_ptr p = sse_program(live_values(17));
  four_pixel_inputs in = attribute_inputs();
  four_pixel_run before = run_four_pixel(p.get(), in);
  // If a read were undefined here, the comparison at the end would prove little.
  ASSERT_EQ(before.undefined_reads, 0);
  ASSERT_TRUE(sl_sse_reg_alloc(p.get(), SL_SSE_REGISTER_COUNT));
  EXPECT_EQ(p->reg_count, 16);
  EXPECT_EQ(p->count, 17);
  ASSERT_EQ(count_opcode(p.get(), SL_OP_SPILL), 1);
  ASSERT_EQ(count_opcode(p.get(), SL_OP_UNSPILL), 1);
  // The value stored is the sixteenth read (its use is furthest away), when
  // the seventeenth needs a register.
  int spill = position_of(p.get(), SL_OP_SPILL);
  // Sixteen reads fill positions 0 to 15, so the store comes next and the seventeenth read follows
  // it.
  EXPECT_EQ(spill, 16);
  const sl_insn_struct *s = insn_at(p.get(), spill), *before_spill = insn_at(p.get(), spill - 1);
  EXPECT_EQ(before_spill->imm[0], 3);  // the sixteenth read: pixel 3 of texcoord[3]
  const sl_insn_struct *next = insn_at(p.get(), spill + 1);
  EXPECT_EQ(next->opcode, SL_OP_ATTR);
  EXPECT_EQ(sl_value_reg_index(next->dest), sl_value_reg_index(s->src[0]));
  // Reloaded right before the addition that reads it, which is the last but
  // one.
  int unspill = position_of(p.get(), SL_OP_UNSPILL);
  // The program ends with the reload, the addition of the sixteenth value, the addition of the
  // seventeenth and the RESULT, hence four from the end.
  EXPECT_EQ(unspill, insn_count(p.get()) - 4);
  const sl_insn_struct *u = insn_at(p.get(), unspill), *use = insn_at(p.get(), unspill + 1);
  EXPECT_EQ(u->imm[0], s->imm[0]);
  EXPECT_EQ(sl_value_reg_index(use->src[1]), sl_value_reg_index(u->dest));
  four_pixel_run after = run_four_pixel(p.get(), in);
  EXPECT_EQ(after.undefined_reads, 0);
  EXPECT_LT(after.max_register, 16);
  expect_same_run(before, after);
}

// Sixteen is the exact limit: the first sum can take over the register of r0, which has no later
// use, so the additions need no seventeenth.
TEST(SseRegAlloc, SixteenLiveValuesNeedNoSpill) {
  program_ptr p = sse_program(live_values(16));
  ASSERT_TRUE(sl_sse_reg_alloc(p.get(), SL_SSE_REGISTER_COUNT));
  EXPECT_EQ(count_opcode(p.get(), SL_OP_SPILL) + count_opcode(p.get(), SL_OP_UNSPILL), 0);
}

TEST(SseRegAlloc, TextureFetchEmptiesEveryRegister) {
  program_ptr p = sse_program(
      "ATTR r0, fragment.texcoord[0], 0; ATTR r1, fragment.texcoord[0], 1; ATTR r2, fragment.texcoord[1], 2;"
      "TEX_T r3, r0, r1, 0, 2, 1; TEX_T r4, r0, r1, 1, 2, 1; TEX_T r5, r0, r1, 2, 2, 1; TEX_T r6, r0, r1, 3, 2, 1;"
      "ADD r7, r3, r2; ADD r8, r7, r4; ADD r9, r8, r5; ADD r10, r9, r6; ADD r11, r10, r0;"
      "RESULT result.color, r11, 0;");
  four_pixel_inputs in = standard_inputs();
  four_pixel_run before = run_four_pixel(p.get(), in);
  ASSERT_TRUE(sl_sse_reg_alloc(p.get(), SL_SSE_REGISTER_COUNT));
  // The three live values are stored once, before the first fetch, and the fetches then work on
  // slots (v) instead of registers. The fourth fetch writes its texel to v2, the slot of the
  // second coordinate, which that same fetch reads for the last time. Afterwards each value is
  // reloaded just before its addition.
  EXPECT_EQ(program_text(p.get()),
            "ATTR r0, fragment.texcoord[0], 0;\nATTR r1, fragment.texcoord[0], 1;\nATTR r2, fragment.texcoord[1], 2;\n"
            "SPILL r0, 1;\nSPILL r1, 2;\nSPILL r2, 5;\n"
            "TEX_T v0, v1, v2, #0, 2, texture[1];\nTEX_T v4, v1, v2, #1, 2, texture[1];\n"
            "TEX_T v3, v1, v2, #2, 2, texture[1];\nTEX_T v2, v1, v2, #3, 2, texture[1];\n"
            "UNSPILL r0, 0;\nUNSPILL r1, 5;\nADD r0, r0, r1;\nUNSPILL r2, 4;\nADD r0, r0, r2;\n"
            "UNSPILL r3, 3;\nADD r0, r0, r3;\nUNSPILL r4, 2;\nADD r0, r0, r4;\nUNSPILL r5, 1;\nADD r0, r0, r5;\n"
            "RESULT result.color, r0, 0;\n");
  expect_same_run(before, run_four_pixel(p.get(), in));
}

TEST(SseRegAlloc, ValueRedefinedAcrossFetchIsNotStored) {
  // Live-range form: v1 is written before the fetch and again after it,
  // unread in between.
  program_ptr p = sse_program("ATTR r0, fragment.texcoord[0], 0; ATTR r1, fragment.color, 0;"
                              "TEX_T r2, r0, 0, 1, 0; TEX_T r3, r0, 1, 1, 0; TEX_T r4, r0, 2, 1, 0;"
                              "TEX_T r5, r0, 3, 1, 0; ATTR r1, fragment.color, 1; ADD r1, r1, r2;"
                              "RESULT result.color, r1, 0;");
  // The spill pass is called directly, because the live-range pass would turn the unread first
  // write of r1 into a NOP. It takes the list reversed and returns it in program order, so there
  // is no second reversal.
  p->insns = x_list_reverse(p->insns);
  ASSERT_TRUE(sl_program_spill_regs_(p.get(), SL_SSE_REGISTER_COUNT));
  ASSERT_EQ(count_opcode(p.get(), SL_OP_SPILL), 1);
  // Slot 0 is the coordinate r0, which the fetches read; r1 needs no store, since its old value is
  // dead.
  EXPECT_EQ(insn_at(p.get(), position_of(p.get(), SL_OP_SPILL))->imm[0], 0);
  EXPECT_EQ(p->count, 6);
  EXPECT_EQ(insn_at(p.get(), 0)->opcode, SL_OP_ATTR);
}

// A source saved for the two-address form holds its register from the
// save to the operation only: 500 subtractions from the register they
// write need three live-range registers, not one more for each.
TEST(SseRegAlloc, SavedSourcesGiveTheirRegisterBack) {
  std::string body = "ATTR r0, fragment.color, 0; ATTR r1, fragment.color, 1;";
  // Each round saves r1, moves r0 into r1 and subtracts, so it needs one register beyond the two
  // values.
  for (int i = 0; i < 500; i++) body += "SUB r1, r0, r1;";
  body += "RESULT result.color, r1, 0;";
  program_ptr p = sse_program(body);
  ASSERT_NE(p, nullptr);
  program_ptr q = sse_program(body);
  after_live_ranges(p.get());
  EXPECT_LE(p->reg_count, 3);
  // If every round kept its saved register, some 500 live ranges would exceed the limit of 256 and
  // the allocation would be refused.
  EXPECT_TRUE(sl_sse_reg_alloc(q.get(), SL_SSE_REGISTER_COUNT));
}

TEST(SseRegAlloc, TooManyLiveRangesAreRefused) {
  // Slot numbers travel in one byte: 256 live ranges fit, 257 do not.
  program_ptr fits = sse_program(live_values(256));
  // The live-range pass rewrites its program, so it gets a copy and the allocation below starts
  // from the unprocessed one.
  program_ptr copy(sl_program_copy(fits.get()));
  after_live_ranges(copy.get());
  EXPECT_EQ(copy->reg_count, 256);
  ASSERT_TRUE(sl_sse_reg_alloc(fits.get(), SL_SSE_REGISTER_COUNT));
  EXPECT_EQ(fits->count, 256);
  four_pixel_inputs in = attribute_inputs();
  EXPECT_EQ(run_four_pixel(fits.get(), in).undefined_reads, 0);

  program_ptr refused = sse_program(live_values(257));
  EXPECT_FALSE(sl_sse_reg_alloc(refused.get(), SL_SSE_REGISTER_COUNT));
  // The source text names 513 registers; 257 shows that the live-range pass had run before the
  // refusal.
  EXPECT_EQ(refused->reg_count, 257);
  EXPECT_EQ(count_opcode(refused.get(), SL_OP_SPILL), 0);
  // A refused program is back in program order, with ATTR first and RESULT last, and has no spill
  // code.
  EXPECT_EQ(insn_at(refused.get(), 0)->opcode, SL_OP_ATTR);
  EXPECT_EQ(insn_at(refused.get(), insn_count(refused.get()) - 1)->opcode, SL_OP_RESULT);
}

// Three registers are refused, while the test below allocates with four.
TEST(SseRegAlloc, TooFewRegistersAreRefused) {
  program_ptr p = sse_program(live_values(4));
  EXPECT_FALSE(sl_sse_reg_alloc(p.get(), 3));
  EXPECT_EQ(insn_at(p.get(), 0)->opcode, SL_OP_ATTR);
}

TEST(SseRegAlloc, FewerRegistersStillComputeTheSame) {
  program_ptr p = sse_program(live_values(12));
  four_pixel_inputs in = attribute_inputs();
  four_pixel_run before = run_four_pixel(p.get(), in);
  ASSERT_TRUE(sl_sse_reg_alloc(p.get(), 4));
  four_pixel_run after = run_four_pixel(p.get(), in);
  // Register numbers start at 0, so four registers allow 0 to 3.
  EXPECT_LT(after.max_register, 4);
  EXPECT_GT(count_opcode(p.get(), SL_OP_SPILL), 0);
  expect_same_run(before, after);
}
