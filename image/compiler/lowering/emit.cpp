// Instruction emission, value facts and conversions.
#include "image/compiler/lowering/emit.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "image/compiler/language/types.h"
#include "image/compiler/lowering/driver.h"
#include "toolkit/list.h"

namespace {

// Scratch instruction handed out once the instruction budget is spent; it
// holds no values and is never part of a program.
thread_local sl_insn_struct scratch_insn;

bool is_plain_reg(const sl_value_struct *v) { return sl_value_kind_of(v) == SL_VALUE_REG; }

// A register with no recorded entry reads as 0, meaning nothing is known about it, so a query
// never allocates and needs no earlier note.
uint16_t reg_facts(gsl_bc_struct *bc, const sl_value_struct *v) {
  gsl_bc_reg_fact_struct *info = gsl_bc_reg_info(bc, v->num, false);
  return info ? info->facts : 0;
}

}  // namespace

// Never returns null: once the budget is spent, callers get the scratch instruction and can still
// set its immediate bytes. At most three sources are stored. The SCALAR, BOOL and INTEGER facts of
// the destination are left as they were, so a caller that writes a register again has to update
// them itself, as gsl_bc_emit_mov does.
sl_insn_struct *gsl_bc_emit(gsl_bc_struct *bc, uint32_t opcode, sl_value_struct *dest, int count,
                            sl_value_struct *const *sources) {
  if (bc->over_budget || bc->insn_count >= GSL_BC_MAX_INSTRUCTIONS) {
    // The flag is raised with the first message, so later calls stay silent however many
    // instructions are still asked for.
    if (!bc->over_budget) {
      gsl_error(bc->parser, nullptr, "kernel needs more than %u instructions", GSL_BC_MAX_INSTRUCTIONS);
      bc->over_budget = true;
    }
    // Cleared on each use, so that bytes written by one caller do not show up in the instruction
    // handed to the next.
    memset(&scratch_insn, 0, sizeof scratch_insn);
    return &scratch_insn;
  }
  sl_insn_struct *insn = sl_insn_new(opcode);
  if (!insn) abort();
  insn->dest = sl_value_ref(dest);
  for (int i = 0; i < count && i < 3; i++) insn->src[i] = sl_value_ref(sources[i]);
  // Prepending takes constant time but leaves the list newest first, the reverse of execution
  // order.
  bc->insns = x_list_prepend_(bc->insns, insn, nullptr);
  bc->insn_count++;
  // The register index is found through wrappers too, so a masked write to a single component also
  // ends the register's standing as a sampler coordinate. An instruction without a destination
  // gives -1 and changes no fact.
  int32_t reg = dest ? sl_value_reg_index(dest) : -1;
  if (reg >= 0) gsl_bc_set_reg_flag(bc, reg, GSL_BC_FACT_SAMPLER_COORD, false);
  return insn;
}

sl_insn_struct *gsl_bc_emit1(gsl_bc_struct *bc, uint32_t opcode, sl_value_struct *dest, sl_value_struct *a) {
  return gsl_bc_emit(bc, opcode, dest, 1, &a);
}

sl_insn_struct *gsl_bc_emit2(gsl_bc_struct *bc, uint32_t opcode, sl_value_struct *dest, sl_value_struct *a,
                             sl_value_struct *b) {
  sl_value_struct *s[2] = {a, b};
  return gsl_bc_emit(bc, opcode, dest, 2, s);
}

sl_insn_struct *gsl_bc_emit3(gsl_bc_struct *bc, uint32_t opcode, sl_value_struct *dest, sl_value_struct *a,
                             sl_value_struct *b, sl_value_struct *c) {
  sl_value_struct *s[3] = {a, b, c};
  return gsl_bc_emit(bc, opcode, dest, 3, s);
}

