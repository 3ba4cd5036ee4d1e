// Linear filtering done in the program, for textures that are sampled with
// nearest filtering only.
#pragma once

#include <cstdint>

#include "image/compiler/ir/program.h"

// Every texture read of a unit in units becomes four plain TEX reads at the
// texel centres around the coordinate, weighted by the coordinate's
// fractions and summed into the read's destination. A saturating read
// saturates the sum.
void sl_program_emulate_linear(sl_program_struct *program, uint32_t units);
