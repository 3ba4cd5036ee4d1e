// Turning a fragment program of the intermediate code into the
// interpreter's pseudo-operations.

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>

#include "image/compiler/ir/insn.h"
#include "image/compiler/ir/opcode.h"
#include "image/compiler/ir/program.h"
#include "image/compiler/ir/value.h"
#include "image/cpu/interpreter/vm_program.h"
#include "toolkit/list.h"
#include "platform/libsystem/log.h"

namespace {

// How an instruction's sources are laid out: one to three plain operands, one operand with
// selectors held in the instruction, or a coordinate with a texture unit and target.
enum class Form { none, one, two, three, swizzle, texture };

struct Mapping {
  // The opcode whose operands all vary by pixel. The uniform variants are reached by adding to it,
  // so they must follow it in the order that insn and texture count them.
  uint16_t base;
  Form form;
};

// The pseudo-operation of each opcode of the intermediate code (by its
// unsaturated opcode); opcodes without one produce nothing.
Mapping op_map(uint32_t opcode) {
  switch (opcode) {
    case SL_OP_ABS: return {FE_VM_ABS, Form::one};
    case SL_OP_COS: return {FE_VM_COS, Form::one};
    case SL_OP_EX2: return {FE_VM_EX2, Form::one};
    case SL_OP_FLR: return {FE_VM_FLR, Form::one};
    case SL_OP_FRC: return {FE_VM_FRC, Form::one};
    case SL_OP_KIL: return {FE_VM_KIL, Form::one};
    case SL_OP_LG2: return {FE_VM_LG2, Form::one};
    case SL_OP_LIT: return {FE_VM_LIT, Form::one};
    case SL_OP_MOV: return {FE_VM_MOV, Form::one};
    case SL_OP_RCP: return {FE_VM_RCP, Form::one};
    case SL_OP_RSQ: return {FE_VM_RSQ, Form::one};
    case SL_OP_SIN: return {FE_VM_SIN, Form::one};
    case SL_OP_SCS: return {FE_VM_SCS, Form::one};
    case SL_OP_ADD: return {FE_VM_ADD, Form::two};
    case SL_OP_DP3: return {FE_VM_DP3, Form::two};
    case SL_OP_DP4: return {FE_VM_DP4, Form::two};
    case SL_OP_DPH: return {FE_VM_DPH, Form::two};
    case SL_OP_DST: return {FE_VM_DST, Form::two};
    case SL_OP_MAX: return {FE_VM_MAX, Form::two};
    case SL_OP_MIN: return {FE_VM_MIN, Form::two};
    case SL_OP_MUL: return {FE_VM_MUL, Form::two};
    case SL_OP_POW: return {FE_VM_POW, Form::two};
    case SL_OP_SGE: return {FE_VM_SGE, Form::two};
    case SL_OP_SLT: return {FE_VM_SLT, Form::two};
    case SL_OP_SUB: return {FE_VM_SUB, Form::two};
    case SL_OP_XPD: return {FE_VM_XPD, Form::two};
    case SL_OP_DP2: return {FE_VM_DP2, Form::two};
    case SL_OP_DP2H: return {FE_VM_DP2H, Form::two};
    case SL_OP_CMP: return {FE_VM_CMP, Form::three};
    case SL_OP_LRP: return {FE_VM_LRP, Form::three};
    case SL_OP_MAD: return {FE_VM_MAD, Form::three};
    case SL_OP_SWZ: return {FE_VM_SWZ, Form::swizzle};
    case SL_OP_TEX: return {FE_VM_TEX, Form::texture};
    case SL_OP_TXB: return {FE_VM_TXB, Form::texture};
    case SL_OP_TXP: return {FE_VM_TXP, Form::texture};
    default: return {0, Form::none};
  }
}

// An operand slot and whether it is uniform over the run.
struct Operand {
  uint16_t slot;
  // Exactly 0 or 1, because it is used as a number when an opcode variant is chosen.
  uint16_t uniform;
};

// Keeps each literal's slot within 16 bits: the last index allowed, kMaxLiterals - 1, lands on
// slot 0xFFFE.
constexpr uint32_t kMaxLiterals = 0xFFFFu - FE_VM_SLOT_LITERAL;

// Whether a value is the colour output (output 1).
bool colour_output_p(const sl_value_struct *v) {
  return v && sl_value_kind_of(v) == SL_VALUE_OUTPUT && v->num == 1;
}

// Whether an instruction writes only some lanes of the colour output.
bool masked_colour_write_p(const sl_insn_struct *i) {
  // The lanes of the mask are not examined, so a mask of all four also counts and takes the
  // gathering path.
  const sl_value_struct *d = i->dest;
  return d && sl_value_kind_of(d) == SL_VALUE_MASK && colour_output_p(d->wrap.base);
}

// One more than the highest register a value names.
int32_t registers_named(const sl_value_struct *v) {
  // Wrappers are followed down to the register inside, so a negated swizzle of register 5 gives 6;
  // null and values without a register give 0.
  if (!v) return 0;
  switch (sl_value_kind_of(v)) {
    case SL_VALUE_REG: return v->num + 1;
    case SL_VALUE_MASK:
    case SL_VALUE_SCALAR:
    case SL_VALUE_NEGATE: return registers_named(v->wrap.base);
    case SL_VALUE_SWIZZLE: return registers_named(v->swz.base);
    default: return 0;
  }
}

// Translates one instruction at a time, appending operations to p. Sources are brought into place
// first, then the operation is emitted, then saturation and the write of its destination. The
// methods that emit return false on failure, and callers must stop there, since p is then
// incomplete.
struct Builder {
  fe_fragment_vm_program *p;
  std::string error;
  uint32_t highest_reg = 0;  // one more than the highest register named
  // A program that writes lanes of the colour one by one gathers them in
  // this register (from zero) and writes it once at its end; -1: every
  // colour write is whole and goes out at once.
  int32_t colour_reg = -1;

