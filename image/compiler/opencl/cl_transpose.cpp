// Rewriting of a one-pixel program into the four-pixel form. Every register
// of the input becomes four registers (its x, y, z and w for pixels 0 to 3),
// made on first use; operands become four component vectors, operations are
// emitted per component, and results are stored back into the registers'
// component vectors or written out channel by channel.
#include "image/compiler/opencl/cl_transpose.h"

#include <strings.h>

#include <array>
#include <cstdio>
#include <vector>

#include "image/compiler/ir/opcode.h"
#include "image/compiler/passes/pass_support.h"
#include "image/compiler/passes/reg_unalloc.h"
#include "image/compiler/ir/register_tables.h"
#include "image/compiler/ir/target.h"
#include "platform/libsystem/log.h"
#include "toolkit/list.h"

namespace {

// Four component vectors; each entry holds a reference or is empty.
struct comp4 {
  // A reference is taken when a comp4 is copied and given back when it is destroyed. An empty
  // entry means the component is absent: as a result it is not computed, and as an operand it
  // supplies no source.
  std::array<sl_value_struct *, 4> v{};

  comp4() = default;
  comp4(const comp4 &o) : v(o.v) {
    for (sl_value_struct *c : v) sl_value_ref(c);
  }
  comp4 &operator=(const comp4 &o) {
    if (this != &o) {
      // The copy takes its references before the swap, and its destructor then releases the
      // entries this object held before.
      comp4 copy(o);
      std::swap(v, copy.v);
    }
    return *this;
  }
  ~comp4() {
    for (sl_value_struct *c : v) sl_value_unref(c);
  }
  sl_value_struct *operator[](int k) const { return v[static_cast<size_t>(k)]; }
  // Puts value (a reference handed over) at k.
  void set(int k, sl_value_struct *value) {
    sl_value_unref(v[static_cast<size_t>(k)]);
    v[static_cast<size_t>(k)] = value;
  }
};

// Compares register numbers, not pointers. Null and the other kinds never match, so constants and
// kernel arguments are not taken for overlaps in check_dest.
bool same_register(const sl_value_struct *a, const sl_value_struct *b) {
  return a && b && sl_value_kind_of(a) == SL_VALUE_REG && sl_value_kind_of(b) == SL_VALUE_REG && a->num == b->num;
}

bool literal_3d(const sl_value_struct *v) {
  return v && sl_value_kind_of(v) == SL_VALUE_LITERAL && v->text && strcasecmp(v->text, "3D") == 0;
}

// The range is half open. Subtracting SL_ATTRIB_FRAGMENT_TEXCOORD0 from a number accepted here
// gives a set index from 0 to SL_TEXCOORD_SETS - 1, which emit_texture relies on.
bool fragment_texcoord(const sl_value_struct *v) {
  return v && sl_value_kind_of(v) == SL_VALUE_ATTRIB && v->num >= SL_ATTRIB_FRAGMENT_TEXCOORD0 &&
         v->num < SL_ATTRIB_FRAGMENT_TEXCOORD0 + SL_TEXCOORD_SETS;
}

// The four-pixel form rewrites only the opcodes below; any other (a
// discard, the lighting coefficients, the biased and projected texture
// reads, EXP, LOG, MASK, the vector-machine opcodes) would be dropped and
// give wrong pixels, so a program holding one is refused.
bool untransposable(uint32_t opcode) {
  // The saturated form of an opcode is judged like the plain one, since emit_result4 adds the
  // clamp separately. This list and the cases of transposer::rewrite must name the same opcodes;
  // one added only here would reach the default there and lose its instruction.
  switch (sl_opcode_unsaturated(opcode)) {
    case SL_OP_ABS: case SL_OP_COS: case SL_OP_EX2: case SL_OP_FLR: case SL_OP_FRC: case SL_OP_LG2:
    case SL_OP_MOV: case SL_OP_RCP: case SL_OP_RSQ: case SL_OP_SIN: case SL_OP_SCS:
    case SL_OP_ADD: case SL_OP_DP2: case SL_OP_DP2H: case SL_OP_DP3: case SL_OP_DP4: case SL_OP_DPH:
    case SL_OP_DST: case SL_OP_MAX: case SL_OP_MIN: case SL_OP_MUL: case SL_OP_SGE: case SL_OP_SLT:
    case SL_OP_SUB: case SL_OP_XPD: case SL_OP_CMP: case SL_OP_LRP: case SL_OP_MAD:
    case SL_OP_POW: case SL_OP_SWZ: case SL_OP_TEX: case SL_OP_NOP:
      return false;
    default:
      return true;
  }
}

// Returns a borrowed pointer to the earliest offender in list order, or null when there is none,
// which includes an empty program.
const sl_insn_struct *first_untransposable(const sl_program_struct *program) {
  for (const x_list_struct *l = program->insns; l; l = l->next) {
    const auto *i = static_cast<const sl_insn_struct *>(l->data);
    if (untransposable(i->opcode)) return i;
  }
  return nullptr;
}

// Holds the state of one rewrite. Instructions are prepended to insns_ as they are made, table_
// maps the input registers to component registers, and output_ collects the output's components
// until write_output. Use an object for a single run.
class transposer {
 public:
  explicit transposer(const sl_program_struct *in) : in_(in) {}
  // After a completed run out_ and insns_ are null, because run has handed both over, so the
  // caller's program survives this object. Otherwise whatever was built so far is released here.
  ~transposer() {
    sl_value_unref(output_dest_);
    for (sl_value_struct *v : table_) sl_value_unref(v);
    sl_insn_list_free(insns_);
    sl_program_free(out_);
  }

