/*
 * Reverses the instruction list once for both passes, since the first leaves it reversed.
 */
#include "image/compiler/sse/sse_reg_alloc.h"

#include "toolkit/list.h"

bool sl_sse_reg_alloc(sl_program_struct *program, int32_t register_count) {
  program->insns = x_list_reverse(program->insns);
  sl_sse_virtual_reg_alloc(program);
  return sl_program_spill_regs_(program, register_count);
}
