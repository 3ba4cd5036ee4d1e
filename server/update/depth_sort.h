// Depth order of sibling layers that share one 3D space: nodes behind the
// viewer are dropped, the rest sorted by depth and ordered back to front
// by occlusion tests on their projected polygons, cutting nodes by each
// other's planes where no order exists.
#pragma once

#include <cstdint>
#include <vector>

#include "render/layers/layer_node.h"

namespace LV::Render {

// Cuts one sort may make: the geometry comes from another process, and
// without a limit intersecting planes multiply the nodes.
constexpr uint32_t kMaxDepthSortCuts = 64;

// Reorders the node's sublayers when it asked for a sort (kSortSublayers),
// front-most first.
void depth_sort_sublayers(LayerNode *node);
// Recomputes min_z and max_z when the node's depth range is stale.
void update_z_range(LayerNode *node);
// The node's visible polygon in its parent's projected space: the number
// of vertices (0 when nothing is visible), written to the arrays given.
uint32_t clip_layer(const LayerNode *node, std::vector<double> *xs, std::vector<double> *ys,
                    std::vector<double> *zs);
// How many cuts the last sort on this thread made (for tests).
uint32_t last_depth_sort_cuts();

}  // namespace LV::Render
