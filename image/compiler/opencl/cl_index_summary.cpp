/*
 * Walks a program's instruction list and condenses what it names into fixed-size summary fields.
 * One pass raises running maxima for registers, coordinate sets and locals and never resets them,
 * so it can be run over several programs in turn. The other pass starts its own fields afresh and
 * records texture units, their dimensions and the distinct attribute and unit pairs, failing as
 * soon as one does not fit.
 */
#include "image/compiler/opencl/cl_index_summary.h"

#include <strings.h>

#include <algorithm>

#include "image/compiler/ir/register_tables.h"
#include "toolkit/list.h"

namespace {

void raise_with(const sl_value_struct *value, sl_cl_index_summary *s) {
  const sl_value_struct *base = sl_value_base(value);
  if (!base) return;
  // The maxima hold the highest index seen, not a count: a program naming registers 0 and 5 raises
  // reg_count to 5. The summary must therefore be initialised before the first call.
  int32_t n = base->num;
  switch (sl_value_kind_of(base)) {
    case SL_VALUE_REG:
      s->reg_count = std::max(s->reg_count, n);
      break;
    case SL_VALUE_ATTRIB:
      if (n >= SL_ATTRIB_FRAGMENT_TEXCOORD0 && n < SL_ATTRIB_FRAGMENT_TEXCOORD0 + SL_TEXCOORD_SETS)
        s->texcoord_count = std::max(s->texcoord_count, n - SL_ATTRIB_FRAGMENT_TEXCOORD0);
      break;
    case SL_VALUE_OUTPUT:
      if (n >= SL_OUTPUT_TEXCOORD0 && n < SL_OUTPUT_TEXCOORD0 + SL_TEXCOORD_SETS)
        s->texcoord_count = std::max(s->texcoord_count, n - SL_OUTPUT_TEXCOORD0);
      break;
    case SL_VALUE_LOCAL:
      s->local_count = std::max(s->local_count, n);
      break;
    default:
      break;
  }
}

bool note_unit(sl_cl_index_summary *s, uint32_t unit, int dimension) {
  if (unit >= static_cast<uint32_t>(SL_CL_MAX_TEXTURE_UNITS)) return false;
  s->texture_dimension[unit] = static_cast<uint8_t>(dimension);
  // The count is the highest unit plus one, so reading unit 3 alone gives 4, and the unread units
  // below it keep the default dimension of 2.
  s->texture_unit_count = std::max(s->texture_unit_count, static_cast<int32_t>(unit) + 1);
  return true;
}

}  // namespace

void sl_max_program_indices(const sl_program_struct *program, sl_cl_index_summary *summary) {
  if (!program || !summary) return;
  for (x_list_struct *l = program->insns; l; l = l->next) {
    auto *i = static_cast<const sl_insn_struct *>(l->data);
    raise_with(i->dest, summary);
    for (const sl_value_struct *src : i->src) raise_with(src, summary);
  }
}

bool sl_cl_collect_textures(const sl_program_struct *program, sl_cl_index_summary *s) {
  s->texture_unit_count = 0;
  s->group_read_count = 0;
  for (uint8_t &d : s->texture_dimension) d = 2;
  for (uint32_t &k : s->group_reads) k = 0;
  for (x_list_struct *l = program->insns; l; l = l->next) {
    auto *i = static_cast<const sl_insn_struct *>(l->data);
    switch (i->opcode) {
      case SL_OP_TEX:
      case SL_OP_TEX_SAT: {
        const sl_value_struct *t = i->src[1];
        if (!t || sl_value_kind_of(t) != SL_VALUE_TEXTURE) break;
        const sl_value_struct *target = i->src[2];
        bool three = target && sl_value_kind_of(target) == SL_VALUE_LITERAL && target->text &&
                     strcasecmp(target->text, "3D") == 0;
        if (!note_unit(s, t->tex.unit, three ? 3 : 2)) return false;
        break;
      }
      case SL_OP_TEX_T:
      case SL_OP_READ_T:
        if (!note_unit(s, i->imm[2], i->imm[1] == 3 ? 3 : 2)) return false;
        break;
      case SL_OP_ATTR: {
        const sl_value_struct *ref = i->src[0];
        if (!ref || sl_value_kind_of(ref) != SL_VALUE_TEXREF) break;
        // Both halves of the key have to fit in 16 bits, or two different pairs could share one
        // key. Attribute 3 on unit 2 packs to 0x30002.
        if (!note_unit(s, ref->tex.unit, 2) || ref->tex.target > 0xFFFF) return false;
        uint32_t key = (ref->tex.target << 16) | ref->tex.unit;
        bool known = false;
        for (int k = 0; k < s->group_read_count; k++) known = known || s->group_reads[k] == key;
        // A pair seen before takes no new slot, so the limit applies to distinct pairs.
        if (known) break;
        if (s->group_read_count >= SL_CL_MAX_GROUP_READS) return false;
        s->group_reads[s->group_read_count++] = key;
        break;
      }
      default:
        break;
    }
  }
  return true;
}
