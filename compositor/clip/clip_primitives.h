#ifndef HELVIN_COMPOSITOR_CLIP_CLIP_PRIMITIVES_H
#define HELVIN_COMPOSITOR_CLIP_CLIP_PRIMITIVES_H

// Clipping of primitives against clip planes and a scissor rectangle on the
// CPU, for destinations that cannot clip themselves.

#include <cstdint>

#include "compositor/context/vertex.h"
#include "helvin/LVTransform3D.h"
#include "toolkit/bounds.h"

namespace LV::OGL {

using TriangleSink = void (*)(Vertex *vertices, unsigned count, void *info);

// Clips each primitive (quads, triangles or a strip; count indices, or
// vertices when indices is null) as a convex polygon against the scissor's
// four planes and then planes, in list order, after mapping it by transform
// when one is given. The surviving polygons reach sink as unindexed
// triangles fanned around their last vertex, in batches of at most
// capacity vertices (a 256-vertex local batch when batch is null).
void clip_primitives(PrimitiveMode mode, unsigned count, uint16_t const *indices,
                     Vertex const *vertices, LV::Bounds const *scissor, ClipPlane const *planes,
                     LVTransform3D const *transform, bool translation_only, Vertex *batch,
                     unsigned capacity, TriangleSink sink, void *info);

}  // namespace LV::OGL

#endif
