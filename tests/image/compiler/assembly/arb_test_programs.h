// ARB fragment programs that exercise the reader and the writer; every one is
// a valid program for OpenGL.
#pragma once

// Supplies whole program texts to the test that loads assembled programs into OpenGL and to the
// one that reads the writer's output back, so a program added here runs through both. They range
// from a single move to a long run of arithmetic with declared names, swizzles and masks. The
// second test compares instruction counts, so a NOP, which the writer drops, would make it fail.
// Adjacent string literals join, so each program must end with a comma or it merges with the next.
inline const char *const arb_test_programs[] = {
    "!!ARBfp1.0\nMOV result.color, fragment.color;\nEND\n",

    "!!ARBfp1.0\n"
    "# A sampled image scaled by a parameter.\n"
    "TEMP r0;\n"
    "TEX r0, fragment.texcoord[0], texture[0], RECT;\n"
    "MAD_SAT result.color, r0, program.local[0], 0.5;\n"
    "END\n",

    "!!ARBfp1.0\n"
    "PARAM scale = {2, 0.25, -0.5, 1.5e-7}, m = state.matrix.mvp.row[3];\n"
    "ATTRIB tc = fragment.texcoord[1];\n"
    "OUTPUT out = result.color;\n"
    "TEMP r0, r1, r2, r3;\n"
    "ABS r0, -tc;\n"
    "ADD_SAT r1, r0, scale;\n"
    "CMP r2, r1, r0, {1, 2, 3, 4};\n"
    "COS r3.x, r0.x;\n"
    "SIN_SAT r3.y, r0.y;\n"
    "SCS r3.xy, r0.z;\n"
    "DP3 r3.z, r0, r1;\n"
    "DP4_SAT r3.w, r0, m;\n"
    "DPH r2.x, r0, r1;\n"
    "DST r1, r0, r2;\n"
    "EX2 r1.x, r0.w;\n"
    "LG2 r1.y, r0.x;\n"
    "FLR r2, r1;\n"
    "FRC_SAT r2, r2;\n"
    "LIT r1, r2;\n"
    "LRP r0, r1, r2, r3;\n"
    "MAX r0, r0, 123456;\n"
    "MIN r0, r0, -r1.wzyx;\n"
    "MUL r1, r0, program.env[2];\n"
    "POW r2.x, r1.x, r0.y;\n"
    "RCP r2.y, r1.z;\n"
    "RSQ_SAT r2.z, r1.w;\n"
    "SGE r3, r2, r1;\n"
    "SLT r3, r3, 0.75;\n"
    "SUB r0, r3, r0;\n"
    "SWZ r1, r0, x, -y, 0, -1;\n"
    "XPD r2.xyz, r1, r0;\n"
    "TXB r3, tc, texture[1], 2D;\n"
    "TXP r1, fragment.texcoord[2], texture[2], 3D;\n"
    "KIL r3;\n"
    "MOV out, r1;\n"
    "END\n",

    "!!ARBfp1.0\n"
    "TEMP r0;\n"
    "TEX r0, fragment.position, texture[3], CUBE;\n"
    "MUL result.color.xyz, r0, 0.5;\n"
    "MOV result.color.w, 1;\n"
    "MOV result.depth.z, 0.25;\n"
    "END\n",
};
