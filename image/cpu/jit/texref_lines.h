#ifndef HELVIN_IMAGE_CPU_JIT_TEXREF_LINES_H
#define HELVIN_IMAGE_CPU_JIT_TEXREF_LINES_H

// The lines along a row at which a chunk's texture references sample, and
// how the references of one rectangle texture share their fetches: lines
// that coincide up to a whole number of steps (the taps of a convolution)
// take one longer fetch, and each reference's samples then lie inside it.

#include <cstddef>
#include <cstdint>

#include "image/cpu/fragment_state.h"

namespace fe_jit {

// A texture reference's line along the current row, in texels.
struct TexLine {
  uint32_t attribute;  // position in the attribute list
  double s, t, ds, dt;
};

// The line of coordinate set `set` for the chunk whose first pixel's centre
// lies o pixels right of the row's left edge, the row being w pixels wide.
void set_line(TexLine *l, uint32_t attribute, uint32_t set, const fe_span *span, double w, double o);

// Reads count samples of the line (s, t) + i (ds, dt) into out.
using LineFetch = void (*)(void *context, uint32_t count, float *out, double s, double t, double ds, double dt);

// Fetches the lines of one rectangle texture (each n samples long) into
// consecutive stretches of buffer, which moves past them; pointers[l.attribute]
// receives where line l's samples begin.
void fetch_lines(TexLine *lines, size_t count, float **pointers, float *&buffer, uint32_t n, LineFetch fetch,
                 void *context);

}  // namespace fe_jit

#endif