  bool fail(std::string text) {
    // The first reason is kept; later ones do not replace it.
    if (error.empty()) error = std::move(text);
    return false;
  }

  bool op(uint16_t opcode, uint16_t a = 0, uint16_t b = 0, uint16_t c = 0, uint16_t d = 0) {
    return emit_pseudo_op(p, opcode, a, b, c, d) || fail("memory exhausted");
  }

  bool reg_slot(int32_t r, uint16_t *slot) {
    if (r < 0 || static_cast<uint32_t>(r) >= FE_VM_MAX_REGISTERS)
      return fail("register " + std::to_string(r) + " is beyond the 64 temporaries the CPU interpreter addresses");
    // Registers that are read count as well as those written, because the program's final
    // reg_count must cover each slot its operations address.
    if (static_cast<uint32_t>(r) + 1 > highest_reg) highest_reg = static_cast<uint32_t>(r) + 1;
    *slot = static_cast<uint16_t>(FE_VM_SLOT_REG + r);
    return true;
  }

  bool literal(const float v[4], Operand *out) {
    // Checked before the slot is formed, as the cast to 16 bits below would otherwise wrap. Equal
    // literals are not merged; each call adds an entry.
    if (p->literal_count >= kMaxLiterals) return fail("too many literals");
    int64_t k = emit_constant(p, v);
    if (k < 0) return fail("memory exhausted");
    *out = {static_cast<uint16_t>(FE_VM_SLOT_LITERAL + k), 1};
    return true;
  }

