/*
 * Writes an operand value to a stream as text, chosen by the value's kind. The mask, scalar,
 * swizzle and negate kinds wrap another value, which is printed by recursion with the component
 * letters after it or the minus sign before it. A null value or a kind without a case prints
 * nothing, so a wrapper around a null base still prints its own part.
 */
#include "image/compiler/value_print.h"

#include "image/compiler/register_tables.h"
#include "toolkit/stream.h"

namespace {

const char component_letters[] = "xyzw";

void print_component(x_stream_struct *s, uint32_t c) {
  // The bound keeps the index inside the four letters; a larger selector prints nothing, which
  // leaves the suffix shorter.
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
      // %g keeps six significant digits and drops trailing zeros, so 1.0 prints as "1" and the
      // text may not give back the exact float.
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
      // A null pointer must not reach %s, so missing text prints as empty.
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
      // Bit 0 is x and bit 3 is w, so a mask of 5 prints ".xz".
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
      // Selectors print in stored order with repeats kept: 2, 1, 0, 0 gives ".zyxx".
      for (uint16_t c : v->swz.sel) print_component(s, c);
      break;
    case SL_VALUE_TEXTURE:
      x_stream_printf(s, "texture[%d]", static_cast<int>(v->tex.unit));
      break;
    case SL_VALUE_NEGATE:
      // The sign goes before the whole base, so a negated swizzle of register 3 prints as
      // "-r3.xyzw".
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
