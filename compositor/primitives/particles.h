#ifndef HELVIN_COMPOSITOR_PRIMITIVES_PARTICLES_H
#define HELVIN_COMPOSITOR_PRIMITIVES_PARTICLES_H

// Emitter layers' particles: one textured, coloured, possibly turned quad
// per live particle, cell by cell, the sub-cells of a cell drawn for every
// particle of it. The render mode decides the order and whether particles
// add up. The simulation lives in the render tree; this only reads it,
// holding the emitter state's lock for the whole draw.

#include <cstdint>

namespace LV::Render {
class Array;
class EmitterLayer;
struct EmitterCellsState;
struct Particle;
}  // namespace LV::Render

namespace LV::OGL {

class Context;
struct Layer;

// Cell trees deeper than this are not drawn below it (logged once).
inline constexpr int kMaxParticleDrawDepth = 16;

// The layer flags of an emitter: keep depth when it preserves depth;
// subclass content while it has live particles, drawn into a group of
// its own where particles must add up among themselves or the group's
// opacity applies.
void prepare_emitter(Context &c, Layer *layer, LV::Render::EmitterLayer *emitter);
// Draws the layer's particles under the emitter state's lock.
void render_emitter(Context &c, Layer const *layer, LV::Render::EmitterLayer *emitter);
// One level of cells over their particle state (the caller holds the
// state's lock); sub-cells recurse.
void render_emitter_cells(Context &c, LV::Render::EmitterLayer *emitter, LV::Render::Array *cells,
                          LV::Render::EmitterCellsState const *state);

// The spin angle brought into [-pi, pi] (angles inside it are kept).
float reduce_spin(float angle);
// Sine and cosine of an angle in [-pi, pi] by short polynomials.
void spin_sin_cos(float angle, float *sin_out, float *cos_out);
// A particle's colour as packed premultiplied bytes (red lowest): each
// component clamped to 0..1 (not a number as 0), red, green and blue times
// alpha.
uint32_t particle_color(float const rgba[4]);
// The float as an unsigned key of the same order.
uint32_t particle_sort_key(float f);
// Bytes of the sort items and their scratch space for count particles;
// false when the size does not fit.
bool particle_sort_bytes(uint64_t count, uint64_t *bytes);

}  // namespace LV::OGL

#endif