  // The slot of a source operand at position pos (1 to 3), emitting what
  // puts it there.
  bool emit_op_arg(const sl_value_struct *v, uint16_t pos, Operand *out) {
    *out = {FE_VM_SLOT_SCRATCH, 0};
    if (!v) return true;
    switch (sl_value_kind_of(v)) {
      case SL_VALUE_REG:
        out->uniform = 0;
        return reg_slot(v->num, &out->slot);
      case SL_VALUE_ATTRIB:
        if (v->num < 0 || v->num > 0xFFFF) return true;
        *out = {pos, 0};
        // Loaded into the scratch slot numbered by the source's position, so the sources of one
        // instruction do not overwrite each other.
        return op(FE_VM_ATTR, pos, static_cast<uint16_t>(v->num));
      case SL_VALUE_LOCAL:
        // A parameter is addressed where it lies, so no operation is emitted for it.
        if (v->num < 0 || static_cast<uint32_t>(v->num) >= FE_VM_MAX_PARAMS)
          return fail("parameter " + std::to_string(v->num) + " is beyond the 64 the CPU interpreter addresses");
        *out = {static_cast<uint16_t>(FE_VM_SLOT_PARAM + v->num), 1};
        return true;
      case SL_VALUE_FLOAT: {
        const float f[4] = {v->f, v->f, v->f, v->f};
        return literal(f, out);
      }
      case SL_VALUE_FLOAT4:
        return literal(v->f4, out);
      case SL_VALUE_SCALAR: {
        Operand inner;
        // The inner value is built at the same position and then overwritten in place. A negated
        // swizzle of attribute 21 at position 2 becomes ATTR 2, 21, then SWZ 2, 2 with its
        // selectors, then NEG 2, 2. The result counts as varying even when the inner value is
        // uniform, because it now lies in a scratch slot.
        if (!emit_op_arg(v->wrap.base, pos, &inner)) return false;
        *out = {pos, 0};
        return op(static_cast<uint16_t>(FE_VM_SPLAT + inner.uniform), pos, inner.slot,
                  static_cast<uint16_t>(v->wrap.arg & 3));
      }
      case SL_VALUE_SWIZZLE: {
        Operand inner;
        if (!emit_op_arg(v->swz.base, pos, &inner)) return false;
        *out = {pos, 0};
        // Four selectors go into two 16-bit fields, the earlier one in the low byte: 3, 2, 1, 0
        // become lo = 0x0203 and hi = 0x0001.
        uint16_t lo = static_cast<uint16_t>((v->swz.sel[0] & 0xFF) | (v->swz.sel[1] & 0xFF) << 8);
        uint16_t hi = static_cast<uint16_t>((v->swz.sel[2] & 0xFF) | (v->swz.sel[3] & 0xFF) << 8);
        return op(static_cast<uint16_t>(FE_VM_SWZ + inner.uniform), pos, inner.slot, lo, hi);
      }
      case SL_VALUE_NEGATE: {
        Operand inner;
        if (!emit_op_arg(v->wrap.base, pos, &inner)) return false;
        *out = {pos, 0};
        return op(static_cast<uint16_t>(FE_VM_NEG + inner.uniform), pos, inner.slot);
      }
      default:
        return true;
    }
  }

  // The slot a result is computed into: a register directly, anything else
  // scratch slot 1.
  bool prepare_op_result(const sl_value_struct *v, uint16_t *slot) {
    *slot = FE_VM_SLOT_SCRATCH;
    if (v && sl_value_kind_of(v) == SL_VALUE_REG) return reg_slot(v->num, slot);
    return true;
  }

  // Saturation, then the write of a colour output or a masked register.
  bool emit_op_result(bool saturate, const sl_value_struct *v, uint16_t slot) {
    // Done in place before any masked write, so the lanes that the mask leaves out keep their old
    // values unclamped.
    if (saturate && !op(FE_VM_SAT, slot, slot)) return false;
    if (!v) return true;
    uint32_t kind = sl_value_kind_of(v);
    if (colour_reg >= 0) {
      const auto gathered = static_cast<uint16_t>(FE_VM_SLOT_REG + colour_reg);
      // While lanes are being gathered, a whole colour write goes to the same register with all
      // four lanes set. Whole and masked writes thus keep their program order, and the last write
      // to a lane wins.
      if (colour_output_p(v)) return op(FE_VM_MASK, gathered, slot, 0xF);
      if (kind == SL_VALUE_MASK && colour_output_p(v->wrap.base))
        return op(FE_VM_MASK, gathered, slot, static_cast<uint16_t>(v->wrap.arg & 0xF));
    }
    if (kind == SL_VALUE_OUTPUT && v->num == 1) return op(FE_VM_WRITE, 1, slot);
    if (kind == SL_VALUE_MASK && v->wrap.base && sl_value_kind_of(v->wrap.base) == SL_VALUE_REG) {
      uint16_t reg;
      if (!reg_slot(v->wrap.base->num, &reg)) return false;
      return op(FE_VM_MASK, reg, slot, static_cast<uint16_t>(v->wrap.arg & 0xF));
    }
    // A plain register already holds its result, since prepare_op_result made it the target of the
    // operation. Other destinations that reach this point get no write.
    return true;
  }

  static bool direct_target(const sl_value_struct *target) {
    if (!target || sl_value_kind_of(target) != SL_VALUE_LITERAL || !target->text) return false;
    return strcmp(target->text, "RECT") == 0 || strcmp(target->text, "2D") == 0 ||
           strcmp(target->text, "1D") == 0;
  }

