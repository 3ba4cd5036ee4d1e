// The two evaluation passes over a layer's animation array.

#include "render/animation/evaluator.h"

#include <cmath>

#include "render/animation/animation.h"
#include "render/animation/transition_animation.h"
#include "render/context/handle.h"
#include "render/layers/layer_node.h"
#include "render/objects/array.h"

namespace LV::Render {
namespace {

// The handle keeps its animations ordered by begin time, then by the
// order they were added; the layer's array holds that list reversed.
// Calls f on each enabled animation in the handle's order.
template <class F>
void for_each_enabled(const Layer *layer, F f) {
  const Array *list = layer ? layer->animations() : nullptr;
  if (!list || list->holds_values()) return;
  for (uint32_t i = list->count(); i-- > 0;) {
    Object *object = list->object_at(i);
    if (!object || !is_animation_type(object->type())) continue;
    auto *animation = static_cast<Animation *>(object);
    if (animation->flags() & Animation::kFlagEnabled) f(animation);
  }
}

// Whether nothing holds the result a built-in transition made for the
// node last frame, nor its faces, but the transition that keeps it, the
// node that shows it and the node's children that show the faces: then
// it may be made over in place for this frame, as the node is about to
// show this frame's result anyway and its children are made afresh.
bool kept_result_is_free(const Layer *result, LayerNode *node) {
  const bool shown = node && node->layer == result;
  if (result->refcount() != 1u + shown) return false;
  const Array *faces = result->sublayers();
  if (!faces) return true;
  if (faces->refcount() != 1 || faces->holds_values()) return false;
  for (uint32_t i = 0; i < faces->count(); ++i) {
    const Layer *face = result->sublayer_at(i);
    if (!face) return false;
    uint32_t holders = 1;
    if (shown) node->for_each_sublayer([&](LayerNode *child) { holders += child->layer == face; });
    if (face->refcount() != holders) return false;
  }
  return true;
}

}  // namespace

Layer *AnimationEvaluator::presentation_layer() {
  if (presentation || !layer) return presentation.get();
  // The copy the node showed last frame is made over again in place when
  // nothing else holds it: no allocation, and no reference traffic to the
  // objects it shares with the model layer.
  Layer *shown = node ? node->layer : nullptr;
  if (shown && shown != layer && shown->refcount() == 1 && shown->handle() && shown->handle() == layer->handle() &&
      !shown->animations()) {
    Ref<Layer> reused(shown);
    if (reused->refresh_copy(*layer)) {
      presentation = std::move(reused);
      return presentation.get();
    }
  }
  presentation = Layer::copy_layer(*layer);
  return presentation.get();
}

void AnimationEvaluator::first_pass() {
  for_each_enabled(layer, [this](Animation *animation) {
    if (animation->flags() & Animation::kFlagSecondPass) {
      flags |= kFlagSecondPassWaits;
      return;
    }
    if (animation->type() == kTypeTransitionAnimation) {
      flags |= kFlagTransition;
      // Decided now, while the node still shows the last frame's result.
      auto *transition = static_cast<TransitionAnimation *>(animation);
      Ref<Layer> &kept = transition->kept_result();
      transition->free_result() = kept && kept_result_is_free(kept.get(), node) ? std::move(kept) : nullptr;
      kept = nullptr;
      return;
    }
    double t = time;
    int32_t iteration = 0;
    if (!map_animation_time(animation, &t, &iteration)) return;
    if (!presentation_layer()) return;
    animation->apply(*this, t, iteration);
  });
  if (flags & kFlagSecondPassWaits) presentation_layer();
}

void AnimationEvaluator::second_pass() {
  if (!(flags & kFlagSecondPassWaits)) return;
  for_each_enabled(layer, [this](Animation *animation) {
    if (!(animation->flags() & Animation::kFlagSecondPass)) return;
    double t = time;
    int32_t iteration = 0;
    if (!map_animation_time(animation, &t, &iteration)) return;
    if (!presentation_layer()) return;
    animation->apply(*this, t, iteration);
  });
}

bool AnimationEvaluator::map_animation_time(const Animation *animation, double *t, int32_t *iteration) const {
  if (!animation->timing() && animation->type() == kTypeMatchMoveAnimation) {
    *t = 0;
    if (iteration) *iteration = 0;
    return true;
  }
  return animation->map_time(t, iteration);
}

Ref<Object> AnimationEvaluator::copy_transition() {
  if (!layer || layer->preserves_depth()) return nullptr;
  TransitionAnimation *transition = nullptr;
  double progress = 0;
  for_each_enabled(layer, [&](Animation *animation) {
    if (transition || animation->type() != kTypeTransitionAnimation) return;
    double t = time;
    if (!animation->map_time(&t)) return;
    transition = static_cast<TransitionAnimation *>(animation);
    progress = t;
  });
  if (!transition) return nullptr;
  // The presentation copy the transition kept from the last frame is made
  // over when nothing else holds it.
  Ref<Layer> &kept_copy = transition->kept_presentation();
  if (!presentation && kept_copy && kept_copy->refcount() == 1) {
    if (kept_copy->refresh_copy(*layer))
      presentation = kept_copy;
    else
      kept_copy = nullptr;
  }
  Layer *copy = presentation_layer();
  if (!copy) return nullptr;
  bool made_object = false;
  Ref<Object> result = transition->apply_transition(copy, progress, &made_object);
  transition->free_result() = nullptr;
  if (!result) return nullptr;
  if (made_object) return result;
  flags |= kFlagTransitionDone;
  kept_copy = presentation;
  presentation = Ref<Layer>::adopt(static_cast<Layer *>(result.leak()));
  return nullptr;
}

AnimationFrame evaluate_animations(Handle *handle, double parent_time, double parent_rate, double local_time,
                                   double local_rate) {
  AnimationFrame frame{nullptr, INFINITY, nullptr};
  Layer *layer = handle ? handle->layer() : nullptr;
  if (!layer) return frame;
  // The layer's array follows the handle's list: animations added since
  // the layer was installed join it, and retiring finished ones gives it
  // a new array without them.
  if (handle->handle_flags() & Handle::kFlagAnimationsChanged) {
    layer->set_animations(handle->copy_animations().get());
    handle->clear_flags(Handle::kFlagAnimationsChanged);
  }
  handle->collect_animations(local_time);
  AnimationEvaluator evaluator(local_time, layer, handle->node());
  evaluator.first_pass();
  evaluator.second_pass();
  if (evaluator.flags & AnimationEvaluator::kFlagTransition) frame.transition = evaluator.copy_transition();
  frame.presentation = std::move(evaluator.presentation);
  layer->is_animating(parent_time, parent_rate, local_time, local_rate, &frame.next_time);
  return frame;
}

}  // namespace LV::Render
