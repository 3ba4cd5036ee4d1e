// Hit testing and point mapping through the nodes' frame transforms.

#include "server/update/hit_test.h"

#include "helvin/LVPointRect.h"
#include "helvin/LVTransform3DFunctions.h"
#include "platform/dizuzi/geometry.h"
#include "render/images/image_texture.h"
#include "render/layers/layer.h"
#include "server/update/passes.h"
#include "toolkit/point_rect.h"

namespace LV::Render {
namespace {

// Maps a point down the node tree, from each parent's space into the child's own, and returns the
// front-most node it hits. hit_test recurses with the already mapped point, so sublayers and masks
// receive it in the space of the node that holds them. The shape checks go through in_round_rect,
// where a radius of 0 stands for the plain rectangle.
bool in_round_rect(const DXRect &r, DXPoint p, double radius) { return LV_DXRoundRectContainsPoint(&r, &p, radius); }

// p in the layer's own coordinates: false when it maps nowhere.
bool to_layer(const LayerNode *node, DXPoint *p) {
  if (!node->frame_transform) {
    p->x -= node->frame_offset[0];
    p->y -= node->frame_offset[1];
    return true;
  }
  if (!transform_is_finite(*node->frame_transform)) return false;
  LVTransform3D inverse;
  if (!LVTransform3DInvert_(&inverse, node->frame_transform)) return false;
  LV_DXPointUnapplyInverseTransform_(p, &inverse);
  return true;
}

bool hits_drawn_parts(const Layer *l, const DXRect &R, DXPoint p) {
  const double r = l->corner_radius();
  if ((l->background_color() != 0 || l->background_pattern()) && in_round_rect(R, p, r)) return true;
  const double w = l->border_width();
  // The border is a ring: inside the outer outline and outside the inset one, whose radius shrinks
  // by the width down to 0 (radius 8 and width 3 give 5; radius 2 and width 3 give 0).
  if (l->border_color() != 0 && w > 0 && in_round_rect(R, p, r) &&
      !in_round_rect(DXRectInset(R, w, w), p, r - w > 0 ? r - w : 0))
    return true;
  if (Object *contents = l->contents()) {
    if (!l->ext() || l->contents_gravity() == kGravityResize) {
      if (in_round_rect(R, p, 0)) return true;
    } else if (Texture *t = contents->texture_cast()) {
      DXAffineTransform placement;
      l->layer_contents_transform(DXSize{double(t->width()), double(t->height())}, &placement);
      LVTransform3D m;
      LVTransform3DMakeAffineTransform_(&m, &placement);
      DXRect shown = DXRectMake(0, 0, t->width(), t->height());
      LV_DXRectApplyTransform_(&shown, &m);
      if (in_round_rect(shown, p, 0)) return true;
    }
  }
  return false;
}

}  // namespace

LayerNode *hit_test(LayerNode *node, DXPoint p, uint32_t flags) {
  if (!node || !node->layer) return nullptr;
  const Layer *l = node->layer;
  if (!(flags & kHitTestHidden) && (l->hidden() || !(l->opacity() > 0))) return nullptr;
  if (!to_layer(node, &p)) return nullptr;
  const DXRect R = l->bounds();
  if (!rect_is_finite(R)) return nullptr;
  if (l->masks_to_bounds() && !in_round_rect(R, p, l->corner_radius())) return nullptr;
  if (node->mask && !hit_test(node->mask, p, flags)) return nullptr;
  // Siblings are held front-most first, so the first hit wins; the node itself is tried after them
  // because they are drawn over it.
  for (x_link *s = node->sublayers.next; s != &node->sublayers; s = s->next) {
    LayerNode *sub = LayerNode::from_link(s);
    if (sub->layer && sub->layer->handle())
      if (LayerNode *hit = hit_test(sub, p, flags)) return hit;
  }
  const bool inside = in_round_rect(R, p, 0);
  if (!(flags & kHitTestDrawnParts) && inside) return node;
  // Also reached for a point outside the bounds: contents placed beyond them can still be hit when
  // the layer does not mask to its bounds.
  if (hits_drawn_parts(l, R, p)) return node;
  return nullptr;
}

}  // namespace LV::Render
