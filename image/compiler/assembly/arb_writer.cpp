/*
 * Turns a program of the intermediate code into assembly text. sl_program_assemble checks the
 * program, has its bindings named through sl_named_program, and lets sl_program_assemble_1 write
 * into a stream laid over a reusable scratch buffer. The text runs from the header line through
 * PARAM, ATTRIB, OUTPUT and TEMP declarations to the instructions and END. Declared names are
 * numbered by list position, so the binding lists must be in the order in which the slots were
 * numbered. The finished text is copied to its own heap block before the scratch buffer is given
 * back.
 */
#include "image/compiler/assembly/arb_writer.h"

#include <cstdlib>
#include <cstring>

#include "image/compiler/assembly/named_program.h"
#include "image/compiler/ir/program_limits.h"
#include "image/compiler/ir/register_tables.h"
#include "image/compiler/ir/scratch.h"
#include "image/compiler/ir/target.h"
#include "image/compiler/ir/value_print.h"
#include "toolkit/list.h"
#include "toolkit/stream.h"

namespace {

// n becomes the name p<n> that the instructions refer to. A kind not listed here writes no line,
// yet print_bindings still counts it, so the numbers of later entries do not shift.
void print_param(x_stream_struct *s, int n, const sl_value_struct *v) {
  switch (sl_value_kind_of(v)) {
    case SL_VALUE_PARAM:
      x_stream_printf(s, "PARAM p%d = %s;\n", n, sl_value_param_name(v->num));
      break;
    case SL_VALUE_LOCAL:
      x_stream_printf(s, "PARAM p%d = program.local[%d];\n", n, v->num);
      break;
    case SL_VALUE_ENV:
      x_stream_printf(s, "PARAM p%d = program.env[%d];\n", n, v->num);
      break;
    case SL_VALUE_FLOAT4:
      x_stream_printf(s, "PARAM p%d = {%G, %G, %G, %G};\n", n, static_cast<double>(v->f4[0]),
                      static_cast<double>(v->f4[1]), static_cast<double>(v->f4[2]),
                      static_cast<double>(v->f4[3]));
      break;
    case SL_VALUE_UINT4:
      x_stream_printf(s, "PARAM p%d = {0x%x, 0x%x, 0x%x, 0x%x};\n", n, v->u4[0], v->u4[1], v->u4[2], v->u4[3]);
      break;
    default:
      break;
  }
}

void print_attrib(x_stream_struct *s, int n, const sl_value_struct *v) {
  if (sl_value_kind_of(v) == SL_VALUE_ATTRIB)
    x_stream_printf(s, "ATTRIB a%d = %s;\n", n, sl_value_attrib_name(v->num));
  else if (sl_value_kind_of(v) == SL_VALUE_TEXREF)
    x_stream_printf(s, "ATTRIB a%d = texref[%d, %d];\n", n, static_cast<int>(v->tex.unit),
                    static_cast<int>(v->tex.target));
}

void print_output(x_stream_struct *s, int n, const sl_value_struct *v) {
  if (sl_value_kind_of(v) == SL_VALUE_OUTPUT)
    x_stream_printf(s, "OUTPUT o%d = %s;\n", n, sl_value_output_name(v->num));
}

// About the length of an instruction's line, and of the bindings it brings.
constexpr size_t kTextBytesPerInsn = 32;

// Numbers the entries from 0 in list order. This matches the slot numbers only because the naming
// step counts slots up from 0 and puts its lists in first-use order.
template <class F>
void print_bindings(x_stream_struct *s, x_list_struct *list, F print) {
  int n = 0;
  for (x_list_struct *l = list; l; l = l->next) print(s, n++, static_cast<const sl_value_struct *>(l->data));
}

// "TEMP r0, r1, ...;" for the registers below count, written a run of
// names at a time; the number is counted up in its decimal digits.
void print_temps(x_stream_struct *s, int32_t count) {
  // Expects count to be at least 1, since r0 is written without a test. The buffer is not
  // terminated; its length is passed along with it.
  char text[512];
  memcpy(text, "TEMP r0", 7);
  size_t used = 7;
  char digits[12] = {'0'};  // the current number, most significant first
  size_t width = 1;
  for (int32_t r = 1; r < count; r++) {
    // Adds one to the decimal text: trailing nines turn to zeros, then the digit before them goes
    // up, so "129" becomes "130".
    size_t k = width;
    while (k > 0 && digits[k - 1] == '9') digits[--k] = '0';
    if (k == 0) {
      // The number was all nines and needs one more digit: "99" has become "00", is shifted to
      // "000" and then gets its leading 1, giving "100". Ten digits are the most an int32_t needs,
      // so digits has room.
      memmove(digits + 1, digits, width++);
      digits[0] = '1';
    } else {
      digits[k - 1]++;
    }
    // Room for ", r", the digits and the closing ";\n".
    if (used + 3 + width + 2 > sizeof text) {
      x_stream_write(s, text, used);
      used = 0;
    }
    text[used++] = ',';
    text[used++] = ' ';
    text[used++] = 'r';
    memcpy(text + used, digits, width);
    used += width;
  }
  text[used++] = ';';
  text[used++] = '\n';
  x_stream_write(s, text, used);
}

}  // namespace

