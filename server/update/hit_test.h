// Hit testing and point mapping on the node tree a frame update built:
// they answer for the tree as it was last prepared.
#pragma once

#include <cstddef>
#include <cstdint>

#include "helvin/DXGeometry.h"
#include "render/layers/layer_node.h"
#include "render/layers/node_points.h"

namespace LV::Render {

enum : uint32_t {
  kHitTestDrawnParts = 0x1,  // only backgrounds, borders and contents count
  kHitTestHidden = 0x2,      // hidden and transparent layers are hit too
};

// The node hit at p (in the node's parent's space), or null.
LayerNode *hit_test(LayerNode *node, DXPoint p, uint32_t flags);


}  // namespace LV::Render
