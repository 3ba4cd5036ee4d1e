// Programs of the intermediate code: a straight-line list of instructions for
// one target, and kernel records that hold one program with the kernel's
// name, notice, parameter descriptors and sampler bookkeeping.
//
// Texts owned by records (kernel name, notice, parameter descriptors) are
// system allocations, released with free().
#pragma once

#include <cstdint>

#include "image/compiler/ir/insn.h"

struct x_list_struct;

// Target word: bits 0..3 the stage, 4..11 the family, 12..15 a sub-version,
// 16..19 the version.
constexpr uint32_t SL_STAGE_MASK = 0xF;
constexpr uint32_t SL_STAGE_FRAGMENT = 0x1;
constexpr uint32_t SL_STAGE_VERTEX = 0x2;
constexpr uint32_t SL_STAGE_CONSTANT = 0x4;
constexpr uint32_t SL_FAMILY_MASK = 0xFF0;
constexpr uint32_t SL_FAMILY_ARB = 0x10;
constexpr uint32_t SL_FAMILY_ENGINE = 0x20;
constexpr uint32_t SL_FAMILY_SOFTWARE = 0x40;
constexpr uint32_t SL_FAMILY_VECTOR = 0x80;
constexpr uint32_t SL_FAMILY_SSE = 0x100;
constexpr uint32_t SL_FAMILY_OPENCL_CPU = 0x400;
constexpr uint32_t SL_FAMILY_OPENCL_GPU = 0x800;
constexpr uint32_t SL_TARGET_VERSION_1_0 = 0x10000;

// Program option bits (set by callers; see the optimisation pipeline).
constexpr uint32_t SL_OPTION_NO_CONSTANT_POOL = 0x1;
constexpr uint32_t SL_OPTION_RELAXED = 0x2;
constexpr uint32_t SL_OPTION_POW_EXPAND = 0x4;
constexpr uint32_t SL_OPTION_HOIST_NO_NEW_TEXCOORDS = 0x8;
constexpr uint32_t SL_OPTION_REPEAT = 0x10;
constexpr uint32_t SL_OPTION_SCALAR_ELIM_FIRST = 0x20;
constexpr uint32_t SL_OPTION_GROUP_CONSTANTS = 0x40;
constexpr uint32_t SL_OPTION_KEEP_IDENTITY_AST = 0x80;
constexpr uint32_t SL_OPTION_LARGE_GUARD = 0x100;
constexpr uint32_t SL_OPTION_CL_VERTEX_PART = 0x200;
constexpr uint32_t SL_OPTION_CL_GROUP_READ = 0x400;

// Program flags.
constexpr uint8_t SL_FLAG_NAMES_ALLOCATED = 0x1;
constexpr uint8_t SL_FLAG_SSA = 0x2;
constexpr uint8_t SL_FLAG_POSITION_INVARIANT = 0x4;

struct sl_program_struct {
  uint32_t target;
  uint32_t version;
  x_list_struct *insns;  // sl_insn_struct *, in execution order
  int32_t reg_count;     // one more than the highest register number in use
  uint32_t options;
  uint16_t count;        // set by the SSE register allocation
  uint8_t pixels_per_vector;
  uint8_t flags;
};

static_assert(sizeof(sl_program_struct) == 32, "program records are 32-byte blocks");

// A zero-filled program record.
sl_program_struct *sl_program_new();
sl_program_struct *sl_program_copy(const sl_program_struct *p);
void sl_program_free(sl_program_struct *p);

// The three binding lists of the name allocator: parameters, attributes and
// outputs, each a list of values holding references.
struct sl_program_values {
  x_list_struct *params;
  x_list_struct *attribs;
  x_list_struct *outputs;
};

void sl_value_list_free(x_list_struct *list);
void sl_program_values_free(sl_program_values *lists);

// Kernel attribute bits.
constexpr uint32_t SL_KERNEL_LINEAR = 1;
constexpr uint32_t SL_KERNEL_IDENTITY_CTM = 2;
constexpr uint32_t SL_KERNEL_CANONICAL = 4;
constexpr uint32_t SL_KERNEL_POSITION_INVARIANT = 8;
constexpr uint32_t SL_KERNEL_PRESERVES_OPACITY = 16;
constexpr uint32_t SL_KERNEL_ALWAYS_HOIST = 32;
constexpr uint32_t SL_KERNEL_NO_MERGE_SAMPLE = 64;
constexpr uint32_t SL_KERNEL_NO_MERGE_RESULT = 128;

constexpr int SL_KERNEL_MAX_SAMPLERS = 32;
// Program locals (vectors of four) a kernel's parameters and sampler
// transforms may take: parameter records give a component's place in a
// byte, and the CPU back ends address 64 locals.
constexpr uint32_t SL_KERNEL_MAX_LOCALS = 64;
constexpr uint16_t SL_KERNEL_NO_LOCAL = 65535;

struct sl_kernel_struct {
  char *name;
  char *notice;
  sl_program_struct *program;
  x_list_struct *params;  // owned parameter descriptor texts, in order
  uint32_t attributes;
  uint16_t sampler_matrix[SL_KERNEL_MAX_SAMPLERS];
  uint16_t sampler_extent[SL_KERNEL_MAX_SAMPLERS];
  uint32_t direct_texunits;
  uint32_t table_texunits;
};

// An empty kernel record: all fields zero, both sampler local arrays 65535.
sl_kernel_struct *sl_kernel_new();
void sl_kernel_free(sl_kernel_struct *k);
