/*
 * Interprets a program's instruction list, running the whole list for one item before starting the
 * next. For each instruction prepare_source turns up to three operands into four-float values,
 * compute evaluates the opcode, and write_destination stores the result, after clamping if the
 * opcode asks for it. The execution context carries registers, locals and the two colours through
 * all of this, and it is not reset between items, so values left by one vertex are visible to the
 * next. Operands with an index out of range read as zero, and such destinations are ignored.
 */
#include "image/cpu/vertex_program.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "image/compiler/ir/insn.h"
#include "image/compiler/ir/program.h"
#include "image/cpu/vector_ops.h"
#include "toolkit/list.h"

namespace {

struct vec4 {
  float v[4];
};

vec4 splat(float f) { return vec4{{f, f, f, f}}; }

// Resolves an operand by recursion: scalar, swizzle and negate wrappers first evaluate their base,
// then rearrange or negate the four floats. The depth limit bounds the recursion, so a chain
// nested deeper than 16 wrappers, or a cyclic one, ends in zero.
vec4 prepare_source(const sl_value_struct *value, const fe_execution_context *context, const fe_vertex *vertex,
                    int32_t n_registers, int depth = 0) {
  vec4 zero{};
  if (value == nullptr || depth > 16) return zero;
  switch (sl_value_kind_of(value)) {
    case SL_VALUE_REG:
      if (value->num >= 0 && value->num < n_registers) {
        vec4 r;
        std::memcpy(r.v, context->registers[value->num], sizeof r.v);
        return r;
      }
      return zero;
    case SL_VALUE_ATTRIB: {
      const int32_t n = value->num;
      // Attribute 0 is the position and attribute n from 1 on is attr[n - 1]. Without a vertex, as
      // in a per-primitive run, these read as zero.
      if (n == 0) return vertex != nullptr ? vec4{{vertex->x, vertex->y, vertex->z, vertex->w}} : zero;
      if (n >= 1 && n <= FE_VERTEX_ATTRIBUTES) {
        if (vertex == nullptr) return zero;
        vec4 r;
        std::memcpy(r.v, vertex->attr[n - 1], sizeof r.v);
        return r;
      }
      if (n == 17 || n == 18) {
        // The colours come from the context and not from the vertex, so a read sees what an
        // earlier instruction wrote to the colour outputs.
        const float *c = n == 17 ? context->color0 : context->color1;
        vec4 r;
        std::memcpy(r.v, c, sizeof r.v);
        return r;
      }
      return zero;
    }
    case SL_VALUE_PARAM: {
      const int32_t n = value->num;
      // Parameters 0 to 7 read as unit vectors that repeat after four: parameter 5 gives (0, 1, 0,
      // 0).
      if (n < 0 || n > 7) return zero;
      vec4 r{};
      r.v[n % 4] = 1.0f;
      return r;
    }
    case SL_VALUE_LOCAL:
      if (value->num >= 0 && static_cast<uint32_t>(value->num) < context->n_locals) {
        vec4 r;
        std::memcpy(r.v, context->locals[value->num], sizeof r.v);
        return r;
      }
      return zero;
    case SL_VALUE_FLOAT:
      return splat(value->f);
    case SL_VALUE_FLOAT4: {
      vec4 r;
      std::memcpy(r.v, value->f4, sizeof r.v);
      return r;
    }
    case SL_VALUE_SCALAR: {
      vec4 inner = prepare_source(value->wrap.base, context, vertex, n_registers, depth + 1);
      return splat(inner.v[value->wrap.arg & 3]);
    }
    case SL_VALUE_SWIZZLE: {
      vec4 inner = prepare_source(value->swz.base, context, vertex, n_registers, depth + 1);
      vec4 r;
      for (int c = 0; c < 4; c++) r.v[c] = inner.v[value->swz.sel[c] & 3];
      return r;
    }
    case SL_VALUE_NEGATE: {
      vec4 r = prepare_source(value->wrap.base, context, vertex, n_registers, depth + 1);
      for (float &f : r.v) f = -f;
      return r;
    }
    default:
      return zero;
  }
}

float dot(const vec4 &a, const vec4 &b, int n) {
  float s = 0;
  for (int c = 0; c < n; c++) s += a.v[c] * b.v[c];
  return s;
}

template <class F>
vec4 each(const vec4 &a, F f) {
  vec4 r;
  for (int c = 0; c < 4; c++) r.v[c] = f(a.v[c]);
  return r;
}

// The result of an opcode; false when the opcode writes nothing.
bool compute(uint32_t op, const sl_insn_struct *insn, const vec4 &a, const vec4 &b, const vec4 &c, vec4 &r) {
  // The operands arrive as copies, so r may be built component by component even when the
  // instruction's destination is also one of its sources.
  switch (op) {
    case SL_OP_ABS: r = each(a, [](float x) { return std::fabs(x); }); return true;
    case SL_OP_ADD: for (int i = 0; i < 4; i++) r.v[i] = a.v[i] + b.v[i]; return true;
    case SL_OP_SUB: for (int i = 0; i < 4; i++) r.v[i] = a.v[i] - b.v[i]; return true;
    case SL_OP_MUL: for (int i = 0; i < 4; i++) r.v[i] = a.v[i] * b.v[i]; return true;
    case SL_OP_MAD: for (int i = 0; i < 4; i++) r.v[i] = a.v[i] * b.v[i] + c.v[i]; return true;
    // a is the weight of b: with a = 0.25, b = 8 and c = 4 the result is 4 * 0.25 + 4 = 5.
    case SL_OP_LRP: for (int i = 0; i < 4; i++) r.v[i] = (b.v[i] - c.v[i]) * a.v[i] + c.v[i]; return true;
    // A NaN in a fails the comparison and selects b; -0.0 counts as >= 0 and selects c.
    case SL_OP_CMP: for (int i = 0; i < 4; i++) r.v[i] = a.v[i] >= 0 ? c.v[i] : b.v[i]; return true;
    // The choice rests on the sign of the difference, so a NaN in either operand makes the test
    // false: MAX then gives b, MIN gives a, and SGE and SLT both give 0.
    case SL_OP_MAX: for (int i = 0; i < 4; i++) r.v[i] = a.v[i] - b.v[i] >= 0 ? a.v[i] : b.v[i]; return true;
    case SL_OP_MIN: for (int i = 0; i < 4; i++) r.v[i] = a.v[i] - b.v[i] >= 0 ? b.v[i] : a.v[i]; return true;
    case SL_OP_SGE: for (int i = 0; i < 4; i++) r.v[i] = a.v[i] - b.v[i] >= 0 ? 1.0f : 0.0f; return true;
    case SL_OP_SLT: for (int i = 0; i < 4; i++) r.v[i] = a.v[i] - b.v[i] < 0 ? 1.0f : 0.0f; return true;
    case SL_OP_DP2: r = splat(dot(a, b, 2)); return true;
    case SL_OP_DP3: r = splat(dot(a, b, 3)); return true;
    case SL_OP_DP4: r = splat(dot(a, b, 4)); return true;
    // The first operand's w is taken as 1: a = (1, 2, 3, 9) and b = (1, 1, 1, 5) give 6 + 5 = 11.
    case SL_OP_DPH: r = splat(dot(a, b, 3) + b.v[3]); return true;
    case SL_OP_DP2H: r = splat(dot(a, b, 2) + b.v[3]); return true;
    case SL_OP_XPD:
      r = vec4{{a.v[1] * b.v[2] - a.v[2] * b.v[1], a.v[2] * b.v[0] - a.v[0] * b.v[2],
                a.v[0] * b.v[1] - a.v[1] * b.v[0], 0}};
      return true;
    case SL_OP_DST: r = vec4{{1, a.v[1] * b.v[1], a.v[2], b.v[3]}}; return true;
    case SL_OP_LIT: {
      // x is the diffuse term, y the specular base and w its exponent. For a = (0.5, 0.5, 0, 2)
      // the result is (1, 0.5, 0.25, 1); with x at or below 0 the specular term is 0 whatever y
      // holds.
      const float w = std::clamp(a.v[3], -128.0f, 128.0f);
      r = vec4{{1, std::max(a.v[0], 0.0f), a.v[0] > 0 ? std::pow(std::max(a.v[1], 0.0f), w) : 0.0f, 1}};
      return true;
    }
    case SL_OP_RCP: r = each(a, [](float x) { return 1.0f / x; }); return true;
    case SL_OP_RSQ:
      // The absolute value lets negative inputs through, so -4 gives 0.5; an input of 0 gives
      // infinity.
      r = each(a, [](float x) { return static_cast<float>(1.0 / std::sqrt(std::fabs(static_cast<double>(x)))); });
      return true;
    case SL_OP_EX2: r = each(a, [](float x) { return std::exp2(x); }); return true;
    case SL_OP_LG2: r = each(a, [](float x) { return std::log2(x); }); return true;
    case SL_OP_POW:
      for (int i = 0; i < 4; i++) r.v[i] = static_cast<float>(std::pow(static_cast<double>(a.v[i]), b.v[i]));
      return true;
    case SL_OP_FLR: r = each(a, [](float x) { return std::floor(x); }); return true;
    case SL_OP_FRC: r = each(a, [](float x) { return x - std::floor(x); }); return true;
    case SL_OP_SIN: r = each(a, [](float x) { return std::sin(x); }); return true;
    case SL_OP_COS: r = each(a, [](float x) { return std::cos(x); }); return true;
    // Both halves come from the x component, as on every other target.
    case SL_OP_SCS: r = vec4{{std::cos(a.v[0]), std::sin(a.v[0]), 0, 0}}; return true;
    case SL_OP_EXP: {
      // Splits x into whole and fractional parts: x = 2.5 gives 2^2 = 4, then 0.5, then 2^2.5,
      // about 5.657. Floor keeps the fraction non-negative for negative x too.
      const double x = a.v[0], f = std::floor(x);
      r = vec4{{static_cast<float>(std::exp2(f)), static_cast<float>(x - f), static_cast<float>(std::exp2(x)), 1}};
      return true;
    }
    case SL_OP_LOG: {
      const float m = std::fabs(a.v[0]);
      // Splits |x| into exponent and mantissa: x = -10 gives e = 3, mantissa 10 / 8 = 1.25 and the
      // full logarithm, about 3.32.
      const double e = std::floor(std::log2(static_cast<double>(m)));
      r = vec4{{static_cast<float>(e), static_cast<float>(m * std::exp2(-e)), std::log2(m), 1}};
      return true;
    }
    case SL_OP_SWZ:
      for (int i = 0; i < 4; i++) {
        // The selectors sit in the instruction itself, one immediate byte per component. The low
        // three bits choose a component or a constant, and the sign is applied afterwards, so
        // constants can be negated as well.
        const uint8_t s = insn->imm[i];
        const uint8_t pick = s & 7;
        float value = pick < 4 ? a.v[pick] : pick == SL_SWZ_ONE ? 1.0f : 0.0f;
        r.v[i] = (s & SL_SWZ_NEGATE) ? -value : value;
      }
      return true;
    case SL_OP_MOV: r = a; return true;
    default:
      return false;
  }
}

void write_destination(const sl_value_struct *dest, const vec4 &r, fe_execution_context *context, fe_vertex *vertex,
                       int32_t n_registers) {
  if (dest == nullptr) return;
  uint32_t mask = 0xF;
  if (sl_value_kind_of(dest) == SL_VALUE_MASK) {
    mask = dest->wrap.arg & 0xF;
    dest = dest->wrap.base;
    if (dest == nullptr) return;
    const uint32_t kind = sl_value_kind_of(dest);
    // The target stays null for a bad index, and the write is then skipped. The scalar mask
    // routine leaves unselected components of the register or local untouched.
    float *target = nullptr;
    if (kind == SL_VALUE_REG && dest->num >= 0 && dest->num < n_registers) target = context->registers[dest->num];
    if (kind == SL_VALUE_LOCAL && dest->num >= 0 && static_cast<uint32_t>(dest->num) < context->n_locals)
      target = context->locals[dest->num];
    if (target != nullptr) fe_fragment_mask_n__scalar(target, r.v, 1, mask);
    return;
  }
  switch (sl_value_kind_of(dest)) {
    case SL_VALUE_REG:
      if (dest->num >= 0 && dest->num < n_registers) std::memcpy(context->registers[dest->num], r.v, sizeof r.v);
      return;
    case SL_VALUE_LOCAL:
      if (dest->num >= 0 && static_cast<uint32_t>(dest->num) < context->n_locals)
        std::memcpy(context->locals[dest->num], r.v, sizeof r.v);
      return;
    case SL_VALUE_OUTPUT: {
      const int32_t n = dest->num;
      if (n == 0) {
        if (vertex != nullptr) {
          vertex->x = r.v[0];
          vertex->y = r.v[1];
          vertex->z = r.v[2];
          vertex->w = r.v[3];
        }
      } else if (n == 1 || n == 2) {
        // Outputs 1 and 2 share one colour, so the later write wins.
        std::memcpy(context->color0, r.v, sizeof r.v);
      } else if (n == 3) {
        std::memcpy(context->color1, r.v, sizeof r.v);
      } else if (n >= 6 && n < 6 + FE_VERTEX_ATTRIBUTES && vertex != nullptr) {
        // Output 6 is attr[0], which programs read as attribute 1. The count only grows: writing
        // output 8 fills attr[2] and raises count to at least 3.
        std::memcpy(vertex->attr[n - 6], r.v, sizeof r.v);
        vertex->count = std::max(vertex->count, n - 5);
      }
      return;
    }
    default:
      return;
  }
}

}  // namespace

