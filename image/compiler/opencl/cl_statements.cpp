/*
 * Turns a program's instructions into OpenCL C statements, written as text to a stream.
 * sl_cl_program_writable_p has to accept the program first, because the writer uses operands, lane
 * numbers and run members without testing them again. Both walk the same instruction vector, and
 * both step over a grouped opcode's run of three or four instructions as one unit. In the row loop
 * a register holds one channel of four pixels, and the emitted text keeps its place along the row
 * in index, total_index and write_offset. Group reads refill the gr arrays that attribute
 * statements then index.
 */
#include "image/compiler/opencl/cl_statements.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "image/compiler/opencl/cl_value_print.h"
#include "image/compiler/passes/pass_support.h"
#include "platform/libsystem/log.h"
#include "toolkit/stream.h"

namespace {

// Chooses between the native_ and half_ built-ins and decides whether mad() is used; any other
// family takes the CPU forms.
bool gpu_device(const sl_program_struct *p) { return (p->target & SL_FAMILY_MASK) == SL_FAMILY_OPENCL_GPU; }

bool literal_3d(const sl_value_struct *v) {
  return v && sl_value_kind_of(v) == SL_VALUE_LITERAL && v->text && strcasecmp(v->text, "3D") == 0;
}

bool output_slot_p(const sl_value_struct *dest) {
  const sl_value_struct *base = sl_value_base(dest);
  return base && sl_value_kind_of(base) == SL_VALUE_OUTPUT_SLOT;
}

bool output_p(const sl_value_struct *dest) {
  const sl_value_struct *base = sl_value_base(dest);
  return base && (sl_value_kind_of(base) == SL_VALUE_OUTPUT_SLOT || sl_value_kind_of(base) == SL_VALUE_OUTPUT);
}

bool kind_p(const sl_value_struct *v, uint32_t kind) { return v && sl_value_kind_of(v) == kind; }

// The operands a statement reads, or -1 for an opcode without a statement.
int statement_sources(const sl_insn_struct *i) {
  // Saturated forms share the entry of their plain opcode, since clamping adds no operand.
  switch (sl_opcode_unsaturated(i->opcode)) {
    case SL_OP_NOP:
    case SL_OP_RESULT:
    case SL_OP_ZERO:
      return 0;
    case SL_OP_ABS: case SL_OP_FLR: case SL_OP_COS: case SL_OP_EX2: case SL_OP_LG2: case SL_OP_RCP:
    case SL_OP_RSQ: case SL_OP_SIN: case SL_OP_MOV: case SL_OP_FRC: case SL_OP_SWZ: case SL_OP_SPLAT:
    case SL_OP_ATTR: case SL_OP_WRITE_T:
      return 1;
    case SL_OP_ADD: case SL_OP_SUB: case SL_OP_MUL: case SL_OP_MAX: case SL_OP_MIN: case SL_OP_POW:
    case SL_OP_SGE: case SL_OP_SLT: case SL_OP_DP2: case SL_OP_DP2H: case SL_OP_DP3: case SL_OP_DPH:
    case SL_OP_DP4: case SL_OP_XPD: case SL_OP_MRGH: case SL_OP_MRGL: case SL_OP_TEX: case SL_OP_POW_T:
    case SL_OP_READ_T:
      return 2;
    case SL_OP_MAD: case SL_OP_LRP: case SL_OP_CMP:
      return 3;
    case SL_OP_TEX_T:
      // The third coordinate is an operand only for a three-dimensional read.
      return i->imm[1] == 3 ? 3 : 2;
    default:
      return -1;
  }
}

// The length of the run of a grouped opcode (1 for the others).
int run_length(uint32_t opcode) {
  // These lengths must equal what statement_writer::expression returns for the same opcodes, or
  // the check and the writer would step through the program differently.
  switch (opcode) {
    case SL_OP_POW_T: return 3;
    case SL_OP_READ_T:
    case SL_OP_WRITE_T: return 4;
    default: return 1;
  }
}

bool insn_writable(const sl_insn_vector &insns, size_t n, bool row_loop, bool vertex) {
  const sl_insn_struct *i = insns[n];
  uint32_t op = sl_opcode_unsaturated(i->opcode);
  int sources = statement_sources(i);
  // The writer dereferences these operands directly, so an instruction with too few is refused
  // here.
  if (sources < 0 || sl_insn_source_count(i) < sources) return false;
  switch (op) {
    case SL_OP_NOP:
    case SL_OP_RESULT:
      // A destination would be printed as an assignment with nothing on its right-hand side.
      return !i->dest;
    case SL_OP_TEX:
      return kind_p(i->src[1], SL_VALUE_TEXTURE);
    case SL_OP_SPLAT:
      // The lane number indexes "xyzw" in the writer, so it must stay in 0 to 3.
      return i->imm[0] < 4;
    case SL_OP_TEX_T:
      return row_loop && i->imm[0] < 4;
    case SL_OP_ATTR: {
      if (!row_loop || i->imm[0] >= 4) return false;
      bool texref = kind_p(i->src[0], SL_VALUE_TEXREF), attribute = kind_p(i->src[0], SL_VALUE_ATTRIB);
      // With a vertex program the writer knows a form for texture references and one for
      // attributes. Without one it prints the operand as a coordinate, which a texture reference
      // is not.
      return vertex ? texref || attribute : !texref;
    }
    case SL_OP_POW_T:
    case SL_OP_READ_T:
    case SL_OP_WRITE_T: {
      if (!row_loop) return false;
      size_t length = static_cast<size_t>(run_length(op));
      // A run cut off by the end of the program would make the writer read past the vector.
      if (n + length > insns.size()) return false;
      for (size_t k = 0; k < length; k++) {
        const sl_insn_struct *member = insns[n + k];
        // The comparison is with the unsaturated opcode, so a saturated member, the first
        // included, makes the run unwritable. One clamp() around several statements would not be
        // valid text.
        if (member->opcode != op || sl_insn_source_count(member) < sources) return false;
        // read_run prints the destination's number as the address of a register variable, which
        // needs a plain register without a mask.
        if (op == SL_OP_READ_T && !kind_p(member->dest, SL_VALUE_REG)) return false;
        if (op == SL_OP_POW_T && member->imm[0] >= 4) return false;
      }
      return true;
    }
    default:
      // In the row loop only the channel writes reach the output.
      return !(row_loop && output_p(i->dest));
  }
}

// Opcodes whose expression is a float4 whatever the destination writes.
bool float4_expression_p(uint32_t op) {
  return op == SL_OP_SWZ || op == SL_OP_ZERO || op == SL_OP_SPLAT || op == SL_OP_MRGH || op == SL_OP_MRGL ||
         op == SL_OP_XPD;
}

// Holds what stays the same over one program: the stream, the device family, the loop form and the
// printing mode. The loop form comes from pixels_per_vector, so the row_loop argument given to the
// earlier check has to agree with it.
class statement_writer {
 public:
  statement_writer(x_stream_struct *s, const sl_program_struct *p, const sl_cl_index_summary *summary,
                   const char *indent, bool vertex, int mode)
      : s_(s), summary_(summary), options_(p->options), gpu_(gpu_device(p)), row_loop_(p->pixels_per_vector == 4),
        indent_(indent), vertex_(vertex), mode_(mode) {}

