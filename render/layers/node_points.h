// Points mapped between the spaces of two nodes of a frame update's node
// tree, through their nearest shared ancestor.
#pragma once

#include <cstddef>

#include "helvin/DXGeometry.h"

namespace LV::Render {

class LayerNode;

// Points moved in place from one node's space into another's: up from
// the source through each node's frame transform, down to the destination
// through the inverse of its chain.
struct MapPoints {
  size_t count;
  DXPoint *points;
  void map(LayerNode *from, LayerNode *to);
};

}  // namespace LV::Render
