/*
 * Collects the instructions of a four-pixel program and keeps track of which register holds which
 * component. emit_arg4 breaks an operand into components, prepare_result4 names the registers that
 * an operation writes, and emit_result4 brings the result into the component table or to an
 * output. The table ties a source register and component to one new register for as long as the
 * builder exists. load_constants has to run once, after the last emission and before finish, which
 * hands the list to the program.
 */
#include "image/compiler/sse/four_pixel_builder.h"

#include <bit>
#include <cstddef>

#include "image/compiler/passes/reg_unalloc.h"

namespace {

// Registers are compared by number, because two value objects can name the same register. Other
// kinds match only as the same object, and a null matches nothing.
bool same_value(const sl_value_struct *a, const sl_value_struct *b) {
  if (!a || !b) return false;
  if (a == b) return true;
  return sl_value_kind_of(a) == SL_VALUE_REG && sl_value_kind_of(b) == SL_VALUE_REG && a->num == b->num;
}

bool output_kind_p(uint32_t kind) { return kind == SL_VALUE_OUTPUT || kind == SL_VALUE_OUTPUT_SLOT; }

// A constant that the machine makes without memory: every bit zero.
bool zero_constant_p(const sl_value_struct *v) {
  switch (sl_value_kind_of(v)) {
    case SL_VALUE_FLOAT:
      return v->f == 0.0f;
    case SL_VALUE_FLOAT4:
      return v->f4[0] == 0.0f && v->f4[1] == 0.0f && v->f4[2] == 0.0f && v->f4[3] == 0.0f;
    case SL_VALUE_UINT4:
      return (v->u4[0] | v->u4[1] | v->u4[2] | v->u4[3]) == 0;
    default:
      return false;
  }
}

// Values come from the source program or the builder, both of which outlive
// the instructions that take references on them; values are immutable.
inline sl_value_struct *mutable_value(const sl_value_struct *v) { return const_cast<sl_value_struct *>(v); }

}  // namespace

sse_four_pixel_builder::sse_four_pixel_builder(const sl_program_struct *source, sl_program_struct *program)
    : program_(program), version_(source->version) {
  // Entries start out null in either table, which entry takes as not made yet. A span of 129
  // registers is the first to need the heap, with 516 pointers.
  table_rows_ = sl_pass_reg_span(source, sl_pass_load(source));
  if (table_rows_ <= inline_rows) {
    table_ = inline_table_;
  } else {
    heap_table_.assign(static_cast<size_t>(table_rows_) * 4, nullptr);
    table_ = heap_table_.data();
  }
}

sse_four_pixel_builder::~sse_four_pixel_builder() {
  // finish empties this list when it hands the instructions over, so some remain here only if it
  // was not run.
  for (sl_insn_struct *i : insns_) sl_insn_free(i);
  for (sl_value_struct *v : owned_) sl_value_unref(v);
}

sl_value_struct *sse_four_pixel_builder::keep(sl_value_struct *owned) {
  if (owned) owned_.push_back(owned);
  return owned;
}

sl_value_struct *sse_four_pixel_builder::new_reg() { return keep(sl_pass_new_reg(program_)); }

sl_value_struct *sse_four_pixel_builder::float_value(float f) { return keep(sl_value_new_float(f)); }

sl_value_struct *sse_four_pixel_builder::float_bits(uint32_t pattern) {
  return float_value(std::bit_cast<float>(pattern));
}

sl_value_struct *sse_four_pixel_builder::word4(uint32_t word) {
  return keep(sl_value_new_uint4(word, word, word, word));
}

sl_insn_struct *sse_four_pixel_builder::emit_op(uint32_t opcode, sl_value_struct *dest, sl_value_struct *a,
                                                sl_value_struct *b, sl_value_struct *c) {
  // sl_pass_insn takes over the references it is given. The extra ones taken here leave the
  // builder's own for the destructor to release.
  sl_insn_struct *insn =
      sl_pass_insn(opcode, sl_value_ref(dest), sl_value_ref(a), sl_value_ref(b), sl_value_ref(c));
  if (insn) insns_.push_back(insn);
  return insn;
}