void fe_execute_program(const sl_program_struct *program, fe_execution_context *context, uint32_t count,
                        fe_vertex *vertices) {
  if (program == nullptr) return;
  int32_t n_registers = program->reg_count > 0 ? program->reg_count : 0;
  // The four extra floats keep the storage non-empty for a program without registers.
  std::vector<float> storage(static_cast<size_t>(n_registers) * 4 + 4);
  // All bits set is a NaN in every float, so a register read before its first write yields NaN and
  // not a plausible number.
  std::memset(storage.data(), 0xFF, storage.size() * sizeof(float));
  context->registers = reinterpret_cast<float(*)[4]>(storage.data());
  const uint32_t items = vertices != nullptr ? count : 1;
  for (uint32_t item = 0; item < items; item++) {
    fe_vertex copy{};
    fe_vertex *out = nullptr;
    if (vertices != nullptr) {
      // Attributes are read from this copy while outputs go to the caller's vertex. A program that
      // writes its position first can therefore still read the original position afterwards.
      copy = vertices[item];
      out = &vertices[item];
    }
    const fe_vertex *in = vertices != nullptr ? &copy : nullptr;
    for (const x_list *cell = program->insns; cell != nullptr; cell = cell->next) {
      const auto *insn = static_cast<const sl_insn_struct *>(cell->data);
      if (insn == nullptr) continue;
      vec4 src[3] = {};
      // Operands end at the first null source; the remaining ones stay zero.
      for (int s = 0; s < 3 && insn->src[s] != nullptr; s++)
        src[s] = prepare_source(insn->src[s], context, in, n_registers);
      const uint32_t op = sl_opcode_unsaturated(insn->opcode);
      vec4 r{};
      // An opcode without a result skips the write, so its destination keeps its value.
      if (!compute(op, insn, src[0], src[1], src[2], r)) continue;
      if (sl_opcode_saturated_p(insn->opcode))
        for (float &f : r.v) f = std::clamp(f, 0.0f, 1.0f);
      write_destination(insn->dest, r, context, out, n_registers);
    }
  }
  // The storage dies with this call, so the context must not keep pointing at it.
  context->registers = nullptr;
}

void fe_vertex_execute_program(const sl_program_struct *program, uint32_t count, fe_vertex *vertices,
                               uint32_t n_locals, float (*locals)[4], float *color0, float *color1) {
  // The context needs real colour storage because colour reads and writes do not test for null.
  // The scratch values start at zero, which is what attributes 17 and 18 give until written.
  float scratch0[4] = {}, scratch1[4] = {};
  fe_execution_context context{nullptr, n_locals, locals, color0 != nullptr ? color0 : scratch0,
                               color1 != nullptr ? color1 : scratch1};
  fe_execute_program(program, &context, count, vertices);
}

void fe_primitive_execute_program(const sl_program_struct *program, uint32_t n_locals, float (*locals)[4]) {
  // The count of 0 has no effect: null vertices make the list run exactly once.
  fe_vertex_execute_program(program, 0, nullptr, n_locals, locals, nullptr, nullptr);
}
