/*
 * Checks a program against two kinds of bounds. sl_program_check_indices tests that the numbers in
 * operands fit the tables they index and reports the first kind that does not.
 * sl_program_check_limits adds up an estimate of native cost and resources and compares it with
 * the caller's limits. Both walk the instruction list once, reach the underlying operand through
 * sl_value_base and leave the program unchanged.
 */
#include "image/compiler/ir/program_limits.h"

#include <algorithm>

#include "image/compiler/ir/register_tables.h"
#include "image/compiler/ir/target.h"
#include "toolkit/list.h"

namespace {

// Native instructions beyond the first that a driver spends on an opcode.
int64_t extra_cost(uint32_t opcode) {
  // A saturating twin is charged like its base here; sl_program_check_limits adds the cost of
  // saturation itself.
  switch (sl_opcode_unsaturated(opcode)) {
    case SL_OP_COS:
    case SL_OP_SIN:
      return 9;
    case SL_OP_SCS:
      return 6;
    case SL_OP_LIT:
      return 5;
    case SL_OP_DST:
    case SL_OP_POW:
    case SL_OP_SWZ:
      return 2;
    case SL_OP_FLR:
    case SL_OP_SGE:
    case SL_OP_SLT:
    case SL_OP_XPD:
      return 1;
    default:
      return 0;
  }
}

// The texture-coordinate set an attribute or output names, or -1.
int64_t attrib_texcoord(const sl_value_struct *v) {
  if (!v || sl_value_kind_of(v) != SL_VALUE_ATTRIB) return -1;
  int32_t n = v->num;
  // Vertex and fragment coordinates occupy separate number ranges; either one maps to a set
  // counted from 0.
  if (n >= SL_ATTRIB_VERTEX_TEXCOORD0 && n < SL_ATTRIB_VERTEX_TEXCOORD0 + SL_TEXCOORD_SETS)
    return n - SL_ATTRIB_VERTEX_TEXCOORD0;
  if (n >= SL_ATTRIB_FRAGMENT_TEXCOORD0 && n < SL_ATTRIB_FRAGMENT_TEXCOORD0 + SL_TEXCOORD_SETS)
    return n - SL_ATTRIB_FRAGMENT_TEXCOORD0;
  return -1;
}

int64_t output_texcoord(const sl_value_struct *v) {
  if (!v || sl_value_kind_of(v) != SL_VALUE_OUTPUT) return -1;
  int32_t n = v->num;
  if (n >= SL_OUTPUT_TEXCOORD0 && n < SL_OUTPUT_TEXCOORD0 + SL_TEXCOORD_SETS) return n - SL_OUTPUT_TEXCOORD0;
  return -1;
}

// Numbered slots are accepted too, so a fetch counts the same after name allocation has replaced
// its attribute.
bool is_attribute(const sl_value_struct *v) {
  uint32_t kind = sl_value_kind_of(v);
  return kind == SL_VALUE_ATTRIB || kind == SL_VALUE_ATTRIB_SLOT;
}

}  // namespace

// The target is ignored: one table serves them all. sl_program_check_indices reads just the
// attribute, local, coordinate-set and texture-unit entries.
const int32_t *sl_program_index_limits(uint32_t) {
  // Texture units are tracked in 32-bit sets (and kernels have at most 32
  // samplers); the coordinate sets are those the register tables name.
  static const int32_t limits[SL_LIMIT_COUNT] = {SL_ATTRIB_TABLE_SIZE, 0, 0, 4096, 0, 0, 0, 0,
                                                 SL_TEXCOORD_SETS, SL_KERNEL_MAX_SAMPLERS};
  return limits;
}

namespace {

// The kind of table an out-of-range value indexes, or none.
const char *index_out_of_range(const sl_value_struct *v, const int32_t *limits) {
  // Negative numbers fail as well as those at the limit: with 32 texture units, 31 passes while 32
  // and -1 do not.
  auto below = [](int64_t n, int64_t limit) { return n >= 0 && n < limit; };
  switch (sl_value_kind_of(v)) {
    case SL_VALUE_LOCAL:
      return below(v->num, limits[SL_LIMIT_LOCALS]) ? nullptr : "local";
    case SL_VALUE_ENV:
      return below(v->num, SL_PROGRAM_ENV_LIMIT) ? nullptr : "environment value";
    case SL_VALUE_ATTRIB:
      return below(v->num, limits[SL_LIMIT_ATTRIBS]) ? nullptr : "attribute";
    case SL_VALUE_OUTPUT:
      return below(v->num, SL_OUTPUT_TABLE_SIZE) ? nullptr : "output";
    case SL_VALUE_PARAM:
      return below(v->num, SL_PARAM_TABLE_SIZE) ? nullptr : "state parameter";
    case SL_VALUE_TEXTURE:
      return below(v->tex.unit, limits[SL_LIMIT_TEXUNITS]) ? nullptr : "texture unit";
    case SL_VALUE_TEXREF:
      // The unit is tested first, so a reference with both parts out of range is reported as a
      // texture unit.
      if (!below(v->tex.unit, limits[SL_LIMIT_TEXUNITS])) return "texture unit";
      return below(v->tex.target, limits[SL_LIMIT_TEXCOORDS]) ? nullptr : "texture coordinate";
    default:
      return nullptr;
  }
}

}  // namespace

