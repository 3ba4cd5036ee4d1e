// Child lists kept from one frame update to the next. A group recomputed
// only because a few of its children animate would otherwise empty and
// rebuild its whole list in pass one and read every child in pass two,
// which at large trees costs a cache miss or more per layer. Pass two sums
// up the children that take the cached path of both passes (clean ones:
// their display areas, what they report to the parent); while nothing has
// changed a handle since, the next update keeps the list as it stands,
// walks the other children alone and adds the summary in their place.
//
// A clean child's cached path does nothing the summary does not give:
// pass one re-adds the node its handle caches and stores the handle's
// flags unchanged; pass two adds the handle's bounds and the node's opaque
// area. The summary is trusted only when the list is exactly what a
// rebuild would make (one node per sublayer, in order, nothing culled or
// reordered since), the other children are leaves (they cannot reach any
// layer), and no layer was found listed twice earlier in the walk.

#include <new>

#include "render/context/context.h"
#include "render/context/handle.h"
#include "render/layers/layer.h"
#include "render/objects/array.h"
#include "server/update/depth_sort.h"
#include "server/update/passes.h"
#include "toolkit/shape.h"

namespace LV::Render {
namespace {

constexpr uint32_t kNodeFlagsFromParent = LayerNode::kGroupOpacityDisabled | LayerNode::kEdgeAADisabled;

// Handle flags under which a child's passes do more than the cached path.
constexpr uint32_t kNotClean = 0x3FFF | kPassInactive | Handle::kFlagAnimationsChanged;

// Display areas far from the limits of the integers, so that adding them
// in another order gives the same union.
bool bounds_in_range(const Bounds &b) {
  constexpr int32_t kLimit = 1 << 28;
  if (b.is_empty()) return true;
  return b.x > -kLimit && b.x < kLimit && b.y > -kLimit && b.y < kLimit && b.width < kLimit && b.height < kLimit;
}

bool is_leaf(const Layer *layer) {
  if (!layer || layer->mask() || layer->subclass(kTypeLayerHost)) return false;
  const Array *subs = layer->sublayers();
  return !subs || subs->holds_values() || subs->count() == 0;
}

// The kept children are scattered over the heap, one or more cache misses
// each at large trees. Walking a list, ask for the node a few places ahead
// and for the handle and layer of the one after next, whose node was asked
// for earlier, so that the misses overlap the work on the current child.
constexpr size_t kNodesAhead = 4, kFieldsAhead = 2;

void prefetch_node(const LayerNode *node) {
  __builtin_prefetch(node->handle);
  __builtin_prefetch(node->layer);
}

void prefetch_kept(const std::vector<LayerNode *> &list, size_t i) {
  if (i + kNodesAhead < list.size()) __builtin_prefetch(list[i + kNodesAhead]);
  if (i + kFieldsAhead < list.size()) prefetch_node(list[i + kFieldsAhead]);
}

// The same for a walk from the end of the list: i counts from the end.
void prefetch_kept_backwards(const std::vector<LayerNode *> &list, size_t i) {
  const size_t n = list.size();
  if (i + kNodesAhead < n) __builtin_prefetch(list[n - 1 - i - kNodesAhead]);
  if (i + kFieldsAhead < n) prefetch_node(list[n - 1 - i - kFieldsAhead]);
}

}  // namespace

bool reached_in_kept_list(const GlobalState &gs, const Handle *handle, const LayerNode *node) {
  const LayerNode *cached = handle->node();
  if (!cached || cached == node || !x_link_is_linked(&cached->link)) return false;
  return cached->parent && cached->parent->kept_seed == gs.seed;
}

bool keep_sublayers0(GlobalState &gs, LocalState0 &cs, Layer *layer, Handle *handle) {
  LayerNode *node = cs.node;
  KeptChildren *kept = node->kept;
  if (!kept || !(node->flags & LayerNode::kListIntact)) return false;
  if (kept->change_count != handle_change_count() || gs.mirrors || gs.foreign || any_handle_dependences()) return false;
  if (cs.instance_depth || (cs.reflection_flags & 1) || cs.hosted_context || (cs.flags_in & kPassForce)) return false;
  if (node->layer != layer || handle->layer() != layer || handle->animation_list()) return false;
  if (gs.depth >= kMaxTreeDepth || gs.nodes > kMaxNodesPerContext || kMaxNodesPerContext - gs.nodes < kept->children)
    return false;
  const Array *subs = layer->sublayers();
  if (!subs || subs->holds_values() || subs->count() != kept->children) return false;
  const uint32_t bits = (gs.current_context->context_flags() & kNodeFlagsFromParent) | (node->flags & kNodeFlagsFromParent);
  if (kept->others.size() != kept->children && bits != kept->node_flags) return false;
  for (size_t i = 0; i < kept->others.size(); ++i) {
    prefetch_kept(kept->others, i);
    const LayerNode *child = kept->others[i];
    const Handle *h = child->handle;
    if (!h || h->node() != child || child->refcount() != 2 || child->parent != node || !is_leaf(h->layer()))
      return false;
  }

  // The list stands: the other children in the order a rebuild reaches
  // them (the list holds them front-most first, the reverse of the
  // sublayers), the clean ones counted as reached.
  gs.nodes += kept->children;
  node->kept_seed = gs.seed;
  bool lost = false;
  for (size_t i = 0; i < kept->others.size(); ++i) {
    prefetch_kept_backwards(kept->others, i);
    LayerNode *child = kept->others[kept->others.size() - 1 - i];
    Handle *h = child->handle;
    if (child->clip_planes) {
      child->free_clip_planes();
      h->add_flags(kPassForce);
    }
    prepare_layer0(gs, child, h->layer(), cs, cs.flags_in & kPassForce);
    if (!child->parent) {
      x_link_remove(&child->link);
      child->unref();
      lost = true;
      continue;
    }
    child->flags = (child->flags & ~kNodeFlagsFromParent) | bits;
  }
  cs.flags_out |= kept->pass_one_report;
  if (lost) node->drop_kept();
  return true;
}

bool prepare_kept_sublayers(GlobalState &gs, LocalState &s, LayerShapes &sh) {
  LayerNode *node = s.node;
  KeptChildren *kept = node->kept;
  if (!kept || node->kept_seed != gs.seed || !(node->flags & LayerNode::kListIntact) || gs.mirrors) return false;
  if ((s.flags_in & kPassForce) || gs.depth >= kMaxTreeDepth || (sh.opaque && kept->opaque)) return false;
  // A child that reads what lies behind it puts operations on this
  // layer's list that the siblings behind it grow by: every child is
  // walked.
  if (kept->reads_background) return false;
  bool lost = false;
  for (size_t i = 0; i < kept->others.size(); ++i) {
    prefetch_kept(kept->others, i);
    LayerNode *&child = kept->others[i];
    prepare_layer(gs, s, child, s.flags_in & kPassForce, sh, &s.flags_out);
    if (!child->parent) {
      x_link_remove(&child->link);
      child->unref();
      child = nullptr;
      lost = true;
    }
    if (sh.opaque && sh.opaque->size() > kMaxOpaqueWords) {
      sh.opaque->unref();
      sh.opaque = Shape::empty();
      s.flags_in |= kPassNoOpaque;
      s.flags_out |= kPassNoOpaque;
    }
  }
  sh.bounds.Union(kept->bounds);
  s.flags_out |= kept->pass_two_report;
  if (lost) node->drop_kept();
  return true;
}

void depth_sort_kept(LayerNode *node) {
  if (!node->kept || !(node->flags & LayerNode::kSortSublayers)) {
    depth_sort_sublayers(node);
    return;
  }
  // The clean children lie flat at depth 0: when the others do too, the
  // list is in order already.
  bool flat = true;
  if (!(node->layer && node->layer->ext() && !node->layer->sorts_sublayers())) {
    for (LayerNode *child : node->kept->others) {
      update_z_range(child);
      if ((child->flags & LayerNode::kBehindViewer) || child->min_z != 0 || child->max_z != 0) flat = false;
    }
  }
  if (!flat) {
    depth_sort_sublayers(node);
    return;
  }
  node->flags &= ~uint32_t(LayerNode::kSortSublayers);
}

void sum_up_children(const GlobalState &gs, LayerNode *node) {
  if (!(node->flags & LayerNode::kListIntact) || gs.mirrors || any_handle_dependences()) {
    node->drop_kept();
    return;
  }
  KeptChildren *kept = node->kept;
  if (!kept) {
    kept = new (std::nothrow) KeptChildren;
    if (!kept) return;
    node->kept = kept;
  } else {
    *kept = KeptChildren();
  }
  bool first_clean = true;
  node->for_each_sublayer([&](LayerNode *child) {
    ++kept->children;
    const Handle *h = child->handle;
    const Layer *layer = child->layer;
    bool clean = h && layer && h->node() == child && child->refcount() == 2 && child->parent == node &&
                 h->layer() == layer && layer->handle() == h && !h->animation_list() &&
                 !(h->handle_flags() & kNotClean) && !child->clip_planes &&
                 !(child->flags & (LayerNode::kSortSublayers | LayerNode::kDepthStale | LayerNode::kBehindViewer)) &&
                 child->min_z == 0 && child->max_z == 0 && bounds_in_range(h->bounds());
    if (clean && !first_clean && (child->flags & kNodeFlagsFromParent) != kept->node_flags) clean = false;
    if (!clean) {
      kept->others.push_back(child);
      return;
    }
    if (first_clean) kept->node_flags = child->flags & kNodeFlagsFromParent;
    first_clean = false;
    const uint32_t f = h->handle_flags();
    kept->pass_one_report |= f & 0x1032040;
    kept->pass_two_report |= f & 0x802040;
    kept->reads_background |= reads_background(layer);
    kept->opaque |= child->opaque_shape && !child->opaque_shape->is_empty();
    kept->bounds.Union(h->bounds());
  });
  kept->change_count = handle_change_count();
}

}  // namespace LV::Render
