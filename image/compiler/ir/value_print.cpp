#include "image/compiler/ir/value_print.h"

#include <cstdarg>
#include <cstring>

#include "image/compiler/ir/register_tables.h"
#include "toolkit/stream.h"

namespace {

const char component_letters[] = "xyzw";

// An instruction's text gathered in a small buffer and written to the stream
// in one piece. Numbers and names are put directly; floats, pointers and long
// texts go through the stream's own printf (or write) after what is gathered.
class line_buffer {
 public:
  explicit line_buffer(x_stream_struct *s) : stream_(s) {}
  ~line_buffer() { flush(); }
  line_buffer(const line_buffer &) = delete;
  line_buffer &operator=(const line_buffer &) = delete;

  void put(char c) {
    room(1);
    text_[used_++] = c;
  }
  void put(const char *text, size_t n) {
    if (n > kLongText) {
      flush();
      x_stream_write(stream_, text, n);
      return;
    }
    room(n);
    memcpy(text_ + used_, text, n);
    used_ += n;
  }
  // A text as the stream's "%s" writes it.
  void put(const char *text) {
    if (!text) text = "(null)";
    put(text, strlen(text));
  }
  // A number as the stream's "%d" writes it.
  void put_int(int32_t value) {
    char digits[12];
    int n = 0;
    uint32_t u = value < 0 ? 0u - uint32_t(value) : uint32_t(value);
    do {
      digits[n++] = char('0' + u % 10);
      u /= 10;
    } while (u);
    room(size_t(n) + 1);
    if (value < 0) text_[used_++] = '-';
    while (n) text_[used_++] = digits[--n];
  }
  // A letter and a number: "r3", "p12".
  void put_numbered(char letter, int32_t value) {
    put(letter);
    put_int(value);
  }
  void printf(const char *format, ...) __attribute__((format(printf, 2, 3))) {
    flush();
    va_list args;
    va_start(args, format);
    x_stream_vprintf(stream_, format, args);
    va_end(args);
  }
  void flush() {
    if (used_) x_stream_write(stream_, text_, used_);
    used_ = 0;
  }

 private:
  static constexpr size_t kCapacity = 256;
  static constexpr size_t kLongText = 64;
  void room(size_t n) {
    if (used_ + n > kCapacity) flush();
  }
  x_stream_struct *stream_;
  size_t used_ = 0;
  char text_[kCapacity];
};

void print_component(line_buffer &out, uint32_t c) {
  if (c < 4) out.put(component_letters[c]);
}

void print_value(line_buffer &out, const sl_value_struct *v) {
  if (!v) return;
  switch (sl_value_kind_of(v)) {
    case SL_VALUE_REG:
      out.put_numbered('r', v->num);
      break;
    case SL_VALUE_ATTRIB:
      out.put(sl_value_attrib_name(v->num));
      break;
    case SL_VALUE_ATTRIB_SLOT:
      out.put_numbered('a', v->num);
      break;
    case SL_VALUE_PARAM:
      out.put(sl_value_param_name(v->num));
      break;
    case SL_VALUE_PARAM_SLOT:
      out.put_numbered('p', v->num);
      break;
    case SL_VALUE_LOCAL:
      out.put("program.local[", 14);
      out.put_int(v->num);
      out.put(']');
      break;
    case SL_VALUE_FLOAT:
      out.printf("%g", static_cast<double>(v->f));
      break;
    case SL_VALUE_OUTPUT_SLOT:
      out.put_numbered('o', v->num);
      break;
    case SL_VALUE_OUTPUT:
      out.put(sl_value_output_name(v->num));
      break;
    case SL_VALUE_SEMANTIC:
      out.put("semantic[", 9);
      out.put_int(v->num);
      out.put(']');
      break;
    case SL_VALUE_UNDEF:
      out.put("undef", 5);
      break;
    case SL_VALUE_VIRTREG:
      out.put_numbered('v', v->num);
      break;
    case SL_VALUE_ENV:
      out.put("program.env[", 12);
      out.put_int(v->num);
      out.put(']');
      break;
    case SL_VALUE_LITERAL:
      out.put(v->text ? v->text : "");
      break;
    case SL_VALUE_CLOSURE:
      out.printf("closure[%p,%p]", v->closure[0], v->closure[1]);
      break;
    case SL_VALUE_FLOAT4:
      out.printf("{%g, %g, %g, %g}", static_cast<double>(v->f4[0]), static_cast<double>(v->f4[1]),
                 static_cast<double>(v->f4[2]), static_cast<double>(v->f4[3]));
      break;
    case SL_VALUE_MASK:
      print_value(out, v->wrap.base);
      out.put('.');
      for (uint32_t c = 0; c < 4; c++)
        if (v->wrap.arg & (1u << c)) print_component(out, c);
      break;
    case SL_VALUE_SCALAR:
      print_value(out, v->wrap.base);
      out.put('.');
      print_component(out, v->wrap.arg);
      break;
    case SL_VALUE_SWIZZLE:
      print_value(out, v->swz.base);
      out.put('.');
      for (uint16_t c : v->swz.sel) print_component(out, c);
      break;
    case SL_VALUE_TEXTURE:
      out.put("texture[", 8);
      out.put_int(static_cast<int>(v->tex.unit));
      out.put(']');
      break;
    case SL_VALUE_NEGATE:
      out.put('-');
      print_value(out, v->wrap.base);
      break;
    case SL_VALUE_UINT4:
      out.printf("{%u, %u, %u, %u}", v->u4[0], v->u4[1], v->u4[2], v->u4[3]);
      break;
    case SL_VALUE_TEXREF:
      out.put("texref[", 7);
      out.put_int(static_cast<int>(v->tex.unit));
      out.put(',');
      out.put_int(static_cast<int>(v->tex.target));
      out.put(']');
      break;
    default:
      break;
  }
}

}  // namespace

void sl_stream_print_value(x_stream_struct *s, const sl_value_struct *v) {
  line_buffer out(s);
  print_value(out, v);
}

void sl_stream_print_insn(x_stream_struct *s, const sl_insn_struct *i) {
  line_buffer out(s);
  out.put(sl_insn_type_name(i->opcode));
  out.put(' ');
  bool first = true;
  if (i->dest) {
    print_value(out, i->dest);
    first = false;
  }
  for (int k = 0; k < 3 && i->src[k]; k++) {
    if (!first) out.put(", ", 2);
    print_value(out, i->src[k]);
    first = false;
  }
  switch (i->opcode) {
    case SL_OP_SWZ:
    case SL_OP_SWZ_SAT:
      for (uint8_t sel : i->imm) {
        static const char selectors[] = "xyzw01";
        uint8_t c = sel & uint8_t(~SL_SWZ_NEGATE);
        out.put(", ", 2);
        if (sel & SL_SWZ_NEGATE) out.put('-');
        if (c < 6) out.put(selectors[c]);
      }
      break;
    case SL_OP_TEX_T:
      out.put(", #", 3);
      out.put_int(i->imm[0]);
      out.put(", ", 2);
      out.put_int(i->imm[1]);
      out.put(", texture[", 10);
      out.put_int(i->imm[2]);
      out.put(']');
      break;
    default:
      if (sl_opcode_has_immediate_p(i->opcode)) {
        out.put(", ", 2);
        out.put_int(i->imm[0]);
      }
      break;
  }
  out.put(";\n", 2);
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