  // Writes the statement of insns[n]; returns the instructions it used.
  size_t write(const sl_insn_vector &insns, size_t n) {
    const sl_insn_struct *i = insns[n];
    uint32_t op = sl_opcode_unsaturated(i->opcode);
    bool saturate = sl_opcode_saturated_p(i->opcode);
    if (i->dest) {
      x_stream_printf(s_, "%s", indent_);
      // These forms name their own targets: channel writes store into the o_ arrays, a gamma run
      // assigns scratch16 first, and a transposed read passes register addresses. For them just
      // the indent is written here.
      if (!(row_loop_ && (output_slot_p(i->dest) || op == SL_OP_POW_T || op == SL_OP_READ_T))) {
        whole(i->dest);
        x_stream_printf(s_, " = ");
      }
    }
    if (saturate) x_stream_printf(s_, "clamp(");
    // The parentheses make the lane mask apply to the whole expression. Without them, a mask after
    // "(float4) 0.0f" would attach to the scalar constant instead of the vector.
    bool narrow = float4_expression_p(op) && sl_cl_destination_lanes(i->dest) != 15;
    if (narrow) x_stream_printf(s_, "(");
    size_t used = expression(insns, n, op);
    if (narrow) {
      x_stream_printf(s_, ")");
      sl_stream_print_cl_mask_for_destination(s_, i->dest, mode_);
    }
    if (saturate) x_stream_printf(s_, ", 0.0f, 1.0f)");
    // Ends every form, including the runs, whose own text therefore leaves its last statement open
    // or is followed by an empty statement.
    x_stream_printf(s_, ";\n");
    return used;
  }

