// OpenCL C statements of the kernel programs: one statement per instruction
// (the grouped instructions of the four-pixel form become one statement per
// run), and the work-group stream reads of the row-loop kernel.
#pragma once

#include "image/compiler/opencl/cl_index_summary.h"
#include "image/compiler/ir/program.h"

struct x_stream_struct;

// True when every instruction of the program has a statement: its opcode is
// one the writer maps, it has the operands the statement reads, and the
// grouped four-pixel instructions come in whole runs (row_loop: the program
// is written as the row-loop kernel; has_vertex_program: a vertex part
// drives the attribute reads). With report set, the first instruction that
// has none is named on the standard error stream as "*** %s\n".
bool sl_cl_program_writable_p(const sl_program_struct *program, bool row_loop, bool has_vertex_program,
                              bool report);

// Writes the statements of the program in list order; indent starts every
// statement that has a destination; mode is an emission mode of the value
// printers. The program must have passed sl_cl_program_writable_p.
void sl_emit_instructions(x_stream_struct *stream, const sl_program_struct *program,
                          const sl_cl_index_summary *summary, const char *indent, bool has_vertex_program,
                          int mode);

// Writes the work-group stream reads of every group-read key of the summary
// (the two programs are not read); first selects the reads at the row start.
void sl_emit_group_read(x_stream_struct *stream, const sl_program_struct *vertex_program,
                        const sl_program_struct *program, const sl_cl_index_summary *summary, bool first,
                        const char *indent);

// Pixels a row-loop kernel keeps before it writes them out, as float4
// vectors of four pixels.
constexpr int SL_CL_ROW_VECTORS = 64;
constexpr int SL_CL_ROW_PIXELS = 4 * SL_CL_ROW_VECTORS;
