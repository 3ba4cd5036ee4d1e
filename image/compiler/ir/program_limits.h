// Resource limits of a graphics target and the test of a program against
// them, estimating each instruction's cost as a driver would expand it; and
// the bounds of the tables that a program's indices name, which hold for
// every program whether or not a target's limits are known.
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

// The highest index of each table a program can name, plus one, in the
// layout of the limits array: SL_LIMIT_ATTRIBS (the attribute table),
// SL_LIMIT_LOCALS (program locals), SL_LIMIT_TEXCOORDS (texture-coordinate
// sets) and SL_LIMIT_TEXUNITS (texture units); the other entries are 0. Every
// target has tables of at least these sizes, and no back end reads past them.
const int32_t *sl_program_index_limits(uint32_t target);
// Environment values a program can name (program.env[n], n below this).
constexpr int32_t SL_PROGRAM_ENV_LIMIT = 256;

// True when every value of the program indexes inside its table: locals,
// environment values, attributes (and their texture-coordinate sets),
// outputs, state parameters, texture units and texture references. On
// false, *what (when given) names the first kind found out of range.
bool sl_program_check_indices(const sl_program_struct *program, const char **what);