// The pointer is good only until the next growing call, since realloc may move the array. Null
// means an unknown register, an entry not yet recorded, or no memory to record one.
gsl_bc_reg_fact_struct *gsl_bc_reg_info(gsl_bc_struct *bc, int32_t reg, bool grow) {
  if (reg < 0 || reg >= bc->next_reg) return nullptr;
  uint32_t r = static_cast<uint32_t>(reg);
  if (r < bc->facts_capacity) return &bc->facts[r];
  if (!grow) return nullptr;
  // Capacity starts at 64 and doubles until it covers the register: with 64 entries, register 200
  // takes it through 128 to 256.
  uint32_t capacity = bc->facts_capacity ? bc->facts_capacity * 2 : 64;
  while (capacity <= r) capacity *= 2;
  auto *grown = static_cast<gsl_bc_reg_fact_struct *>(realloc(bc->facts, capacity * sizeof(gsl_bc_reg_fact_struct)));
  if (!grown) return nullptr;  // the fact is simply not recorded
  // The new tail has to be zeroed because realloc leaves it undefined, and a stray bit would be
  // taken as a proven fact.
  memset(grown + bc->facts_capacity, 0, (capacity - bc->facts_capacity) * sizeof *grown);
  bc->facts = grown;
  bc->facts_capacity = capacity;
  return &bc->facts[r];
}

// The table grows only when a bit is being set. A missing entry already counts as all bits clear,
// so clearing there has nothing to do.
void gsl_bc_set_reg_flag(gsl_bc_struct *bc, int32_t reg, uint16_t bits, bool on) {
  gsl_bc_reg_fact_struct *info = gsl_bc_reg_info(bc, reg, on);
  if (!info) return;
  if (on)
    info->facts |= bits;
  else
    info->facts &= static_cast<uint16_t>(~bits);
}

// Masks, swizzles and other wrappers are ignored, because a fact speaks for the whole register and
// not for some of its components.
void gsl_bc_set_value_flag(gsl_bc_struct *bc, sl_value_struct *reg, uint16_t bits, bool on) {
  if (reg && is_plain_reg(reg)) gsl_bc_set_reg_flag(bc, reg->num, bits, on);
}

// Scalar here means that the components hold the same number, so reordering or negating them keeps
// the property. A float4 constant is answered with false even if its four numbers are equal.
bool gsl_bc_value_is_scalar(gsl_bc_struct *bc, const sl_value_struct *v) {
  switch (sl_value_kind_of(v)) {
    case SL_VALUE_REG: return (reg_facts(bc, v) & GSL_BC_FACT_SCALAR) != 0;
    case SL_VALUE_FLOAT: return true;
    case SL_VALUE_SCALAR: return true;
    case SL_VALUE_SWIZZLE:
    case SL_VALUE_NEGATE: return gsl_bc_value_is_scalar(bc, v->wrap.base);
    default: return false;
  }
}

bool gsl_bc_value_is_bool(gsl_bc_struct *bc, const sl_value_struct *v) {
  switch (sl_value_kind_of(v)) {
    case SL_VALUE_REG: return (reg_facts(bc, v) & GSL_BC_FACT_BOOL) != 0;
    case SL_VALUE_FLOAT: return v->f == 0.0f || v->f == 1.0f;
    case SL_VALUE_FLOAT4:
      for (float f : v->f4)
        if (!(f == 0.0f || f == 1.0f)) return false;
      return true;
    case SL_VALUE_SCALAR:
    case SL_VALUE_SWIZZLE:
    case SL_VALUE_NEGATE: return gsl_bc_value_is_bool(bc, v->wrap.base);
    default: return false;
  }
}

bool gsl_bc_value_is_integer(gsl_bc_struct *bc, const sl_value_struct *v) {
  switch (sl_value_kind_of(v)) {
    case SL_VALUE_REG: return (reg_facts(bc, v) & GSL_BC_FACT_INTEGER) != 0;
    // Whole numbers are their own floor: 3.0 passes, 2.5 does not.
    case SL_VALUE_FLOAT: return std::floor(v->f) == v->f;
    case SL_VALUE_FLOAT4:
      for (float f : v->f4)
        if (!(std::floor(f) == f)) return false;
      return true;
    case SL_VALUE_SCALAR:
    case SL_VALUE_SWIZZLE:
    case SL_VALUE_NEGATE: return gsl_bc_value_is_integer(bc, v->wrap.base);
    default: return false;
  }
}

