// Register allocation: the unbounded registers of the optimiser are mapped
// onto as few registers as possible.
#pragma once

#include <cstdint>

#include "image/compiler/ir/program.h"

struct x_list_struct;

// Walking backward, a register becomes live at its last read and is freed
// when every component it still needs has been written; freed registers
// are reused first in, first out. Writes nobody reads, instructions without
// a destination other than KIL, and output writes that later writes cover
// wholly are dropped; so are moves of a register into itself. The register
// count becomes the number of registers used.
void sl_program_reg_alloc(sl_program_struct *program);

// The allocation record of a live register.
struct sl_reg_record {
  int32_t virtual_reg;
  int32_t physical_reg;
  sl_value_struct *physical;  // the register value of physical_reg (a reference)
  uint32_t needed;            // components still read later
};

// The record of a virtual register in a list of records, or none.
sl_reg_record *needed_assq(int32_t virtual_reg, x_list_struct *records);
