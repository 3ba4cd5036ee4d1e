// Inputs that are stored unpremultiplied and outputs that are wanted
// unpremultiplied.
#pragma once

#include <cstdint>

#include "image/compiler/ir/program.h"

// A texture read of a unit in units directly followed by DIVA of its result
// makes that DIVA a MOV. With bit 0 of output_flags, a MULA that writes the
// colour output becomes a MOV, and a MOV of a MULA's result into the colour
// output directly after it reads the MULA's source instead.
void sl_program_eliminate_premultiply_insns(sl_program_struct *program, uint32_t units, uint32_t output_flags);
