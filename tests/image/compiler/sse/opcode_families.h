// Programs of every opcode family of the kernel code, with the accuracy
// their four-pixel form promises, for the tests of the form.
#pragma once

#include <cstdint>

// Lists short fragment programs that together put the four-pixel form through its opcodes, write
// masks, swizzles and operand kinds. A test walks the table, builds a source program from each
// body and version, prepares it for the code generator and runs it on the model machine. No
// expected values are stored here: the per-pixel reference computes them from the same source and
// inputs, and the two tolerances say how far a channel may differ. A new case therefore needs only
// a row, and rows do not depend on each other.
struct family_case {
  // Put into the test's trace, so it is what tells a failing row from the others.
  const char *name;
  // Instructions are separated by semicolons alone, and adjacent string pieces join without a line
  // break. The body should write an output, since only outputs and killed pixels are compared. The
  // inputs are fixed by standard_inputs(), and some rows lean on them: fragment.texcoord[0].y is
  // -1.25, -0.75, -0.25 and 0.25 over the four pixels, so the one-component KIL drops the first
  // three and keeps the last.
  const char *body;
  // Added to the relative part, and the share that counts when the expected value is near 0. The
  // SIN rows need it, because a sine close to a zero crossing leaves almost no relative allowance.
  float abs_tol = 1e-6f;
  // Scaled by the size of the expected value. The EX2 row allows 2e-4, so a result of 8 may be off
  // by 1e-6 + 8 * 2e-4 = 0.001601. An expected NaN ignores both tolerances and must be matched by
  // a NaN.
  float rel_tol = 1e-6f;
  // Stored in the source program before it is turned into the four-pixel form. The rows are filled
  // by position, so one that sets a version has to spell out both tolerances first, as the RCP row
  // with version 7 does.
  uint32_t version = 5;
};

