// Register allocation for the four-pixel form: every live range gets a
// register of its own and two-source operations take the two-address form
// of the SSE instruction set (the destination is the first source); then
// the live ranges are packed into the physical registers, with values
// spilled to memory slots and reloaded when registers run out and around
// every texture fetch (a fetch calls out and may change every register).
//
// After allocation: register operands name physical registers 0 to
// register_count - 1; SPILL r, s (no destination) stores register r in
// memory slot s (the first immediate byte) and UNSPILL r, s loads it back;
// the operands and destination of TEX_T are memory slots (virtual-register
// values numbered by slot). The spill-slot count is the program's 16-bit
// count field.
#pragma once

#include <cstdint>

#include "image/compiler/ir/program.h"

// The vector registers of the SSE code generator.
constexpr int32_t SL_SSE_REGISTER_COUNT = 16;
// Slot numbers travel in one immediate byte.
constexpr int32_t SL_SSE_MAX_SPILL_SLOTS = 256;

// Allocates in place: reverses the instruction list, runs the live-range
// pass, then the spill pass. False when the program needs more live ranges
// than there are spill slots (or register_count is below 4, too few for
// one instruction): the program is then left in live-range form, in
// program order, and the caller falls back to the interpreter.
bool sl_sse_reg_alloc(sl_program_struct *program, int32_t register_count);

// The live-range pass. Expects the instruction list in reverse order and
// leaves it so; the register count becomes the number of live-range
// registers. An instruction whose result nothing reads becomes a NOP.
void sl_sse_virtual_reg_alloc(sl_program_struct *program);

// The spill pass. Expects the list in reverse order and leaves it in
// program order, with the spill-slot count set to the number of live-range
// registers and the register count to register_count. False, with the list
// in program order and nothing else changed, when there are more
// live-range registers than spill slots or register_count is below 4.
bool sl_program_spill_regs_(sl_program_struct *program, int32_t register_count);
