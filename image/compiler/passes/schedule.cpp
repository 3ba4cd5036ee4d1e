#include "image/compiler/passes/schedule.h"

#include <algorithm>
#include <bit>
#include <vector>

#include "image/compiler/passes/pass_support.h"
#include "toolkit/list.h"

namespace {

constexpr int window_size = 128;
constexpr int last_window_size = 192;

uint32_t reg_bit(const sl_value_struct *v) {
  if (!sl_pass_plain_reg_p(v) || v->num < 0 || v->num >= 32) return 0;
  return 1u << v->num;
}

sl_schedule_record make_record(sl_insn_struct *insn, int index, const sl_schedule_target *t) {
  sl_schedule_record r{};
  r.insn = insn;
  r.index = index;
  for (int k = 0; k < 3 && insn->src[k]; k++) r.uses |= reg_bit(insn->src[k]);
  r.defs = reg_bit(insn->dest);
  bool tex = sl_insn_tex_insn_p(insn);
  switch (insn->opcode) {
    case SL_OP_CONST:
    case SL_OP_LOCAL:
    case SL_OP_ATTR:
    case SL_OP_UNSPILL:
      r.reads |= 1;
      break;
    case SL_OP_RESULT:
    case SL_OP_SPILL:
      r.writes |= 1;
      break;
    case SL_OP_TEX_T:
      r.reads |= 1;
      r.writes |= 1;
      break;
    default:
      break;
  }
  if (!tex) r.reads |= 2;
  if (tex) r.writes |= 2;
  if (insn->opcode < SL_OPCODE_COUNT) {
    r.duration = t->ops[insn->opcode].duration;
    r.unit_class = t->ops[insn->opcode].unit_class;
  }
  return r;
}

// Later record r must start after earlier record q finishes.
bool depends(const sl_schedule_record &r, const sl_schedule_record &q) {
  return r.index > q.index && ((r.uses & q.defs) || (r.reads & q.writes));
}
// Later record r must start at least one cycle after earlier record q
// starts: r overwrites what q reads, or what q writes (so that the later
// value is the one that stays).
bool anti_depends(const sl_schedule_record &r, const sl_schedule_record &q) {
  return r.index > q.index && ((r.defs & q.uses) || (r.writes & q.reads) || (r.defs & q.defs));
}

bool claim(const sl_schedule_target *t, uint16_t *table, sl_schedule_record *r, int32_t c) {
  uint16_t m = r->unit_class < 16 ? t->unit_masks[r->unit_class] : 0;
  for (int32_t k = 0; k < r->duration && m; k++) m &= table[c + k];
  if (!m) return false;
  uint16_t unit = static_cast<uint16_t>(1u << (15 - std::countl_zero(m)));
  for (int32_t k = 0; k < r->duration; k++) table[c + k] &= static_cast<uint16_t>(~unit);
  r->cycle = c;
  return true;
}

// Inserts index into order, sorted by the records' cycles; ties go after
// (or before) the records of equal cycle.
void insert_by_cycle(std::vector<int> &order, const std::vector<sl_schedule_record> &r, int index, bool after) {
  auto at = after ? std::upper_bound(order.begin(), order.end(), r[index].cycle,
                                     [&](int32_t c, int k) { return c < r[k].cycle; })
                  : std::lower_bound(order.begin(), order.end(), r[index].cycle,
                                     [&](int k, int32_t c) { return r[k].cycle < c; });
  order.insert(at, index);
}

}  // namespace

void reserve_units_forwards(const sl_schedule_target *t, uint16_t *table, sl_schedule_record *r, int32_t total) {
  if (r->duration < 1 || r->cycle < 0) return;
  for (int32_t c = r->cycle; c + r->duration <= total; c++)
    if (claim(t, table, r, c)) return;
}

void reserve_units_backwards(const sl_schedule_target *t, uint16_t *table, sl_schedule_record *r, int32_t total) {
  if (r->duration < 1 || r->cycle < 0) return;
  for (int32_t c = std::min(r->cycle, total - r->duration); c >= 0; c--)
    if (claim(t, table, r, c)) return;
}

void sl_schedule_insns(x_list_struct *first, int count, const sl_schedule_target *t) {
  if (!first || count < 2 || !t) return;
  std::vector<sl_schedule_record> r;
  x_list_struct *l = first;
  for (int n = 0; n < count && l; n++, l = l->next) r.push_back(make_record(static_cast<sl_insn_struct *>(l->data), n, t));
  int n = static_cast<int>(r.size());
  int32_t total = 0;
  for (const sl_schedule_record &rec : r) total += rec.duration;
  std::vector<uint16_t> table(static_cast<size_t>(std::max(total, 1)), 0xFFFF);

  // As late as possible, from the last instruction backward.
  std::vector<int> placed;
  for (int i = n - 1; i >= 0; i--) {
    sl_schedule_record &rec = r[i];
    rec.cycle = total - rec.duration;
    for (size_t p = 0; p < placed.size(); p++) {
      const sl_schedule_record &q = r[placed[p]];
      if (depends(q, rec)) {
        rec.cycle = q.cycle - rec.duration;
        break;
      }
      if (anti_depends(q, rec)) {
        rec.cycle = q.cycle - 1;
        for (size_t p2 = p + 1; p2 < placed.size(); p2++)
          if (depends(r[placed[p2]], rec)) {
            rec.cycle = std::min(rec.cycle, r[placed[p2]].cycle - rec.duration);
            break;
          }
        break;
      }
    }
    reserve_units_backwards(t, table.data(), &rec, total);
    insert_by_cycle(placed, r, i, false);
  }

  // As soon as possible, in that order.
  std::fill(table.begin(), table.end(), 0xFFFF);
  std::vector<int> final_order;
  for (size_t k = 0; k < placed.size(); k++) {
    sl_schedule_record &rec = r[placed[k]];
    rec.cycle = 0;
    for (size_t p = final_order.size(); k > 0 && p-- > 0;) {
      const sl_schedule_record &q = r[final_order[p]];
      if (depends(rec, q)) {
        rec.cycle = q.cycle + q.duration;
        break;
      }
      if (anti_depends(rec, q)) {
        rec.cycle = q.cycle + 1;
        for (size_t p2 = p; p2-- > 0;)
          if (depends(rec, r[final_order[p2]])) {
            rec.cycle = std::max(rec.cycle, r[final_order[p2]].cycle + r[final_order[p2]].duration);
            break;
          }
        break;
      }
    }
    reserve_units_forwards(t, table.data(), &rec, total);
    insert_by_cycle(final_order, r, placed[k], true);
  }
  l = first;
  for (int k = 0; k < n; k++, l = l->next) l->data = r[final_order[k]].insn;
}

void sl_schedule_program(sl_program_struct *program, const sl_schedule_target *target) {
  if (!target || program->reg_count > 32) return;
  int left = x_list_length(program->insns);
  if (left < 2) return;
  x_list_struct *l = program->insns;
  while (left > 0) {
    int count = left <= last_window_size ? left : window_size;
    sl_schedule_insns(l, count, target);
    l = x_list_nthcdr(l, count);
    left -= count;
  }
}
