#ifndef HELVIN_IMAGE_CPU_JIT_ROW_FORM_H
#define HELVIN_IMAGE_CPU_JIT_ROW_FORM_H

// Transposes that cancel, in a program of the four-pixel form before its
// optimisation.
//
// The form turns per-pixel values (texels, attributes) into components with
// a transpose T, computes per component, and turns results back with T. When
// component k of a result is the same lane-wise operations applied to
// component k of transposed rows R, with every other operand the same for
// every lane (a constant, a kernel argument or one of its lanes), then
// T(f(T(R))) is f applied to the rows themselves: pixel p's row is f(R_p)
// with the operands that component k had in channel k. Those operations are
// written in row form before the second transpose, which becomes moves;
// the component operations, the transpose and often the first transpose
// are then left without readers for dead-code elimination. Every lane
// computes the same operations on the same values, so the results keep
// their bits.

#include "image/compiler/ir/program.h"

// Rewrites the program in place; the number of transposes rewritten.
int fe_jit_cancel_transposes(sl_program_struct *four);

// Moves each attribute read (ATTR) down to just before the first
// instruction that reads its register, so that rows are loaded where they
// are used rather than all at the top of the body, where more rows would be
// live than there are registers. An attribute read has no operand but the
// buffer, which the body never writes, so it may move anywhere before its
// first reader; one whose register is written before it is read stays.
void fe_jit_sink_attribute_reads(sl_program_struct *four);

#endif