  sl_program_struct *run() {
    out_ = sl_program_new();
    if (!out_) return nullptr;
    out_->target = in_->target;
    out_->version = in_->version;
    out_->options = in_->options;
    // sl_cl_transpose_program tests this value, so a program that has been rewritten is not
    // rewritten again.
    out_->pixels_per_vector = 4;
    // new_reg counts up from here, so the new registers are numbered after those of the input and
    // no number is given out twice.
    out_->reg_count = in_->reg_count;
    sl_insn_vector insns = sl_pass_load(in_);
    table_.assign(static_cast<size_t>(sl_pass_reg_span(in_, insns)) * 4, nullptr);
    for (const sl_insn_struct *i : insns) rewrite(i);
    // Must come after the last rewrite, when the output's components are final, and before the
    // list is reversed, because it still prepends.
    write_output();
    for (sl_value_struct *&v : table_) {
      sl_value_unref(v);
      // Cleared so that the destructor does not release the same reference a second time.
      v = nullptr;
    }
    out_->insns = x_list_reverse(insns_);
    insns_ = nullptr;
    out_->options |= SL_OPTION_NO_CONSTANT_POOL;
    sl_program_reg_unalloc(out_);
    sl_program_struct *done = out_;
    out_ = nullptr;
    return done;
  }

 private:
  sl_value_struct *new_reg() { return sl_value_new_reg(out_->reg_count++); }

  // Appends an instruction, taking references on the values given.
  sl_insn_struct *emit_op(uint32_t opcode, sl_value_struct *dest, sl_value_struct *a = nullptr,
                          sl_value_struct *b = nullptr, sl_value_struct *c = nullptr) {
    sl_insn_struct *i = sl_insn_new(opcode);
    if (!i) return nullptr;
    i->dest = sl_value_ref(dest);
    // The used sources come first.
    int n = 0;
    // Null sources leave no gap: a source that follows a null one moves down a place in src.
    for (sl_value_struct *s : {a, b, c})
      if (s) i->src[n++] = sl_value_ref(s);
    insns_ = x_list_prepend_(insns_, i, nullptr);
    return i;
  }

  // A new register written by the instruction (a reference for the caller).
  sl_value_struct *emit_new(uint32_t opcode, sl_value_struct *a = nullptr, sl_value_struct *b = nullptr) {
    sl_value_struct *t = new_reg();
    emit_op(opcode, t, a, b);
    return t;
  }