 private:
  void whole(const sl_value_struct *v) { sl_stream_print_cl_value(s_, v, mode_); }
  void lanes(const sl_value_struct *v, uint32_t mask) { sl_stream_print_cl_value_for_mask(s_, v, mask, mode_); }
  void for_dest(const sl_value_struct *v, const sl_insn_struct *i) {
    sl_stream_print_cl_value_for_destination(s_, v, i->dest, mode_);
  }

  // An operand after a binary operator: a blank keeps a leading minus sign
  // from joining the operator into "--".
  void after_operator(const char *op, const sl_value_struct *v, const sl_insn_struct *i) {
    // The operand is printed to a stream of its own because its first character has to be known
    // before the operator is written. Subtracting -b from a gives "a- -b", where "a--b" would be
    // read as a decrement.
    x_stream_struct t;
    x_stream_init(&t);
    sl_stream_print_cl_value_for_destination(&t, v, i->dest, mode_);
    char *text = x_stream_finish(&t);
    x_stream_printf(s_, "%s%s%s", op, text && text[0] == '-' ? " " : "", text ? text : "");
    free(text);
  }

  void call(const char *name, const sl_insn_struct *i, int operands) {
    x_stream_printf(s_, "%s(", name);
    for (int k = 0; k < operands; k++) {
      if (k) x_stream_printf(s_, ", ");
      // Operands are cut to the destination's lanes, since these built-ins need arguments and
      // result of the same width.
      for_dest(i->src[k], i);
    }
    x_stream_printf(s_, ")");
  }

  void dot(const sl_insn_struct *i, uint32_t mask, bool homogeneous) {
    x_stream_printf(s_, "dot(");
    lanes(i->src[0], mask);
    x_stream_printf(s_, ",");
    lanes(i->src[1], mask);
    x_stream_printf(s_, ")");
    // The homogeneous form takes the first operand's w as 1 and so adds the second operand's w,
    // mask 8. For DPH, (1, 2, 3) with (4, 5, 6, 7) gives 32 + 7 = 39.
    if (homogeneous) {
      x_stream_printf(s_, " + ");
      lanes(i->src[1], 8);
    }
  }

  const char *device_name(const char *gpu, const char *cpu) const { return gpu_ ? gpu : cpu; }

  void swizzle(const sl_insn_struct *i) {
    x_stream_printf(s_, "(float4)( ");
    for (int k = 0; k < 4; k++) {
      if (k) x_stream_printf(s_, ", ");
      uint8_t sel = i->imm[k];
      // With the negate bit removed, 0 to 3 pick a source lane, SL_SWZ_ZERO gives the constant 0
      // and any other value gives 1. Selectors 0, 1, zero, zero thus build (x, y, 0, 0).
      uint8_t c = sel & uint8_t(~SL_SWZ_NEGATE);
      x_stream_struct t;
      x_stream_init(&t);
      if (c < 4)
        sl_stream_print_cl_value_for_mask(&t, i->src[0], 1u << c, mode_);
      else
        x_stream_printf(&t, c == SL_SWZ_ZERO ? "0.0f" : "1.0f");
      char *text = x_stream_finish(&t);
      // The blank has the same purpose as in after_operator: negating an operand that already
      // starts with a minus must not print "--".
      if (sel & SL_SWZ_NEGATE) x_stream_printf(s_, text && text[0] == '-' ? "- " : "-");
      x_stream_printf(s_, "%s", text ? text : "");
      free(text);
    }
    x_stream_printf(s_, " )");
  }

