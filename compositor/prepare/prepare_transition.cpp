// Layers in a transition: both states prepared as layers, joined by a
// combine node (the cross-fade) or a transition node.

#include "compositor/prepare/prepare_transition.h"

#include <new>

#include "compositor/context/context.h"
#include "compositor/nodes/node_kinds.h"
#include "compositor/pass/prepare_layers.h"
#include "compositor/prepare/layer_image.h"
#include "helvin/LVTransform3DFunctions.h"
#include "render/animation/transition.h"
#include "render/layers/layer_node.h"
#include "toolkit/heap.h"

namespace LV::OGL {

namespace {

// The prepared layer of one state, its graph wrapped in a cache node when
// the transition keeps that state's image.
Layer *prepare_state(Context &c, LV::Render::LayerNode *node, Layer const &parent, Gstate const &working,
                     uint32_t flags, uint32_t cache_id) {
  Layer *l = alloc_layer(c, node, parent, working);
  if (!l) return nullptr;
  l->flags = flags;
  prepare_layer_image(c, l, working);
  if (cache_id)
    if (auto *n = new (c) CacheNode(c, l, l->head, cache_id)) l->head = n;
  return l;
}

}  // namespace

Layer *prepare_transition(Context &c, LV::Render::LayerNode *node, Layer const &parent, Gstate const &g,
                          uint32_t flags) {
  auto *t = static_cast<LV::Render::Transition *>(node->transition);
  if (!t || t->type() != LV::Render::kTypeTransition || !node->transition_node || !c.heap_) return nullptr;
  // The working state lives for the frame: the nodes keep its pointers.
  void *memory = x_heap_malloc(c.heap_, sizeof(Gstate) + sizeof(LVTransform3D));
  if (!memory) return nullptr;
  auto *working = new (memory) Gstate;
  init_gstate(*working, &g);
  const bool drawn_by_node = t->callbacks() || t->filter();
  if (drawn_by_node) {
    // The transition's own drawing works in the layer's pixels.
    auto *identity = new (static_cast<char *>(memory) + sizeof(Gstate)) LVTransform3D(LVTransform3DIdentity);
    working->transform = identity;
    working->translation_only = true;
    working->culling_allowed = false;
  }
  Layer *fresh = prepare_state(c, node, parent, *working, flags, t->new_cache_id());
  if (!fresh) return nullptr;
  Layer *old = prepare_state(c, node->transition_node, parent, *working, kLayerMask, t->old_cache_id());
  if (!old) return fresh;
  ImagingNode *join = nullptr;
  if (drawn_by_node) {
    join = new (c) TransitionNode(c, fresh, old->head, fresh->head, t);
  } else {
    // The cross-fade: the old state × (1 - progress) + the new one ×
    // progress.
    join = new (c) CombineNode(c, fresh, 5, fresh->head, old->head, nullptr, t->progress());
  }
  if (!join) {
    dealloc_layer(c, old);
    return fresh;
  }
  init_gstate(join->gstate, &g);
  join->gstate.blend_function = kBlendSourceOver;
  fresh->head = join;
  old->head = nullptr;  // the join holds its graph now
  fresh->other = old;
  return fresh;
}

}  // namespace LV::OGL
