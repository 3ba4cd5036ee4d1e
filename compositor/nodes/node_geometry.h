#ifndef HELVIN_COMPOSITOR_NODES_NODE_GEOMETRY_H
#define HELVIN_COMPOSITOR_NODES_NODE_GEOMETRY_H

// Regions between device space and a node's layer space.

#include "compositor/context/gstate.h"
#include "helvin/DXGeometry.h"
#include "toolkit/bounds.h"

namespace LV::OGL {

// A layer-space rectangle through g's transform, rounded out.
LV::Bounds bounds_to_device(DXRect r, Gstate const &g);
// Device bounds taken into g's layer space (the empty and infinite bounds
// stay as they are).
DXRect bounds_to_layer(LV::Bounds const &b, Gstate const &g);

}  // namespace LV::OGL

#endif
