#ifndef HELVIN_COMPOSITOR_PRIMITIVES_VERTEX_STEPS_H
#define HELVIN_COMPOSITOR_PRIMITIVES_VERTEX_STEPS_H

// Per-vertex steps shared by the emitters and the primitive clipper.

#include "compositor/context/vertex.h"
#include "helvin/LVTransform3D.h"

namespace LV::OGL {

class Context;

// Adds (m41, m42, m43, 0) when translation_only, else maps every position
// through m as a homogeneous point.
void transform_vertices(Vertex *v, unsigned count, LVTransform3D const &m, bool translation_only);

// Every vertex takes the pending colour, or its colour from the Gstate's
// colour gradient at the vertex's place under m.
void color_vertices(Context &c, Vertex *v, unsigned count, LVTransform3D const &m);

// Pushes each destination vertex one device pixel away from its source
// vertex, moving both texture pairs in proportion. A destination that
// coincides with its source stays where it is.
void aa_adjust_vertices(Vertex *dst, Vertex const *src, long stride_bytes, unsigned long count);

}  // namespace LV::OGL

#endif
