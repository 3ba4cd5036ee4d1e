// Occlusion culling and drawing of the prepared layers of a pass.

#include "compositor/context/context.h"
#include "compositor/nodes/node_kinds.h"
#include "compositor/pass/prepare_layers.h"
#include "compositor/pass/prepared_layer.h"
#include "helvin/LVPointRect.h"
#include "render/context/handle.h"
#include "render/layers/layer.h"
#include "render/layers/layer_node.h"
#include "toolkit/shape.h"

namespace LV::OGL {

namespace {

// Two walks over a layer list that arrives front to back. The first carries the region still
// visible, narrows each layer's clip to it, frees layers with nothing left to show and takes
// opaque shapes out of the region for the layers behind. Survivors are pushed onto a second list,
// which reverses their order. The second walk goes over that list back to front, renders each head
// node and frees the layer. Each surviving layer owns its clip reference, while its head's Gstate
// borrows the same pointer until rendering is done.
constexpr uint32_t kDebugNoOcclusionCulling = 0x800;
constexpr uint32_t kFeatureRectangularClip = 0x10;
constexpr uint32_t kHandleCullingStopped = 0x200000;
constexpr uint32_t kDebugColorOffscreen = 0x20000;
constexpr uint32_t kOffscreenTint = 0x80800080;
// Occlusion culling stops once the visible region needs more words.
constexpr int32_t kMaxVisibleWords = 64;

// Owns one reference to a shape (or borrows an uncounted one).
class ShapeRef {
 public:
  explicit ShapeRef(LV::Shape *s = nullptr) : s_(s) {}
  ~ShapeRef() { reset(nullptr); }
  ShapeRef(ShapeRef const &) = delete;
  ShapeRef &operator=(ShapeRef const &) = delete;
  // Takes over the caller's reference without adding one. An argument computed from the held
  // shape, such as its intersection, is evaluated before the old reference is dropped.
  void reset(LV::Shape *s) {
    if (s_) s_->unref();
    s_ = s;
  }
  LV::Shape *get() const { return s_; }
  LV::Shape *take() {
    LV::Shape *s = s_;
    s_ = nullptr;
    return s;
  }

 private:
  LV::Shape *s_;
};

LV::Shape *boxed(LV::Shape const *s) {
  LV::Bounds b;
  s->get_bounds(b);
  return LV::Shape::new_shape(b);
}

}  // namespace

void render_layers(Context &c, Layer *list, Gstate const &g) {
  bool culling = g.culling_allowed && !(c.debug_flags_ & kDebugNoOcclusionCulling);
  bool const rect_clip = (c.feature_flags_ & kFeatureRectangularClip) != 0;
  // Without a clip the region starts empty, so every layer is freed undrawn.
  ShapeRef visible(g.clip ? g.clip->ref() : LV::Shape::empty());
  Layer *draw = nullptr;

  for (Layer *l = list, *next; l; l = next) {
    next = l->next;
    l->next = nullptr;
    if (!visible.get() || visible.get()->is_empty()) {
      dealloc_layer(c, l);
      continue;
    }
    ShapeRef clip(visible.get()->ref());
    LV::Render::Handle const *h = l->node ? l->node->handle : nullptr;
    // Tests g.culling_allowed, not the local culling: the debug flag and the word limit stop only
    // the subtraction of opaque shapes, not this test against the handle's bounds.
    if (g.culling_allowed && h) {
      if (rect_clip) {
        // With rectangular clipping the clip is kept whole or dropped, so it never takes on the
        // outline of the bounds.
        if (!clip.get()->intersects(h->bounds())) clip.reset(nullptr);
      } else {
        clip.reset(clip.get()->intersect(h->bounds()));
      }
      if (!clip.get() || clip.get()->is_empty()) {
        dealloc_layer(c, l);
        continue;
      }
    }
    if (l->layer && l->layer->masks_to_bounds() && l->node) {
      DXRect r = l->layer->bounds();
      // The layer's bounds go through its own frame transform or offset first, then through the
      // pass's transform, to meet the clip in the same space.
      if (l->node->frame_transform) {
        LV_DXRectApplyTransform_(&r, l->node->frame_transform);
      } else {
        r.origin.x += l->node->frame_offset[0];
        r.origin.y += l->node->frame_offset[1];
      }
      if (g.transform) {
        if (g.translation_only) {
          r.origin.x += g.transform->m41;
          r.origin.y += g.transform->m42;
        } else {
          LV_DXRectApplyTransform_(&r, g.transform);
        }
      }
      clip.reset(clip.get()->intersect(LV::Bounds(r)));
      if (!clip.get() || clip.get()->is_empty()) {
        dealloc_layer(c, l);
        continue;
      }
    }
    LV::Bounds box;
    clip.get()->get_bounds(box);
    if (l->head) {
      l->head->set_roi(box);
      l->head->gstate.clip = clip.get();
    }
    if (next) {
      if ((l->flags & (kLayerBackgroundFilters | kLayerFilterCompositing)) && l->backdrop &&
          l->backdrop->gstate.clip) {
        // The layers behind stay visible where the backdrop reads them.
        LV::Bounds bb;
        l->backdrop->gstate.clip->get_bounds(bb);
        visible.reset(visible.get()->Union(bb));
      } else if (culling && !(l->flags & kLayerNonDefaultCompositing) && l->node &&
                 l->node->opaque_shape && l->node->opaque_shape->intersects(visible.get())) {
        // A visible region of 100x100 less an opaque left half leaves 50x100, and a later layer
        // lying wholly in the left half is freed. A null result leaves the region as it was, which
        // only culls less.
        ShapeRef d(visible.get()->subtract(l->node->opaque_shape));
        // The oversized result is discarded and the region before the subtraction stays in use;
        // the layers behind are still clipped to it.
        if (d.get() && d.get()->size() > kMaxVisibleWords) {
          culling = false;
          if (l->node->handle) l->node->handle->add_flags(kHandleCullingStopped);
        } else if (d.get()) {
          visible.reset(d.take());
        }
      }
      // Taking a 50x50 corner from 100x100 leaves an L, which is boxed back to 100x100: some
      // hidden area is drawn again, but the clip stays one rectangle.
      if (rect_clip && visible.get() && !visible.get()->is_empty() && !visible.get()->is_rect())
        visible.reset(boxed(visible.get()));
    }
    if (l->clip) l->clip->unref();
    l->clip = clip.take();
    l->next = draw;
    draw = l;
  }

  // Back to front.
  for (Layer *l = draw, *next; l; l = next) {
    next = l->next;
    if (l->head) {
      if ((c.debug_flags_ & kDebugColorOffscreen) && !l->head->leaf_node_p())
        l->head->debug_tint = kOffscreenTint;
      auto *backdrop = static_cast<BackdropNode *>(l->backdrop);
      // The layers behind are already drawn into the top surface, so the backdrop node reads from
      // it. It is made current first, and the pointer is lent for this one render call.
      if (backdrop) {
        if (c.surface_top_ != c.surface_set_) {
          c.set_surface(c.surface_top_);
          c.surface_set_ = c.surface_top_;
        }
        backdrop->surface = c.surface_top_;
      }
      l->head->render(nullptr);
      if (backdrop) backdrop->surface = nullptr;
      // The Gstate holds no reference of its own, so the pointer is cleared before the layer that
      // owns the clip is freed.
      l->head->gstate.clip = nullptr;
    }
    dealloc_layer(c, l);
  }
}

}  // namespace LV::OGL
