// List scheduling of the four-pixel form of a fragment program for a
// processor described by its functional units.
#pragma once

#include <cstdint>

#include "image/compiler/ir/opcode.h"
#include "image/compiler/ir/program.h"

struct x_list_struct;

// A processor's functional units: one mask of units per unit class (each
// bit one unit) and, per opcode, its unit class and duration in cycles.
struct sl_schedule_target {
  uint16_t unit_masks[16];
  struct {
    uint16_t unit_class;
    uint16_t duration;
  } ops[SL_OPCODE_COUNT];
};

// The scheduling record of one instruction.
struct sl_schedule_record {
  sl_insn_struct *insn;
  int index;           // position in the window
  uint32_t uses;       // plain registers read (numbers below 32)
  uint32_t reads;      // bit 0: memory (CONST, LOCAL, ATTR, UNSPILL, TEX_T); bit 1: not a texture read
  uint32_t defs;       // the plain register written
  uint32_t writes;     // bit 0: memory (RESULT, SPILL, TEX_T); bit 1: a texture read
  int32_t cycle;
  uint16_t duration;
  uint16_t unit_class;
};

// Schedules windows of 128 instructions (the last window takes up to 192)
// so that each instruction starts after those it depends on finish. Does
// nothing without a target or when the program uses more than 32
// registers.
void sl_schedule_program(sl_program_struct *program, const sl_schedule_target *target);
// Schedules count instructions from the list cell first, in place.
void sl_schedule_insns(x_list_struct *first, int count, const sl_schedule_target *target);

// Moves a record to the nearest cycle, at or after (forwards, never beyond
// total - duration) or at or before (backwards) its cycle, at which a unit
// of its class is free for its whole duration, and claims that unit (the
// highest free one) in table. Nothing happens when no cycle fits, the
// duration is below 1 or the cycle is negative.
void reserve_units_forwards(const sl_schedule_target *target, uint16_t *table, sl_schedule_record *record,
                            int32_t total);
void reserve_units_backwards(const sl_schedule_target *target, uint16_t *table, sl_schedule_record *record,
                             int32_t total);