// Leaves the destination with exactly those of the three facts that the source has. Call it for
// each move into a register that may have been written before, or facts about the old contents
// would survive.
void gsl_bc_note_mov(gsl_bc_struct *bc, sl_value_struct *dest, const sl_value_struct *source) {
  constexpr uint16_t three = GSL_BC_FACT_INTEGER | GSL_BC_FACT_BOOL | GSL_BC_FACT_SCALAR;
  if (is_plain_reg(dest)) {
    // The source is queried in full before any bit of the destination changes, which matters when
    // both name the same register.
    uint16_t bits = 0;
    if (gsl_bc_value_is_integer(bc, source)) bits |= GSL_BC_FACT_INTEGER;
    if (gsl_bc_value_is_bool(bc, source)) bits |= GSL_BC_FACT_BOOL;
    if (gsl_bc_value_is_scalar(bc, source)) bits |= GSL_BC_FACT_SCALAR;
    gsl_bc_set_reg_flag(bc, dest->num, three & ~bits, false);
    if (bits) gsl_bc_set_reg_flag(bc, dest->num, bits, true);
  } else if (sl_value_wrapper_kind_p(sl_value_kind_of(dest)) && sl_value_reg_index(dest) >= 0) {
    gsl_bc_set_reg_flag(bc, sl_value_reg_index(dest), three, false);
  }
}

void gsl_bc_emit_mov(gsl_bc_struct *bc, sl_value_struct *dest, sl_value_struct *source) {
  gsl_bc_emit1(bc, SL_OP_MOV, dest, source);
  gsl_bc_note_mov(bc, dest, source);
}

// A plain register already known to be scalar is reused as it is, since picking any component
// would give the same number. Either way the caller owns the returned reference.
sl_value_struct *gsl_bc_splat(gsl_bc_struct *bc, sl_value_struct *v, uint32_t component) {
  if (is_plain_reg(v) && gsl_bc_value_is_scalar(bc, v)) return sl_value_ref(v);
  return sl_value_new_scalar(v, component);
}

sl_value_struct *gsl_bc_swizzle(gsl_bc_struct *, sl_value_struct *v, uint32_t a, uint32_t b, uint32_t c,
                                uint32_t d) {
  return sl_value_new_swizzle(v, a, b, c, d);
}

namespace {

// Goes through four components even for a float constant, whose one number is read four times, so
// the result is always built as a float4.
sl_value_struct *map_const(const sl_value_struct *v, float (*f)(float)) {
  float c[4];
  for (int i = 0; i < 4; i++) c[i] = f(gsl_bc_const_component(v, i));
  return sl_value_new_float4(c[0], c[1], c[2], c[3]);
}

// The result goes into a fresh register, so the operand's register keeps its contents and facts. A
// null b selects the one-source form.
sl_value_struct *new_fact_reg(gsl_bc_struct *bc, uint32_t opcode, sl_value_struct *a, sl_value_struct *b,
                              uint16_t facts) {
  sl_value_struct *r = gsl_bc_new_reg(bc);
  if (b)
    gsl_bc_emit2(bc, opcode, r, a, b);
  else
    gsl_bc_emit1(bc, opcode, r, a);
  if (facts) gsl_bc_set_value_flag(bc, r, facts, true);
  return r;
}

}  // namespace

// Booleans are kept loosely: a value above zero counts as true, and it is turned into exactly 0 or
// 1 only when converted away from BOOL. Constants are converted here without emitting anything.
sl_value_struct *gsl_bc_coerce_value(gsl_bc_struct *bc, sl_value_struct *v, uint32_t from, uint32_t to) {
  if (gsl_bc_const_p(v)) {
    if (from == to) return sl_value_ref(v);
    // A loose true such as 2.0 becomes 1.0 when it leaves BOOL, the same outcome as the SLT
    // emitted below for registers.
    if (from == GSL_BC_BASE_BOOL) return map_const(v, [](float f) { return f > 0.0f ? 1.0f : 0.0f; });
    if (to == GSL_BC_BASE_INT) return map_const(v, [](float f) { return std::floor(f); });
    if (to == GSL_BC_BASE_BOOL) return map_const(v, [](float f) { return f == 0.0f ? 0.0f : 1.0f; });
    return sl_value_ref(v);
  }
  if (from == to) return sl_value_ref(v);
  // SLT yields 1 where 0 is less than v and 0 elsewhere, so the result can be recorded as both
  // boolean and integer. A value already known to be 0 or 1 skips this.
  if (from == GSL_BC_BASE_BOOL && !gsl_bc_value_is_bool(bc, v))
    return new_fact_reg(bc, SL_OP_SLT, sl_value_new_float(0.0f), v, GSL_BC_FACT_INTEGER | GSL_BC_FACT_BOOL);
  if (to == GSL_BC_BASE_BOOL) {
    if (gsl_bc_value_is_bool(bc, v)) return sl_value_ref(v);
    // ABS turns any nonzero number into a positive one, which is enough for a loose boolean: -2
    // becomes 2, and a later conversion from BOOL makes it 1. No fact is recorded because the
    // result need not be 0 or 1.
    return new_fact_reg(bc, SL_OP_ABS, v, nullptr, 0);
  }
  if (to == GSL_BC_BASE_INT && !gsl_bc_value_is_integer(bc, v))
    return new_fact_reg(bc, SL_OP_FLR, v, nullptr, GSL_BC_FACT_INTEGER);
  return sl_value_ref(v);
}

