#ifndef HELVIN_IMAGE_CPU_INTERPRETER_ARITHMETIC_H
#define HELVIN_IMAGE_CPU_INTERPRETER_ARITHMETIC_H

// What each arithmetic instruction of the fragment interpreter computes for
// one pixel, a vector of four floats (x, y, z, w).
//
// Everything here runs under the interpreter's floating-point mode: rounding
// toward minus infinity, flush-to-zero, denormals-are-zero, exceptions
// masked. Every multiplication and addition rounds by itself (nothing is
// fused), and a float converts to a 32-bit integer by the current rounding,
// so by floor; a value that does not fit, or NaN, converts to -2147483648.
// The reciprocal and reciprocal square-root estimates are the processor's.

#include <immintrin.h>

#include <bit>
#include <cmath>
#include <cstdint>

namespace fe_vm {

inline __m128 bits(uint32_t b) { return _mm_set1_ps(std::bit_cast<float>(b)); }
inline __m128 splat(float f) { return _mm_set1_ps(f); }
inline __m128 sign_mask() { return bits(0x80000000u); }

// Floor through conversion to a 32-bit integer and back.
inline __m128 floor_round_down(__m128 a) { return _mm_cvtepi32_ps(_mm_cvtps_epi32(a)); }

inline __m128 op_abs(__m128 a) { return _mm_andnot_ps(sign_mask(), a); }
inline __m128 op_neg(__m128 a) { return _mm_xor_ps(sign_mask(), a); }
inline __m128 op_add(__m128 a, __m128 b) { return _mm_add_ps(a, b); }
inline __m128 op_sub(__m128 a, __m128 b) { return _mm_sub_ps(a, b); }
inline __m128 op_mul(__m128 a, __m128 b) { return _mm_mul_ps(a, b); }
inline __m128 op_mad(__m128 a, __m128 b, __m128 c) { return _mm_add_ps(_mm_mul_ps(a, b), c); }
// a if a < b, else b (b for unordered or equal operands).
inline __m128 op_min(__m128 a, __m128 b) { return _mm_min_ps(a, b); }
// a if a > b, else b.
inline __m128 op_max(__m128 a, __m128 b) { return _mm_max_ps(a, b); }
inline __m128 op_sge(__m128 a, __m128 b) { return _mm_and_ps(_mm_cmple_ps(b, a), splat(1.0f)); }
inline __m128 op_slt(__m128 a, __m128 b) { return _mm_and_ps(_mm_cmplt_ps(a, b), splat(1.0f)); }
inline __m128 op_flr(__m128 a) { return floor_round_down(a); }
inline __m128 op_frc(__m128 a) { return _mm_sub_ps(a, floor_round_down(a)); }
inline __m128 op_mov(__m128 a) { return a; }
inline __m128 op_kil(__m128) { return _mm_setzero_ps(); }
// min with 1, then max with 0: NaN becomes 1.
inline __m128 op_sat(__m128 a) { return _mm_max_ps(_mm_min_ps(a, splat(1.0f)), _mm_setzero_ps()); }

// b where a < 0, else c (c for -0, +0 and NaN).
inline __m128 op_cmp(__m128 a, __m128 b, __m128 c) {
  __m128 m = _mm_cmplt_ps(a, _mm_setzero_ps());
  return _mm_or_ps(_mm_and_ps(m, b), _mm_andnot_ps(m, c));
}
// ((b - c) * a) + c.
inline __m128 op_lrp(__m128 a, __m128 b, __m128 c) {
  return _mm_add_ps(_mm_mul_ps(_mm_sub_ps(b, c), a), c);
}

// Lane l of a vector.
template <int L>
inline __m128 lane(__m128 v) {
  return _mm_shuffle_ps(v, v, _MM_SHUFFLE(L, L, L, L));
}

// The dot products: the sum in all four lanes, in the order given.
inline __m128 op_dp2(__m128 a, __m128 b) {
  __m128 p = _mm_mul_ps(a, b);
  return _mm_add_ps(lane<0>(p), lane<1>(p));
}
inline __m128 op_dp3(__m128 a, __m128 b) {
  __m128 p = _mm_mul_ps(a, b);
  return _mm_add_ps(lane<0>(p), _mm_add_ps(lane<1>(p), lane<2>(p)));
}
inline __m128 op_dp4(__m128 a, __m128 b) {
  __m128 p = _mm_mul_ps(a, b);
  return _mm_add_ps(lane<0>(p), _mm_add_ps(_mm_add_ps(lane<2>(p), lane<3>(p)), lane<1>(p)));
}
inline __m128 op_dph(__m128 a, __m128 b) {
  __m128 p = _mm_mul_ps(a, b);
  return _mm_add_ps(lane<0>(p), _mm_add_ps(_mm_add_ps(lane<3>(b), lane<2>(p)), lane<1>(p)));
}
inline __m128 op_dp2h(__m128 a, __m128 b) {
  __m128 p = _mm_mul_ps(a, b);
  return _mm_add_ps(lane<0>(p), _mm_add_ps(lane<1>(p), lane<3>(b)));
}

// (a.y b.z - a.z b.y, a.z b.x - a.x b.z, a.x b.y - a.y b.x, a.w b.w - a.w b.w).
inline __m128 op_xpd(__m128 a, __m128 b) {
  __m128 a1 = _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 0, 2, 1));
  __m128 b1 = _mm_shuffle_ps(b, b, _MM_SHUFFLE(3, 1, 0, 2));
  __m128 a2 = _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 1, 0, 2));
  __m128 b2 = _mm_shuffle_ps(b, b, _MM_SHUFFLE(3, 0, 2, 1));
  return _mm_sub_ps(_mm_mul_ps(a1, b1), _mm_mul_ps(a2, b2));
}