  void attribute(const sl_insn_struct *i) {
    const sl_value_struct *a = i->src[0];
    int k = i->imm[0];
    if (!vertex_) {
      // Pixel k of the four steps along the row as the coordinate set does
      // (a mirrored or turned input steps other than one texel in x).
      for_dest(a, i);
      // For k = 2 the coordinate moves on by twice st_delta, with z and w left unchanged.
      x_stream_printf(s_, " + %d.0f * (float4)(st_delta.x, st_delta.y, 0.0f, 0.0f)", k);
    } else if (kind_p(a, SL_VALUE_TEXREF)) {
      // The array name has to match the one sl_emit_group_read fills: unit, attribute, then
      // channel. Here k is the channel, and index selects the group of four pixels.
      x_stream_printf(s_, "gr%d_%d_%d[index]", static_cast<int>(a->tex.unit), static_cast<int>(a->tex.target), k);
    } else if (kind_p(a, SL_VALUE_ATTRIB)) {
      x_stream_printf(s_, "t");
      whole(a);
      // Evaluates component k of the attribute at the work item's position: its start value plus
      // loc.x steps of its delta.
      x_stream_printf(s_, "_start[%d] + (float)(loc.x) * t", k);
      whole(a);
      x_stream_printf(s_, "_delta[%d]", k);
    }
  }

  void gamma_run(const sl_insn_vector &insns, size_t n) {
    static const char selectors[] = "xyzw01";
    x_stream_printf(s_, "scratch16 = __jx_gamma_SPI(");
    for (size_t k = 0; k < 3; k++) {
      whole(insns[n + k]->src[0]);
      x_stream_printf(s_, ", ");
    }
    // The exponents of the whole run come from the first instruction's operand, so the three
    // instructions have to share it. Each contributes its own lane selector, and the trailing w
    // just completes a four-lane swizzle that the macro does not read.
    whole(insns[n]->src[1]);
    x_stream_printf(s_, ".");
    for (size_t k = 0; k < 3; k++) x_stream_printf(s_, "%c", selectors[insns[n + k]->imm[0] % 6]);
    x_stream_printf(s_, "w);\n");
    // The macro returns the channels in the first twelve lanes: lo.lo is lanes 0 to 3, lo.hi 4 to
    // 7 and hi.lo 8 to 11. The last part has no semicolon because write() adds it.
    static const char *const parts[3] = {" = scratch16.lo.lo;\n", " = scratch16.lo.hi;\n", " = scratch16.hi.lo"};
    for (size_t k = 0; k < 3; k++) {
      x_stream_printf(s_, "%s", indent_);
      whole(insns[n + k]->dest);
      x_stream_printf(s_, "%s", parts[k]);
    }
  }

  void read_run(const sl_insn_vector &insns, size_t n) {
    const sl_insn_struct *i = insns[n];
    int unit = i->imm[2];
    x_stream_printf(s_, "read_transposed_imagef(t%d, t_sampler%d, ", unit, unit);
    // Unit and coordinates are taken from the first instruction; the other three supply just their
    // destination registers, in the order r, g, b, a.
    for_dest(i->src[0], i);
    x_stream_printf(s_, ", ");
    for_dest(i->src[1], i);
    for (size_t k = 0; k < 4; k++) x_stream_printf(s_, ", &r%d", insns[n + k]->dest->num);
    x_stream_printf(s_, ")");
  }