int gsl_type_n_components(gsl_parser_struct *parser, uint32_t type) {
  uint32_t t = gsl_type_index(gsl_type_simplify(parser, type));
  // Relies on the type numbers running in groups of four, one group per base type and ordered by
  // width: offset 6 gives 6 % 4 + 1 = 3 components.
  if (t >= GSL_TYPE_FLOAT && t <= GSL_TYPE_IVEC4) return static_cast<int>((t - GSL_TYPE_FLOAT) % 4 + 1);
  if (t == GSL_TYPE_MAT2) return 4;
  if (t == GSL_TYPE_MAT3) return 9;
  if (t == GSL_TYPE_MAT4) return 16;
  return 0;
}

uint32_t gsl_type_base_type(gsl_parser_struct *parser, uint32_t type) {
  uint32_t t = gsl_type_index(gsl_type_simplify(parser, type));
  // Rounds down to the first type of the group, so offset 6 becomes 6 / 4 * 4 = 4, the
  // one-component type of the second group.
  if (t >= GSL_TYPE_FLOAT && t <= GSL_TYPE_IVEC4) return GSL_TYPE_FLOAT + (t - GSL_TYPE_FLOAT) / 4 * 4;
  if (t >= GSL_TYPE_MAT2 && t <= GSL_TYPE_MAT4) return GSL_BC_BASE_FLOAT;
  return GSL_BC_BASE_NONE;
}

// Tries the cheapest form first: one instruction for scalar operands, then one masked instruction
// if the target allows it, then one instruction per component.
void apply_scalar_op(gsl_bc_struct *bc, uint32_t opcode, int n, int argc, sl_value_struct *dest,
                     sl_value_struct *const *args) {
  sl_value_struct *src[3] = {};
  bool all_scalar = true;
  for (int i = 0; i < argc; i++)
    if (!gsl_bc_value_is_scalar(bc, args[i])) all_scalar = false;
  if (all_scalar) {
    for (int i = 0; i < argc; i++) src[i] = sl_value_new_scalar(args[i], 0);
    gsl_bc_emit(bc, opcode, dest, argc, src);
    for (int i = 0; i < argc; i++) sl_value_unref(src[i]);
    gsl_bc_set_value_flag(bc, dest, GSL_BC_FACT_SCALAR, true);
    return;
  }
  // The width is turned into a write mask of that many low bits, so n = 3 gives 7, and the
  // components above it keep their contents.
  if (n > 1 && gsl_bc_require_target(bc, SL_FAMILY_MASK, SL_FAMILY_ENGINE)) {
    static const uint32_t masks[5] = {0, 1, 3, 7, 15};
    sl_value_struct *d = sl_value_new_mask(dest, masks[n > 4 ? 4 : n]);
    gsl_bc_emit(bc, opcode, d, argc, args);
    sl_value_unref(d);
    return;
  }
  // Writing component x of the destination would spoil an operand that is the same value before
  // its later components are read, so the loop then works in a separate register and moves the
  // result over at the end.
  bool aliased = false;
  for (int i = 0; i < argc; i++)
    if (sl_value_compare(args[i], dest) == 0) aliased = true;
  sl_value_struct *work = aliased ? gsl_bc_new_reg(bc) : sl_value_ref(dest);
  for (int c = 0; c < n && c < 4; c++) {
    sl_value_struct *d = n == 1 ? sl_value_ref(work) : sl_value_new_mask(work, 1u << c);
    for (int i = 0; i < argc; i++) src[i] = sl_value_new_scalar(args[i], static_cast<uint32_t>(c));
    gsl_bc_emit(bc, opcode, d, argc, src);
    for (int i = 0; i < argc; i++) sl_value_unref(src[i]);
    sl_value_unref(d);
  }
  if (aliased) gsl_bc_emit_mov(bc, dest, work);
  sl_value_unref(work);
  // This has to follow the move, which would otherwise clear the fact again because the work
  // register carries none.
  if (n == 1) gsl_bc_set_value_flag(bc, dest, GSL_BC_FACT_SCALAR, true);
}