int sl_program_assemble_1(x_stream_struct *s, const sl_program_struct *p, const sl_program_values *b,
                          const int32_t *limits, const char *notice) {
  if (limits) {
    // All limits are tested before the first write, so a refusal leaves the stream as it was.
    if (!sl_program_check_limits(p, limits)) return 0;
    if (x_list_length(b->attribs) > limits[SL_LIMIT_ATTRIBS]) return 0;
    if (x_list_length(b->params) > limits[SL_LIMIT_PARAMS]) return 0;
  }
  x_stream_printf(s, "!!%s\n\n", sl_target_name(p->target));
  if (notice) sl_stream_print_notice(s, "#", notice);
  if (p->flags & SL_FLAG_POSITION_INVARIANT) x_stream_printf(s, "OPTION ARB_position_invariant;\n\n");
  print_bindings(s, b->params, print_param);
  print_bindings(s, b->attribs, print_attrib);
  print_bindings(s, b->outputs, print_output);
  // Without registers there must be no call, because print_temps would still declare r0.
  if (p->reg_count >= 1) print_temps(s, p->reg_count);
  if (b->params || b->attribs || b->outputs || p->reg_count >= 1) x_stream_printf(s, "\n");
  for (x_list_struct *l = p->insns; l; l = l->next) {
    auto *i = static_cast<const sl_insn_struct *>(l->data);
    if (i->opcode != SL_OP_NOP) sl_stream_print_insn(s, i);
  }
  x_stream_printf(s, "\nEND\n");
  return 1;
}

char *sl_program_assemble(const sl_program_struct *program, const int32_t *limits, const char *notice) {
  // An already named program would pass through the naming step without its binding lists being
  // filled, and the text would then lack the declarations.
  if (!program || (program->flags & SL_FLAG_NAMES_ALLOCATED)) return nullptr;
  if (!sl_program_check_indices(program, nullptr)) return nullptr;
  sl_named_program named(program);
  // The text is written into the thread's kept buffer, with room for the
  // usual length of the text at once rather than by doubling, and copied
  // out at its length; the buffer (grown or not) is kept for the next text.
  const size_t room = kTextBytesPerInsn * size_t(x_list_length(program->insns));
  const sl_scratch_block block = sl_scratch_take(SL_SCRATCH_TEXT, room);
  x_stream_struct stream;
  x_stream_init(&stream);
  if (block.data) {
    stream.start = stream.position = static_cast<char *>(block.data);
    stream.end = stream.start + block.size;
  }
  char *text = nullptr;
  // A refusal by the limits and a failed malloc both leave text as none, so the caller cannot tell
  // them apart.
  if (sl_program_assemble_1(&stream, named.program(), named.bindings(), limits, notice)) {
    const size_t length = size_t(stream.position - stream.start);
    text = static_cast<char *>(malloc(length + 1));
    if (text) {
      if (length) memcpy(text, stream.start, length);
      text[length] = 0;
    }
  }
  // Reached after a refusal too, so the buffer goes back either way. The block is rebuilt from the
  // stream's own pointers, as growing may have replaced the one taken above, and this must follow
  // the copy into text.
  sl_scratch_give(SL_SCRATCH_TEXT, sl_scratch_block{stream.start, size_t(stream.end - stream.start)}, 0);
  return text;
}