  void write_run(const sl_insn_vector &insns, size_t n) {
    static const char channels[] = "rgba";
    for (size_t k = 0; k < 4; k++) {
      // The first line was already indented by write().
      if (k) x_stream_printf(s_, "        ");
      x_stream_printf(s_, "o_%c[index] = ", channels[k]);
      whole(insns[n + k]->src[0]);
      x_stream_printf(s_, ";\n");
    }
    x_stream_printf(s_, "        index++;\n        total_index++;\n");
    // A full buffer is flushed in the middle of the row. index restarts with each buffer, while
    // total_index goes on counting vectors from the start of the row, because the next group read
    // needs the absolute position.
    x_stream_printf(s_, "        if (index == %d)\n        {\n", SL_CL_ROW_VECTORS);
    x_stream_printf(s_, "            write_amount = min(%d, dest_width - write_offset);\n", SL_CL_ROW_PIXELS);
    x_stream_printf(s_,
                    "            (void)__async_work_group_stream_to_image(dest, (size_t)(dim.z + write_offset), "
                    "(size_t)(flipped ? get_image_height(dest) - (loc.y+dim.w+1): loc.y+dim.w), write_amount, "
                    "(const float4 *)o_r, (const float4 *)o_g, (const float4 *)o_b, (const float4 *)o_a);\n");
    x_stream_printf(s_, "            index = 0;\n            write_offset += write_amount;\n");
    // Leaves the kernel when the flushed block ended exactly at the row's end, before an amount of
    // zero is computed and read.
    x_stream_printf(s_, "            if (write_offset == dest_width) return;\n");
    // write_offset has already advanced, so the amount covers what is still left of the row. It
    // must be set before the group reads below, whose text uses read_amount.
    x_stream_printf(s_, "            read_amount = min(%d, dest_width - write_offset);\n", SL_CL_ROW_PIXELS);
    if (options_ & SL_OPTION_CL_VERTEX_PART) sl_emit_group_read(s_, nullptr, nullptr, summary_, false, "            ");
    x_stream_printf(s_, "        }\n");
  }

