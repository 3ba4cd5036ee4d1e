/*
 * Finds, for each arithmetic instruction, the nearest texture read along its dependencies, then
 * bubbles the instruction away from it in two sweeps. Feeders rise first, consumers sink
 * afterwards. The distances only choose what tries to move; sl_insn_swappable_p alone decides
 * whether two neighbours may change places.
 */
#include "image/compiler/passes/group_texrefs.h"

#include <algorithm>
#include <utility>

#include "image/compiler/passes/pass_support.h"

namespace {

// producer is the latest earlier instruction this one depends on, first_user the earliest later
// one that depends on it. Both are original positions and go stale once records are swapped, so
// they are used only before the sweeps.
struct texref_record {
  sl_insn_struct *insn;
  int producer = -1;
  int first_user = -1;
  int distance = 0;
  bool tex = false;
};

constexpr int none_above = -65536;
constexpr int none_below = 65536;
constexpr int reach = 8;

}  // namespace

void sl_program_group_texrefs(sl_program_struct *program) {
  sl_insn_vector insns = sl_pass_load(program);
  std::vector<texref_record> r(insns.size());
  std::vector<int> last_writer(static_cast<size_t>(sl_pass_reg_span(program, insns)), -1);
  int n = static_cast<int>(insns.size());
  for (int i = 0; i < n; i++) {
    sl_insn_struct *insn = insns[static_cast<size_t>(i)];
    texref_record &rec = r[static_cast<size_t>(i)];
    rec.insn = insn;
    rec.tex = sl_insn_tex_insn_p(insn);
    auto depend = [&](int32_t reg) {
      if (reg < 0) return;
      int p = last_writer[static_cast<size_t>(reg)];
      if (p < 0) return;
      rec.producer = std::max(rec.producer, p);
      if (r[static_cast<size_t>(p)].first_user < 0) r[static_cast<size_t>(p)].first_user = i;
    };
    for (int k = 0; k < 3 && insn->src[k]; k++) depend(sl_pass_reg(insn->src[k]));
    // A masked write keeps the other components, so it depends on the previous writer too.
    if (insn->dest && sl_value_kind_of(insn->dest) == SL_VALUE_MASK) depend(sl_pass_reg(insn->dest));
    int32_t d = sl_pass_reg(insn->dest);
    // Set after the lookups, so an instruction that reads its own destination depends on the
    // earlier writer and not on itself; the chains followed below therefore end.
    if (d >= 0) last_writer[static_cast<size_t>(d)] = i;
  }
  for (int i = 0; i < n; i++) {
    texref_record &rec = r[static_cast<size_t>(i)];
    if (rec.tex) continue;
    int u = rec.producer;
    while (u >= 0 && !r[static_cast<size_t>(u)].tex) u = r[static_cast<size_t>(u)].producer;
    int w = rec.first_user;
    while (w >= 0 && !r[static_cast<size_t>(w)].tex) w = r[static_cast<size_t>(w)].first_user;
    if (u < 0) u = none_above;
    if (w < 0) w = none_below;
    // Positive means the read above is nearer, negative the one below, which also wins a tie. At 5
    // with reads at 3 and 9 the result is 2 (sinks); with reads at 1 and 7 it is -2 (rises). The
    // sentinels give values far outside the reach.
    rec.distance = i - u < w - i ? i - u : i - w;
  }
  auto swappable = [&](int a, int b) {
    return sl_insn_swappable_p(r[static_cast<size_t>(a)].insn, r[static_cast<size_t>(b)].insn);
  };
  // Feeders of a read below move up.
  for (int k = 0; k < n; k++) {
    // Rising disturbs only positions up to k, so the ascending sweep still meets each record once;
    // the second sweep descends for the same reason.
    int dist = r[static_cast<size_t>(k)].distance;
    if (dist < -reach || dist > -1) continue;
    for (int pos = k, moves = 0; pos > 0 && moves < k && swappable(pos - 1, pos); pos--, moves++)
      std::swap(r[static_cast<size_t>(pos - 1)], r[static_cast<size_t>(pos)]);
  }
  // Consumers of a read above move down.
  for (int k = n - 1; k >= 0; k--) {
    int dist = r[static_cast<size_t>(k)].distance;
    if (dist < 1 || dist > reach) continue;
    for (int pos = k; pos + 1 < n && swappable(pos, pos + 1); pos++)
      std::swap(r[static_cast<size_t>(pos)], r[static_cast<size_t>(pos + 1)]);
  }
  for (int i = 0; i < n; i++) insns[static_cast<size_t>(i)] = r[static_cast<size_t>(i)].insn;
  sl_pass_store(program, insns);
}