  // The component table entry k of input register r (borrowed), made on
  // first use.
  sl_value_struct *entry(int32_t r, int k) {
    // A register outside the table gives null, which callers treat as an absent component.
    // Otherwise the slot is r * 4 + k: component z (k = 2) of register 5 is slot 22.
    if (r < 0 || static_cast<size_t>(r) * 4 >= table_.size()) return nullptr;
    sl_value_struct *&slot = table_[static_cast<size_t>(r) * 4 + static_cast<size_t>(k)];
    if (!slot) slot = new_reg();
    return slot;
  }

  // These are the registers that stand for r itself, not copies. Writing to one changes the
  // register for later instructions, which is why results are checked against operands with
  // check_dest.
  comp4 table_entries(int32_t r) {
    comp4 out;
    for (int k = 0; k < 4; k++) out.set(k, sl_value_ref(entry(r, k)));
    return out;
  }

  // Turns four rows of four lanes into four columns.
  comp4 emit_transpose4(const comp4 &rows) {
    sl_value_struct *zero = nullptr;
    sl_value_struct *row[4];
    for (int k = 0; k < 4; k++) {
      row[k] = rows[k];
      // A missing row is read as zeros. One zero vector serves all the missing rows, and row[]
      // only borrows it until the release at the end.
      if (!row[k]) {
        if (!zero) zero = emit_new(SL_OP_ZERO);
        row[k] = zero;
      }
    }
    // MRGH interleaves the first halves of its operands and MRGL the second halves. With rows r0
    // to r3, t2 is r0.x r2.x r0.y r2.y and t0 is r1.x r3.x r1.y r3.y; merging their first halves
    // gives r0.x r1.x r2.x r3.x, the x column. Swapping any operands would put pixels in the wrong
    // lanes.
    sl_value_struct *t0 = emit_new(SL_OP_MRGH, row[1], row[3]);
    sl_value_struct *t2 = emit_new(SL_OP_MRGH, row[0], row[2]);
    sl_value_struct *t1 = emit_new(SL_OP_MRGL, row[1], row[3]);
    sl_value_struct *t3 = emit_new(SL_OP_MRGL, row[0], row[2]);
    comp4 out;
    out.set(0, emit_new(SL_OP_MRGH, t2, t0));
    out.set(1, emit_new(SL_OP_MRGL, t2, t0));
    out.set(2, emit_new(SL_OP_MRGH, t3, t1));
    out.set(3, emit_new(SL_OP_MRGL, t3, t1));
    for (sl_value_struct *t : {t0, t1, t2, t3, zero}) sl_value_unref(t);
    return out;
  }