sl_value_struct *sse_four_pixel_builder::op(uint32_t opcode, sl_value_struct *a, sl_value_struct *b) {
  sl_value_struct *t = new_reg();
  emit_op(opcode, t, a, b);
  return t;
}

sl_value_struct *sse_four_pixel_builder::op_imm(uint32_t opcode, sl_value_struct *a, uint8_t imm) {
  sl_value_struct *t = new_reg();
  if (sl_insn_struct *i = emit_op(opcode, t, a)) i->imm[0] = imm;
  return t;
}

sl_value_struct *sse_four_pixel_builder::entry(int32_t reg, int component) {
  if (reg < 0 || reg >= table_rows_) return nullptr;
  // A reference to the slot, so that a new register lands in the table: register 5, component 2 is
  // slot 22, and later uses of it get the same register.
  sl_value_struct *&e = table_[static_cast<size_t>(reg) * 4 + static_cast<size_t>(component)];
  if (!e) e = new_reg();
  return e;
}

sl_comp4 sse_four_pixel_builder::emit_arg4(const sl_value_struct *v) {
  sl_comp4 out{};
  if (!v) return out;
  switch (sl_value_kind_of(v)) {
    case SL_VALUE_REG:
      for (int k = 0; k < 4; k++) out[k] = entry(v->num, k);
      break;
    case SL_VALUE_ATTRIB: {
      // Pixel k's attribute, then turned into components.
      sl_comp4 rows{};
      for (int k = 0; k < 4; k++) {
        rows[k] = new_reg();
        if (sl_insn_struct *i = emit_op(SL_OP_ATTR, rows[k], mutable_value(v))) i->imm[0] = static_cast<uint8_t>(k);
      }
      out = emit_transpose4(rows);
      break;
    }
    case SL_VALUE_LOCAL:
      // A kernel argument holds one vector for every pixel: component k is
      // its lane k replicated.
      for (int k = 0; k < 4; k++) out[k] = op_imm(SL_OP_SPLAT, mutable_value(v), static_cast<uint8_t>(k));
      break;
    case SL_VALUE_FLOAT:
      // Constants stay plain operands during emission; load_constants puts them into registers
      // later.
      out.fill(mutable_value(v));
      break;
    case SL_VALUE_FLOAT4:
      for (int k = 0; k < 4; k++) out[k] = float_value(v->f4[k]);
      break;
    case SL_VALUE_SCALAR: {
      // The base is expanded in full even for one component: an attribute costs four ATTR and a
      // transpose when only x is wanted.
      sl_comp4 base = emit_arg4(v->wrap.base);
      out.fill(base[v->wrap.arg & 3u]);
      break;
    }
    case SL_VALUE_SWIZZLE: {
      sl_comp4 base = emit_arg4(v->swz.base);
      // Only pointers are rearranged, without an instruction: selectors 3, 3, 0, 1 give the base's
      // w, w, x, y.
      for (int k = 0; k < 4; k++) out[k] = base[v->swz.sel[k] & 3u];
      break;
    }
    case SL_VALUE_NEGATE: {
      // Flipping the top bit negates: 2.0 is 0x40000000 and becomes 0xc0000000, which is -2.0. A
      // missing component stays missing.
      sl_comp4 base = emit_arg4(v->wrap.base);
      for (int k = 0; k < 4; k++)
        if (base[k]) out[k] = op(SL_OP_XOR, base[k], word4(SSE_SIGN_BITS));
      break;
    }
    default:
      break;
  }
  return out;
}

sl_comp4 sse_four_pixel_builder::prepare_result4(const sl_value_struct *dest) {
  sl_comp4 out{};
  if (!dest) return out;
  uint32_t kind = sl_value_kind_of(dest);
  // Outputs have no entries in the component table. New registers also keep the values that
  // store_output remembers apart from later writes of source registers.
  if (output_kind_p(kind)) {
    for (sl_value_struct *&c : out) c = new_reg();
  } else if (kind == SL_VALUE_MASK) {
    // A null component makes emit_insn4 and emit_result4 pass over it: mask 5 leaves x and z.
    out = prepare_result4(dest->wrap.base);
    for (int k = 0; k < 4; k++)
      if (!(dest->wrap.arg >> k & 1u)) out[k] = nullptr;
  } else if (kind == SL_VALUE_REG) {
    for (int k = 0; k < 4; k++) out[k] = entry(dest->num, k);
  }
  return out;
}

