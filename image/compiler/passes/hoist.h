// Hoisting: a fragment program is split into a constant program (computed
// once per render, results passed in as new locals), a vertex program
// (values affine in the interpolated attributes, passed through texture
// coordinates) and the remaining per-pixel fragment program.
#pragma once

#include <cstdint>

#include "image/compiler/ir/program.h"

// Replaces every source whose base is the fragment attribute of vertex
// attribute k (k 0 to 19) by vertex attribute k, keeping its wrappers.
void insn_vertexify(sl_insn_struct *insn);

// Program slots of a split, in this order.
enum sl_hoist_slot : int {
  SL_HOIST_CONSTANT = 0,
  SL_HOIST_VERTEX = 1,
  SL_HOIST_FRAGMENT = 2,
};

// Splits the program when anything can move: fills programs (constant,
// vertex, fragment; an empty part stays none) and returns true; the input
// program is then left renumbered and the caller frees it. Otherwise
// returns false and the input stays in use (renumbered). max_texcoords
// bounds the texture coordinates, max_locals the locals in use; claim
// allows new texture coordinates for values that are no texture
// coordinates themselves. locals_used receives the number of locals in use,
// texture_class whether every output write is of the texture-read class.
bool sl_program_hoist(sl_program_struct *program, sl_program_struct *programs[3], int max_texcoords, int max_locals,
                      int *locals_used, bool *texture_class, bool claim);