  // The four component vectors of an operand.
  comp4 emit_arg4(sl_value_struct *value) {
    comp4 out;
    if (!value) return out;
    switch (sl_value_kind_of(value)) {
      case SL_VALUE_REG:
        return table_entries(value->num);
      case SL_VALUE_ATTRIB: {
        comp4 rows;
        for (int k = 0; k < 4; k++) {
          sl_value_struct *t = new_reg();
          if (sl_insn_struct *i = emit_op(SL_OP_ATTR, t, value)) i->imm[0] = static_cast<uint8_t>(k);
          rows.set(k, t);
        }
        // With a hoisted vertex part the writer computes component k of the
        // four pixels; otherwise each read is pixel k, turned into columns.
        if (in_->options & SL_OPTION_CL_VERTEX_PART) return rows;
        return emit_transpose4(rows);
      }
      case SL_VALUE_LOCAL:
        // A kernel argument is the same for the four pixels, so component k is spread over all
        // lanes.
        for (int k = 0; k < 4; k++)
          out.set(k, sl_value_new_swizzle(value, uint32_t(k), uint32_t(k), uint32_t(k), uint32_t(k)));
        return out;
      case SL_VALUE_FLOAT:
        for (int k = 0; k < 4; k++) out.set(k, sl_value_ref(value));
        return out;
      case SL_VALUE_FLOAT4:
        // A constant of (1, 2, 3, 4) becomes four separate scalars, and entry 2 is 3.0 for each
        // pixel.
        for (int k = 0; k < 4; k++) out.set(k, sl_value_new_float(value->f4[k]));
        return out;
      case SL_VALUE_SCALAR: {
        comp4 base = emit_arg4(value->wrap.base);
        for (int k = 0; k < 4; k++) out.set(k, sl_value_ref(base[static_cast<int>(value->wrap.arg & 3)]));
        return out;
      }
      case SL_VALUE_SWIZZLE: {
        comp4 base = emit_arg4(value->swz.base);
        // Reordering components only picks other entries and needs no instruction: with selectors
        // 3, 2, 1, 0 entry 0 is the base's w vector. The base is expanded in full first, so an
        // attribute is read for all four k even if one component is used.
        for (int k = 0; k < 4; k++) out.set(k, sl_value_ref(base[value->swz.sel[k] & 3]));
        return out;
      }
      case SL_VALUE_NEGATE: {
        comp4 base = emit_arg4(value->wrap.base);
        sl_value_struct *minus_one = sl_value_new_float(-1.0f);
        for (int k = 0; k < 4; k++)
          if (base[k]) out.set(k, emit_new(SL_OP_MUL, base[k], minus_one));
        sl_value_unref(minus_one);
        return out;
      }
      default:
        return out;
    }
  }

  // The component vectors an instruction writes.
  comp4 prepare_result4(sl_value_struct *dest) {
    comp4 out;
    if (!dest) return out;
    switch (sl_value_kind_of(dest)) {
      case SL_VALUE_OUTPUT:
        // Output components get registers of their own, not table entries, so a later write to an
        // input register cannot change what output_ is holding.
        for (int k = 0; k < 4; k++) out.set(k, new_reg());
        return out;
      case SL_VALUE_MASK: {
        out = prepare_result4(dest->wrap.base);
        // A mask of 5 (binary 0101) keeps x and z and empties y and w.
        for (int k = 0; k < 4; k++)
          if (!(dest->wrap.arg & (1u << k))) out.set(k, nullptr);
        return out;
      }
      case SL_VALUE_REG:
        return table_entries(dest->num);
      default:
        return out;
    }
  }

  // No result register of an operation may also be one of its inputs.
  void check_dest(comp4 &result, const comp4 &operand) {
    for (int k = 0; k < 4; k++) {
      if (!result[k]) continue;
      for (int j = 0; j < 4; j++)
        if (same_register(result[k], operand[j])) {
          result.set(k, new_reg());
          break;
        }
    }
  }

  // Sums in the scratch register t, then copies the one sum to each wanted component. The
  // homogeneous form takes a's w as 1 and adds b's w: for DPH with a = (1, 2, 3) and b = (4, 5, 6,
  // 7) t goes 4, 11, 21, 39.
  void emit_dot(const comp4 &result, const comp4 &a, const comp4 &b, int lanes, bool homogeneous) {
    sl_value_struct *t = new_reg(), *u = new_reg();
    emit_op(SL_OP_MUL, t, a[0], b[0]);
    if (homogeneous) emit_op(SL_OP_ADD, t, t, b[3]);
    for (int k = 1; k < lanes; k++) {
      emit_op(SL_OP_MUL, u, a[k], b[k]);
      emit_op(SL_OP_ADD, t, t, u);
    }
    for (int k = 0; k < 4; k++)
      if (result[k]) emit_op(SL_OP_MOV, result[k], t);
    sl_value_unref(t);
    sl_value_unref(u);
  }

