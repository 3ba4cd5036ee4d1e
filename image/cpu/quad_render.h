#ifndef HELVIN_IMAGE_CPU_QUAD_RENDER_H
#define HELVIN_IMAGE_CPU_QUAD_RENDER_H

// Drawing one quad on the CPU: clipping it to the destination rectangle,
// cutting it into horizontal bands of rows (two per processor) and running
// the program's renderer on each band, on the process's work queue and the
// calling thread together, never on more threads at once than the
// processor count the quad is drawn with.

#include <cstdint>

#include "image/cpu/fragment_state.h"

// Draws the quad (four vertices) with a CPU program (null: texture unit 0 is
// copied). bounds, when given, receives the bounds of the clipped quad. The
// bound units get their size from their bitmaps and the state's mode; the
// caller returns when every band is drawn, and the destination is marked
// dirty.
void fe_fragment_render_quad(const fe_vertex vertices[4], const void *program,
                             fe_fragment_state *state, double bounds[4]);
// The same for a given processor count (fe_fragment_render_quad takes the
// process's, fe_system_processor_count).
void fe_fragment_render_quad_on(const fe_vertex vertices[4], const void *program,
                                fe_fragment_state *state, double bounds[4], int32_t processors);

// The bands of a clipped polygon spanning range rows: their height and count
// for a mode and a processor count (one band: drawn without jobs).
struct fe_fragment_bands {
  float height;
  int32_t count;
};
fe_fragment_bands fe_fragment_band_split(float range, uint32_t mode, int32_t processors);

// One band of a quad: the whole clipped polygon and a copy of the fragment
// state whose band rows say which rows the band draws.
struct fe_fragment_band_job {
  fe_fragment_render_fn render;
  const void *program;
  fe_fragment_state state;
  int32_t vertex_count;
  const fe_vertex *vertices;
};
// Draws the band's rows (nothing when it has none).
void fe_fragment_thread(fe_fragment_band_job *job);

#endif
