// Opaque inputs: textures without alpha.
#pragma once

#include <cstdint>

#include "image/compiler/ir/program.h"

// After every texture read of a unit in units, MOV of 1.0 into the w
// component of its destination (when the read writes w).
void sl_program_set_opaque(sl_program_struct *program, uint32_t units);
