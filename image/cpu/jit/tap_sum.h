#ifndef HELVIN_IMAGE_CPU_JIT_TAP_SUM_H
#define HELVIN_IMAGE_CPU_JIT_TAP_SUM_H

// Weighted sums of texture taps (the passes of separable blurs and
// reductions) drawn by one fused loop.
//
// A fragment program of the form
//   acc = w0 * (tap a0 [+ tap b0]); acc = w1 * (tap a1 [+ tap b1]) + acc; ...
// where every tap is a read of one rectangle unit at a texture coordinate
// set of its own and every weight is one component of a kernel argument,
// is drawn without the attribute buffers of generated code: for the pixels
// of a chunk at which every tap lies inside its unit-step linear stretch
// over RGBA_8 texels, the taps are blended from the texels and summed in
// one pass (each row's texels converted once for all its taps); the other
// pixels take their taps from the span fetch. Every sample and every sum
// is computed by the operations, in the order and under the control word,
// of the span fetch and the generated code, so the pixels keep their bits.

#include <cstdint>

#include "image/compiler/ir/program.h"
#include "image/cpu/fragment_state.h"
#include "image/cpu/jit/tap_sum_switch.h"

struct fe_jit_program;
struct fe_jit_runtime;

constexpr uint32_t FE_TAP_SUM_MAX_TAPS = 24;

struct fe_jit_tap_sum {
  struct Term {
    int8_t a, b;          // taps, b = -1 for a single tap; added a + b
    bool weight_first;    // the product is weight * taps (else taps * weight)
    uint16_t local;       // kernel argument of the weight
    uint8_t component;    // and its component
  };
  uint32_t unit;
  uint32_t taps;
  uint32_t coord[FE_TAP_SUM_MAX_TAPS];  // texture coordinate set of each tap
  uint32_t terms;
  Term term[FE_TAP_SUM_MAX_TAPS];
  // The taps in the order of the generated code's attributes, the order in
  // which its attribute routine groups their lines (fe_jit_tap_sum_order).
  uint32_t order[FE_TAP_SUM_MAX_TAPS];
};

// Whether the source program is such a sum; fills out when it is.
bool fe_jit_match_tap_sum(const sl_program_struct *source, fe_jit_tap_sum *out);

// Fills the sum's order from the compiled program's attributes; false when
// they do not hold every tap once.
bool fe_jit_tap_sum_order(fe_jit_tap_sum *sum, const fe_jit_program *program);

// Draws the polygon with the program's tap sum, as the program's generated
// code would, within the bounds of the runtime record its render call has
// prepared; a section whose taps the loop does not fit goes to the
// generated code with that record.
void fe_jit_tap_sum_render(const fe_jit_program *program, const fe_fragment_state *state, int32_t vertex_count,
                           const fe_vertex *vertices, fe_jit_runtime *runtime);

#endif
