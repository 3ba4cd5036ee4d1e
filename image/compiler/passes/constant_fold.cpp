/*
 * Evaluates instructions with constant operands and replaces them with a MOV of the result.
 * Operands are first flattened to plain floats, either four lanes or one scalar; the arithmetic
 * for the opcode then fills four result lanes, which are clamped for saturating opcodes and
 * wrapped in a new constant. A failure at any stage before the final rewrite leaves the
 * instruction as it was. The extract_vec pair stands apart from this path and reads literal values
 * directly.
 */
#include "image/compiler/passes/constant_fold.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "image/compiler/passes/pass_support.h"

// Resolves nested wrappers recursively down to a literal. Any other kind at the bottom fails the
// whole chain, and out is then left unwritten.
bool prepare_float4(const sl_value_struct *v, float out[4]) {
  if (!v) return false;
  switch (sl_value_kind_of(v)) {
    case SL_VALUE_FLOAT:
      for (int i = 0; i < 4; i++) out[i] = v->f;
      return true;
    case SL_VALUE_FLOAT4:
      for (int i = 0; i < 4; i++) out[i] = v->f4[i];
      return true;
    case SL_VALUE_SCALAR: {
      float b[4];
      if (!prepare_float4(v->wrap.base, b)) return false;
      for (int i = 0; i < 4; i++) out[i] = b[v->wrap.arg & 3u];
      return true;
    }
    case SL_VALUE_SWIZZLE: {
      float b[4];
      if (!prepare_float4(v->swz.base, b)) return false;
      // The base sits in its own array because lanes may be reordered: (1, 2, 3, 4) with selectors
      // 3, 2, 1, 0 gives (4, 3, 2, 1).
      for (int i = 0; i < 4; i++) out[i] = b[v->swz.sel[i] & 3u];
      return true;
    }
    case SL_VALUE_NEGATE:
      if (!prepare_float4(v->wrap.base, out)) return false;
      for (int i = 0; i < 4; i++) out[i] = -out[i];
      return true;
    default:
      return false;
  }
}

// A bare float4 or a swizzle is refused even if its lanes are equal, since neither names a single
// component.
bool prepare_float(const sl_value_struct *v, float *out) {
  if (!v) return false;
  switch (sl_value_kind_of(v)) {
    case SL_VALUE_FLOAT:
      *out = v->f;
      return true;
    case SL_VALUE_SCALAR: {
      float b[4];
      if (!prepare_float4(v->wrap.base, b)) return false;
      *out = b[v->wrap.arg & 3u];
      return true;
    }
    case SL_VALUE_NEGATE:
      if (!prepare_float(v->wrap.base, out)) return false;
      *out = -*out;
      return true;
    default:
      return false;
  }
}

// Unlike prepare_float4, this does not look through scalar, swizzle or negate wrappers.
bool extract_vec(const sl_value_struct *v, float out[4]) {
  if (!v) return false;
  if (sl_value_kind_of(v) == SL_VALUE_FLOAT) {
    for (int i = 0; i < 4; i++) out[i] = v->f;
    return true;
  }
  if (sl_value_kind_of(v) == SL_VALUE_FLOAT4) {
    for (int i = 0; i < 4; i++) out[i] = v->f4[i];
    return true;
  }
  return false;
}

bool extract_vec(const sl_value_struct *v, uint32_t out[4]) {
  float f[4];
  if (!extract_vec(v, f)) return false;
  // Bit patterns keep apart values that compare equal as floats: 0.0 gives 0x00000000 and -0.0
  // gives 0x80000000.
  for (int i = 0; i < 4; i++) out[i] = std::bit_cast<uint32_t>(f[i]);
  return true;
}