  size_t expression(const sl_insn_vector &insns, size_t n, uint32_t op) {
    const sl_insn_struct *i = insns[n];
    const sl_value_struct *a = i->src[0], *b = i->src[1], *c = i->src[2];
    switch (op) {
      case SL_OP_NOP:
      case SL_OP_RESULT:
        break;
      case SL_OP_ABS: call("fabs", i, 1); break;
      case SL_OP_FLR: call("floor", i, 1); break;
      // On the GPU the native_ forms trade a guaranteed precision for speed; the half_ forms used
      // otherwise have a bounded error.
      case SL_OP_COS: call(device_name("native_cos", "half_cos"), i, 1); break;
      case SL_OP_EX2: call(device_name("native_exp2", "half_exp2"), i, 1); break;
      case SL_OP_LG2: call(device_name("native_log2", "half_log2"), i, 1); break;
      case SL_OP_RCP: call(device_name("native_recip", "half_recip"), i, 1); break;
      case SL_OP_RSQ: call(device_name("native_rsqrt", "half_rsqrt"), i, 1); break;
      case SL_OP_SIN: call(device_name("native_sin", "half_sin"), i, 1); break;
      case SL_OP_ADD:
      case SL_OP_SUB:
      case SL_OP_MUL:
        for_dest(a, i);
        after_operator(op == SL_OP_ADD ? "+" : op == SL_OP_SUB ? "-" : "*", b, i);
        break;
      case SL_OP_MAD:
        // mad() may round less precisely in exchange for speed, so it is used for the GPU and the
        // plain product and sum elsewhere.
        if (gpu_) {
          x_stream_printf(s_, "mad(");
          for_dest(a, i);
          x_stream_printf(s_, ",");
          for_dest(b, i);
          x_stream_printf(s_, ",");
          for_dest(c, i);
          x_stream_printf(s_, ")");
        } else {
          for_dest(a, i);
          after_operator("*", b, i);
          x_stream_printf(s_, " + ");
          for_dest(c, i);
        }
        break;
      case SL_OP_LRP:
        // The operands go in reversed because mix(x, y, t) is x + (y - x) * t and the weight is
        // the first source. Sources 0.25, 8 and 4 give 4 + 4 * 0.25 = 5.
        x_stream_printf(s_, "mix(");
        for_dest(c, i);
        x_stream_printf(s_, ",");
        for_dest(b, i);
        x_stream_printf(s_, ", ");
        for_dest(a, i);
        x_stream_printf(s_, ")");
        break;
      case SL_OP_CMP:
        // Takes the second source in lanes where the first is below zero, else the third. A NaN
        // compares false and so takes the third. isless gives 1 for scalars and -1 in vector
        // lanes, which is what select tests in either case.
        x_stream_printf(s_, "select(");
        for_dest(c, i);
        x_stream_printf(s_, ",");
        for_dest(b, i);
        x_stream_printf(s_, ", isless(");
        for_dest(a, i);
        x_stream_printf(s_, ", 0.0f))");
        break;
      case SL_OP_SGE:
      case SL_OP_SLT: {
        // The constant vectors are taken for the destination's lanes, so
        // that the selection has the destination's width.
        uint32_t mask = sl_cl_destination_lanes(i->dest);
        x_stream_printf(s_, "select(false_vector");
        if (mask != 15) sl_stream_print_mask(s_, mask);
        x_stream_printf(s_, ", true_vector");
        if (mask != 15) sl_stream_print_mask(s_, mask);
        x_stream_printf(s_, ", %s(", op == SL_OP_SGE ? "isgreaterequal" : "isless");
        for_dest(a, i);
        x_stream_printf(s_, ",");
        for_dest(b, i);
        x_stream_printf(s_, "))");
        break;
      }
      case SL_OP_MAX:
      case SL_OP_MIN:
      case SL_OP_POW: {
        const char *name = op == SL_OP_MAX ? "max" : op == SL_OP_MIN ? "min" : device_name("native_powr", "half_powr");
        x_stream_printf(s_, "%s(", name);
        for_dest(a, i);
        x_stream_printf(s_, ", ");
        for_dest(b, i);
        x_stream_printf(s_, ")");
        break;
      }
      case SL_OP_MOV: for_dest(a, i); break;
      case SL_OP_FRC: {
        int n_lanes = 0;
        // fract also stores the whole part through a pointer of the operand's width, so the
        // variable's name carries the lane count. A destination mask of 11 has three lanes and
        // uses unused_float3, which the surrounding kernel text must declare.
        for (uint32_t m = sl_cl_destination_lanes(i->dest); m; m >>= 1) n_lanes += int(m & 1);
        x_stream_printf(s_, "fract(");
        for_dest(a, i);
        x_stream_printf(s_, ", &unused_float%d)", n_lanes);
        break;
      }
      case SL_OP_DP2: dot(i, 3, false); break;
      case SL_OP_DP2H: dot(i, 3, true); break;
      case SL_OP_DP3: dot(i, 7, false); break;
      case SL_OP_DPH: dot(i, 7, true); break;
      case SL_OP_DP4:
      case SL_OP_XPD:
        x_stream_printf(s_, op == SL_OP_DP4 ? "dot(" : "cross(");
        whole(a);
        x_stream_printf(s_, ",");
        whole(b);
        x_stream_printf(s_, ")");
        break;
      case SL_OP_SWZ: swizzle(i); break;
      case SL_OP_SPLAT:
        whole(a);
        x_stream_printf(s_, ".%c%c%c%c", "xyzw"[i->imm[0]], "xyzw"[i->imm[0]], "xyzw"[i->imm[0]], "xyzw"[i->imm[0]]);
        break;
      case SL_OP_ZERO: x_stream_printf(s_, "(float4) 0.0f"); break;
      case SL_OP_MRGH:
      case SL_OP_MRGL: {
        // Interleaves two lanes of both operands. From (1, 2, 3, 4) and (5, 6, 7, 8), MRGH builds
        // (1, 5, 2, 6) and MRGL (3, 7, 4, 8).
        uint32_t first = op == SL_OP_MRGH ? 1 : 4, second = op == SL_OP_MRGH ? 2 : 8;
        x_stream_printf(s_, "(float4)( ");
        lanes(a, first);
        x_stream_printf(s_, ",");
        lanes(b, first);
        x_stream_printf(s_, ",");
        lanes(a, second);
        x_stream_printf(s_, ",");
        lanes(b, second);
        x_stream_printf(s_, " )");
        break;
      }
      case SL_OP_TEX: {
        int unit = static_cast<int>(b->tex.unit);
        x_stream_printf(s_, "read_imagef(t%d, t_sampler%d, ", unit, unit);
        // A 3D image takes a float4 coordinate and a 2D image a float2, so the two cases differ in
        // the lanes passed.
        if (literal_3d(c))
          whole(a);
        else
          lanes(a, 3);
        x_stream_printf(s_, ")");
        // read_imagef returns four channels, so the result is narrowed here to the lanes the
        // destination writes.
        sl_stream_print_cl_mask_for_destination(s_, i->dest, mode_);
        break;
      }
      case SL_OP_TEX_T: {
        // The operands hold x, y and z for four pixels, and imm[0] says which pixel to read: 2
        // gives mask 4, the third lane of each. The fourth coordinate of a 3D read is filled with
        // 0.0f.
        uint32_t lane = 1u << i->imm[0];
        int unit = i->imm[2];
        x_stream_printf(s_, "read_imagef(t%d, t_sampler%d, (float%d)(", unit, unit, i->imm[1] == 3 ? 4 : 2);
        lanes(a, lane);
        x_stream_printf(s_, ", ");
        lanes(b, lane);
        if (i->imm[1] == 3) {
          x_stream_printf(s_, ", ");
          lanes(c, lane);
          x_stream_printf(s_, ", 0.0f");
        }
        x_stream_printf(s_, "))");
        break;
      }
      case SL_OP_ATTR: attribute(i); break;
      case SL_OP_POW_T: gamma_run(insns, n); return 3;
      case SL_OP_READ_T: read_run(insns, n); return 4;
      case SL_OP_WRITE_T: write_run(insns, n); return 4;
      default:
        break;
    }
    return 1;
  }