  // The opcode's variant tells how the coordinate field is read: base + 0 is a slot that varies by
  // pixel, base + 1 a uniform slot, and base + 2 a texture coordinate set number rather than a
  // slot.
  bool texture(uint16_t base, const sl_insn_struct *i, Operand *coord) {
    const sl_value_struct *c = i->src[0], *unit = i->src[1], *target = i->src[2];
    uint16_t form;
    // An unmodified coordinate attribute needs no ATTR operation: attribute 23 is passed as set 2.
    // A swizzled or negated one, or another target, goes through emit_op_arg.
    if (c && sl_value_kind_of(c) == SL_VALUE_ATTRIB && c->num >= 21 && c->num <= 36 &&
        direct_target(target)) {
      form = 2;
      *coord = {static_cast<uint16_t>(c->num - 21), 0};
    } else {
      if (!emit_op_arg(c, 1, coord)) return false;
      form = coord->uniform;
    }
    // Units past 16 read as an unbound unit; keep them past 16 here.
    uint16_t u = 0;
    // A source that is not a texture value leaves unit 0. Large units are clamped because a plain
    // cast would wrap, turning 65537 into unit 1.
    if (unit && sl_value_kind_of(unit) == SL_VALUE_TEXTURE)
      u = unit->tex.unit > 0xFFFF ? 0xFFFF : static_cast<uint16_t>(unit->tex.unit);
    uint16_t result;
    if (!prepare_op_result(i->dest, &result)) return false;
    return op(static_cast<uint16_t>(base + form), result, coord->slot, u) &&
           emit_op_result(sl_opcode_saturated_p(i->opcode), i->dest, result);
  }

  bool insn(const sl_insn_struct *i) {
    // The table knows only unsaturated opcodes; saturation is added afterwards as an operation of
    // its own.
    Mapping m = op_map(sl_opcode_unsaturated(i->opcode));
    bool sat = sl_opcode_saturated_p(i->opcode);
    Operand s[3] = {{FE_VM_SLOT_SCRATCH, 0}, {FE_VM_SLOT_SCRATCH, 0}, {FE_VM_SLOT_SCRATCH, 0}};
    uint16_t result;
    switch (m.form) {
      case Form::none:
        return true;
      case Form::texture:
        return texture(m.base, i, &s[0]);
      case Form::swizzle: {
        if (!emit_op_arg(i->src[0], 1, &s[0]) || !prepare_op_result(i->dest, &result)) return false;
        // Packed as in emit_op_arg, so the instruction and the swizzled operand share one
        // operation.
        uint16_t lo = static_cast<uint16_t>(i->imm[0] | i->imm[1] << 8);
        uint16_t hi = static_cast<uint16_t>(i->imm[2] | i->imm[3] << 8);
        return op(static_cast<uint16_t>(m.base + s[0].uniform), result, s[0].slot, lo, hi) &&
               emit_op_result(sat, i->dest, result);
      }
      default:
        break;
    }
    int n = m.form == Form::one ? 1 : m.form == Form::two ? 2 : 3;
    for (int k = 0; k < n; k++)
      if (!emit_op_arg(i->src[k], static_cast<uint16_t>(k + 1), &s[k])) return false;
    if (!prepare_op_result(i->dest, &result)) return false;
    // Each uniform source adds its own bit: a MAD of an attribute, a parameter and a literal is
    // base + 0 + 2 + 4, that is FE_VM_MAD + 6.
    uint16_t opcode = static_cast<uint16_t>(m.base + s[0].uniform + (n > 1 ? 2 * s[1].uniform : 0) +
                                            (n > 2 ? 4 * s[2].uniform : 0));
    return op(opcode, result, s[0].slot, n > 1 ? s[1].slot : 0, n > 2 ? s[2].slot : 0) &&
           emit_op_result(sat, i->dest, result);
  }
};

// Makes room for one more element, going from 0 to 16 and then doubling. On failure the array and
// its capacity are unchanged and still belong to the caller.
template <class T>
bool grow(T **array, uint32_t *capacity, uint32_t count) {
  if (count < *capacity) return true;
  uint32_t wanted = *capacity ? *capacity * 2 : 16;
  // Doubling 0x80000000 wraps to 0, which is caught here.
  if (wanted <= *capacity) return false;
  void *p;
  // realloc promises no more than the alignment of max_align_t, so stricter types are moved by
  // hand. The old block is freed only once the new one has been obtained and filled.
  if constexpr (alignof(T) > alignof(std::max_align_t)) {
    p = std::aligned_alloc(alignof(T), sizeof(T) * wanted);
    if (p && *array) std::memcpy(p, *array, sizeof(T) * count);
    if (p) std::free(*array);
  } else {
    p = std::realloc(*array, sizeof(T) * wanted);
  }
  if (!p) return false;
  *array = static_cast<T *>(p);
  *capacity = wanted;
  return true;
}

}  // namespace