// (1, a.y b.y, a.z, b.w).
inline __m128 op_dst(__m128 a, __m128 b) {
  alignas(16) float x[4], y[4];
  _mm_store_ps(x, a);
  _mm_store_ps(y, b);
  return _mm_set_ps(y[3], x[2], x[1] * y[1], 1.0f);
}

__m128 op_lit(__m128 v);

// r0 + r0 (1 - a r0), r0 the reciprocal estimate.
inline __m128 op_rcp(__m128 a) {
  __m128 r0 = _mm_rcp_ps(a);
  return _mm_add_ps(r0, _mm_mul_ps(r0, _mm_sub_ps(splat(1.0f), _mm_mul_ps(a, r0))));
}
// r0 + (0.5 r0) (1 - |a| (r0 r0)), r0 the estimate of 1 / sqrt(|a|).
inline __m128 op_rsq(__m128 a) {
  __m128 x = op_abs(a);
  __m128 r0 = _mm_rsqrt_ps(x);
  __m128 e = _mm_sub_ps(splat(1.0f), _mm_mul_ps(x, _mm_mul_ps(r0, r0)));
  return _mm_add_ps(r0, _mm_mul_ps(_mm_mul_ps(splat(0.5f), r0), e));
}

// The argument reduced into [-pi, pi) by whole turns.
inline __m128 reduce_turns(__m128 a) {
  __m128 t = _mm_add_ps(_mm_mul_ps(a, bits(0x3E22F983u)), splat(0.5f));
  t = _mm_sub_ps(t, floor_round_down(t));
  return _mm_add_ps(_mm_mul_ps(t, bits(0x40C90FDBu)), bits(0xC0490FDBu));
}
inline __m128 op_cos(__m128 a) {
  __m128 y = reduce_turns(a);
  __m128 z = _mm_mul_ps(y, y);
  __m128 p = _mm_add_ps(_mm_mul_ps(bits(0xBA7E3151u), z), bits(0x3D20AD37u));
  p = _mm_add_ps(_mm_mul_ps(p, z), bits(0xBEFD9E7Au));
  return _mm_add_ps(_mm_mul_ps(p, z), bits(0x3F7FA4B1u));
}
inline __m128 op_sin(__m128 a) {
  __m128 y = reduce_turns(a);
  __m128 z = _mm_mul_ps(y, y);
  __m128 p = _mm_add_ps(_mm_mul_ps(bits(0x3BB31712u), z), bits(0xBE1D2553u));
  p = _mm_add_ps(_mm_mul_ps(p, z), bits(0x3F7C02BDu));
  return _mm_mul_ps(y, p);
}
// SIN of (a.x + pi/2, a.y, a.z, a.w).
inline __m128 op_scs(__m128 a) {
  return op_sin(_mm_add_ps(a, _mm_set_ps(0.0f, 0.0f, 0.0f, std::bit_cast<float>(0x3FC90FDBu))));
}

// The float with exponent field e (an integer lane) and zero mantissa.
inline __m128 power_of_two(__m128i e) { return _mm_castsi128_ps(_mm_slli_epi32(e, 23)); }

// 2 to the a, with a held in [-127, 128] first: far below, the fraction
// would overflow the polynomial (NaN times a zero scale); above 128 the
// exponent field would overflow. So -127 and below give 0, 128 and above
// infinity, as the generated four-pixel code computes it.
inline __m128 op_ex2(__m128 a) {
  a = _mm_min_ps(_mm_max_ps(a, splat(-127.0f)), splat(128.0f));
  __m128 i = _mm_max_ps(floor_round_down(a), splat(-127.0f));
  __m128 f = _mm_sub_ps(a, i);
  __m128 p = _mm_add_ps(_mm_mul_ps(bits(0x3C5E18F7u), f), bits(0x3D551FE0u));
  p = _mm_add_ps(_mm_mul_ps(p, f), bits(0x3E772C42u));
  p = _mm_add_ps(_mm_mul_ps(p, f), bits(0x3F316A8Eu));
  p = _mm_add_ps(_mm_mul_ps(p, f), splat(1.0f));
  __m128i e = _mm_cvtps_epi32(_mm_add_ps(i, splat(127.0f)));
  return _mm_mul_ps(p, power_of_two(e));
}