  x_stream_struct *s_;
  const sl_cl_index_summary *summary_;
  uint32_t options_;
  bool gpu_, row_loop_;
  const char *indent_;
  bool vertex_;
  int mode_;
};

}  // namespace

bool sl_cl_program_writable_p(const sl_program_struct *program, bool row_loop, bool has_vertex_program,
                              bool report) {
  // No program counts as writable, matching sl_emit_instructions, which then writes nothing.
  if (!program) return true;
  sl_insn_vector insns = sl_pass_load(program);
  for (size_t n = 0; n < insns.size();) {
    if (!insn_writable(insns, n, row_loop, has_vertex_program)) {
      if (report) x_log("*** %s\n", sl_insn_type_name(insns[n]->opcode));
      return false;
    }
    // Steps over a whole run, since insn_writable has already tested its members.
    n += static_cast<size_t>(run_length(insns[n]->opcode));
  }
  return true;
}

void sl_emit_instructions(x_stream_struct *stream, const sl_program_struct *program,
                          const sl_cl_index_summary *summary, const char *indent, bool has_vertex_program,
                          int mode) {
  if (!program) return;
  statement_writer w(stream, program, summary, indent, has_vertex_program, mode);
  sl_insn_vector insns = sl_pass_load(program);
  for (size_t n = 0; n < insns.size();) n += w.write(insns, n);
}

void sl_emit_group_read(x_stream_struct *s, const sl_program_struct *, const sl_program_struct *,
                        const sl_cl_index_summary *summary, bool first, const char *indent) {
  if (!summary) return;
  // Each key becomes one streamed read. Key 0x30002 reads texture t2 along f3_start and f3_delta
  // into gr2_3_0 to gr2_3_3.
  for (int k = 0; k < summary->group_read_count && k < SL_CL_MAX_GROUP_READS; k++) {
    uint32_t key = summary->group_reads[k];
    int unit = static_cast<int>(sl_cl_group_read_unit(key)), f = static_cast<int>(sl_cl_group_read_attribute(key));
    x_stream_printf(s, "%s__async_work_group_stream_from_image(t%d, t_sampler%d, ", indent, unit, unit);
    // At the start of the row total_index plays no part. Later reads resume at four pixels per
    // counted vector, so a total_index of 64 starts 256 deltas along the row.
    if (first)
      x_stream_printf(s, "f%d_start.xy, ", f);
    else
      x_stream_printf(s, "f%d_start.xy + ((float)4*total_index) * f%d_delta.xy, ", f, f);
    x_stream_printf(s, "f%d_delta.xy, read_amount, ", f);
    for (int c = 0; c < 4; c++) x_stream_printf(s, "(float4 *)gr%d_%d_%d%s", unit, f, c, c < 3 ? ", " : "");
    x_stream_printf(s, ");\n");
  }
}
