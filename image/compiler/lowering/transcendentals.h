// Expansions of the trigonometric functions and the square root into short
// straight-line sequences: range reduction and fitted polynomials for sine
// and cosine, a polynomial with a square-root complement for the arc sine,
// a rational approximation with two argument reductions for the arc
// tangent, quadrant selection for the two-argument arc tangent, and a
// guarded reciprocal square root. All choices are made with CMP.
#pragma once

#include <cstdint>

#include "image/compiler/lowering/context.h"

// The constants of the expansions as single-precision bit patterns.
namespace gsl_bc_constants {
constexpr uint32_t INV_TWO_PI = 0x3E22F983;
constexpr uint32_t TWO_PI = 0x40C90FDB;
constexpr uint32_t MINUS_PI = 0xC0490FDB;
constexpr uint32_t PI = 0x40490FDB;
constexpr uint32_t HALF_PI = 0x3FC90FDB;
constexpr uint32_t MINUS_HALF_PI = 0xBFC90FDB;
constexpr uint32_t SIXTH_PI = 0x3F060A92;
constexpr uint32_t SIN_S1 = 0x3F7C02BD;
constexpr uint32_t SIN_S3 = 0xBE1D2553;
constexpr uint32_t SIN_S5 = 0x3BB31712;
constexpr uint32_t COS_C0 = 0x3F7FA4B1;
constexpr uint32_t COS_C2 = 0xBEFD9E7A;
constexpr uint32_t COS_C4 = 0x3D20AD37;
constexpr uint32_t COS_C6 = 0xBA7E3151;
constexpr uint32_t ASIN_SPLIT = 0x3F350481;
constexpr uint32_t ASIN_A0 = 0x3A9C2CD7;
constexpr uint32_t ASIN_A1 = 0x3F932752;
constexpr uint32_t ASIN_A2 = 0xBF32DEF3;
constexpr uint32_t ASIN_A3 = 0x3F667469;
constexpr uint32_t TAN_PI_12 = 0x3E8930A3;
constexpr uint32_t INV_SQRT3 = 0x3F13CD3A;
constexpr uint32_t ATAN_P1 = 0x3EE02DD7;
constexpr uint32_t ATAN_P0 = 0x3FD7E7D9;
constexpr uint32_t ATAN_Q0 = 0x3FD7E7DC;
constexpr uint32_t SQRT_FLOOR = 0x358637BD;
}  // namespace gsl_bc_constants

// A float constant from its bit pattern (a new reference).
sl_value_struct *gsl_bc_float_bits(uint32_t bits);

void gsl_bc_emit_range_reduce_pi_pi(gsl_bc_struct *bc, sl_value_struct *d, sl_value_struct *x);
void gsl_bc_emit_sin(gsl_bc_struct *bc, int n, sl_value_struct *d, sl_value_struct *x);
void gsl_bc_emit_cos(gsl_bc_struct *bc, int n, sl_value_struct *d, sl_value_struct *x);
void gsl_bc_emit_asin(gsl_bc_struct *bc, sl_value_struct *d, sl_value_struct *x, int n);
void gsl_bc_emit_atan(gsl_bc_struct *bc, sl_value_struct *d, sl_value_struct *x, int n);
// Arc tangent of y over x in all four quadrants.
void gsl_bc_emit_atan2(gsl_bc_struct *bc, sl_value_struct *d, sl_value_struct *y, sl_value_struct *x, int n);
void gsl_bc_emit_sqrt(gsl_bc_struct *bc, int n, sl_value_struct *d, sl_value_struct *x);