// Every result component is compared with all four operand components, because swizzles cross
// lanes. In r1 = r1.yxzw, x is written first, and y would then read the new x. The table keeps its
// old entry, so emit_result4 sees the difference and emits the MOV.
void sse_four_pixel_builder::check_dest(sl_comp4 &result, const sl_comp4 &operand) {
  for (sl_value_struct *&r : result) {
    if (!r) continue;
    for (const sl_value_struct *o : operand)
      if (same_value(r, o)) {
        r = new_reg();
        break;
      }
  }
}

sl_comp4 sse_four_pixel_builder::emit_transpose4(const sl_comp4 &rows) {
  sl_comp4 r = rows;
  sl_value_struct *zero = nullptr;
  for (sl_value_struct *&row : r) {
    if (row) continue;
    if (!zero) {
      zero = new_reg();
      emit_op(SL_OP_ZERO, zero);
    }
    row = zero;
  }
  // MRGH (a, b) = (a.z, b.z, a.w, b.w); MRGL (a, b) = (a.x, b.x, a.y, b.y).
  sl_value_struct *t0 = op(SL_OP_MRGH, r[1], r[3]);
  sl_value_struct *t2 = op(SL_OP_MRGH, r[0], r[2]);
  sl_value_struct *t1 = op(SL_OP_MRGL, r[1], r[3]);
  sl_value_struct *t3 = op(SL_OP_MRGL, r[0], r[2]);
  // t2 holds (r0.z, r2.z, r0.w, r2.w) and t0 the same lanes of r1 and r3, so MRGH of the two gives
  // r0.w, r1.w, r2.w, r3.w, and MRGL gives the four z.
  sl_value_struct *w = op(SL_OP_MRGH, t2, t0);
  sl_value_struct *z = op(SL_OP_MRGL, t2, t0);
  sl_value_struct *y = op(SL_OP_MRGH, t3, t1);
  sl_value_struct *x = op(SL_OP_MRGL, t3, t1);
  return {x, y, z, w};
}

void sse_four_pixel_builder::emit_result4(bool saturate, const sl_value_struct *dest, bool per_pixel,
                                          sl_comp4 result) {
  // Clamping works lane by lane, so it serves columns and rows alike: 1.7 becomes 1 and -0.3
  // becomes 0. It leaves the result in new registers, not in the table's.
  if (saturate) {
    sl_value_struct *zero = new_reg();
    emit_op(SL_OP_ZERO, zero);
    sl_value_struct *one = float_value(1.0f);
    for (sl_value_struct *&r : result)
      if (r) r = op(SL_OP_MAX, op(SL_OP_MIN, r, one), zero);
  }
  if (!dest) return;
  const sl_value_struct *base = dest;
  uint32_t mask = 15;
  if (sl_value_kind_of(dest) == SL_VALUE_MASK) {
    base = dest->wrap.base;
    mask = dest->wrap.arg & 15u;
  }
  uint32_t kind = sl_value_kind_of(base);
  if (output_kind_p(kind)) {
    store_output(base, mask, per_pixel, result);
    return;
  }
  if (kind != SL_VALUE_REG) return;
  // The table holds columns, so rows are turned here. Outputs are written as rows, which is why
  // store_output gets the result unturned.
  if (per_pixel) result = emit_transpose4(result);
  for (int k = 0; k < 4; k++) {
    if (!result[k]) continue;
    // Programs of the oldest contexts store every component.
    if (version_ > 1 && !(mask >> k & 1u)) continue;
    sl_value_struct *e = entry(base->num, k);
    // The result is already in place when the operation wrote straight into the entry from
    // prepare_result4. A MOV is needed once check_dest, saturation or the transpose has put
    // another register there.
    if (!same_value(result[k], e)) emit_op(SL_OP_MOV, e, result[k]);
  }
}

