/*
 * Rewrites a fragment program, one source instruction at a time, into operations on single
 * components of four pixels. The entry point creates the new program and a builder that every
 * rewrite shares. A rewrite gets its operands and result as sets of four registers, emits the
 * operations between them, and hands the result set back to the builder together with the
 * saturation flag. Loading the constants and finishing the builder come after the last
 * instruction.
 */
#include "image/compiler/sse/transpose_program.h"

#include <strings.h>

#include "image/compiler/ir/register_tables.h"
#include "image/compiler/sse/four_pixel_builder.h"
#include "image/compiler/ir/target.h"
#include "toolkit/list.h"

namespace {

// The operand count of the opcodes rewritten component by component, 0 for
// the others.
int operand_count(uint32_t opcode) {
  switch (opcode) {
    case SL_OP_ABS: case SL_OP_COS: case SL_OP_EX2: case SL_OP_FLR: case SL_OP_FRC: case SL_OP_KIL:
    case SL_OP_LG2: case SL_OP_LIT: case SL_OP_MOV: case SL_OP_RCP: case SL_OP_RSQ: case SL_OP_SIN:
    case SL_OP_SCS:
      return 1;
    case SL_OP_ADD: case SL_OP_DP2: case SL_OP_DP2H: case SL_OP_DP3: case SL_OP_DP4: case SL_OP_DPH:
    case SL_OP_DST: case SL_OP_MAX: case SL_OP_MIN: case SL_OP_MUL: case SL_OP_POW: case SL_OP_SGE:
    case SL_OP_SLT: case SL_OP_SUB: case SL_OP_XPD:
      return 2;
    case SL_OP_CMP: case SL_OP_LRP: case SL_OP_MAD:
      return 3;
    default:
      return 0;
  }
}

void rewrite_swizzle(sse_four_pixel_builder &b, const sl_insn_struct *insn, bool saturate) {
  sl_comp4 a = b.emit_arg4(insn->src[0]);
  sl_comp4 r = b.prepare_result4(insn->dest);
  // Must come before the first write, because components are written in turn: for a swizzle yxzw,
  // r.x = a.y followed by r.y = a.x would read a lost value if both sets shared registers.
  b.check_dest(r, a);
  for (int k = 0; k < 4; k++) {
    if (!r[k]) continue;
    // The negate flag is removed so that the selector can be compared alone; ZERO and ONE are
    // tested before the & 3 below, which would turn them into a component index.
    uint8_t s = insn->imm[k] & uint8_t(~SL_SWZ_NEGATE);
    if (s == SL_SWZ_ZERO)
      b.emit_op(SL_OP_ZERO, r[k]);
    else if (s == SL_SWZ_ONE)
      b.emit_op(SL_OP_MOV, r[k], b.float_value(1.0f));
    else
      b.emit_op(SL_OP_MOV, r[k], a[s & 3u]);
    // Negation comes after the selection, so it applies to the constants too: a negated ONE
    // becomes -1.0.
    if (insn->imm[k] & SL_SWZ_NEGATE) b.emit_op(SL_OP_XOR, r[k], r[k], b.word4(SSE_SIGN_BITS));
  }
  b.emit_result4(saturate, insn->dest, false, r);
}

// The coordinate components a texture target takes: 1 for "1D", 3 for "3D",
// 2 for any other.
uint8_t texture_dimensions(const sl_value_struct *target) {
  // A missing or non-literal target counts as two-dimensional.
  if (!target || sl_value_kind_of(target) != SL_VALUE_LITERAL || !target->text) return 2;
  if (strcasecmp(target->text, "1D") == 0) return 1;
  if (strcasecmp(target->text, "3D") == 0) return 3;
  return 2;
}

// Texels come per pixel; the store transposes them.
void rewrite_texture(sse_four_pixel_builder &b, const sl_insn_struct *insn, bool saturate) {
  sl_comp4 r = b.prepare_result4(insn->dest);
  // Here r[k] receives the whole texel of pixel k, not component k, so all four registers are
  // needed even when the destination writes fewer components.
  for (sl_value_struct *&c : r)
    if (!c) c = b.new_reg();
  const sl_value_struct *texture = insn->src[1];
  uint32_t unit = texture && sl_value_kind_of(texture) == SL_VALUE_TEXTURE ? texture->tex.unit : 0;
  const sl_value_struct *coord = insn->src[0];
  if (coord && sl_value_kind_of(coord) == SL_VALUE_ATTRIB && coord->num >= SL_ATTRIB_FRAGMENT_TEXCOORD0 &&
      coord->num < SL_ATTRIB_FRAGMENT_TEXCOORD0 + SL_TEXCOORD_SETS) {
    // A read at a fragment texture coordinate is fetched with the attributes.
    sl_value_struct *ref = b.keep(sl_value_new_texref(unit, static_cast<uint32_t>(coord->num - SL_ATTRIB_FRAGMENT_TEXCOORD0)));
    for (int k = 0; k < 4; k++)
      if (sl_insn_struct *i = b.emit_op(SL_OP_ATTR, r[k], ref)) i->imm[0] = static_cast<uint8_t>(k);
  } else {
    uint8_t dims = texture_dimensions(insn->src[2]);
    sl_comp4 c = b.emit_arg4(coord);
    b.check_dest(r, c);
    for (int k = 0; k < 4; k++) {
      // Unused coordinates are passed as null: a "1D" target passes only c[0], and "3D" passes
      // c[0] to c[2].
      sl_insn_struct *i = b.emit_op(SL_OP_TEX_T, r[k], c[0], dims >= 2 ? c[1] : nullptr, dims >= 3 ? c[2] : nullptr);
      if (!i) continue;
      i->imm[0] = static_cast<uint8_t>(k);
      i->imm[1] = dims;
      i->imm[2] = static_cast<uint8_t>(unit);
    }
  }
  b.emit_result4(saturate, insn->dest, true, r);
}

void rewrite(sse_four_pixel_builder &b, const sl_insn_struct *insn) {
  // Saturation is split off here, so a saturating MAD takes the same path as a plain one and
  // differs only in the flag given to emit_result4.
  uint32_t opcode = sl_opcode_unsaturated(insn->opcode);
  bool saturate = sl_opcode_saturated_p(insn->opcode);
  if (int n = operand_count(opcode)) {
    // Cleared so that operands past n reach emit_insn4 as null components; an ADD passes an empty
    // third set.
    sl_comp4 operands[3] = {};
    for (int k = 0; k < n; k++) operands[k] = b.emit_arg4(insn->src[k]);
    sl_comp4 r = b.prepare_result4(insn->dest);
    for (int k = 0; k < n; k++) b.check_dest(r, operands[k]);
    b.emit_insn4(opcode, r, operands[0], operands[1], operands[2]);
    b.emit_result4(saturate, insn->dest, false, r);
    return;
  }
  if (opcode == SL_OP_SWZ)
    rewrite_swizzle(b, insn, saturate);
  else if (opcode == SL_OP_TEX)
    rewrite_texture(b, insn, saturate);
  // NOP, MASK, TXB, TXP, EXP, LOG and the vector-machine opcodes have no
  // rewriting; they are left out.
}

}  // namespace

sl_program_struct *sl_sse_transpose_program(const sl_program_struct *source) {
  if (!source || !(source->target & SL_STAGE_FRAGMENT) || (source->target & SL_FAMILY_SSE) ||
      source->pixels_per_vector != 0)
    return nullptr;
  sl_program_struct *program = sl_program_new();
  if (!program) return nullptr;
  program->target = SL_TARGET_SSEFP;
  program->version = source->version;
  program->pixels_per_vector = 4;
  program->reg_count = source->reg_count;
  sse_four_pixel_builder b(source, program);
  for (x_list_struct *l = source->insns; l; l = l->next) rewrite(b, static_cast<const sl_insn_struct *>(l->data));
  // Runs after the walk, since rewrites can ask the builder for constants up to the last
  // instruction.
  b.load_constants();
  b.finish();
  return program;
}