bool sl_program_check_indices(const sl_program_struct *program, const char **what) {
  if (!program) return true;
  const int32_t *limits = sl_program_index_limits(program->target);
  for (x_list_struct *l = program->insns; l; l = l->next) {
    auto *i = static_cast<const sl_insn_struct *>(l->data);
    const sl_value_struct *values[4] = {i->dest, i->src[0], i->src[1], i->src[2]};
    for (const sl_value_struct *v : values) {
      const sl_value_struct *base = v ? sl_value_base(v) : nullptr;
      if (!base) continue;
      const char *kind = index_out_of_range(base, limits);
      // A result of -1 from both lookups means that the operand names no coordinate set, and it
      // passes the comparison below.
      int64_t tc = attrib_texcoord(base);
      if (!kind && tc < 0) tc = output_texcoord(base);
      if (!kind && tc >= limits[SL_LIMIT_TEXCOORDS]) kind = "texture coordinate";
      if (kind) {
        // Hands out a string literal, which the caller must not free; *what stays untouched when
        // the check passes.
        if (what) *what = kind;
        return false;
      }
    }
  }
  return true;
}

// Each instruction other than a NOP counts as one, with extras on top: a SIN_SAT with one swizzled
// source comes to 1 + 1 + 3 + 9 = 14 instructions, all arithmetic. Neither pointer may be null.
bool sl_program_check_limits(const sl_program_struct *program, const int32_t *limits) {
  if (program->reg_count > limits[SL_LIMIT_TEMPS]) return false;
  int64_t insns = 0, alu = 0, tex = 0, locals = 0, texcoords = 0, units = 0;
  int64_t indirections = program->target == SL_TARGET_ARBFP ? 1 : 0;
  for (x_list_struct *l = program->insns; l; l = l->next) {
    auto *i = static_cast<const sl_insn_struct *>(l->data);
    if (i->opcode == SL_OP_NOP) continue;
    insns++;
    if (sl_opcode_tex_p(i->opcode)) {
      tex++;
      // Each fetch whose coordinate is not directly an attribute adds an indirection, without
      // asking whether fetches could share one: two such fetches in an ARBFP program give 1 + 2 =
      // 3.
      if (!i->src[0] || !is_attribute(i->src[0])) indirections++;
    } else {
      alu++;
    }
    if (sl_opcode_saturated_p(i->opcode)) {
      // This applies to texture opcodes as well: a TEX_SAT counts as one texture and one
      // arithmetic instruction.
      insns++;
      alu++;
    }
    for (int k = 0; k < 3 && i->src[k]; k++) {
      const sl_value_struct *src = i->src[k];
      if (sl_value_kind_of(src) == SL_VALUE_SWIZZLE) {
        insns += 3;
        alu += 3;
      }
      const sl_value_struct *base = sl_value_base(src);
      if (!base) continue;
      uint32_t kind = sl_value_kind_of(base);
      // The need follows the highest number, not how many are used: local 5 alone takes 6.
      // Widening before the addition keeps the largest 32-bit number from overflowing.
      if (kind == SL_VALUE_LOCAL) locals = std::max<int64_t>(locals, int64_t(base->num) + 1);
      if (kind == SL_VALUE_TEXTURE) units = std::max<int64_t>(units, int64_t(base->tex.unit) + 1);
      int64_t tc = attrib_texcoord(base);
      if (tc >= 0) texcoords = std::max(texcoords, tc + 1);
    }
    if (i->dest) {
      int64_t tc = output_texcoord(sl_value_base(i->dest));
      if (tc >= 0) texcoords = std::max(texcoords, tc + 1);
    }
    int64_t extra = extra_cost(i->opcode);
    insns += extra;
    alu += extra;
  }
  return insns <= limits[SL_LIMIT_INSNS] && alu <= limits[SL_LIMIT_ALU_INSNS] &&
         tex <= limits[SL_LIMIT_TEX_INSNS] && indirections <= limits[SL_LIMIT_TEX_INDIRECTIONS] &&
         locals <= limits[SL_LIMIT_LOCALS] && texcoords <= limits[SL_LIMIT_TEXCOORDS] &&
         units <= limits[SL_LIMIT_TEXUNITS];
}
