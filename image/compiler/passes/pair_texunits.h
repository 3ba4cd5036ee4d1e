// Textures split into a high-byte and a low-byte texture.
#pragma once

#include <cstdint>

#include "image/compiler/ir/program.h"

// Every texture read of a unit u in units reads the high part into a new
// register h and the low part from unit u + offset into a new register l;
// the destination gets (h * 2^bits + l) / (2^bits + 1).
void sl_program_pair_texunits(sl_program_struct *program, uint32_t units, uint32_t offset, uint32_t bits);
