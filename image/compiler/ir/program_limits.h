// Resource limits of a graphics target and the test of a program against
// them, estimating each instruction's cost as a driver would expand it.
#pragma once

#include <cstdint>

#include "image/compiler/ir/program.h"

enum sl_program_limit : int {
  SL_LIMIT_ATTRIBS = 0,
  SL_LIMIT_PARAMS = 1,
  SL_LIMIT_TEMPS = 2,
  SL_LIMIT_LOCALS = 3,
  SL_LIMIT_INSNS = 4,
  SL_LIMIT_ALU_INSNS = 5,
  SL_LIMIT_TEX_INSNS = 6,
  SL_LIMIT_TEX_INDIRECTIONS = 7,
  SL_LIMIT_TEXCOORDS = 8,
  SL_LIMIT_TEXUNITS = 9,
  SL_LIMIT_COUNT = 10,
};

// True when the program fits every limit from SL_LIMIT_TEMPS on.
bool sl_program_check_limits(const sl_program_struct *program, const int32_t *limits);