  // A reciprocal square root refined by Newton steps.
  void emit_rsq(sl_value_struct *result, sl_value_struct *a) {
    sl_value_struct *t = new_reg(), *u = new_reg(), *v = new_reg();
    sl_value_struct *one = sl_value_new_float(1.0f), *half = sl_value_new_float(0.5f);
    emit_op(SL_OP_ABS, t, a);
    emit_op(SL_OP_RSQ, u, t);
    // Versions 0 and 7 get one refining step, the others two.
    int steps = (in_->version != 0 && in_->version != 7) ? 2 : 1;
    for (int step = 0; step < steps; step++) {
      emit_op(SL_OP_MUL, v, u, u);
      emit_op(SL_OP_MUL, v, v, t);
      emit_op(SL_OP_SUB, v, v, one);
      emit_op(SL_OP_MUL, v, v, u);
      emit_op(SL_OP_MUL, v, v, half);
      // Only the last step writes the result register; earlier steps update the estimate in u.
      emit_op(SL_OP_SUB, step + 1 == steps ? result : u, u, v);
    }
    for (sl_value_struct *x : {t, u, v, one, half}) sl_value_unref(x);
  }

  // Expects the opcode without its saturated form, and results already separated from the operands
  // by check_dest.
  void emit_insn4(uint32_t opcode, const comp4 &result, const comp4 &a, const comp4 &b, const comp4 &c) {
    switch (opcode) {
      case SL_OP_DP2:
        return emit_dot(result, a, b, 2, false);
      case SL_OP_DP3:
        return emit_dot(result, a, b, 3, false);
      case SL_OP_DP4:
        return emit_dot(result, a, b, 4, false);
      case SL_OP_DPH:
        return emit_dot(result, a, b, 3, true);
      case SL_OP_DP2H:
        return emit_dot(result, a, b, 2, true);
      case SL_OP_DST: {
        // x is 1, as the instruction defines it.
        sl_value_struct *one = sl_value_new_float(1.0f);
        if (result[0]) emit_op(SL_OP_MOV, result[0], one);
        sl_value_unref(one);
        if (result[1]) emit_op(SL_OP_MUL, result[1], a[1], b[1]);
        if (result[2]) emit_op(SL_OP_MOV, result[2], a[2]);
        if (result[3]) emit_op(SL_OP_MOV, result[3], b[3]);
        return;
      }
      case SL_OP_XPD: {
        // Each row holds the two components multiplied for result k: x is a.y * b.z - a.z * b.y, y
        // is a.z * b.x - a.x * b.z, and z is a.x * b.y - a.y * b.x.
        static const int pairs[3][2] = {{1, 2}, {2, 0}, {0, 1}};
        for (int k = 0; k < 3; k++) {
          if (!result[k]) continue;
          int i = pairs[k][0], j = pairs[k][1];
          sl_value_struct *t = emit_new(SL_OP_MUL, a[i], b[j]);
          sl_value_struct *u = emit_new(SL_OP_MUL, a[j], b[i]);
          emit_op(SL_OP_SUB, result[k], t, u);
          sl_value_unref(t);
          sl_value_unref(u);
        }
        return;
      }
      case SL_OP_RSQ:
        for (int k = 0; k < 4; k++)
          if (result[k]) emit_rsq(result[k], a[k]);
        return;
      default:
        // The other opcodes work on one component at a time: the instruction is repeated for each
        // wanted k with entry k of every operand, and operands the opcode lacks are empty and
        // dropped by emit_op.
        for (int k = 0; k < 4; k++)
          if (result[k]) emit_op(opcode, result[k], a[k], b[k], c[k]);
        return;
    }
  }

