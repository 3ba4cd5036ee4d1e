/*
 * Checks the instruction scheduler against a made-up target with two units. Small programs show
 * which instructions move and which programs are left as they are. A long one shows that the
 * program is cut into windows, by comparing the instruction pointers before and after. The last
 * test works directly on the reservation table that records which unit is free in which cycle.
 */
#include "image/compiler/passes/schedule.h"
#include "image/compiler/passes/pass_support.h"

#include <algorithm>
#include <string>
#include <vector>

#include "tests/image/compiler/passes/pass_test.h"

namespace {

// Two arithmetic units; multiplies take four cycles, everything else one.
sl_schedule_target two_units() {
  sl_schedule_target t{};
  t.unit_masks[0] = 0x3;
  for (auto &op : t.ops) op = {0, 1};
  t.ops[SL_OP_MUL] = {0, 4};
  return t;
}

// The ADD has to wait four cycles for r1, while the MOV depends on nothing and can fill the gap.
const char *const group = "MUL r1, r0, r0; ADD r2, r1, 1; MOV r3, fragment.color;";

// Returns the pointers and not copies, so that a moved instruction can be recognised even though
// the same text occurs many times.
sl_insn_vector insns_of(const sl_program_struct *p) {
  sl_insn_vector v;
  for (x_list_struct *l = p->insns; l; l = l->next) v.push_back(static_cast<sl_insn_struct *>(l->data));
  return v;
}

}  // namespace

TEST(CompilerSchedule, IndependentWorkFillsTheLatency) {
  sl_schedule_target t = two_units();
  run_cases([&](sl_program_struct *p) { sl_schedule_program(p, &t); },
            {{"the move goes between the multiply and its user", group,
              "MUL r1, r0, r0; MOV r3, fragment.color; ADD r2, r1, 1;"},
             {"a texture read stays behind the arithmetic before it and ahead of the arithmetic after it",
              "ADD r1, r0, 1; TEX r2, fragment.texcoord[0], texture[0], 2D; MOV r3, fragment.color;",
              "ADD r1, r0, 1; TEX r2, fragment.texcoord[0], texture[0], 2D; MOV r3, fragment.color;"}});
}

TEST(CompilerSchedule, LeftAlone) {
  sl_schedule_target t = two_units();
  run_cases([](sl_program_struct *p) { sl_schedule_program(p, nullptr); }, {{"without a target", group, group}});
  // Writing r32 raises the register count to 33, one more than the scheduler accepts.
  std::string wide = std::string(group) + "MOV r32, r3;";
  run_cases([&](sl_program_struct *p) { sl_schedule_program(p, &t); },
            {{"more than 32 registers", wide.c_str(), wide.c_str()}, {"one instruction", "MUL r1, r0, r0;", "MUL r1, r0, r0;"}});
}

TEST(CompilerSchedule, WindowsOf128AndTheRest) {
  sl_schedule_target t = two_units();
  std::string body;
  // 100 copies of three instructions make 300, which splits into 128 and 172.
  for (int n = 0; n < 100; n++) body += group;
  sl_program_struct *p = body_program(body);
  ASSERT_NE(p, nullptr);
  sl_insn_vector before = insns_of(p);
  ASSERT_EQ(before.size(), 300u);
  sl_schedule_program(p, &t);
  sl_insn_vector after = insns_of(p);
  ASSERT_EQ(after.size(), 300u);
  EXPECT_NE(before, after);
  // Nothing crosses the end of the first window: its 128 instructions stay
  // among themselves, and so do the last 172. One window of all 300 would
  // move instructions across.
  auto windows_kept = [&](const sl_insn_vector &out) {
    // Sorting removes the order within the window, so only membership counts. If the first 128 are
    // the same set, the remaining 172 are too.
    sl_insn_vector a(before.begin(), before.begin() + 128), b(out.begin(), out.begin() + 128);
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    return a == b;
  };
  EXPECT_TRUE(windows_kept(after));
  sl_program_struct *q = body_program(body);
  ASSERT_NE(q, nullptr);
  // The lambda refers to this variable, so it must be refilled with the instructions of q; those
  // of p have other addresses.
  before = insns_of(q);
  // Called directly, the scheduler treats all 300 as one window. This shows that the check above
  // can fail.
  sl_schedule_insns(q->insns, 300, &t);
  EXPECT_FALSE(windows_kept(insns_of(q)));
  sl_program_free(q);
  sl_program_free(p);
}

TEST(CompilerSchedule, Reservation) {
  sl_schedule_target t = two_units();
  // One word for each cycle, where a set bit means a free unit.
  uint16_t table[6] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
  sl_schedule_record a{}, b{}, c{};
  a.duration = b.duration = c.duration = 4;
  reserve_units_forwards(&t, table, &a, 6);
  EXPECT_EQ(a.cycle, 0);
  EXPECT_EQ(table[0], 0xFFFD);  // the highest unit of the class went first
  reserve_units_forwards(&t, table, &b, 6);
  // The first record holds unit 1 in cycles 0 to 3, so this one gets unit 0 for the same cycles.
  // Only cycles 4 and 5 are left, too few for a third duration of 4.
  EXPECT_EQ(b.cycle, 0);
  c.cycle = 0;
  reserve_units_forwards(&t, table, &c, 6);
  EXPECT_EQ(c.cycle, 0);  // no cycle fits: nothing reserved, the cycle stays
  EXPECT_EQ(table[4], 0xFFFF);
  sl_schedule_record d{};
  d.duration = 2;
  d.cycle = 5;
  reserve_units_backwards(&t, table, &d, 6);
  // Two cycles starting at 5 would run past the table of six, so the search steps back to 4 and
  // takes unit 1 in cycles 4 and 5.
  EXPECT_EQ(d.cycle, 4);
  EXPECT_EQ(table[5], 0xFFFD);
}