void sse_four_pixel_builder::emit_results(const sl_value_struct *output, const sl_comp4 &rows) {
  for (int k = 0; k < 4; k++) {
    if (!rows[k]) continue;
    if (sl_insn_struct *i = emit_op(SL_OP_RESULT, mutable_value(output), rows[k])) i->imm[0] = static_cast<uint8_t>(k);
  }
}

// Each RESULT writes all four channels of a pixel. A write of some channels
// of an output that was written before therefore writes the channels of the
// earlier write beside its own.
void sse_four_pixel_builder::store_output(const sl_value_struct *output, uint32_t mask, bool per_pixel,
                                          const sl_comp4 &result) {
  auto key = std::make_pair(sl_value_kind_of(output), output->num);
  auto found = outputs_.find(key);
  bool whole;
  if (per_pixel) {
    // Rows carry all four channels whatever the mask says, so the mask decides here. For columns,
    // a channel left out shows as a null.
    whole = version_ <= 1 || mask == 15;
  } else {
    whole = result[0] && result[1] && result[2] && result[3];
  }
  // A first write goes out even when it is partial; its missing columns leave the transpose as
  // zero.
  if (found == outputs_.end() || whole) {
    emit_results(output, per_pixel ? result : emit_transpose4(result));
    outputs_[key] = output_state{result, per_pixel};
    return;
  }
  sl_comp4 now = per_pixel ? emit_transpose4(result) : result;
  if (per_pixel)
    for (int k = 0; k < 4; k++)
      if (!(mask >> k & 1u)) now[k] = nullptr;
  // If x, y and z were written first and w comes now, the first three are taken from the
  // remembered values and four full RESULTs are emitted again.
  const output_state &earlier = found->second;
  sl_comp4 before = earlier.per_pixel ? emit_transpose4(earlier.values) : earlier.values;
  for (int k = 0; k < 4; k++)
    if (!now[k]) now[k] = before[k];
  emit_results(output, emit_transpose4(now));
  // The merged value is remembered as columns, so that the next partial write also merges with
  // everything written so far.
  found->second = output_state{now, false};
}

// Puts a load in front of each use of a constant or kernel argument: MUL t, a, 0.5 becomes CONST
// r, 0.5 and MUL t, a, r. Loads are not shared between uses. A second run would treat the source
// of each CONST as an operand to load.
void sse_four_pixel_builder::load_constants() {
  sl_insn_vector out;
  out.reserve(insns_.size() * 2);
  for (sl_insn_struct *insn : insns_) {
    for (int k = 0; k < 3 && insn->src[k]; k++) {
      sl_value_struct *base = sl_value_base(insn->src[k]);
      uint32_t kind = sl_value_kind_of(base);
      sl_insn_struct *load = nullptr;
      sl_value_struct *r = nullptr;
      if (kind == SL_VALUE_FLOAT || kind == SL_VALUE_FLOAT4 || kind == SL_VALUE_UINT4) {
        r = new_reg();
        load = zero_constant_p(base) ? sl_pass_insn(SL_OP_ZERO, sl_value_ref(r))
                                     : sl_pass_insn(SL_OP_CONST, sl_value_ref(r), sl_value_ref(base));
      } else if (kind == SL_VALUE_LOCAL) {
        r = new_reg();
        load = sl_pass_insn(SL_OP_LOCAL, sl_value_ref(r));
        if (load) load->imm[0] = static_cast<uint8_t>(base->num);
      }
      if (!load) continue;
      out.push_back(load);
      sl_pass_rebase(&insn->src[k], r);
    }
    out.push_back(insn);
  }
  insns_ = std::move(out);
}

// The list is cleared after the store because the program now owns the instructions. Renumbering
// comes last, when all writes of the shared component registers are in the program.
void sse_four_pixel_builder::finish() {
  sl_pass_store(program_, insns_);
  insns_.clear();
  program_->options |= SL_OPTION_NO_CONSTANT_POOL;
  sl_program_reg_unalloc(program_);
}