  // Finishes an instruction: clamps, transposes if asked, then keeps the components for the output
  // or moves them into the register's table entries. The result is passed by value because its
  // entries are replaced on the way.
  void emit_result4(bool saturate, sl_value_struct *dest, bool transpose, comp4 result) {
    if (saturate) {
      sl_value_struct *zero = emit_new(SL_OP_ZERO);
      sl_value_struct *one = sl_value_new_float(1.0f);
      for (int k = 0; k < 4; k++) {
        if (!result[k]) continue;
        // The clamp goes into a new register: 1.5 becomes 1 after MIN and stays 1, while -0.2
        // passes MIN and becomes 0 after MAX.
        sl_value_struct *t = emit_new(SL_OP_MIN, result[k], one);
        emit_op(SL_OP_MAX, t, t, zero);
        result.set(k, t);
      }
      sl_value_unref(zero);
      sl_value_unref(one);
    }
    if (!dest) return;
    uint32_t kind = sl_value_kind_of(dest);
    const bool masked_output = kind == SL_VALUE_MASK && dest->wrap.base &&
                               sl_value_kind_of(dest->wrap.base) == SL_VALUE_OUTPUT;
    if (kind == SL_VALUE_OUTPUT || masked_output) {
      // The output is written once, at the end, from the components each
      // write (whole or masked) left: a pixel is streamed out only once.
      if (transpose) result = emit_transpose4(result);
      const uint32_t mask = masked_output ? dest->wrap.arg : 15u;
      for (int k = 0; k < 4; k++)
        if ((mask & (1u << k)) && result[k]) output_.set(k, sl_value_ref(result[k]));
      sl_value_struct *output = masked_output ? dest->wrap.base : dest;
      // The new reference is taken before the old one is released, because both may be the same
      // value.
      sl_value_ref(output);
      sl_value_unref(output_dest_);
      output_dest_ = output;
      return;
    }
    uint32_t mask = 15;
    const sl_value_struct *reg = dest;
    if (kind == SL_VALUE_MASK) {
      mask = dest->wrap.arg;
      reg = dest->wrap.base;
    }
    // A destination that is neither the output nor a register stores nothing.
    if (!reg || sl_value_kind_of(reg) != SL_VALUE_REG) return;
    if (transpose) result = emit_transpose4(result);
    for (int k = 0; k < 4; k++) {
      if (!result[k]) continue;
      // The mask is tested again because emit_texture fills in the entries that prepare_result4
      // left empty. The test applies to versions above 1.
      if (in_->version > 1 && !(mask & (1u << k))) continue;
      sl_value_struct *e = entry(reg->num, k);
      // An operation that wrote straight into the table entry needs no move; renamed, clamped and
      // transposed results do.
      if (e && !same_register(e, result[k])) emit_op(SL_OP_MOV, e, result[k]);
    }
  }

  // POW of a colour's x, y and z by three components of one kernel argument
  // becomes the gamma operation.
  bool emit_gamma(const comp4 &result, const comp4 &a, const comp4 &b) {
    if (!result[0] || !result[1] || !result[2] || result[3]) return false;
    const sl_value_struct *local = nullptr;
    for (int k = 0; k < 3; k++) {
      const sl_value_struct *e = b[k];
      if (!e || sl_value_kind_of(e) != SL_VALUE_SCALAR) return false;
      const sl_value_struct *base = e->wrap.base;
      if (!base || sl_value_kind_of(base) != SL_VALUE_LOCAL) return false;
      if (local && local->num != base->num) return false;
      local = base;
    }
    for (int k = 0; k < 3; k++)
      if (sl_insn_struct *i = emit_op(SL_OP_POW_T, result[k], a[k], const_cast<sl_value_struct *>(local)))
        i->imm[0] = static_cast<uint8_t>(b[k]->wrap.arg);
    return true;
  }

  // The selectors are in the instruction's imm, one per component: zero, one or a component of a,
  // each with an optional negate flag.
  void emit_swizzle(const sl_insn_struct *insn, const comp4 &result, const comp4 &a) {
    sl_value_struct *one = sl_value_new_float(1.0f);
    sl_value_struct *sign = nullptr;
    for (int k = 0; k < 4; k++) {
      if (!result[k]) continue;
      uint8_t sel = insn->imm[k];
      uint8_t s = sel & uint8_t(~SL_SWZ_NEGATE);
      if (s == SL_SWZ_ZERO)
        emit_op(SL_OP_ZERO, result[k]);
      else if (s == SL_SWZ_ONE)
        emit_op(SL_OP_MOV, result[k], one);
      else
        emit_op(SL_OP_MOV, result[k], a[s & 3]);
      if (sel & SL_SWZ_NEGATE) {
        if (!sign) sign = sl_value_new_uint4(0x80000000u, 0x80000000u, 0x80000000u, 0x80000000u);
        // Flipping the sign bit after the move negates constants and components alike: 1.0 is
        // 0x3F800000 and becomes 0xBF800000, which is -1.0.
        emit_op(SL_OP_XOR, result[k], result[k], sign);
      }
    }
    sl_value_unref(one);
    sl_value_unref(sign);
  }

