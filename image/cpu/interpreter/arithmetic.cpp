/*
 * Computes op_lit lane by lane with the library's pow, and wraps some of the header's inline
 * vector operations as ordinary functions.
 */
#include "image/cpu/interpreter/arithmetic.h"

namespace fe_vm {

__m128 op_lit(__m128 v) {
  alignas(16) float s[4];
  _mm_store_ps(s, v);
  float x = s[0] < 0.0f ? 0.0f : s[0];
  float y = s[1] < 0.0f ? 0.0f : s[1];
  // The exponent is held in [-128, 128]: 200 becomes 128, and NaN becomes -128.
  float w = s[3] < -128.0f || std::isnan(s[3]) ? -128.0f : (s[3] < 128.0f ? s[3] : 128.0f);
  // An x of zero or NaN fails the comparison and gives z = 0 without calling pow; with x above 0,
  // y = 0 and w = 0 give pow's 1.
  float z = x > 0.0f ? static_cast<float>(std::pow(static_cast<double>(y), static_cast<double>(w))) : 0.0f;
  return _mm_set_ps(1.0f, z, x, 1.0f);
}

}  // namespace fe_vm

__m128 insn_CMP(__m128 a, __m128 b, __m128 c) { return fe_vm::op_cmp(a, b, c); }
__m128 insn_DP2(__m128 a, __m128 b) { return fe_vm::op_dp2(a, b); }
__m128 insn_DP2H(__m128 a, __m128 b) { return fe_vm::op_dp2h(a, b); }
__m128 insn_DP3(__m128 a, __m128 b) { return fe_vm::op_dp3(a, b); }
__m128 insn_DP4(__m128 a, __m128 b) { return fe_vm::op_dp4(a, b); }
__m128 insn_DPH(__m128 a, __m128 b) { return fe_vm::op_dph(a, b); }
__m128 insn_XPD(__m128 a, __m128 b) { return fe_vm::op_xpd(a, b); }
__m128 insn_LRP(__m128 a, __m128 b, __m128 c) { return fe_vm::op_lrp(a, b, c); }
__m128 insn_COS(__m128 a) { return fe_vm::op_cos(a); }
__m128 insn_SIN(__m128 a) { return fe_vm::op_sin(a); }
__m128 insn_RCP(__m128 a) { return fe_vm::op_rcp(a); }
__m128 insn_RSQ(__m128 a) { return fe_vm::op_rsq(a); }
