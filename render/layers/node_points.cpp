// Point mapping through the nodes' frame transforms.

#include "render/layers/node_points.h"

#include "helvin/LVPointRect.h"
#include "helvin/LVTransform3DFunctions.h"
#include "render/layers/layer_node.h"
#include "toolkit/point_rect.h"

namespace LV::Render {
namespace {

// The product of the frame transforms from node up to (not including)
// the ancestor: node's space into the ancestor's.
LVTransform3D chain_to(LayerNode *node, LayerNode *ancestor) {
  LVTransform3D t = LVTransform3DIdentity;
  for (LayerNode *n = node; n && n != ancestor; n = n->parent) {
    if (!n->frame_transform) {
      LVTransform3DTranslateRight_(&t, n->frame_offset[0], n->frame_offset[1], n->frame_offset[2]);
    } else {
      LVTransform3D next;
      LVTransform3DConcat_(&next, &t, n->frame_transform);
      t = next;
    }
  }
  return t;
}

}  // namespace

void MapPoints::map(LayerNode *from, LayerNode *to) {
  if (from == to || !points) return;
  LayerNode *a = from ? from->shared_ancestor(to) : nullptr;
  // Up from from's space into the ancestor's, then down into to's through
  // the inverse of to's chain.
  const LVTransform3D up = chain_to(from, a);
  for (size_t i = 0; i < count; ++i) LV_DXPointApplyTransform_(&points[i], &up);
  const LVTransform3D down = chain_to(to, a);
  LVTransform3D inverse;
  if (!LVTransform3DInvert_(&inverse, &down)) return;
  for (size_t i = 0; i < count; ++i) LV_DXPointUnapplyInverseTransform_(&points[i], &inverse);
}

}  // namespace LV::Render