  void emit_texture(const sl_insn_struct *insn, bool saturate) {
    comp4 result = prepare_result4(insn->dest);
    // All four reads are made even under a mask, since the writer needs grouped instructions in
    // whole runs. For a 3D texture read k is also a whole pixel, so leaving one out would lose
    // that pixel.
    for (int k = 0; k < 4; k++)
      if (!result[k]) result.set(k, new_reg());
    const sl_value_struct *texture = insn->src[1];
    uint32_t unit = texture && sl_value_kind_of(texture) == SL_VALUE_TEXTURE ? texture->tex.unit : 0;
    // Here the texture is read at a fragment's own coordinate set, so the reads name the unit and
    // the set and no coordinate is computed. They already give component k of the four pixels,
    // hence no transpose.
    if ((in_->options & SL_OPTION_CL_GROUP_READ) && fragment_texcoord(insn->src[0])) {
      sl_value_struct *ref = sl_value_new_texref(unit, uint32_t(insn->src[0]->num - SL_ATTRIB_FRAGMENT_TEXCOORD0));
      for (int k = 0; k < 4; k++)
        if (sl_insn_struct *i = emit_op(SL_OP_ATTR, result[k], ref)) i->imm[0] = static_cast<uint8_t>(k);
      sl_value_unref(ref);
      return emit_result4(saturate, insn->dest, false, result);
    }
    int dimension = literal_3d(insn->src[2]) ? 3 : 2;
    comp4 coordinate = emit_arg4(insn->src[0]);
    // Without this, the first read could overwrite a coordinate that the next three reads still
    // need.
    check_dest(result, coordinate);
    for (int k = 0; k < 4; k++) {
      sl_insn_struct *i = dimension == 3 ? emit_op(SL_OP_TEX_T, result[k], coordinate[0], coordinate[1], coordinate[2])
                                         : emit_op(SL_OP_READ_T, result[k], coordinate[0], coordinate[1]);
      if (i) {
        i->imm[0] = static_cast<uint8_t>(k);
        i->imm[1] = static_cast<uint8_t>(dimension);
        i->imm[2] = static_cast<uint8_t>(unit);
      }
    }
    // The 2D reads give component k of the four pixels; the 3D reads give pixel k and have to be
    // turned into columns.
    emit_result4(saturate, insn->dest, dimension == 3, result);
  }