inline __m128 op_lg2(__m128 a) {
  __m128i b = _mm_castps_si128(a);
  __m128i ebits = _mm_srli_epi32(_mm_and_si128(b, _mm_set1_epi32(0x7F800000)), 23);
  __m128 e = _mm_sub_ps(_mm_cvtepi32_ps(ebits), splat(127.0f));
  __m128i mbits = _mm_and_si128(_mm_or_si128(b, _mm_set1_epi32(0x3F800000)), _mm_set1_epi32(0x3FFFFFFF));
  __m128 m = _mm_sub_ps(_mm_castsi128_ps(mbits), splat(1.0f));
  __m128 p = _mm_add_ps(_mm_mul_ps(bits(0xBCD3B0DAu), m), bits(0x3DF970B6u));
  p = _mm_add_ps(_mm_mul_ps(p, m), bits(0xBE8E4978u));
  p = _mm_add_ps(_mm_mul_ps(p, m), bits(0x3EEA43CFu));
  p = _mm_add_ps(_mm_mul_ps(p, m), bits(0xBF37D85Bu));
  p = _mm_add_ps(_mm_mul_ps(p, m), bits(0x3FB8A550u));
  return _mm_add_ps(_mm_mul_ps(m, p), e);
}

inline __m128 op_pow(__m128 a, __m128 b) {
  const __m128 one = splat(1.0f);
  __m128 keep = _mm_cmpgt_ps(a, _mm_setzero_ps());
  __m128 x = _mm_max_ps(a, bits(0x00800000u));
  __m128i xb = _mm_castps_si128(x);
  __m128 m = _mm_castsi128_ps(_mm_or_si128(_mm_and_si128(xb, _mm_set1_epi32(static_cast<int>(0x807FFFFFu))),
                                           _mm_castps_si128(one)));
  __m128 u = _mm_mul_ps(_mm_sub_ps(m, one), _mm_rcp_ps(_mm_add_ps(m, one)));
  __m128 u2 = _mm_add_ps(u, u);
  __m128 z = _mm_mul_ps(u2, u2);
  __m128 P = _mm_add_ps(_mm_mul_ps(bits(0xBF4A21EFu), z), bits(0x418317E4u));
  P = _mm_add_ps(_mm_mul_ps(P, z), bits(0xC2804831u));
  P = _mm_mul_ps(P, z);
  __m128 Q = _mm_add_ps(_mm_mul_ps(bits(0xC20EB06Au), z), bits(0x439C0C01u));
  Q = _mm_add_ps(_mm_mul_ps(Q, z), bits(0xC4406C49u));
  __m128 e = _mm_cvtepi32_ps(_mm_sub_epi32(_mm_srli_epi32(xb, 23), _mm_set1_epi32(127)));
  const __m128 log2e = bits(0x3FB8AA3Bu);
  __m128 L = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(_mm_mul_ps(P, _mm_rcp_ps(Q)), u2), log2e),
                        _mm_add_ps(_mm_mul_ps(u2, log2e), e));
  __m128 t = _mm_mul_ps(L, b);
  t = _mm_max_ps(_mm_min_ps(t, bits(0x42FEFFFFu)), bits(0xC2FEFFFFu));
  __m128 s = _mm_add_ps(t, splat(0.5f));
  __m128i n = _mm_cvttps_epi32(s);
  n = _mm_add_epi32(n, _mm_castps_si128(_mm_cmple_ps(s, _mm_setzero_ps())));
  __m128 f = _mm_sub_ps(t, _mm_cvtepi32_ps(n));
  __m128 w = _mm_mul_ps(f, f);
  __m128 R = _mm_add_ps(_mm_mul_ps(bits(0x3CBD2E43u), w), bits(0x41A19DD5u));
  R = _mm_add_ps(_mm_mul_ps(R, w), bits(0x44BD3D05u));
  R = _mm_mul_ps(R, f);
  __m128 S = _mm_add_ps(_mm_mul_ps(bits(0x43692F28u), w), bits(0x458881B1u));
  __m128 q = _mm_mul_ps(R, _mm_rcp_ps(_mm_sub_ps(S, R)));
  __m128 r = _mm_add_ps(_mm_add_ps(q, q), one);
  __m128 F = _mm_and_ps(power_of_two(_mm_add_epi32(n, _mm_set1_epi32(127))), keep);
  return _mm_mul_ps(r, F);
}

}  // namespace fe_vm

// The instruction routines as functions of whole vectors (four floats each).
__m128 insn_CMP(__m128 a, __m128 b, __m128 c);
__m128 insn_DP2(__m128 a, __m128 b);
__m128 insn_DP2H(__m128 a, __m128 b);
__m128 insn_DP3(__m128 a, __m128 b);
__m128 insn_DP4(__m128 a, __m128 b);
__m128 insn_DPH(__m128 a, __m128 b);
__m128 insn_XPD(__m128 a, __m128 b);
__m128 insn_LRP(__m128 a, __m128 b, __m128 c);
__m128 insn_COS(__m128 a);
__m128 insn_SIN(__m128 a);
__m128 insn_RCP(__m128 a);
__m128 insn_RSQ(__m128 a);

#endif
