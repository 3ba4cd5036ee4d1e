// A colour output split into a high-byte and a low-byte part, written by
// two programs.
#pragma once

#include <cstdint>

#include "image/compiler/ir/program.h"

// Every write of the colour output goes to a new register t, followed by
// t = t * 2^bits, then the floor of t (high part) or its fraction (low
// part), then the output = t * g, with g = 2^bits/(2^bits - 1) / 2^bits for
// the high part and 2^bits/(2^bits - 1) for the low part.
void sl_program_output_high_bits(sl_program_struct *program, uint32_t bits);
void sl_program_output_low_bits(sl_program_struct *program, uint32_t bits);
