#ifndef HELVIN_IMAGE_CPU_JIT_JIT_PROGRAM_H
#define HELVIN_IMAGE_CPU_JIT_JIT_PROGRAM_H

// Fragment programs compiled to x86-64 SSE machine code that shades four
// pixels per loop iteration.
//
// The generated function draws one section of a polygon: the span
// rasteriser calls it as code(span record, runtime record). Row by row it
// stops when the state's cancel flag is set, skips rows whose edges are
// closer than 0.01 pixel, clamps the row's pixels into the destination
// bounds and runs chunks of up to 512 pixels: the attribute routine fills
// the attribute buffers, the body runs over groups of four pixels under the
// control word (caller's & 0xFFFF003F) | 0xBFC0 (flush-to-zero,
// denormals-are-zero, exceptions masked, rounding toward minus infinity,
// the caller's sticky flags kept), the caller's word comes back and the
// writer converts the colour buffer into the destination; then the span
// record moves to the next row.
//
// Constant block (16-byte aligned, addressed through rsi):
//   0 four f32 0.01; 16 sign mask; 32 absolute-value mask;
//   48 + 16 k the constant list (a float as four copies; a kernel argument
//   as 16 bytes of 0xFE, since arguments are read from the scratch block);
//   then 8 bytes per attribute: its number and -1, or for a texture
//   reference its coordinate set and its unit.
// Scratch block (per call, addressed through rdi): 16 sampler states of
// 304 bytes; at 4864 the kernel arguments (16 bytes each); at S, for code
// that splats arguments, each argument's four lanes as eight copies each
// (128 bytes an argument; the four-pixel form reads the first four); at P the attribute buffer pointers; at Q the attribute buffers (512 x 16 bytes
// each); at R the output buffers (512 x 16 bytes each).

#include <cstddef>
#include <cstdint>

#include "image/compiler/ir/program.h"
#include "image/cpu/fragment_state.h"
#include "image/cpu/jit/code_stream.h"
#include "image/cpu/jit/exec_memory.h"
#include "image/cpu/jit/sampler_state.h"

struct sl_kernel_struct;
struct fe_jit_tap_sum;
struct fe_jit_tap_fold;
struct fe_jit_texel_mix;

constexpr uint32_t FE_JIT_CHUNK = 512;
constexpr uint32_t FE_JIT_CONST_OFFSET = 48;
constexpr uint32_t FE_JIT_LOCALS_OFFSET = 16 * sizeof(fe_jit_sampler_state);  // 4864
// Kernel argument numbers and spill slots travel in one byte.
constexpr uint32_t FE_JIT_MAX_LOCALS = 256;
constexpr uint32_t FE_JIT_MAX_SPILL_SLOTS = 256;
// Attributes and texture references a compiled program may read (the
// attribute routine keeps their lines on the stack).
constexpr uint32_t FE_JIT_MAX_ATTRIBS = 64;
// Source instructions of the largest program given to the generator; a
// longer one runs in the interpreter. Generation takes time linear in the
// program (some 10 to 20 microseconds an instruction), so the cap bounds a
// first render's compile to about half a second.
constexpr uint32_t FE_JIT_MAX_SOURCE_INSNS = 32768;

struct fe_jit_program;

// The record of one render call that the generated code reads (through
// the fixed displacements of the offsetof of its fields).
struct fe_jit_runtime {
  const fe_fragment_state *state;
  const uint8_t *constants;
  uint8_t *scratch;
  void (*advance)(fe_span *span, int32_t row);
  // Fills the attribute buffers of the chunk of count pixels from x.
  void (*attribs)(const fe_jit_runtime *runtime, const fe_span *span, uint32_t count, int32_t x);
  // Writes the chunk's colours to the destination pixels x.. of row y.
  void (*writer)(const fe_jit_runtime *runtime, uint32_t count, int32_t x, int32_t y);
  int32_t x0, y0, x1;  // destination bounds: first column and row, end column
  int32_t pad;
  const fe_jit_program *program;
  // Samples a chunk's last texture read in one loop (chunk_sampler.h), or
  // null for the group loop's own calls.
  void (*sample_chunk)(const fe_jit_sampler_state *state, float *out, int32_t bytes);
};

