// The handlers of the pseudo-operations and the table that the threaded
// conversion takes them from. Each arithmetic operation has one handler per
// combination of uniform sources, so no handler tests operand kinds; a
// handler whose sources are all uniform computes one vector and fills the
// destination with it.

#include <array>

#include "image/cpu/attrib.h"
#include "image/cpu/interpreter/arithmetic.h"
#include "image/cpu/interpreter/vm_run.h"
#include "image/cpu/texture_ref.h"
#include "image/cpu/vector_ops.h"
#include "image/cpu/write_pixels.h"

namespace fe_vm {
namespace {

using Unary = __m128 (*)(__m128);
using Binary = __m128 (*)(__m128, __m128);
using Ternary = __m128 (*)(__m128, __m128, __m128);

// The index i counts vectors, not floats: pixel 3 of a block starts at float 12. The unaligned
// load and store put no 16-byte demand on a slot, which matters because the parameter slots point
// straight into the caller's state->params.
inline __m128 at(const float *slot, uint32_t i) { return _mm_loadu_ps(slot + 4 * i); }
inline void put(float *slot, uint32_t i, __m128 v) { _mm_storeu_ps(slot + 4 * i, v); }
inline void fill(float *slot, uint32_t count, __m128 v) {
  for (uint32_t i = 0; i < count; i++) put(slot, i, v);
}

// The per-pixel loops take four pixels a step, so that the long dependency
// chains of the polynomial operations of neighbouring pixels overlap.
template <Unary F, int U>
bool unary(const fe_fragment_vm_insn &in, Run &r) {
  // U has bit 0 set when b is uniform. Such a slot may hold a single vector, so that form reads
  // index 0 alone and still writes all r.count pixels of a, since later operations may read a as a
  // block.
  float *a = r.slots[in.a];
  const float *b = r.slots[in.b];
  if constexpr (U == 1) {
    fill(a, r.count, F(at(b, 0)));
  } else {
    uint32_t i = 0;
    for (; i + 4 <= r.count; i += 4) {
      // Pixel i of a depends on pixel i of b alone, and the four results are computed before the
      // first is stored, so a and b may name the same block.
      __m128 v0 = F(at(b, i)), v1 = F(at(b, i + 1)), v2 = F(at(b, i + 2)), v3 = F(at(b, i + 3));
      put(a, i, v0), put(a, i + 1, v1), put(a, i + 2, v2), put(a, i + 3, v3);
    }
    // Takes the zero to three pixels left over: a run of 10 makes two steps of four and ends with
    // pixels 8 and 9 here.
    for (; i < r.count; i++) put(a, i, F(at(b, i)));
  }
  return true;
}

// U is a bit mask of the uniform sources, 1 for b and 2 for c, so U == 3 means that one result
// serves the run.
template <Binary F, int U>
bool binary(const fe_fragment_vm_insn &in, Run &r) {
  float *a = r.slots[in.a];
  const float *b = r.slots[in.b], *c = r.slots[in.c];
  if constexpr (U == 3) {
    fill(a, r.count, F(at(b, 0), at(c, 0)));
  } else {
    // A uniform source stays at index 0, because index i would read on into whatever follows its
    // one vector. With U = 2, pixel 5 combines b's vector 5 with c's vector 0. U is a template
    // argument, so the choice is settled at compile time.
    auto f = [&](uint32_t i) { return F(at(b, U & 1 ? 0 : i), at(c, U & 2 ? 0 : i)); };
    uint32_t i = 0;
    for (; i + 4 <= r.count; i += 4) {
      __m128 v0 = f(i), v1 = f(i + 1), v2 = f(i + 2), v3 = f(i + 3);
      put(a, i, v0), put(a, i + 1, v1), put(a, i + 2, v2), put(a, i + 3, v3);
    }
    for (; i < r.count; i++) put(a, i, f(i));
  }
  return true;
}

// The mask gains 4 for d. With U = 5, b and d are read at index 0 and c at i; U = 7 computes once
// and fills.
template <Ternary F, int U>
bool ternary(const fe_fragment_vm_insn &in, Run &r) {
  float *a = r.slots[in.a];
  const float *b = r.slots[in.b], *c = r.slots[in.c], *d = r.slots[in.d];
  if constexpr (U == 7) {
    fill(a, r.count, F(at(b, 0), at(c, 0), at(d, 0)));
  } else {
    for (uint32_t i = 0; i < r.count; i++)
      put(a, i, F(at(b, U & 1 ? 0 : i), at(c, U & 2 ? 0 : i), at(d, U & 4 ? 0 : i)));
  }
  return true;
}

// in.b goes to the callee as an attribute number and is not looked up in the slot table.
// r.caller_mode is the control word that render_span read before it set its own mode for the
// arithmetic.
bool op_attr(const fe_fragment_vm_insn &in, Run &r) {
  CallerMode caller(r.caller_mode);
  fe_fragment_attrib_n__sse(r.state, r.count, r.span, r.x, r.slots[in.a], in.b);
  return true;
}

template <int U>
bool op_splat_handler(const fe_fragment_vm_insn &in, Run &r) {
  // in.c is a component number, not a slot. The uniform form runs the helper for one pixel into v
  // and copies the result across the run; v is aligned because _mm_load_ps requires it.
  if constexpr (U == 1) {
    alignas(16) float v[4];
    fe_fragment_splat_n__sse(v, r.slots[in.b], 1, in.c);
    fill(r.slots[in.a], r.count, _mm_load_ps(v));
  } else {
    fe_fragment_splat_n__sse(r.slots[in.a], r.slots[in.b], r.count, in.c);
  }
  return true;
}

template <int U>
bool op_swizzle_handler(const fe_fragment_vm_insn &in, Run &r) {
  // The pattern is 32 bits wide and an operand field 16, so d carries the upper half: c = 0x1234
  // and d = 1 give 0x00011234. Widening d before the shift keeps the arithmetic unsigned.
  uint32_t pattern = static_cast<uint32_t>(in.c) | static_cast<uint32_t>(in.d) << 16;
  if constexpr (U == 1) {
    alignas(16) float v[4];
    fe_fragment_swizzle_n__sse(v, r.slots[in.b], 1, pattern);
    fill(r.slots[in.a], r.count, _mm_load_ps(v));
  } else {
    fe_fragment_swizzle_n__sse(r.slots[in.a], r.slots[in.b], r.count, pattern);
  }
  return true;
}

// SAT has one opcode and no uniform form, so b must be a block with a vector for each pixel of the
// run.
bool op_sat_handler(const fe_fragment_vm_insn &in, Run &r) { return unary<op_sat, 0>(in, r); }

bool op_mask_handler(const fe_fragment_vm_insn &in, Run &r) {
  fe_fragment_mask_n__sse(r.slots[in.a], r.slots[in.b], r.count, in.c);
  return true;
}

// The column is relative to the band's left edge: with xmin = 10, the run that starts at x = 138
// is written from column 128. render_span clamps x to at least xmin, so the difference is not
// negative.
bool op_write_handler(const fe_fragment_vm_insn &in, Run &r) {
  CallerMode caller(r.caller_mode);
  (r.state->over ? fe_fragment_write_pixels_over : fe_fragment_write_pixels)(
      r.state->mode, r.state->destination, r.count, r.x - r.xmin, row_offset(r.y, r.ymin), r.slots[in.b]);
  return true;
}

// False ends the instruction loop for the current run only; render_span then goes on to the next
// run. KIL goes through unary and returns true, so the operations after it still execute.
bool op_end_handler(const fe_fragment_vm_insn &, Run &) { return false; }
bool op_nothing(const fe_fragment_vm_insn &, Run &) { return true; }

const fe_fragment_texture_unit *unit_of(const Run &r, uint16_t unit) {
  // A unit the state does not have reads as the unbound unit.
  return fe_fragment_unit_or_null(unit < FE_FRAGMENT_TEXTURE_UNITS ? r.state->units[unit] : nullptr);
}

// Form 0: per-pixel coordinates; 1: one uniform coordinate; 2: texture
// coordinate set b along the span. TXP and TXB are read as TEX.
template <int Form>
bool op_texture(const fe_fragment_vm_insn &in, Run &r) {
  const fe_fragment_texture_unit *unit = unit_of(r, in.c);
  CallerMode caller(r.caller_mode);
  if constexpr (Form == 0) {
    fe_fragment_dependent_texture_ref__sse(unit, r.count, r.slots[in.a], r.slots[in.b]);
  } else if constexpr (Form == 1) {
    alignas(16) float v[4];
    // Samples once, for a single pixel, and the fill below spreads that colour over the run.
    fe_fragment_dependent_texture_ref__sse(unit, 1, v, r.slots[in.b]);
    fill(r.slots[in.a], r.count, _mm_load_ps(v));
  } else {
    // Here in.b is the number of a coordinate set, so it must not be used as a slot index.
    fe_fragment_uniform_texture_ref__sse(unit, r.count, r.span, r.x, r.slots[in.a], in.b);
  }
  return true;
}

constexpr std::array<Handler, FE_VM_OPCODE_COUNT> make_table() {
  std::array<Handler, FE_VM_OPCODE_COUNT> t{};
  // Filling first means that a number without an assignment below is skipped at run time instead
  // of being called through a null pointer.
  for (auto &h : t) h = op_nothing;
  t[FE_VM_ATTR] = op_attr;
  t[FE_VM_NEG] = unary<op_neg, 0>;
  t[FE_VM_NEG + 1] = unary<op_neg, 1>;
  t[FE_VM_SPLAT] = op_splat_handler<0>;
  t[FE_VM_SPLAT + 1] = op_splat_handler<1>;
  t[FE_VM_SWZ] = op_swizzle_handler<0>;
  t[FE_VM_SWZ + 1] = op_swizzle_handler<1>;
  t[FE_VM_SAT] = op_sat_handler;
  t[FE_VM_MASK] = op_mask_handler;
  t[FE_VM_WRITE] = op_write_handler;
  t[FE_VM_END] = op_end_handler;
// In these three macros the offset from the base opcode equals the mask U: FE_VM_ADD + 2 is 39 and
// gets binary<op_add, 2>, FE_VM_MAD + 5 is 118 and gets ternary<op_mad, 5>. The enum must
// therefore leave 2, 4 or 8 numbers per operation, or a later line overwrites its neighbour's
// handlers.
#define UNARY(OP, F) t[OP] = unary<F, 0>, t[OP + 1] = unary<F, 1>;
  UNARY(FE_VM_ABS, op_abs)
  UNARY(FE_VM_COS, op_cos)
  UNARY(FE_VM_EX2, op_ex2)
  UNARY(FE_VM_FLR, op_flr)
  UNARY(FE_VM_FRC, op_frc)
  UNARY(FE_VM_KIL, op_kil)
  UNARY(FE_VM_LG2, op_lg2)
  UNARY(FE_VM_LIT, op_lit)
  UNARY(FE_VM_MOV, op_mov)
  UNARY(FE_VM_RCP, op_rcp)
  UNARY(FE_VM_RSQ, op_rsq)
  UNARY(FE_VM_SIN, op_sin)
  UNARY(FE_VM_SCS, op_scs)
#undef UNARY
#define BINARY(OP, F) \
  t[OP] = binary<F, 0>, t[OP + 1] = binary<F, 1>, t[OP + 2] = binary<F, 2>, t[OP + 3] = binary<F, 3>;
  BINARY(FE_VM_ADD, op_add)
  BINARY(FE_VM_DP2, op_dp2)
  BINARY(FE_VM_DP3, op_dp3)
  BINARY(FE_VM_DP4, op_dp4)
  BINARY(FE_VM_DPH, op_dph)
  BINARY(FE_VM_DP2H, op_dp2h)
  BINARY(FE_VM_DST, op_dst)
  BINARY(FE_VM_MAX, op_max)
  BINARY(FE_VM_MIN, op_min)
  BINARY(FE_VM_MUL, op_mul)
  BINARY(FE_VM_POW, op_pow)
  BINARY(FE_VM_SGE, op_sge)
  BINARY(FE_VM_SLT, op_slt)
  BINARY(FE_VM_SUB, op_sub)
  BINARY(FE_VM_XPD, op_xpd)
#undef BINARY
#define TERNARY(OP, F)                                                                       \
  t[OP] = ternary<F, 0>, t[OP + 1] = ternary<F, 1>, t[OP + 2] = ternary<F, 2>,               \
  t[OP + 3] = ternary<F, 3>, t[OP + 4] = ternary<F, 4>, t[OP + 5] = ternary<F, 5>,           \
  t[OP + 6] = ternary<F, 6>, t[OP + 7] = ternary<F, 7>;
  TERNARY(FE_VM_CMP, op_cmp)
  TERNARY(FE_VM_LRP, op_lrp)
  TERNARY(FE_VM_MAD, op_mad)
#undef TERNARY
  for (int base : {FE_VM_TEX, FE_VM_TXP, FE_VM_TXB}) {
    // The offset is a form number here, not a mask: FE_VM_TXB + 2 is 129, the last entry of the
    // table.
    t[base] = op_texture<0>;
    t[base + 1] = op_texture<1>;
    t[base + 2] = op_texture<2>;
  }
  return t;
}

constexpr std::array<Handler, FE_VM_OPCODE_COUNT> op_table = make_table();

}  // namespace

// convert stores the result over the opcode it passed in. A word that already holds an address
// would fail the range test and come back as op_nothing, so each instruction may be looked up only
// once.
Handler handler_of(uint64_t opcode) {
  return opcode < FE_VM_OPCODE_COUNT ? op_table[opcode] : op_nothing;
}

}  // namespace fe_vm
