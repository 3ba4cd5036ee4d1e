// The mask of a prepared layer: its mask layer or its bounds clip.

#include <cmath>
#include <new>

#include "compositor/context/context.h"
#include "compositor/nodes/node_kinds.h"
#include "compositor/prepare/layer_image.h"
#include "compositor/primitives/rect_transforms.h"
#include "helvin/LVTransform3DFunctions.h"
#include "render/layers/layer.h"
#include "render/layers/layer_node.h"
#include "toolkit/transform3d.h"

namespace LV::OGL {

namespace {

// Decides whether a prepared layer needs a mask node and builds it. prepare_mask reads the flags
// that prepare_layer_image sets, so it has to run after it, and adds the has-mask and
// clip-to-bounds flags itself. With neither flag it returns null. Otherwise the mask node gets the
// layer's place on the destination, wrapped in a quad when the frame and parent transforms cannot
// be joined.
bool rect_is_integral(DXRect const &r) {
  return r.origin.x == std::floor(r.origin.x) && r.origin.y == std::floor(r.origin.y) &&
         r.size.width == std::floor(r.size.width) && r.size.height == std::floor(r.size.height);
}

}  // namespace

ImagingNode *prepare_mask(Context &c, Layer *l, Gstate const &P) {
  uint32_t &flags = l->flags;
  LV::Render::LayerNode *N = l->node;
  LV::Render::Layer const *R = l->layer;
  if (!(flags & (kLayerDraws | kLayerFilters | kLayerBackgroundFilters |
                 kLayerNonDefaultCompositing)))
    return nullptr;
  if (flags & kLayerMask) return nullptr;
  // The frame update found everything the layer and its sublayers touch
  // inside its bounds.
  if (R->inside_interior()) return nullptr;
  if (N->mask)
    flags |= kLayerHasMask;
  else if (!R->masks_to_bounds())
    return nullptr;
  LVTransform3D const &parent_transform = gstate_transform(P);
  // A layer may have both a mask and a bounds clip; one with a mask alone skips the bounds tests.
  if (!N->mask || R->masks_to_bounds()) {
    if (flags & (kLayerFlatten | kLayerNonDefaultCompositing | kLayerBackgroundFilters |
                 kLayerRoundedCorners)) {
      flags |= kLayerClipToBounds;
    } else {
      // Picks the matrix that could tilt the bounds: the layer's own, else the parent's, or null
      // when there is just a translation.
      LVTransform3D const *total =
          N->frame_transform ? N->frame_transform
                             : (!P.translation_only ? &parent_transform : nullptr);
      if (total && !LVTransform3DIsRectilinear(total)) {
        uint8_t const gravity = R->contents_gravity();
        // Contents resized to the bounds, or fitted inside them, cannot stick out, so on their own
        // they need no clip even when rotated.
        if ((flags & (kLayerBackground | kLayerBorder | kLayerSublayers | kLayerShadow)) ||
            ((flags & kLayerContents) && gravity != LV::Render::kGravityResize &&
             gravity != LV::Render::kGravityResizeAspect))
          flags |= kLayerClipToBounds;
      }
    }
    // Edge anti-aliasing matters here when the bounds land between pixels: an origin at 10.5
    // differs from its floor of 10 and asks for the clip.
    if (l->edge_mask() && !(flags & kLayerClipToBounds)) {
      DXRect r = R->bounds();
      if (N->frame_transform) {
        LV_DXRectApplyTransform_(&r, N->frame_transform);
      } else {
        r.origin.x += N->frame_offset[0];
        r.origin.y += N->frame_offset[1];
      }
      rect_apply_transform(r, parent_transform, P.translation_only);
      if (!rect_is_integral(r)) flags |= kLayerClipToBounds;
    }
  }
  if (!(flags & (kLayerClipToBounds | kLayerHasMask))) return nullptr;

  auto *mask = new (c) MaskNode(c, l);
  if (!mask) return nullptr;
  init_gstate(mask->gstate, nullptr);
  mask->gstate.blend_function = 3;  // source-in
  mask->gstate.culling_allowed = P.culling_allowed;
  LVTransform3D t;
  bool translation_only = false;
  bool joined = true;
  // Follows the same rules as prepare_layer_image, so that the mask lands where the layer does.
  if (N->frame_transform || std::fabs(N->frame_offset[2]) >= 0.001) {
    if (N->frame_transform)
      t = *N->frame_transform;
    else
      LVTransform3DMakeTranslation_(&t, N->frame_offset[0], N->frame_offset[1],
                                    N->frame_offset[2]);
    joined = maybe_concatenate(t, parent_transform);
  } else {
    translation_only = P.translation_only;
    t = parent_transform;
    if (P.translation_only) {
      t.m41 += N->frame_offset[0];
      t.m42 += N->frame_offset[1];
    } else {
      LVTransform3DTranslate_(&t, N->frame_offset[0], N->frame_offset[1], 0);
    }
  }
  mask->gstate.translation_only = translation_only;
  // Shares the layer's matrix when the two are equal. It is also the fallback when no copy can be
  // allocated, so the pointer is never null.
  if (LVTransform3DEqualToTransform_(&t, &l->transform)) {
    mask->gstate.transform = &l->transform;
  } else {
    void *p = c.heap_ ? x_heap_malloc(c.heap_, sizeof(LVTransform3D)) : nullptr;
    mask->gstate.transform = p ? new (p) LVTransform3D(t) : &l->transform;
  }
  if (joined) return mask;
  // The mask is then placed by the layer's own frame alone, and the quad around it applies P's
  // transform. If no quad can be made, the bare mask is returned.
  mask->gstate.culling_allowed = false;
  auto *q = new (c) QuadNode(c, l, mask);
  if (!q) return mask;
  init_gstate(q->gstate, nullptr);
  q->gstate.transform = P.transform;
  q->gstate.translation_only = P.translation_only;
  q->gstate.culling_allowed = P.culling_allowed;
  return q;
}

}  // namespace LV::OGL
