#ifndef HELVIN_IMAGE_CPU_VERTEX_PROGRAM_H
#define HELVIN_IMAGE_CPU_VERTEX_PROGRAM_H

#include <cstdint>

#include "image/cpu/fragment_state.h"

// Runs vertex programs and per-primitive programs of the intermediate code
// directly, one item at a time and one four-float value per register: the
// vertex program on the corners of a quad, the per-primitive program once
// before a kernel is drawn, writing what it computes into the locals.

struct sl_program_struct;

struct fe_execution_context {
  float (*registers)[4];
  uint32_t n_locals;
  float (*locals)[4];
  float *color0;  // outputs 1 and 2; read as attribute 17
  float *color1;  // output 3; read as attribute 18
};

// Runs the program over count items: the vertices (changed in place), or
// one item without vertices when they are null.
void fe_execute_program(const sl_program_struct *program, fe_execution_context *context, uint32_t count,
                        fe_vertex *vertices);
// The program on every vertex in place; absent colour outputs go to scratch
// values of the call.
void fe_vertex_execute_program(const sl_program_struct *program, uint32_t count, fe_vertex *vertices,
                               uint32_t n_locals, float (*locals)[4], float *color0, float *color1);
// The program once without vertices; its colour outputs are dropped.
void fe_primitive_execute_program(const sl_program_struct *program, uint32_t n_locals, float (*locals)[4]);

#endif