namespace {

float saturate(float x) {
  if (x < 0.0f) return 0.0f;
  if (x > 1.0f) return 1.0f;
  return x;  // NaN stays NaN
}

// With a NaN on either side the comparison is false and b is returned, so operand order matters:
// max_of(NaN, 0) is 0, but max_of(0, NaN) is NaN. min_of behaves the same way.
float max_of(float a, float b) { return a > b ? a : b; }
float min_of(float a, float b) { return a < b ? a : b; }

// The folded value of the unsaturated opcode, or false when an operand it
// needs is not constant or the opcode is not folded.
bool fold(uint32_t op, const sl_insn_struct *insn, float r[4]) {
  float a[4], b[4], c[4], s, t;
  // The loaders chain with short-circuiting, so an absent or non-constant operand ends the fold
  // before any lane is computed.
  auto vec1 = [&] { return prepare_float4(insn->src[0], a); };
  auto vec2 = [&] { return vec1() && prepare_float4(insn->src[1], b); };
  auto vec3 = [&] { return vec2() && prepare_float4(insn->src[2], c); };
  // Both helpers return true so that they can end an && chain as the result of the fold.
  auto each = [&](auto f) {
    for (int i = 0; i < 4; i++) r[i] = f(i);
    return true;
  };
  auto splat = [&](float v) {
    for (int i = 0; i < 4; i++) r[i] = v;
    return true;
  };
  switch (op) {
    case SL_OP_MASK:
      if (!vec2()) return false;
      // A set bit takes the lane from the second source: a mask of 5 gives b[0], a[1], b[2], a[3].
      return each([&](int i) { return (insn->imm[0] >> i) & 1 ? b[i] : a[i]; });
    case SL_OP_ABS:
      return vec1() && each([&](int i) { return std::fabs(a[i]); });
    case SL_OP_ADD:
      return vec2() && each([&](int i) { return a[i] + b[i]; });
    case SL_OP_SUB:
      return vec2() && each([&](int i) { return a[i] - b[i]; });
    case SL_OP_MUL:
      return vec2() && each([&](int i) { return a[i] * b[i]; });
    case SL_OP_MAD:
      return vec3() && each([&](int i) { return a[i] * b[i] + c[i]; });
    case SL_OP_LRP:
      // The first source weights the second: 0.25, 8 and 4 give 2 + 3 = 5.
      return vec3() && each([&](int i) { return a[i] * b[i] + (1.0f - a[i]) * c[i]; });
    case SL_OP_CMP:
      // The test is strict, so zero, negative zero and NaN select the third source.
      return vec3() && each([&](int i) { return a[i] < 0.0f ? b[i] : c[i]; });
    case SL_OP_MAX:
      return vec2() && each([&](int i) { return max_of(a[i], b[i]); });
    case SL_OP_MIN:
      return vec2() && each([&](int i) { return min_of(a[i], b[i]); });
    case SL_OP_MOV:
      return vec1() && each([&](int i) { return a[i]; });
    case SL_OP_SGE:
      return vec2() && each([&](int i) { return a[i] >= b[i] ? 1.0f : 0.0f; });
    case SL_OP_SLT:
      return vec2() && each([&](int i) { return a[i] < b[i] ? 1.0f : 0.0f; });
    case SL_OP_FLR:
      return vec1() && each([&](int i) { return std::floor(a[i]); });
    case SL_OP_FRC:
      // Subtracting the floor keeps negative inputs positive: -1.25 gives -1.25 + 2 = 0.75.
      return vec1() && each([&](int i) { return a[i] - std::floor(a[i]); });
    case SL_OP_DP3:
      return vec2() && splat(a[0] * b[0] + a[1] * b[1] + a[2] * b[2]);
    case SL_OP_DP4:
      return vec2() && splat(a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3]);
    case SL_OP_DPH:
      // The first source's last lane is ignored and counts as 1, so b[3] is added unscaled.
      return vec2() && splat(a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + b[3]);
    case SL_OP_DP2:
      return vec2() && splat(a[0] * b[0] + a[1] * b[1]);
    case SL_OP_DP2H:
      return vec2() && splat(a[0] * b[0] + a[1] * b[1] + b[3]);
    case SL_OP_DST:
      if (!vec2()) return false;
      r[0] = 1.0f;
      r[1] = a[1] * b[1];
      r[2] = a[2];
      r[3] = b[3];
      return true;
    case SL_OP_XPD:
      if (!vec2()) return false;
      r[0] = a[1] * b[2] - a[2] * b[1];
      r[1] = a[2] * b[0] - a[0] * b[2];
      r[2] = a[0] * b[1] - a[1] * b[0];
      r[3] = 0.0f;
      return true;
    case SL_OP_LIT: {
      if (!vec1()) return false;
      r[0] = 1.0f;
      r[1] = max_of(a[0], 0.0f);
      double e = a[3];
      // The exponent is clamped to -128..128 before the power is taken. For a source with lanes
      // 0.5, 0.5 and exponent 2 the result is (1, 0.5, 0.25, 1); a first lane of zero or less
      // makes the third result lane 0.
      e = e < -128.0 ? -128.0 : e > 128.0 ? 128.0 : e;
      r[2] = a[0] > 0.0f ? static_cast<float>(std::pow(static_cast<double>(max_of(a[1], 0.0f)), e)) : 0.0f;
      r[3] = 1.0f;
      return true;
    }
    case SL_OP_COS:
      return prepare_float(insn->src[0], &s) && splat(std::cos(s));
    case SL_OP_SIN:
      return prepare_float(insn->src[0], &s) && splat(std::sin(s));
    case SL_OP_SCS:
      if (!prepare_float(insn->src[0], &s)) return false;
      r[0] = std::cos(s);
      r[1] = std::sin(s);
      r[2] = r[3] = 0.0f;
      return true;
    case SL_OP_EX2:
    case SL_OP_EXP:
      return prepare_float(insn->src[0], &s) && splat(static_cast<float>(std::exp2(static_cast<double>(s))));
    case SL_OP_LG2:
    case SL_OP_LOG:
      return prepare_float(insn->src[0], &s) && splat(std::log2(s));
    case SL_OP_POW:
      return prepare_float(insn->src[0], &s) && prepare_float(insn->src[1], &t) &&
             splat(static_cast<float>(std::pow(static_cast<double>(s), static_cast<double>(t))));
    case SL_OP_RCP:
      return prepare_float(insn->src[0], &s) && splat(1.0f / s);
    case SL_OP_RSQ:
      // The root is taken in double precision but rounded to float before the division, which is
      // done in single precision.
      return prepare_float(insn->src[0], &s) &&
             splat(1.0f / static_cast<float>(std::sqrt(static_cast<double>(s))));
    default:
      return false;
  }
}

}  // namespace

void sl_insn_reduce_constant(sl_insn_struct *insn) {
  if (!insn || insn->opcode >= SL_OP_SEL) return;
  uint32_t op = sl_opcode_unsaturated(insn->opcode);
  float r[4];
  if (!fold(op, insn, r)) return;
  // fold saw the opcode without its saturation, so the clamp is applied here: a saturating MUL of
  // 2 and 0.75 gives 1.5, stored as 1.
  if (sl_opcode_saturated_p(insn->opcode))
    for (float &x : r) x = saturate(x);
  sl_value_struct *k = sl_value_new_float4(r[0], r[1], r[2], r[3]);
  // Without a constant to move, the instruction stays unfolded, which is still correct because
  // nothing has been changed yet.
  if (!k) return;
  sl_pass_rewrite(insn, SL_OP_MOV, sl_value_ref(insn->dest), k);
}
