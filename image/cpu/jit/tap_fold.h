#ifndef HELVIN_IMAGE_CPU_JIT_TAP_FOLD_H
#define HELVIN_IMAGE_CPU_JIT_TAP_FOLD_H

// Minima or maxima of texture taps (the morphology passes) drawn by one
// fused loop.
//
// A fragment program of nothing but reads of rectangle units, each at a
// texture coordinate set of its own, folded by MIN (or by MAX) until one
// value, the colour, holds every read once, is drawn without the
// attribute buffers of generated code, where every unit is an RGBA_8
// texture read nearest that is transparent black outside: in a chunk whose
// taps all step by one texel along a row, well inside the texels, the
// texel bytes are folded (a tap outside its texture reading a zero byte)
// and the result converted once, as the fetch converts a texel, or stored
// as it is where the destination's writer gives the bytes back; any other
// chunk folds the code's own attribute buffers. The conversion of a byte
// to its float is increasing and no sample is a NaN or a negative zero, so
// the fold of the converted bytes is the converted fold, in any order, and
// the pixels keep the code's bits.

#include <cstdint>

#include "image/compiler/ir/program.h"
#include "image/cpu/fragment_state.h"
#include "image/cpu/jit/tap_fold_switch.h"

struct fe_jit_program;
struct fe_jit_runtime;

constexpr uint32_t FE_TAP_FOLD_MAX_TAPS = 16;

struct fe_jit_tap_fold {
  bool max;  // MAX folds, else MIN
  uint32_t taps;
  uint32_t unit[FE_TAP_FOLD_MAX_TAPS];   // texture unit of each tap
  uint32_t coord[FE_TAP_FOLD_MAX_TAPS];  // and its texture coordinate set
  // The compiled program's attribute of each tap (fe_jit_tap_fold_attributes).
  uint32_t attribute[FE_TAP_FOLD_MAX_TAPS];
};

// Whether the source program is such a fold; fills out when it is.
bool fe_jit_match_tap_fold(const sl_program_struct *source, fe_jit_tap_fold *out);

// Finds each tap's attribute among the compiled program's; false when
// they do not hold every tap once.
bool fe_jit_tap_fold_attributes(fe_jit_tap_fold *fold, const fe_jit_program *program);

// Draws the polygon with the program's fold, as the program's generated
// code would, within the bounds of the runtime record its render call has
// prepared (whose scratch block takes the attribute buffers of chunks the
// loop hands to the code's attribute routine).
void fe_jit_tap_fold_render(const fe_jit_program *program, const fe_fragment_state *state, int32_t vertex_count,
                            const fe_vertex *vertices, fe_jit_runtime *runtime);

#endif
