#ifndef HELVIN_IMAGE_CPU_INTERPRETER_VM_PROGRAM_H
#define HELVIN_IMAGE_CPU_INTERPRETER_VM_PROGRAM_H

// The fragment interpreter's program form: an array of pseudo-operations
// that each run over a whole run of up to 128 pixels of one row, and the
// program's literal vectors.
//
// Operands name slots of a per-band slot table:
//   1, 2, 3   scratch blocks, one per source position (1 also receives the
//             results that are saturated, masked or written out);
//   4 + n     program parameter n (n < 64), uniform;
//   68 + r    temporary register r (r < 64), a block;
//   132 + k   literal k, uniform.
// A block holds one vector of four floats per pixel of the run; a uniform
// slot one vector shared by the run.
//
// Every operation with several opcodes exists in forms that differ only in
// which sources are uniform: the base opcode plus 1 when the first source
// (b) is uniform, plus 2 for the second (c), plus 4 for the third (d). The
// texture operations have three forms instead: base + 0 reads per-pixel
// coordinates from block b, base + 1 one uniform coordinate from slot b,
// base + 2 texture coordinate set b along the span; c is the texture unit.

#include <cstdint>
#include <string>

#include "image/cpu/fragment_state.h"

struct sl_program_struct;
struct sl_kernel_struct;

enum fe_fragment_vm_opcode : uint16_t {
  FE_VM_ATTR = 0,    // a = fragment attribute b
  FE_VM_NEG = 1,     // 1, 2: a = -b
  FE_VM_SPLAT = 3,   // 3, 4: a = component c of b in all lanes
  FE_VM_SWZ = 5,     // 5, 6: a = b swizzled by the pattern c + d * 65536
  FE_VM_SAT = 7,     // a = b clamped to [0, 1]
  FE_VM_MASK = 8,    // the lanes of a chosen by mask c take b's
  FE_VM_WRITE = 9,   // block b is written to the destination
  FE_VM_END = 10,
  FE_VM_ABS = 11,
  FE_VM_COS = 13,
  FE_VM_EX2 = 15,
  FE_VM_FLR = 17,
  FE_VM_FRC = 19,
  FE_VM_KIL = 21,
  FE_VM_LG2 = 23,
  FE_VM_LIT = 25,
  FE_VM_MOV = 27,
  FE_VM_RCP = 29,
  FE_VM_RSQ = 31,
  FE_VM_SIN = 33,
  FE_VM_SCS = 35,
  FE_VM_ADD = 37,
  FE_VM_DP2 = 41,
  FE_VM_DP3 = 45,
  FE_VM_DP4 = 49,
  FE_VM_DPH = 53,
  FE_VM_DP2H = 57,
  FE_VM_DST = 61,
  FE_VM_MAX = 65,
  FE_VM_MIN = 69,
  FE_VM_MUL = 73,
  FE_VM_POW = 77,
  FE_VM_SGE = 81,
  FE_VM_SLT = 85,
  FE_VM_SUB = 89,
  FE_VM_XPD = 93,
  FE_VM_CMP = 97,
  FE_VM_LRP = 105,
  FE_VM_MAD = 113,
  FE_VM_TEX = 121,
  FE_VM_TXP = 124,  // run as TEX: no division by the fourth coordinate
  FE_VM_TXB = 127,  // run as TEX: no level-of-detail bias
  FE_VM_OPCODE_COUNT = 130,
};

constexpr uint16_t FE_VM_SLOT_SCRATCH = 1;
constexpr uint16_t FE_VM_SLOT_PARAM = 4;
constexpr uint16_t FE_VM_SLOT_REG = 68;
constexpr uint16_t FE_VM_SLOT_LITERAL = 132;
constexpr uint32_t FE_VM_MAX_REGISTERS = 64;
constexpr uint32_t FE_VM_MAX_PARAMS = 64;
constexpr uint32_t FE_VM_RUN = 128;  // pixels per run

struct fe_fragment_vm_insn {
  // The opcode as emitted; on the program's first execution replaced by the
  // address of the opcode's handler.
  uint64_t code;
  uint16_t a, b, c, d;
};
static_assert(sizeof(fe_fragment_vm_insn) == 16, "pseudo-operations are 16 bytes");

struct alignas(16) fe_fragment_vm_vector {
  float v[4];
};

struct fe_fragment_vm_program {
  fe_cpu_program header;  // fe_fragment_vm_render__sse, fragment_vm_program_free
  uint32_t insn_count;
  uint32_t insn_capacity;
  fe_fragment_vm_insn *insns;  // the last one is END
  uint32_t literal_count;
  uint32_t literal_capacity;
  fe_fragment_vm_vector *literals;
  uint32_t reg_count;  // temporaries used, at most 64
};

// Builds the interpreter program of a fragment program of the intermediate
// code, or returns null with a reason in error (may be null) when the program
// cannot be addressed: more than 64 temporaries (or a register number of 64
// or more), a parameter number of 64 or more, more literals than the slot
// numbers reach, or memory exhausted.
fe_fragment_vm_program *fe_fragment_vm_program_new(const sl_program_struct *program,
                                                   std::string *error);

// Compiles a fragment program for the CPU (image/cpu/fragment_compile.cpp):
// generated code when code generation is allowed and the generator takes
// the program (image/cpu/jit/), else the interpreter program, or null after
// logging the reason.
void *fe_fragment_program_compile(const sl_program_struct *program, const sl_kernel_struct *kernel,
                                  uint32_t locals);
// Frees a CPU program through its own free function; null is ignored.
void fe_fragment_program_free(void *program);
void fragment_vm_program_free(void *program);

// Appends one pseudo-operation; false when the array cannot grow.
bool emit_pseudo_op(fe_fragment_vm_program *program, uint16_t opcode, uint16_t a, uint16_t b,
                    uint16_t c, uint16_t d);
// Appends a literal; its index, or -1 when the array cannot grow.
int64_t emit_constant(fe_fragment_vm_program *program, const float value[4]);
// A new empty program record (renderer and free function set), or null.
fe_fragment_vm_program *fe_fragment_vm_program_alloc();

// The interpreter's render function; accepts a null program, which copies
// texture unit 0 sampled at coordinate set 0.
void fe_fragment_vm_render__sse(const void *program, const fe_fragment_state *state,
                                int32_t vertex_count, const fe_vertex *vertices);
fe_fragment_render_fn fe_fragment_vm_renderer();
// The program's own render function, the interpreter's for null or none.
fe_fragment_render_fn fe_fragment_program_renderer(const void *program);

// Whether the program's opcodes have been replaced by handler addresses.
bool fe_fragment_vm_program_converted_p(const fe_fragment_vm_program *program);

#endif