void apply_scalar_op1(gsl_bc_struct *bc, uint32_t opcode, int n, sl_value_struct *dest, sl_value_struct *a) {
  apply_scalar_op(bc, opcode, n, 1, dest, &a);
}

void gsl_bc_emit_dot(gsl_bc_struct *bc, uint32_t type, sl_value_struct *dest, sl_value_struct *a,
                     sl_value_struct *b) {
  switch (gsl_type_index(gsl_type_simplify(bc->parser, type))) {
    case GSL_TYPE_FLOAT: gsl_bc_emit2(bc, SL_OP_MUL, dest, a, b); break;
    case GSL_TYPE_VEC2:
      if (gsl_bc_require_target(bc, SL_FAMILY_MASK, SL_FAMILY_ENGINE)) {
        gsl_bc_emit2(bc, SL_OP_DP2, dest, a, b);
      } else {
        // Both products are in the destination before the sum overwrites it: (1,2) and (3,4) give
        // 3 and 8, then 11 in each component.
        gsl_bc_emit2(bc, SL_OP_MUL, dest, a, b);
        sl_value_struct *x = sl_value_new_scalar(dest, 0), *y = sl_value_new_scalar(dest, 1);
        gsl_bc_emit2(bc, SL_OP_ADD, dest, x, y);
        sl_value_unref(x);
        sl_value_unref(y);
      }
      break;
    case GSL_TYPE_VEC3: gsl_bc_emit2(bc, SL_OP_DP3, dest, a, b); break;
    case GSL_TYPE_VEC4: gsl_bc_emit2(bc, SL_OP_DP4, dest, a, b); break;
    // Other types emit nothing and leave the destination and its facts untouched.
    default: return;
  }
  gsl_bc_set_value_flag(bc, dest, GSL_BC_FACT_SCALAR, true);
}

void gsl_bc_emit_any_all(gsl_bc_struct *bc, sl_value_struct *dest, sl_value_struct *v, int n, uint32_t opcode) {
  if (sl_value_compare(dest, v) == 0) return;
  if (n == 1) {
    gsl_bc_emit1(bc, SL_OP_MOV, dest, v);
  } else if (n == 2) {
    sl_value_struct *y = sl_value_new_scalar(v, 1);
    gsl_bc_emit2(bc, opcode, dest, v, y);
    sl_value_unref(y);
  } else if (n == 3 || n == 4) {
    // Folds in two steps. For four components the first gives op(x,z) in x and op(y,w) in z, and
    // the second joins them: with MAX, (0,0,1,0) gives 1 and 0, then 1. For three components z is
    // paired with both x and y, which changes nothing for MAX or MIN.
    sl_value_struct *a = sl_value_new_swizzle(v, 0, 0, 1, 1);
    sl_value_struct *b = n == 3 ? sl_value_new_scalar(v, 2) : sl_value_new_swizzle(v, 2, 2, 3, 3);
    gsl_bc_emit2(bc, opcode, dest, a, b);
    sl_value_struct *z = sl_value_new_scalar(dest, 2);
    gsl_bc_emit2(bc, opcode, dest, dest, z);
    sl_value_unref(a);
    sl_value_unref(b);
    sl_value_unref(z);
  }
  // MAX and MIN return one of their inputs, so the result is boolean or integer whenever the
  // source is. Old facts go first, since the destination may have been used before.
  gsl_bc_set_value_flag(bc, dest, GSL_BC_FACT_BOOL | GSL_BC_FACT_INTEGER, false);
  uint16_t bits = 0;
  if (gsl_bc_value_is_bool(bc, v)) bits |= GSL_BC_FACT_BOOL;
  if (gsl_bc_value_is_integer(bc, v)) bits |= GSL_BC_FACT_INTEGER;
  if (bits) gsl_bc_set_value_flag(bc, dest, bits, true);
}
