#include "image/compiler/ir/value_print.h"

#include "image/compiler/ir/register_tables.h"
#include "toolkit/stream.h"

namespace {

const char component_letters[] = "xyzw";

void print_component(x_stream_struct *s, uint32_t c) {
  if (c < 4) x_stream_printf(s, "%c", component_letters[c]);
}

}  // namespace

void sl_stream_print_value(x_stream_struct *s, const sl_value_struct *v) {
  if (!v) return;
  switch (sl_value_kind_of(v)) {
    case SL_VALUE_REG:
      x_stream_printf(s, "r%d", v->num);
      break;
    case SL_VALUE_ATTRIB:
      x_stream_printf(s, "%s", sl_value_attrib_name(v->num));
      break;
    case SL_VALUE_ATTRIB_SLOT:
      x_stream_printf(s, "a%d", v->num);
      break;
    case SL_VALUE_PARAM:
      x_stream_printf(s, "%s", sl_value_param_name(v->num));
      break;
    case SL_VALUE_PARAM_SLOT:
      x_stream_printf(s, "p%d", v->num);
      break;
    case SL_VALUE_LOCAL:
      x_stream_printf(s, "program.local[%d]", v->num);
      break;
    case SL_VALUE_FLOAT:
      x_stream_printf(s, "%g", static_cast<double>(v->f));
      break;
    case SL_VALUE_OUTPUT_SLOT:
      x_stream_printf(s, "o%d", v->num);
      break;
    case SL_VALUE_OUTPUT:
      x_stream_printf(s, "%s", sl_value_output_name(v->num));
      break;
    case SL_VALUE_SEMANTIC:
      x_stream_printf(s, "semantic[%d]", v->num);
      break;
    case SL_VALUE_UNDEF:
      x_stream_printf(s, "undef");
      break;
    case SL_VALUE_VIRTREG:
      x_stream_printf(s, "v%d", v->num);
      break;
    case SL_VALUE_ENV:
      x_stream_printf(s, "program.env[%d]", v->num);
      break;
    case SL_VALUE_LITERAL:
      x_stream_printf(s, "%s", v->text ? v->text : "");
      break;
    case SL_VALUE_CLOSURE:
      x_stream_printf(s, "closure[%p,%p]", v->closure[0], v->closure[1]);
      break;
    case SL_VALUE_FLOAT4:
      x_stream_printf(s, "{%g, %g, %g, %g}", static_cast<double>(v->f4[0]), static_cast<double>(v->f4[1]),
                      static_cast<double>(v->f4[2]), static_cast<double>(v->f4[3]));
      break;
    case SL_VALUE_MASK:
      sl_stream_print_value(s, v->wrap.base);
      x_stream_printf(s, ".");
      for (uint32_t c = 0; c < 4; c++)
        if (v->wrap.arg & (1u << c)) print_component(s, c);
      break;
    case SL_VALUE_SCALAR:
      sl_stream_print_value(s, v->wrap.base);
      x_stream_printf(s, ".");
      print_component(s, v->wrap.arg);
      break;
    case SL_VALUE_SWIZZLE:
      sl_stream_print_value(s, v->swz.base);
      x_stream_printf(s, ".");
      for (uint16_t c : v->swz.sel) print_component(s, c);
      break;
    case SL_VALUE_TEXTURE:
      x_stream_printf(s, "texture[%d]", static_cast<int>(v->tex.unit));
      break;
    case SL_VALUE_NEGATE:
      x_stream_printf(s, "-");
      sl_stream_print_value(s, v->wrap.base);
      break;
    case SL_VALUE_UINT4:
      x_stream_printf(s, "{%u, %u, %u, %u}", v->u4[0], v->u4[1], v->u4[2], v->u4[3]);
      break;
    case SL_VALUE_TEXREF:
      x_stream_printf(s, "texref[%d,%d]", static_cast<int>(v->tex.unit), static_cast<int>(v->tex.target));
      break;
    default:
      break;
  }
}

void sl_stream_print_insn(x_stream_struct *s, const sl_insn_struct *i) {
  x_stream_printf(s, "%s ", sl_insn_type_name(i->opcode));
  bool first = true;
  if (i->dest) {
    sl_stream_print_value(s, i->dest);
    first = false;
  }
  for (int k = 0; k < 3 && i->src[k]; k++) {
    if (!first) x_stream_printf(s, ", ");
    sl_stream_print_value(s, i->src[k]);
    first = false;
  }
  switch (i->opcode) {
    case SL_OP_SWZ:
    case SL_OP_SWZ_SAT:
      for (uint8_t sel : i->imm) {
        static const char selectors[] = "xyzw01";
        uint8_t c = sel & uint8_t(~SL_SWZ_NEGATE);
        x_stream_printf(s, ", %s", (sel & SL_SWZ_NEGATE) ? "-" : "");
        if (c < 6) x_stream_printf(s, "%c", selectors[c]);
      }
      break;
    case SL_OP_TEX_T:
      x_stream_printf(s, ", #%d, %d, texture[%d]", i->imm[0], i->imm[1], i->imm[2]);
      break;
    default:
      if (sl_opcode_has_immediate_p(i->opcode)) x_stream_printf(s, ", %d", i->imm[0]);
      break;
  }
  x_stream_printf(s, ";\n");
}

void sl_stream_print_notice(x_stream_struct *s, const char *marker, const char *notice) {
  x_stream_printf(s, "%s Copyright ", marker);
  for (const char *p = notice; *p; p++) {
    if (*p == '\n')
      x_stream_printf(s, "\n%s ", marker);
    else if (*p != '\r')
      x_stream_write(s, p, 1);
  }
  x_stream_printf(s, "\n\n");
}
