#ifndef HELVIN_IMAGE_CPU_JIT_TEXEL_MIX_H
#define HELVIN_IMAGE_CPU_JIT_TEXEL_MIX_H

// Weighted mixes of two texture reads (a cross-fade of two images) drawn
// by one fused loop into 8-bit destinations.
//
// A fragment program of the form
//   p = tap0 * w0; colour = tap1 * w1 + p
// (each weight one component of a kernel argument, either operand order)
// is drawn without the attribute buffers of generated code where both
// units hold texels of the destination's 8-bit four-channel format and the
// colours are written over (not composited): along a row (or a chunk of
// one) at which both reads are the texels themselves (unit steps from a
// texel centre, inside the texture), the bytes of both are read, mixed and
// written as bytes; any other chunk mixes the code's own attribute
// buffers. Every value is computed by the operations, in the order and
// under the control words, of the fetch (bytes to floats, rounding to
// nearest), the code (the products and their sum, rounding down) and the
// writer (clamp, scale, round), so the pixels keep their bytes.

#include <cstdint>

#include "image/compiler/ir/program.h"
#include "image/cpu/fragment_state.h"
#include "image/cpu/jit/texel_mix_switch.h"

struct fe_jit_program;
struct fe_jit_runtime;

struct fe_jit_texel_mix {
  struct Tap {
    uint32_t unit;       // texture unit
    uint32_t coord;      // and texture coordinate set
    uint16_t local;      // kernel argument of the weight
    uint8_t component;   // and its component
    uint32_t attribute;  // the compiled program's attribute of the read
  };
  // tap[0] is weighted first, tap[1] in the multiply-add.
  Tap tap[2];
};

// Whether the source program is such a mix; fills out (but the taps'
// attributes) when it is.
bool fe_jit_match_texel_mix(const sl_program_struct *source, fe_jit_texel_mix *out);

// Finds each tap's attribute among the compiled program's; false when
// either is not there.
bool fe_jit_texel_mix_attributes(fe_jit_texel_mix *mix, const fe_jit_program *program);

// Draws the polygon with the program's mix, as the program's generated
// code would, within the bounds of the runtime record its render call has
// prepared (whose scratch block takes the attribute buffers of chunks the
// byte loop does not fit); a render the byte loop cannot take at all
// (other formats, a composited or missing destination) runs the code.
void fe_jit_texel_mix_render(const fe_jit_program *program, const fe_fragment_state *state, int32_t vertex_count,
                             const fe_vertex *vertices, fe_jit_runtime *runtime);

#endif
