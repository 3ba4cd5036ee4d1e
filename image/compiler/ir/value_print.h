// Values in assembly notation ("r0", "fragment.texcoord[0]", "p3.z",
// "-r1.wzyx", "program.local[2]", ...).
#pragma once

#include "image/compiler/ir/insn.h"
#include "image/compiler/ir/value.h"

struct x_stream_struct;

void sl_stream_print_value(x_stream_struct *stream, const sl_value_struct *value);
// One instruction as a line of assembly text, ending in ";\n": the opcode,
// the destination and sources separated by ", ", then the immediate
// operands the opcode uses (SWZ selectors, TEX_T operands, or the integer of
// MASK, SPLAT, ...).
void sl_stream_print_insn(x_stream_struct *stream, const sl_insn_struct *insn);

// Writes the notice as comment lines that start with `marker`: a line break
// in the text starts a new comment line, so that no part of it can be read
// as program text.
void sl_stream_print_notice(x_stream_struct *stream, const char *marker, const char *notice);