  // Saturation is split off here and handed to emit_result4. The number of operands decides which
  // src entries are read, so a new opcode needs the right group here as well as an entry in
  // untransposable.
  void rewrite(const sl_insn_struct *insn) {
    bool saturate = sl_opcode_saturated_p(insn->opcode);
    uint32_t opcode = sl_opcode_unsaturated(insn->opcode);
    int operands = 0;
    switch (opcode) {
      case SL_OP_ABS: case SL_OP_COS: case SL_OP_EX2: case SL_OP_FLR: case SL_OP_FRC: case SL_OP_LG2:
      case SL_OP_MOV: case SL_OP_RCP: case SL_OP_RSQ: case SL_OP_SIN: case SL_OP_SCS:
        operands = 1;
        break;
      case SL_OP_ADD: case SL_OP_DP2: case SL_OP_DP2H: case SL_OP_DP3: case SL_OP_DP4: case SL_OP_DPH:
      case SL_OP_DST: case SL_OP_MAX: case SL_OP_MIN: case SL_OP_MUL: case SL_OP_SGE: case SL_OP_SLT:
      case SL_OP_SUB: case SL_OP_XPD:
        operands = 2;
        break;
      case SL_OP_CMP: case SL_OP_LRP: case SL_OP_MAD:
        operands = 3;
        break;
      case SL_OP_POW: {
        comp4 a = emit_arg4(insn->src[0]), b = emit_arg4(insn->src[1]);
        comp4 result = prepare_result4(insn->dest);
        check_dest(result, a);
        check_dest(result, b);
        if (!emit_gamma(result, a, b)) emit_insn4(SL_OP_POW, result, a, b, comp4());
        return emit_result4(saturate, insn->dest, false, result);
      }
      case SL_OP_SWZ: {
        comp4 a = emit_arg4(insn->src[0]);
        comp4 result = prepare_result4(insn->dest);
        check_dest(result, a);
        emit_swizzle(insn, result, a);
        return emit_result4(saturate, insn->dest, false, result);
      }
      case SL_OP_TEX:
        return emit_texture(insn, saturate);
      case SL_OP_NOP:
        return;
      default:
        // sl_cl_transpose_program refuses opcodes without a case before the rewrite starts, so
        // this is reached only when the two opcode lists disagree.
        x_log("SL_I_AST: %d\n", SL_OP_AST);
        x_log("unexpected: %d\n", static_cast<int>(insn->opcode));
        return;
    }
    comp4 args[3];
    comp4 result = prepare_result4(insn->dest);
    for (int k = 0; k < operands; k++) {
      args[k] = emit_arg4(insn->src[k]);
      // Checked operand by operand; a result renamed for one operand is a new register and cannot
      // clash with the next.
      check_dest(result, args[k]);
    }
    emit_insn4(opcode, result, args[0], args[1], args[2]);
    emit_result4(saturate, insn->dest, false, result);
  }

  // The four stream writes of the output's components; a component no
  // write gave is zero.
  void write_output() {
    // A program that never wrote its output gets no stream writes.
    if (!output_dest_) return;
    // The zero comes first: the four writes are one run.
    sl_value_struct *zero = nullptr;
    for (int k = 0; k < 4; k++)
      if (!output_[k] && !zero) zero = emit_new(SL_OP_ZERO);
    for (int k = 0; k < 4; k++) {
      sl_value_struct *value = output_[k] ? output_[k] : zero;
      // imm[0] is the component number, and the writes stay in the order x, y, z, w.
      if (sl_insn_struct *i = emit_op(SL_OP_WRITE_T, output_dest_, value)) i->imm[0] = static_cast<uint8_t>(k);
    }
    sl_value_unref(zero);
    sl_value_unref(output_dest_);
    output_dest_ = nullptr;
    output_ = comp4();
  }

  // Borrowed, so the input program must outlive the run.
  const sl_program_struct *in_;
  sl_program_struct *out_ = nullptr;
  comp4 output_;                            // the output's components written so far
  sl_value_struct *output_dest_ = nullptr;  // the output register, once written
  std::vector<sl_value_struct *> table_;  // four entries per input register
  x_list_struct *insns_ = nullptr;        // newest first
};

}  // namespace

// Returns a new program that the caller owns, and leaves the input as it was. Null means there is
// no four-pixel form: no program, a target without SL_TARGET_OPENCL_CPU, a program already in that
// form, an opcode that cannot be rewritten, or a failed allocation of the new program.
sl_program_struct *sl_cl_transpose_program(const sl_program_struct *program) {
  if (!program || !(program->target & SL_TARGET_OPENCL_CPU) || program->pixels_per_vector == 4) return nullptr;
  // The check covers the whole program before anything is built, so a refusal leaves nothing to
  // undo.
  if (const sl_insn_struct *i = first_untransposable(program)) {
    x_log("four-pixel form: %s cannot be rewritten per channel\n", sl_insn_type_name(i->opcode));
    return nullptr;
  }
  return transposer(program).run();
}