fe_fragment_vm_program *fe_fragment_vm_program_alloc() {
  // Zeroed memory gives null arrays with no capacity, which grow takes as a first allocation and
  // fragment_vm_program_free can release.
  auto *p = static_cast<fe_fragment_vm_program *>(std::calloc(1, sizeof(fe_fragment_vm_program)));
  if (!p) return nullptr;
  p->header.render = fe_fragment_vm_render__sse;
  p->header.free = fragment_vm_program_free;
  return p;
}

bool emit_pseudo_op(fe_fragment_vm_program *p, uint16_t opcode, uint16_t a, uint16_t b,
                    uint16_t c, uint16_t d) {
  // Growing may move the array, so pointers into insns do not stay valid across a call.
  if (!grow(&p->insns, &p->insn_capacity, p->insn_count)) return false;
  p->insns[p->insn_count++] = {opcode, a, b, c, d};
  return true;
}

int64_t emit_constant(fe_fragment_vm_program *p, const float value[4]) {
  // Returns the literal's index, or -1 when memory runs out; the 64-bit result keeps that apart
  // from every 32-bit index.
  if (!grow(&p->literals, &p->literal_capacity, p->literal_count)) return -1;
  std::memcpy(p->literals[p->literal_count].v, value, 16);
  return p->literal_count++;
}

// Walks the instructions twice: first to find the registers named and whether the colour is
// written by lanes, then to emit operations. The choice must come first because the register that
// gathers the colour has to be cleared before the first instruction. On failure the partial
// program is freed and the builder's reason is returned.
fe_fragment_vm_program *fe_fragment_vm_program_new(const sl_program_struct *program,
                                                   std::string *error) {
  auto refuse = [error](std::string text) -> fe_fragment_vm_program * {
    if (error) *error = std::move(text);
    return nullptr;
  };
  if (!program) return refuse("no program");
  if (program->reg_count < 0 || static_cast<uint32_t>(program->reg_count) > FE_VM_MAX_REGISTERS)
    return refuse("the program uses " + std::to_string(program->reg_count) +
                  " temporaries; the CPU interpreter addresses at most 64");
  fe_fragment_vm_program *p = fe_fragment_vm_program_alloc();
  if (!p) return refuse("memory exhausted");
  Builder b{p, {}};
  bool ok = true;
  // Starts from the declared count and rises with the registers actually named: with 2 declared
  // and register 4 named it ends at 5, which the program leaves free for gathering.
  int32_t named = program->reg_count;
  bool masked = false;
  for (x_list_struct *l = program->insns; l; l = l->next) {
    auto *i = static_cast<const sl_insn_struct *>(l->data);
    if (!i) continue;
    masked = masked || masked_colour_write_p(i);
    named = std::max(named, registers_named(i->dest));
    for (const sl_value_struct *source : i->src) named = std::max(named, registers_named(source));
  }
  if (masked) b.colour_reg = named;
  Operand zero{};
  if (b.colour_reg >= 0) {
    const float none[4] = {0, 0, 0, 0};
    uint16_t gathered = 0;
    // Clears the gathering register with MOV's uniform form, so lanes never written come out as 0.
    // If the program already fills all 64 registers, reg_slot refuses the extra one here.
    ok = b.reg_slot(b.colour_reg, &gathered) && b.literal(none, &zero) &&
         b.op(static_cast<uint16_t>(FE_VM_MOV + 1), gathered, zero.slot);
  }
  for (x_list_struct *l = program->insns; l && ok; l = l->next)
    if (l->data) ok = b.insn(static_cast<const sl_insn_struct *>(l->data));
  // The gathered colour goes out once, after the last instruction and before the end mark.
  if (ok && b.colour_reg >= 0)
    ok = b.op(FE_VM_WRITE, 1, static_cast<uint16_t>(FE_VM_SLOT_REG + b.colour_reg));
  ok = ok && b.op(FE_VM_END);
  if (!ok) {
    fragment_vm_program_free(p);
    return refuse(b.error);
  }
  p->reg_count = static_cast<uint32_t>(program->reg_count);
  // Covers registers above the declared count, including the gathering register.
  if (b.highest_reg > p->reg_count) p->reg_count = b.highest_reg;
  return p;
}

void fe_fragment_program_free(void *program) {
  // Works for generated and interpreted programs alike, because both begin with the fe_cpu_program
  // functions and each supplies its own free.
  if (program) static_cast<fe_cpu_program *>(program)->free(program);
}

// Also used on programs abandoned halfway, whose arrays may still be null.
void fragment_vm_program_free(void *program) {
  auto *p = static_cast<fe_fragment_vm_program *>(program);
  if (!p) return;
  std::free(p->insns);
  std::free(p->literals);
  std::free(p);
}