// One or more cases per opcode family, computed for four pixels and checked
// against the per-pixel reference.
inline const family_case opcode_families[] = {
    {"ABS", "ABS result.color, fragment.texcoord[0];"},
    {"ADD saturated", "ADD_SAT result.color, fragment.texcoord[0], fragment.texcoord[1];"},
    {"SUB", "SUB result.color, fragment.texcoord[0], fragment.texcoord[1];"},
    {"MUL", "MUL result.color, fragment.texcoord[0], fragment.texcoord[1];"},
    {"MIN and MAX", "MIN r0, fragment.texcoord[0], fragment.texcoord[1]; MAX result.color, r0, fragment.color;"},
    {"MOV of a negated swizzle", "MOV result.color, -fragment.texcoord[0].wzyx;"},
    {"MAD", "MAD result.color, fragment.texcoord[0], fragment.texcoord[1], fragment.color;"},
    {"LRP", "LRP result.color, fragment.color, fragment.texcoord[0], fragment.texcoord[1];"},
    {"CMP", "CMP result.color, fragment.texcoord[0], fragment.texcoord[1], fragment.color;"},
    {"SGE and SLT",
     "SGE r0, fragment.texcoord[0], fragment.texcoord[1]; SLT r1, fragment.texcoord[0], fragment.texcoord[1];"
     "ADD result.color, r0, r1.wzyx;"},
    {"FLR and FRC", "FLR r0, fragment.texcoord[0]; FRC r1, fragment.texcoord[1]; ADD result.color, r0, r1;"},
    {"DP2", "DP2 result.color, fragment.texcoord[0], fragment.texcoord[1];"},
    {"DP2H", "DP2H result.color, fragment.texcoord[0], fragment.texcoord[1];"},
    {"DP3 saturated", "DP3_SAT result.color, fragment.texcoord[0], fragment.color;"},
    {"DP4", "DP4 result.color, fragment.texcoord[0], fragment.texcoord[1];"},
    {"DPH", "DPH result.color, fragment.texcoord[0], fragment.texcoord[1];"},
    {"DST writes x = 1", "DST result.color, fragment.texcoord[0], fragment.texcoord[1];"},
    {"XPD leaves w", "MOV r0, fragment.color; XPD r0, fragment.texcoord[0], fragment.texcoord[1]; MOV result.color, r0;"},
    {"RCP", "RCP r0, fragment.texcoord[1].y; MUL result.color, r0, fragment.texcoord[0];"},
    {"RCP, one Newton step", "RCP result.color, fragment.texcoord[1].y;", 1e-6f, 1e-6f, 7},
    {"RSQ of the absolute value",
     "RSQ r0.x, fragment.texcoord[0].x; RSQ r0.y, fragment.texcoord[0].y; MOV r0.zw, 0; MOV result.color, r0;"},
    {"EX2", "EX2 r0.x, fragment.texcoord[0].y; EX2 r0.y, fragment.texcoord[0].x; MOV r0.zw, 1;"
            "MOV result.color, r0;", 1e-6f, 2e-4f},
    {"LG2", "LG2 r0.x, fragment.color.x; LG2 r0.y, fragment.texcoord[0].x; MOV r0.zw, 1; MOV result.color, r0;",
     1e-4f, 1e-4f},
    {"POW", "POW r0, fragment.color.x, fragment.texcoord[1].x; MOV result.color, r0;", 1e-6f, 1e-3f},
    {"POW of a base not above 0", "POW result.color, fragment.texcoord[1].z, fragment.texcoord[0].x;"},
    {"SIN reduced into [-pi, pi]", "SIN r0.x, fragment.texcoord[2].x; SIN r0.y, fragment.texcoord[2].y;"
                                   "SIN r0.z, fragment.texcoord[2].z; SIN r0.w, fragment.texcoord[2].w;"
                                   "MOV result.color, r0;", 1e-2f},
    {"COS reduced into [-pi, pi]", "COS r0.x, fragment.texcoord[2].x; COS r0.y, fragment.texcoord[2].y;"
                                   "COS r0.z, fragment.texcoord[2].z; COS r0.w, fragment.texcoord[2].w;"
                                   "MOV result.color, r0;", 2e-3f},
    {"SCS within [-pi, pi]", "MOV r0, fragment.color; SCS r0.xy, fragment.texcoord[0].y; MOV result.color, r0;",
     1e-2f},
    {"SWZ", "SWZ result.color, fragment.texcoord[0], w, 0, 1, -x;"},
    {"SWZ of its own register", "MOV r0, fragment.texcoord[0]; SWZ r0, r0, y, x, -w, z; MOV result.color, r0;"},
    {"TEX at a texture coordinate", "TEX result.color, fragment.texcoord[1], texture[2], 2D;"},
    {"TEX at a computed coordinate", "ADD r0, fragment.texcoord[0], 1; TEX r1, r0, texture[1], 2D; MUL result.color, r1, r0;"},
    {"TEX 1D and 3D",
     "MUL r0, fragment.texcoord[0], 0.5; TEX r1, r0, texture[0], 1D; TEX r2, r0, texture[3], 3D;"
     "ADD result.color, r1, r2;"},
    {"TEX saturated into its coordinate register",
     "MOV r0, fragment.texcoord[0]; TEX_SAT r0, r0, texture[1], 2D; MOV result.color, r0;"},
    {"KIL", "KIL fragment.texcoord[0]; MOV result.color, fragment.color;"},
    {"KIL of one component", "KIL fragment.texcoord[0].y; MOV result.color, fragment.color;"},
    {"kernel arguments", "MUL r0, fragment.color, program.local[1]; ADD result.color, r0, program.local[0].y;"},
    {"constants", "MAD result.color, fragment.color, {0.5, 2, -1, 0}, 0.25;"},
    {"an instruction that reads and writes one register",
     "MOV r0, fragment.texcoord[0]; ADD r0, r0.yzwx, fragment.texcoord[1]; DP3 r0, r0, r0; MOV result.color, r0;"},
    {"an output written in parts",
     "MUL result.color.xyz, fragment.color, fragment.texcoord[0]; MOV result.color.w, fragment.texcoord[1].x;"},
    {"a texel into some channels of a written output",
     "MOV result.color, fragment.color; TEX result.color.yw, fragment.texcoord[0], texture[0], 2D;"},
    {"a texel into some channels of a register",
     "MOV r0, fragment.color; TEX r0.xy, fragment.texcoord[0], texture[0], 2D; MOV result.color, r0;"},
};