// The signature of a generated function.
using fe_jit_code_fn = void (*)(fe_span *span, void *runtime);

struct fe_jit_attrib_desc {
  uint32_t number;  // attribute number, or coordinate set of a texture reference
  int32_t unit;     // -1 for an interpolated value
};

struct fe_jit_program {
  fe_cpu_program header;  // jit_program_renderer, jit_program_free
  uint32_t locals;        // kernel arguments the code reads
  uint32_t attrib_count, const_count, output_count;
  uint8_t *constants;     // the constant block (aligned_alloc)
  size_t scratch_size;
  size_t params_offset, buffers_offset, outputs_offset;  // P, Q, R
  bool splat_block;       // whether the scratch block holds argument splats
  size_t splats_offset;   // S, or 0 without the splat block
  int32_t colour_output;  // position of output 1 in the output list, or -1
  // The attribute that a program of nothing but a copy of one attribute
  // into the colour output copies, or -1. Such code runs no body: the
  // writer reads the attribute's buffer.
  int32_t colour_attribute;
  sl_program_values lists;
  uint32_t pixels_per_vector;
  // The wide form (AVX2): each register of the four-pixel program holds
  // two groups of four pixels in its two 128-bit halves, so that one pass
  // of the body shades group_pixels = 8 pixels; else 4.
  bool wide;
  uint32_t group_pixels;
  uint32_t spill_slots;
  fe_jit::ExecMemory code;
  fe_jit_code_fn entry;
  // The program as a tap sum (tap_sum.h), drawn by the fused loop where it
  // is on; null for any other program.
  fe_jit_tap_sum *tap_sum;
  // The program as a tap fold (tap_fold.h), drawn by the fused loop where
  // it is on; null for any other program.
  fe_jit_tap_fold *tap_fold;
  // The program as a texel mix (texel_mix.h), drawn by the fused loop
  // where it is on; null for any other program.
  fe_jit_texel_mix *texel_mix;
};

// Whether the program can go through the generator: a fragment program of
// at most FE_JIT_MAX_SOURCE_INSNS instructions without LIT, EXP, LOG, TXB
// or TXP (their four-pixel forms do not give the interpreter's results).
bool fe_jit_source_supported_p(const sl_program_struct *program);

// The four-pixel form, named, optimised and allocated onto 16 registers,
// or null when any step refuses. lists receives the three value lists.
sl_program_struct *fe_jit_convert_program(const sl_program_struct *program, sl_program_values *lists);

// The compiled program, or null (the caller then builds an interpreter
// program). locals is the kernel's argument count. The code is the wide
// form on processors with AVX2 (fe_cpu_has_avx2) where the generator can
// write it, else the four-pixel SSE form.
fe_jit_program *fe_jit_compile_fragment_program(const sl_program_struct *program, const sl_kernel_struct *kernel,
                                                uint32_t locals);
// The same with the form chosen: wide only when asked for and possible.
fe_jit_program *fe_jit_compile_fragment_program_as(const sl_program_struct *program, const sl_kernel_struct *kernel,
                                                   uint32_t locals, bool wide);

// Builds the constant block; false when memory runs out.
bool fe_jit_emit_data(fe_jit_program *program);
// Emits the function; false for an instruction the generator cannot
// address (an operand of an unknown kind, a broken texture group, a slot
// out of range).
bool fe_jit_emit_code(const fe_jit_program *program, const sl_program_struct *four, fe_jit::CodeStream &stream);

void jit_program_renderer(const void *program, const fe_fragment_state *state, int32_t vertex_count,
                          const fe_vertex *vertices);
void jit_program_free(void *program);

// The sampler state of every unit and the kernel arguments into a
// scratch block.
void fe_jit_prepare_state(const fe_jit_program *program, const fe_fragment_state *state, uint8_t *scratch);

// Fills the attribute buffers of one chunk (count pixels from x on the
// span's current row) and their pointers.
void fe_jit_compute_attribs(const fe_jit_program *program, const fe_fragment_state *state, const fe_span *span,
                            uint32_t count, int32_t x, uint8_t *scratch);

#endif
