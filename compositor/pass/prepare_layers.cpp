// Prepared layers: making the records of a pass and completing each
// layer's imaging-node graph above what its image preparation built.

#include "compositor/pass/prepare_layers.h"

#include "compositor/prepare/prepare_transition.h"

#include <new>

#include "compositor/context/context.h"
#include "compositor/nodes/node_kinds.h"
#include "compositor/prepare/layer_image.h"
#include "helvin/LVTransform3DFunctions.h"
#include "render/context/handle.h"
#include "render/layers/layer.h"
#include "render/layers/layer_node.h"
#include "toolkit/shape.h"

namespace LV::OGL {

namespace {

// Bit of the context's feature flags that turns edge anti-aliasing off for all layers.
constexpr uint32_t kFeatureNoEdgeAA = 0x8;

// Overlays the storage of a destroyed Layer while it waits on the context's free list.
struct FreeLayer {
  FreeLayer *next;
};

// Clip planes of the node in the space the head draws in: each plane of
// the parent's space through the inverse transpose of the parent's
// transform, then with its z term folded away along the content's depth.
void push_node_planes(Context &c, Layer *l, Gstate const &g, Gstate const &content) {
  // A missing transform counts as the identity. If either transform has no inverse, the head's
  // planes stay as they are.
  LVTransform3D const &P = g.transform ? *g.transform : LVTransform3DIdentity;
  LVTransform3D const &C = content.transform ? *content.transform : LVTransform3DIdentity;
  LVTransform3D pi, ci;
  if (!LVTransform3DInvert_(&pi, &P) || !LVTransform3DInvert_(&ci, &C)) return;
  double const m[4][4] = {{pi.m11, pi.m12, pi.m13, pi.m14},
                          {pi.m21, pi.m22, pi.m23, pi.m24},
                          {pi.m31, pi.m32, pi.m33, pi.m34},
                          {pi.m41, pi.m42, pi.m43, pi.m44}};
  // Existing planes become the shared tail of the new chain and are not modified.
  ClipPlane const *head = l->head->gstate.clip_planes;
  // Newest first in the node: walk them in chain order, each pushed in
  // front of the planes before it.
  for (LV::Render::ClipPlane const *p = l->node->clip_planes; p; p = p->next) {
    double v[4];
    // For a parent moved by 10 along x, the inverse has m41 = -10, so the plane (1, 0, 0, 0)
    // becomes (1, 0, 0, -10): the boundary moves from x = 0 to x = 10.
    for (int j = 0; j < 4; j++)
      v[j] = p->plane[0] * m[j][0] + p->plane[1] * m[j][1] + p->plane[2] * m[j][2] +
             p->plane[3] * m[j][3];
    // Points of the content have z = 0 in its own space, so the third column of ci gives 0 for
    // them. Adding a multiple of that column leaves the plane's value on the content unchanged,
    // and this t is the multiple that cancels the z term.
    double const t = ci.m33 != 0 ? -v[2] / ci.m33 : 0;
    void *mem = c.heap_ ? x_heap_malloc(c.heap_, sizeof(ClipPlane)) : nullptr;
    if (!mem) return;
    auto *cp = new (mem) ClipPlane;
    cp->a = float(v[0] + t * ci.m13);
    cp->b = float(v[1] + t * ci.m23);
    cp->c = 0;
    cp->d = float(v[3] + t * ci.m43);
    cp->next = head;
    // Length of the chain from this plane on, inherited planes included.
    cp->count = head ? head->count + 1 : 1;
    head = cp;
  }
  // Installed only once every plane is made, so a failed allocation above leaves the head with its
  // earlier chain.
  l->head->gstate.clip_planes = head;
}

}  // namespace

Layer *alloc_layer(Context &c, LV::Render::LayerNode *node, Layer const &parent,
                   Gstate const &g) {
  // Reuses a freed record before asking the heap. The placement new below restores all defaults
  // either way.
  void *mem = c.layer_free_;
  if (mem)
    c.layer_free_ = static_cast<FreeLayer *>(mem)->next;
  else
    mem = c.heap_ ? x_heap_malloc(c.heap_, sizeof(Layer)) : nullptr;
  if (!mem) return nullptr;
  auto *l = new (mem) Layer;
  l->parent = &parent;
  l->node = node;
  l->layer = node->layer;
  bool const no_aa = (node->flags & LV::Render::LayerNode::kEdgeAADisabled) ||
                     (c.feature_flags() & kFeatureNoEdgeAA);
  // Both values carry blend function 2 in the high bits; the low bits switch all four edges off or
  // on.
  l->edge_blend = no_aa ? 0x20 : 0x2f;
  auto *head = new (c) LayerNode(c, l);
  if (!head) {
    dealloc_layer(c, l);
    return nullptr;
  }
  head->gstate.color_gradient = g.color_gradient;
  head->gstate.color = g.color;
  head->gstate.brightness = 255;
  head->gstate.blend_function = kBlendSourceOver;
  head->gstate.culling_allowed = g.culling_allowed;
  l->head = head;
  return l;
}

// Also frees the old appearance held in other, recursively. The free-list link overwrites the
// record, so a caller walking a list must read next first.
void dealloc_layer(Context &c, Layer *l) {
  ImagingNode::release(l->head);
  ImagingNode::release(l->backdrop);
  if (l->other) dealloc_layer(c, l->other);
  if (l->clip) l->clip->unref();
  l->~Layer();
  // Only after the destructor may the storage be reused for the link.
  auto *f = reinterpret_cast<FreeLayer *>(l);
  f->next = static_cast<FreeLayer *>(c.layer_free_);
  c.layer_free_ = f;
}

Layer *prepare_layers(Context &c, Layer const &parent, x_link const &nodes, Gstate const &g) {
  Layer *list = nullptr;
  // Walks from the tail and prepends, which keeps the order: for A, B, C it visits C, B, A and
  // returns A, B, C. An empty list ends at once, since its prev is the list head itself.
  for (x_link *at = nodes.prev; at != &nodes; at = at->prev) {
    Layer *l = prepare_layer(c, LV::Render::LayerNode::from_link(at), parent, g, 0);
    if (!l) continue;
    l->next = list;
    list = l;
  }
  return list;
}

Layer *prepare_layer(Context &c, LV::Render::LayerNode *node, Layer const &parent,
                     Gstate const &g, uint32_t flags) {
  if (!node || !node->layer) return nullptr;
  if (node->handle && (node->handle->bounds().width == 0 || node->handle->bounds().height == 0))
    return nullptr;
  // A layer in a transition is drawn by the transition's own graph over
  // both its states; the old state itself is prepared as a mask layer.
  Layer *l = nullptr;
  // State of the layer's own content. It supplies the transform for the clip planes and the state
  // copied to a surface node, even after other nodes have become the head.
  Gstate *content = nullptr;
  if (node->transition && node->transition_node && !(flags & kLayerMask)) {
    l = prepare_transition(c, node, parent, g, flags);
    if (l) content = &l->head->gstate;
  }
  // Also reached when prepare_transition returns null; the layer is then prepared like an ordinary
  // one.
  if (!l) {
    l = alloc_layer(c, node, parent, g);
    if (!l) return nullptr;
    l->flags = flags;
    content = prepare_layer_image(c, l, g);
  }
  bool replaces_destination = false;
  if (!(l->flags & kLayerMask)) {
    ImagingNode *mask = prepare_mask(c, l, g);
    // The mask's reference passes to the node that uses it; if none does, it is released below.
    bool mask_used = false;
    uint32_t const backdrop_bits = kLayerBackgroundFilters | kLayerFilterCompositing;
    // Multiplying by the mask is enough while the layer only affects pixels it covers. Unbounded
    // compositing also changes the destination where the layer is empty, so with a mask it needs
    // the backdrop path.
    if (!(l->flags & backdrop_bits) && (!mask || !(l->flags & kLayerUnboundedCompositing))) {
      if (mask) {
        if (auto *n = new (c) CombineNode(c, l, 3, l->head, mask)) {
          init_gstate(n->gstate, nullptr);
          n->gstate.clip_planes = nullptr;
          l->head = n;
          mask_used = true;
        }
      }
      // Set after the mask step, so it lands on whichever node is now the head.
      l->head->gstate.blend_function = l->blend_function();
    } else {
      // The graph reads the destination under the layer and writes it
      // back whole.
      replaces_destination = true;
      auto *backdrop = new (c) BackdropNode(c, l);
      if (backdrop) {
        init_gstate(backdrop->gstate, &g);
        l->backdrop = backdrop;
        backdrop->retain();  // the chain's reference
        ImagingNode *chain = backdrop;
        // Each filter node takes the chain so far as its input. If a node cannot be allocated,
        // that filter is skipped and the chain continues from the previous one.
        for (Filter *item = l->background_filters; item; item = item->next) {
          if (auto *f = new (c) FilterNode(c, l, chain, item)) {
            init_gstate(f->gstate, &g);
            chain = f;
          }
        }
        ImagingNode *head = nullptr;
        if (l->flags & kLayerFilterCompositing) {
          LV::Render::LayerExt const *E = l->layer->ext();
          head = new (c) CompositeNode(c, l, l->head, chain,
                                       E ? E->compositing_filter.get() : nullptr);
          if (head) init_gstate(head->gstate, &g);
        } else {
          head = new (c) BlendNode(c, l, chain, l->head);
          if (head) {
            init_gstate(head->gstate, &g);
            // Here the blend function tells the node how to mix its two inputs, the filtered
            // backdrop and the layer.
            head->gstate.blend_function = l->blend_function();
          }
        }
        if (head) l->head = head;
        if (mask && head) {
          // Function 6 mixes by the mask's alpha between the result and the untouched backdrop:
          // 0.25 gives a quarter of the result and three quarters of the destination. The backdrop
          // becomes an input a second time and so needs another reference, dropped again if the
          // node cannot be made.
          backdrop->retain();
          if (auto *n = new (c) CombineNode(c, l, 6, l->head, backdrop, mask)) {
            init_gstate(n->gstate, nullptr);
            n->gstate.clip_planes = nullptr;
            l->head = n;
            mask_used = true;
          } else {
            ImagingNode::release(backdrop);
          }
        }
      }
    }
    if (mask && !mask_used) ImagingNode::release(mask);
  }
  // Waits until the graph is complete, because every replacement above brings a new head with its
  // own state.
  l->head->gstate.clip_planes = g.clip_planes;
  bool const clipped = node->clip_planes || g.clip_planes;
  if (l->head->needs_surface(clipped)) {
    if (auto *n = new (c) CombineNode(c, l, 1, l->head)) {
      copy_gstate(n->gstate, *content);
      n->gstate.blend_function = kBlendCopy;
      n->gstate.color = 0xffffffff;
      // A graph that already contains the destination is copied over it; blending it again would
      // apply the destination twice.
      if (!replaces_destination) n->gstate.blend_function = l->blend_function();
      l->head = n;
    }
  }
  // Comes last so that the planes land on the final head, in front of those inherited from g.
  if (node->clip_planes) push_node_planes(c, l, g, *content);
  return l;
}

}  // namespace LV::OGL
