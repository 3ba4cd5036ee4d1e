/*
 * Builds small shader programs by hand and runs them over bare local registers or over vertices.
 * Each test appends instructions to a Program, executes it once, and reads the results from the
 * same locals or vertices that supplied the input. Attribute 0 is the vertex position, attribute 1
 * + n reads coordinate set n, and output 6 + n writes it.
 */
#include "image/cpu/vertex_program.h"

#include <gtest/gtest.h>

#include <cmath>

#include "image/compiler/ir/insn.h"
#include "image/compiler/ir/program.h"
#include "toolkit/list.h"

namespace {

// A program built instruction by instruction; values are adopted.
struct Program {
  sl_program_struct *p = sl_program_new();
  Program() { p->reg_count = 4; }
  ~Program() { sl_program_free(p); }
  // Appends one instruction, so call order is execution order. Sources that the operation does not
  // use stay null.
  void add(uint32_t op, sl_value_struct *dest, sl_value_struct *a, sl_value_struct *b = nullptr,
           sl_value_struct *c = nullptr) {
    sl_insn_struct *insn = sl_insn_new(op);
    insn->dest = dest;
    insn->src[0] = a;
    insn->src[1] = b;
    insn->src[2] = c;
    // Appending to an empty list creates its head, so the result has to be stored back.
    p->insns = x_list_append_(p->insns, insn, nullptr);
  }
};

TEST(VertexProgram, ScsTakesBothHalvesFromX) {
  Program prog;
  prog.add(SL_OP_SCS, sl_value_new_local(1), sl_value_new_local(0));
  // The 2.0 in y is a decoy: a sine taken from y would give sin(2) instead of sin(0.5).
  float locals[2][4] = {{0.5f, 2.0f, 0, 0}, {}};
  fe_primitive_execute_program(prog.p, 2, locals);
  EXPECT_FLOAT_EQ(locals[1][0], std::cos(0.5f));
  EXPECT_FLOAT_EQ(locals[1][1], std::sin(0.5f));
  EXPECT_FLOAT_EQ(locals[1][2], 0);
}

TEST(VertexProgram, VerticesGetTextureCoordinatesFromTheirPositions) {
  Program prog;
  // r0 = position * local0 + local1; texcoord[1] = r0; an out-of-range
  // local is neither read nor written.
  prog.add(SL_OP_MAD, sl_value_new_reg(0), sl_value_new_attrib(0), sl_value_new_local(0), sl_value_new_local(1));
  prog.add(SL_OP_MOV, sl_value_new_output(7), sl_value_new_reg(0));
  // Two locals are passed, so indices 5 and 9 both lie outside the array.
  prog.add(SL_OP_ADD_SAT, sl_value_new_local(5), sl_value_new_reg(0), sl_value_new_local(9));
  float locals[2][4] = {{2, 3, 0, 0}, {1, 1, 0, 1}};
  fe_vertex vertices[2] = {};
  vertices[0].x = 1;
  vertices[0].y = 2;
  vertices[0].w = 1;
  vertices[0].count = 1;
  vertices[1].x = 4;
  vertices[1].y = 0;
  vertices[1].w = 1;
  fe_vertex_execute_program(prog.p, 2, vertices, 2, locals, nullptr, nullptr);
  // Vertex 0 gives x = 1 * 2 + 1 = 3 and y = 2 * 3 + 1 = 7; vertex 1 gives x = 4 * 2 + 1 = 9.
  EXPECT_FLOAT_EQ(vertices[0].attr[1][0], 3);
  EXPECT_FLOAT_EQ(vertices[0].attr[1][1], 7);
  EXPECT_FLOAT_EQ(vertices[0].attr[1][3], 1);
  // Writing set 1 raises the count from 1 to 2, the highest written index plus one.
  EXPECT_EQ(vertices[0].count, 2);
  EXPECT_FLOAT_EQ(vertices[1].attr[1][0], 9);
  EXPECT_FLOAT_EQ(vertices[1].attr[1][1], 1);
}

// Every coordinate set the programs address is read from the vertex and
// written back to it, the last ones too.
TEST(VertexProgram, EveryCoordinateSetIsReadAndWritten) {
  for (int set : {0, 5, 11, 12, 13, 15}) {
    Program prog;
    prog.add(SL_OP_ADD, sl_value_new_output(6 + set), sl_value_new_attrib(1 + set), sl_value_new_float4(set, 1, 0, 0));
    fe_vertex vertex{};
    vertex.w = 1;
    // Each set starts with a different x, so reading the wrong one shows: set 5 must give 105 + 5
    // = 110.
    for (int k = 0; k < FE_VERTEX_ATTRIBUTES; k++) vertex.attr[k][0] = 100.0f + k;
    fe_vertex_execute_program(prog.p, 1, &vertex, 0, nullptr, nullptr, nullptr);
    EXPECT_FLOAT_EQ(vertex.attr[set][0], 100.0f + 2 * set) << set;
    EXPECT_FLOAT_EQ(vertex.attr[set][1], 1) << set;
    EXPECT_EQ(vertex.count, set + 1) << set;
  }
}

TEST(VertexProgram, MaskedWritesAndSaturation) {
  Program prog;
  sl_value_struct *local = sl_value_new_local(0);
  prog.add(SL_OP_MOV_SAT, sl_value_new_mask(local, 0x5), sl_value_new_float4(2, -1, 0.5f, 3));
  // The mask keeps its own reference to the local, so the one held here is dropped.
  sl_value_unref(local);
  float locals[1][4] = {{9, 9, 9, 9}};
  fe_primitive_execute_program(prog.p, 1, locals);
  // Mask 0x5 selects x and z: 2 is clamped to 1 and 0.5 passes through, while y and w keep their
  // 9.
  EXPECT_FLOAT_EQ(locals[0][0], 1);
  EXPECT_FLOAT_EQ(locals[0][1], 9);
  EXPECT_FLOAT_EQ(locals[0][2], 0.5f);
  EXPECT_FLOAT_EQ(locals[0][3], 9);
}

}  // namespace
