#ifndef HELVIN_IMAGE_CPU_JIT_PROGRAM_MATCH_H
#define HELVIN_IMAGE_CPU_JIT_PROGRAM_MATCH_H

// Operand forms that the recognisers of fused loops (tap sums, tap folds)
// read in a source fragment program.

#include <cstdint>

#include "image/compiler/ir/insn.h"
#include "image/compiler/ir/register_tables.h"
#include "image/cpu/fragment_state.h"

namespace fe_jit {

// Temporary registers the recognisers follow.
constexpr int32_t kMatchRegisters = 64;

// The register a plain register operand names, or -1.
inline int32_t plain_reg(const sl_value_struct *v) {
  if (!v || sl_value_kind_of(v) != SL_VALUE_REG || v->num < 0 || v->num >= kMatchRegisters) return -1;
  return v->num;
}

inline bool colour_output(const sl_value_struct *v) {
  return v && sl_value_kind_of(v) == SL_VALUE_OUTPUT && v->num == SL_OUTPUT_COLOR;
}

// A TEX into a plain register from a texture coordinate set: its register,
// set and unit; false for any other form.
inline bool texture_read(const sl_insn_struct *i, int32_t *dest, int32_t *set, uint32_t *unit) {
  const sl_value_struct *coord = i->src[0], *texture = i->src[1];
  *dest = plain_reg(i->dest);
  if (*dest < 0 || !coord || sl_value_kind_of(coord) != SL_VALUE_ATTRIB || !texture ||
      sl_value_kind_of(texture) != SL_VALUE_TEXTURE)
    return false;
  *set = coord->num - SL_ATTRIB_FRAGMENT_TEXCOORD0;
  *unit = texture->tex.unit;
  return *set >= 0 && *set < SL_TEXCOORD_SETS && *unit < FE_FRAGMENT_TEXTURE_UNITS;
}

// A weight operand: one component of a kernel argument, its argument and
// component; false for any other form.
inline bool argument_component(const sl_value_struct *v, uint16_t *local, uint8_t *component) {
  if (!v || sl_value_kind_of(v) != SL_VALUE_SCALAR || v->wrap.arg > 3) return false;
  const sl_value_struct *base = v->wrap.base;
  if (!base || sl_value_kind_of(base) != SL_VALUE_LOCAL || base->num < 0 || base->num > 0xFFFF) return false;
  *local = static_cast<uint16_t>(base->num);
  *component = static_cast<uint8_t>(v->wrap.arg);
  return true;
}

}  // namespace fe_jit

#endif
