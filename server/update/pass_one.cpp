// Pass one of a frame update: maps the frame's time into every layer's
// own time, evaluates animations into presentation copies, builds or
// reuses the layer-node tree with frame transforms, enters hosted
// contexts, gathers the next time anything changes, and leaves in each
// handle what pass two must recompute.
//
// Layers whose handle reports no change take the cached path: their node
// and its whole subtree stand as the last update left them.

#include <algorithm>
#include <cmath>
#include <new>
#include <typeinfo>

#include "helvin/LVTransform3DFunctions.h"

#include "render/animation/evaluator.h"
#include "render/animation/transition.h"
#include "render/animation/timing.h"
#include "render/context/context.h"
#include "render/context/handle.h"
#include "render/layers/layer.h"
#include "render/layers/layer_host.h"
#include "render/layers/replicator_layer.h"
#include "render/objects/array.h"
#include "render/objects/color_pack.h"
#include "render/objects/filter.h"
#include "render/objects/vector.h"
#include "server/update/passes.h"
#include "server/update/update.h"
#include "toolkit/list.h"
#include "platform/libsystem/log.h"

namespace LV::Render {
namespace {

void take_spare_children(LayerNode *node, x_link *spare);

// Renews a spare node for a fresh copy; the children that it made fresh
// itself stay in its list, for its own pass to take over in turn (see
// take_spare_children), so that a copy's whole subtree of nodes is made
// over frame after frame instead of only its top.
LayerNode *renew_keeping_spares(LayerNode *spare) {
  x_link children;
  x_link_init(&children);
  take_spare_children(spare, &children);
  LayerNode *node = LayerNode::renew(spare);
  while (!x_link_is_empty(&children)) {
    x_link *c = children.next;
    x_link_remove(c);
    node->push_back(LayerNode::from_link(c));
  }
  return node;
}

// A node for the layer: the one its handle caches when nobody else holds
// it, else a new one (cached in the handle when it has none).
LayerNode *layer_node(GlobalState &gs, Layer *layer, const LocalState0 &cs) {
  if (cs.instance_depth) {
    LayerNode *node = nullptr;
    if (cs.spare_nodes && !x_link_is_empty(cs.spare_nodes)) {
      x_link *l = cs.spare_nodes->next;
      x_link_remove(l);
      node = renew_keeping_spares(LayerNode::from_link(l));
    } else {
      node = LayerNode::new_node();
    }
    if (node && (cs.reflection_flags & 2)) node->flags |= LayerNode::kReflected;
    if (node && cs.instance) node->instance_transform = new (std::nothrow) LVTransform3D(cs.instance->transform);
    return node;
  }
  Handle *handle = layer->handle();
  if (!handle) {
    LayerNode *node = LayerNode::new_node();
    if (node) node->flags |= LayerNode::kLayerProper;
    return node;
  }
  LayerNode *cached = handle->node();
  if (cached && cached->refcount() != 1) ++gs.foreign;
  if (cached && cached->refcount() == 1) {
    if (cached->clip_planes) {
      cached->free_clip_planes();
      handle->add_flags(kPassForce);
    }
    cached->ref();
    return cached;
  }
  LayerNode *node = LayerNode::new_node();
  if (!node) return nullptr;
  node->flags |= LayerNode::kLayerProper;
  if (!cached && handle->layer()) {
    node->handle = handle;
    node->ref();
    handle->set_node(node);
  }
  return node;
}

// Moves the children that the node made fresh last frame and that
// nothing but its list holds to the spare list, for this frame's fresh
// children to take over: a built-in transition's faces and the other
// copies are shown by new nodes every frame.
void take_spare_children(LayerNode *node, x_link *spare) {
  node->for_each_sublayer([&](LayerNode *child) {
    if (child->refcount() != 1 || child->handle || typeid(*child) != typeid(LayerNode)) return;
    x_link_remove(&child->link);
    x_link_insert_before(spare, &child->link);
  });
}

void release_spare_children(x_link *spare) {
  while (!x_link_is_empty(spare)) {
    x_link *l = spare->next;
    x_link_remove(l);
    LayerNode::from_link(l)->unref();
  }
}

// The version of a layer to draw. A new version of a sublayer takes the
// old one's place in its parent's installed array, but arrays that cannot
// be kept current that way (a sublayer another parent took, a layer listed
// twice) and the arrays that animations build for their copies keep older
// versions until the parent is committed again.
Layer *current(Layer *layer) {
  Handle *h = layer->handle();
  return h && h->layer() ? h->layer() : layer;
}

// Whether the sublayer's node joined the parent's list.
bool prepare_sublayer0(GlobalState &gs, LocalState0 &cs, Layer *sublayer) {
  if (!cs.transition_copies) sublayer = current(sublayer);
  if ((cs.reflection_flags & 1) && !(cs.reflection_flags & 2)) {
    // The mirrored copy first: its node goes behind the sublayer's own.
    gs.mirrors = true;
    ++cs.instance_depth;
    cs.reflection_flags |= 2;
    prepare_sublayer0(gs, cs, sublayer);
    cs.reflection_flags &= ~2;
    --cs.instance_depth;
  }
  if (gs.nodes >= kMaxNodesPerContext) {
    if (!gs.nodes_reported) x_log_warn("render update: more than %u layer nodes; the rest is not drawn\n", kMaxNodesPerContext);
    gs.nodes_reported = true;
    return false;
  }
  ++gs.nodes;
  LayerNode *node = layer_node(gs, sublayer, cs);
  if (!node) return false;
  node->parent = cs.node;
  prepare_layer0(gs, node, sublayer, cs, cs.flags_in & kPassForce);
  if (!node->parent) {
    node->unref();
    return false;
  }
  LayerNode *parent = cs.node;
  node->flags = (node->flags & ~uint32_t(0x180)) | (gs.current_context->context_flags() & 0x180) |
                (parent->flags & 0x180);
  if (x_link_is_linked(&node->link)) {
    // Still listed elsewhere (a layer shown twice): a fresh node instead.
    node->unref();
    return false;
  }
  parent->push_front(node);
  return true;
}

// Sublayers, their handles and nodes lie scattered over the heap. While a
// long list is walked, each step asks for the objects of later sublayers
// along that chain, a step nearer each time, so their cache misses overlap
// the work on the current one.
// A sublayer slot may be empty: nothing is asked for it.
void prefetch_sublayers(const Layer *layer, uint32_t i, uint32_t count) {
  if (i + 6 < count) __builtin_prefetch(layer->sublayer_at(i + 6));
  if (i + 4 < count)
    if (const Layer *ahead = layer->sublayer_at(i + 4)) __builtin_prefetch(ahead->handle());
  if (i + 2 < count)
    if (const Layer *near = layer->sublayer_at(i + 2))
      if (const Handle *h = near->handle()) {
        __builtin_prefetch(h->node());
        __builtin_prefetch(h->layer());
      }
}

void prepare_replicator(GlobalState &gs, LocalState0 &cs, ReplicatorLayer *rep);

void prepare_sublayers0(GlobalState &gs, LocalState0 &cs) {
  Layer *layer = cs.node->layer;
  if (!cs.instance) {
    if (auto *rep = static_cast<ReplicatorLayer *>(layer->subclass(kTypeReplicator))) {
      prepare_replicator(gs, cs, rep);
      return;
    }
  }
  // Only a list with one node for every sublayer, none of them mirrored,
  // can be kept for the next update.
  bool intact = !cs.instance_depth && !(cs.reflection_flags & 1) && !cs.hosted_context;
  const Array *subs = layer->sublayers();
  if (subs && !subs->holds_values()) {
    const uint32_t count = subs->count();
    for (uint32_t i = 0; i < count; ++i) {
      prefetch_sublayers(layer, i, count);
      Layer *sub = layer->sublayer_at(i);
      if (!sub || !prepare_sublayer0(gs, cs, sub)) intact = false;
    }
  } else {
    intact = false;
  }
  if (intact) cs.node->flags |= LayerNode::kListIntact;
  if (cs.hosted_context) {
    if (Layer *root = cs.hosted_context->root_layer()) {
      Context *saved = gs.current_context;
      gs.current_context = cs.hosted_context;
      prepare_sublayer0(gs, cs, root);
      gs.current_context = saved;
    }
  }
}

// A component after an offset step: held to 0-1, NaN 0.
double instance_component(double v) {
  if (!(v > 0)) return 0;
  return v < 1 ? v : 1;
}

// The replicator's sublayers once per instance, each at its own time,
// transform and colour.
void prepare_replicator(GlobalState &gs, LocalState0 &cs, ReplicatorLayer *rep) {
  Timing *timing = cs.node->layer->timing();
  const double duration = timing ? double(timing->duration()) : INFINITY;
  const double base = cs.time;
  double saved_next = cs.next_time;
  const double d = rep->instance_delay();
  // Without sublayers an instance makes nothing: one is enough.
  const Array *subs = cs.node->layer->sublayers();
  const bool empty = !subs || subs->holds_values() || subs->count() == 0;
  const int32_t count = !empty && rep->instance_count() > 1 ? rep->instance_count() : 1;
  const bool moving = cs.speed == cs.speed && cs.speed != 0;
  if (moving && d != 0 && (d > 0 || std::isfinite(duration))) {
    // When the next instance starts (or, played backwards, ends).
    double x = d > 0 ? cs.time / d : (duration - cs.time) / d;
    x = cs.speed > 0 ? std::ceil(x) : std::floor(x);
    if (x < double(rep->instance_count())) {
      const double at = d > 0 ? x * d : duration - x * d;
      if (!std::isfinite(saved_next)) saved_next = at;
      else saved_next = cs.speed > 0 ? std::min(saved_next, at) : std::max(saved_next, at);
    }
  }
  ReplicatorInstance instance;
  instance.replicator = rep;
  instance.transform = LVTransform3DIdentity;
  const float *color = rep->instance_color();
  for (int i = 0; i < 4; ++i) instance.color[i] = color[i];
  const LVTransform3D step = rep->instance_transform() ? rep->instance_transform()->transform() : LVTransform3DIdentity;
  const float *offsets = rep->color_offsets();
  cs.instance = &instance;
  ++cs.instance_depth;
  for (int32_t i = 0; i < count; ++i) {
    // Instances are nodes too: a peer's count cannot make more than the
    // update allows.
    if (gs.nodes >= kMaxNodesPerContext) break;
    instance.packed = pixel_color(instance.color, true);
    const double t = base - double(i) * d;
    if (t >= 0 && t < duration) {
      cs.time = t;
    } else if (t >= duration) {
      cs.time = timing && timing->fills_forwards() ? duration - 0.000001 : -1;
    } else {
      cs.time = timing && timing->fills_backwards() ? 0 : -1;
    }
    cs.next_time = INFINITY;
    prepare_sublayers0(gs, cs);
    if (std::isfinite(cs.next_time)) saved_next = std::min(saved_next, cs.next_time + double(i) * d);
    instance.transform = LVTransform3DConcat(step, instance.transform);
    for (int c = 0; c < 4; ++c) instance.color[c] = instance_component(instance.color[c] + offsets[c]);
    ++instance.index;
  }
  cs.time = base;
  cs.next_time = saved_next;
  cs.instance = nullptr;
}

double number_input(const Filter *f, LVAtom key, double fallback) {
  const Object *v = f->get_input(key);
  if (!v || v->type() != kTypeVector) return fallback;
  const auto *vector = static_cast<const Vector *>(v);
  return vector->count() >= 1 && std::isfinite(vector->values()[0]) ? vector->values()[0] : fallback;
}

// An enabled reflection filter among the layer's filters sets up the
// mirrored copies of its sublayers.
void find_reflection(const Layer *layer, LocalState0 &cs, LayerNode *node) {
  const Array *filters = layer->filters();
  if (!filters || filters->holds_values()) return;
  static const LVAtom reflection = LVInternAtomWithCString("reflection", true);
  static const LVAtom position_key = LVInternAtomWithCString("inputPosition", true);
  static const LVAtom color_key = LVInternAtomWithCString("inputColor", true);
  static const LVAtom clip_key = LVInternAtomWithCString("inputClip", true);
  for (uint32_t i = 0; i < filters->count(); ++i) {
    const Filter *f = TypedArray<Filter>::at(const_cast<Array *>(filters), i);
    if (!f || f->type() != kTypeFilter || f->filter_type() != reflection || !(f->flags() & Filter::kFlagEnabled))
      continue;
    cs.reflection_flags |= 1;
    cs.reflection_position = number_input(f, position_key, 0);
    cs.reflection_color = 0xFFFFFFFF;
    if (const Object *c = f->get_input(color_key); c && c->type() == kTypeVector) {
      const auto *v = static_cast<const Vector *>(c);
      if (v->count() >= 4) {
        const double rgba[4] = {v->values()[0], v->values()[1], v->values()[2], v->values()[3]};
        cs.reflection_color = pixel_color(rgba, true);
      }
    }
    if (number_input(f, clip_key, 1) != 0) {
      cs.reflection_flags |= 4;
    } else {
      cs.reflection_flags &= ~uint8_t(4);
    }
    layer->compute_reflection_plane(cs.reflection_position, cs.reflection_plane);
    node->reflection = cs.reflection_position;
  }
}

// Tells the handles that follow this one what changed.
void spread_to_dependents(Handle *handle, uint32_t report) {
  if (!(report & kPassRecompute)) return;
  for (const x_list *l = handle->dependents(); l; l = l->next) {
    auto *dependent = static_cast<Handle *>(l->data);
    dependent->add_flags(report & kPassRecompute);
    for_each_handle_upwards(dependent->parent(), [&](Handle *h) { h->add_flags(report & 0x40); });
  }
}

// The node of the old state that a Transition object shows, prepared
// like the layer's own node under the same parent; without one, the node
// keeps no transition.
void prepare_transition_node0(GlobalState &gs, LayerNode *node, LocalState0 &ps, uint32_t flags) {
  Object *t = node->transition;
  Layer *old_state = t && t->type() == kTypeTransition ? static_cast<Transition *>(t)->source() : nullptr;
  if (!old_state) {
    node->drop_transition_node();
    if (t) gs.update->release_object(node->exchange_transition(nullptr));
    return;
  }
  if (!node->transition_node) node->transition_node = LayerNode::new_node();
  LayerNode *old_node = node->transition_node;
  if (!old_node) return;
  old_node->parent = node->parent;
  // The old state is a copy drawn as it is: fresh nodes below it, and the
  // handle's animations (the transition among them) are not run on it.
  LocalState0 state = ps;
  state.transition_copies = true;
  state.old_state = true;
  ++state.instance_depth;
  prepare_layer0(gs, old_node, old_state, state, flags);
  if (state.next_time < ps.next_time) ps.next_time = state.next_time;
  ps.flags_out |= state.flags_out;
  ps.flags_in |= state.flags_in & 0x20;
  if (!old_node->parent) node->drop_transition_node();
}

}  // namespace

void update_frame_transform(LayerNode *node) {
  const LayerNode *p = node->parent;
  const Layer *pl = p ? p->layer : nullptr;
  const Layer *layer = node->layer;
  double offset[3];
  if ((node->flags & LayerNode::kLayerProper) && layer->compute_frame_offset(pl, offset)) {
    node->set_frame_transform(nullptr);
    for (int i = 0; i < 3; ++i) node->frame_offset[i] = offset[i];
  } else {
    LVTransform3D t;
    const double mirror = p ? p->reflection : 0;
    layer->compute_frame_transform(pl, &t, (node->flags & LayerNode::kReflected) ? &mirror : nullptr,
                                   node->instance_transform);
    node->set_frame_transform(&t);
  }
  const bool flipped = (p && (p->flags & LayerNode::kFlipped)) != layer->geometry_flipped();
  node->flags = (node->flags & ~uint32_t(LayerNode::kFlipped)) | (flipped ? uint32_t(LayerNode::kFlipped) : 0u);
}

void prepare_layer0(GlobalState &gs, LayerNode *node, Layer *layer, LocalState0 &ps, uint32_t flags_arg) {
  Handle *handle = layer->handle();
  if (!handle) {
    node->parent = nullptr;
    return;
  }
  // A layer reached twice in one walk (sublayer arrays from another
  // process can name a layer twice, or an ancestor of itself) is drawn
  // where it was reached first.
  if (!ps.instance_depth) {
    if (handle->visit_seed == gs.seed || reached_in_kept_list(gs, handle, node)) {
      node->parent = nullptr;
      return;
    }
    handle->visit_seed = gs.seed;
  }
  if (gs.depth >= kMaxTreeDepth) {
    if (!gs.depth_reported) x_log_warn("render update: layer tree deeper than %u levels; the rest is not drawn\n", kMaxTreeDepth);
    gs.depth_reported = true;
    node->parent = nullptr;
    return;
  }
  uint32_t flags = flags_arg | (handle->layer() == layer ? handle->handle_flags() : kPassRecompute);

  if (node->layer != layer || (flags & (0x3FF8 | Handle::kFlagAnimationsChanged))) {
    LocalState0 cs;
    cs.node = node;
    cs.flags_in = flags;
    // Timing.
    Timing *timing = layer->timing();
    TimingCell cell{timing, ps.timings};
    uint32_t iteration = 0;
    if (!timing) {
      cs.time = ps.time;
      cs.speed = ps.speed;
      cs.timings = ps.timings;
    } else {
      double t = ps.time;
      if (t < 0 || !timing->map_time(&t, &iteration)) t = -1;
      cs.time = t;
      cs.speed = timing->speed() * ps.speed;
      if ((iteration & 1) && timing->autoreverses()) cs.speed = -cs.speed;
      cs.timings = &cell;
    }
    // Activity.
    if (cs.time < 0) {
      cs.flags_out |= kPassInactive;
      if (!(flags & kPassInactive)) cs.flags_out |= 0x79;
    } else {
      if (iteration != 0 && iteration != handle->timing_iteration) {
        handle->timing_iteration = iteration;
        cs.flags_out |= kPassRecompute;
        cs.flags_in |= kPassForce;
      }
      if (flags & kPassInactive) cs.flags_out |= 0x7A;
    }
    // Animations.
    // A copy that a transition made of an older or animated state of the
    // layer shows that state: the handle's animations are not run on it.
    const bool animated = handle->animation_list() != nullptr && !ps.old_state &&
                          !(ps.transition_copies && handle->layer() != layer);
    if (timing || animated) {
      double next = INFINITY;
      cs.flags_out |= layer->is_animating(ps.time, ps.speed, cs.time, cs.speed, &next);
      if (next < ps.next_time) ps.next_time = next;
    }
    // Image providers and image queues change contents by themselves.
    prepare_contents_sources(gs, cs, layer);
    Update *update = gs.update;
    // The transition of the last frame gives way to this frame's.
    if (node->transition) update->release_object(node->exchange_transition(nullptr));
    // Set when a built-in transition made the layer drawn for the frame: its
    // layers are copies of the layer's states, drawn as they are.
    bool transition_layer = false;
    if (!animated || cs.time < 0) {
      if (node->layer != layer) {
        update->release_object(node->exchange_layer(layer));
        update_frame_transform(node);
      }
    } else {
      const int32_t before = x_list_length(handle->animation_list());
      // The layer's array follows the handle's list.
      if (handle->handle_flags() & Handle::kFlagAnimationsChanged) {
        layer->set_animations(handle->copy_animations().get());
        handle->clear_flags(Handle::kFlagAnimationsChanged);
      }
      handle->collect_animations(cs.time);
      if (x_list_length(handle->animation_list()) != before) cs.flags_out |= 0x7B;
      AnimationEvaluator evaluator(cs.time, layer, node);
      evaluator.first_pass();
      // Animations of the second pass see the frame transform of what the
      // first one made.
      auto install = [&] {
        Layer *shown = evaluator.presentation ? evaluator.presentation.get() : layer;
        if (node->layer != shown) update->release_object(node->exchange_layer(shown));
        update_frame_transform(node);
      };
      install();
      evaluator.second_pass();
      if (evaluator.flags & AnimationEvaluator::kFlagTransition) {
        Ref<Object> transition = evaluator.copy_transition();
        if (Object *old = node->exchange_transition(transition.get())) update->release_object(old);
        if (evaluator.flags & AnimationEvaluator::kFlagTransitionDone) {
          transition_layer = true;
          install();
        }
      }
      if (evaluator.flags & AnimationEvaluator::kFlagSecondPassWaits) install();
      double next = INFINITY;
      layer->is_animating(ps.time, ps.speed, cs.time, cs.speed, &next);
      if (next < ps.next_time) ps.next_time = next;
    }
    Layer *drawn = node->layer;
    node->opacity = drawn->opacity();
    prepare_transition_node0(gs, node, ps, cs.flags_in & kPassForce);
    node->color = (ps.reflection_flags & 2) ? ps.reflection_color : 0xFFFFFFFF;
    if (ps.instance && ps.instance->packed != 0xFFFFFFFF)
      node->color = node->color == 0xFFFFFFFF ? ps.instance->packed : mul_8888(node->color, ps.instance->packed);
    // Layer kinds that change by themselves are drawn again at once.
    if (LayerSubclass *kind = drawn->subclass_record()) {
      if (cs.speed != 0 && kind->update(drawn, cs.time)) {
        cs.flags_out |= 0x708;
        update->next_time = update->time;
      }
    }
    if (cs.flags_out & 0x1300) cs.flags_in |= 0x8;
    if (cs.flags_out & 0x100) cs.flags_in |= kPassForce;
    if (cs.flags_out & 0x400) cs.flags_in |= 0x20;
    if (cs.flags_out & 0x300) cs.flags_in |= 0x3;
    // Reflection: the sublayers are shown a second time, mirrored.
    cs.instance_depth = ps.instance_depth;
    cs.transition_copies = ps.transition_copies;
    if (transition_layer) {
      // The copies share handles (and sublayers) with the layer: fresh
      // nodes, each reached as often as it is shown.
      ++cs.instance_depth;
      cs.transition_copies = true;
    }
    cs.reflection_flags = ps.reflection_flags & ~uint8_t(3);
    find_reflection(drawn, cs, node);
    // A layer host shows another context's tree under itself.
    Ref<Context> hosted;
    if (auto *host = static_cast<LayerHost *>(drawn->subclass(kTypeLayerHost)))
      hosted = host->retain_hosted_context(gs.current_context);
    if (hosted) {
      hosted->lock();
      cs.hosted_context = hosted.get();
    }
    // Children: the list of the last update where it still stands, else
    // rebuilt from the current layer tree.
    cs.next_time = INFINITY;
    ++gs.depth;
    if (keep_sublayers0(gs, cs, layer, handle)) {
      node->set_mask(nullptr);
    } else {
      x_link spare;
      x_link_init(&spare);
      if (cs.instance_depth) take_spare_children(node, &spare);
      node->clear_sublayers();
      node->set_mask(nullptr);
      cs.spare_nodes = &spare;
      prepare_sublayers0(gs, cs);
      cs.spare_nodes = nullptr;
      release_spare_children(&spare);
    }
    if (Layer *mask = drawn->mask() ? current(drawn->mask()) : nullptr) {
      if (LayerNode *mask_node = layer_node(gs, mask, cs)) {
        mask_node->parent = node;
        prepare_layer0(gs, mask_node, mask, cs, cs.flags_in & kPassForce);
        if (mask_node->parent && !x_link_is_linked(&mask_node->link)) node->set_mask(mask_node);
        mask_node->parent = node;
        mask_node->unref();
      }
    }
    --gs.depth;
    if (std::isfinite(cs.next_time)) {
      if (timing) cs.next_time = timing->inverse_map_time(cs.next_time, ps.time);
      if (cs.next_time < ps.next_time) ps.next_time = cs.next_time;
    }
    if (hosted) hosted->unlock();
    // Finishing the node.
    if (node->has_sublayers()) node->flags |= LayerNode::kSortSublayers;
    if ((ps.reflection_flags & 1) && (ps.reflection_flags & 4)) {
      // A sublayer keeps what lies beyond the reflection line, its
      // mirrored copy what lies before it.
      const double sign = (ps.reflection_flags & 2) ? -1 : 1;
      const double plane[4] = {sign * ps.reflection_plane[0], sign * ps.reflection_plane[1],
                               sign * ps.reflection_plane[2], sign * ps.reflection_plane[3]};
      node->clip_node(plane);
    }
    if (cs.flags_out & kPassInactive) node->parent = nullptr;
    if (cs.flags_in & kPassForce) node->flags |= LayerNode::kDepthStale;
    if (cs.flags_in & (0x8 | 0x20)) ps.flags_in |= 0x20;
    flags = (cs.flags_in & 0xFEF8007F) | cs.flags_out;
  }
  // The area the layer covered in the previous update.
  if (flags & kPassInvalidateOld) {
    flags &= ~kPassInvalidateOld;
    if (!(ps.flags_in & kPassInvalidateOld)) gs.context->invalidate_handle_area(handle);
  }
  handle->clear_flags(~0u);
  handle->add_flags(flags);
  uint32_t report = flags;
  if (flags & kPassTimeDependent) report |= kPassDerivedTime;
  if (flags & 0xA) report |= 0x40;
  ps.flags_out |= report & 0x1032040;
  spread_to_dependents(handle, report);
}

}  // namespace LV::Render
