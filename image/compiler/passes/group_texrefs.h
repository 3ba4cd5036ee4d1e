// Texture grouping: arithmetic that feeds a texture read moves up and
// arithmetic that consumes a texture result moves down, so that texture
// reads cluster and need fewer texture indirections.
#pragma once

#include "image/compiler/ir/program.h"

// Reorders in place. Each instruction that is no texture read and lies
// within 8 instructions of the nearest texture read along its producers
// (above) or its first users (below) bubbles away from that read, past
// every neighbour it may be exchanged with. The registers must be numbered
// in single-assignment fashion first (sl_program_reg_unalloc).
void sl_program_group_texrefs(sl_program_struct *program);
