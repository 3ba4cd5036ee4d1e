// The four-pixel form of a kernel program for the SSE code generator: one
// 4-float register holds one component (x, y, z or w) of four pixels. Every
// operation becomes per-component vector-machine operations or an
// expansion of them (bit masks, comparisons, conversions, merges,
// polynomials); constants and kernel arguments are loaded into registers
// by explicit instructions; attributes and texels, which come per pixel,
// are transposed into components, and results back into pixels.
//
// The operations of the form (their machine meaning is the code
// generator's): AND, ANDC (second operand with the bits of the first
// cleared), OR, XOR, CMPGT, CMPGE, CMPEQ (all-ones lanes where the
// comparison holds), CTS (float to integer, rounding toward minus
// infinity), CTF (integer to float), SLWI and SRWI (shift every 32-bit lane
// by the first immediate byte), SPLAT (lane of the first immediate byte
// replicated), MRGH (a.z, b.z, a.w, b.w), MRGL (a.x, b.x, a.y, b.y), ZERO,
// CONST (the constant operand), LOCAL (kernel argument number imm[0]),
// ATTR (pixel imm[0] of an attribute or texture reference), TEX_T (the
// texel of pixel imm[0]; imm[1] coordinate components, imm[2] texture
// unit; operands the coordinate components), RESULT (pixel imm[0] of an
// output), KIL (discards the pixels whose lane of the operand is all ones),
// and ADD, SUB, MUL, MIN, MAX, MOV, RCP, RSQ.
#pragma once

#include "image/compiler/ir/program.h"

// A new program in the four-pixel form (owned by the caller), or none when
// the program is no fragment program, is already an SSE program or is
// already in a four-pixel form. The source is only read.
//
// The new program has the SSE fragment target, the source's version, four
// pixels per vector, option bit 0 (no constant pooling) and registers
// numbered densely in order of first use.
sl_program_struct *sl_sse_transpose_program(const sl_program_struct *program);
