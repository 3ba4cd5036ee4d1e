// The animation evaluator: applies the animation list of one render layer
// to a presentation copy of that layer at one time.
//
// Use, once per layer and frame:
//   AnimationEvaluator e(local_time, model_layer, node);
//   e.first_pass();
//   ... install e.presentation (or the model layer when it is null) on the
//   node and update the node's frame transform ...
//   e.second_pass();
// first_pass applies every enabled animation in the order the handle
// keeps them (begin time, then the order they were added), each seeing
// what the earlier ones wrote; animations flagged for the second pass
// (Animation::kFlagSecondPass) wait for second_pass. The copy is made only
// when the first animation applies (or when a second pass waits), so
// layers whose animations are all outside their active intervals cost no
// allocation. Transition animations only set kFlagTransition in the
// passes; copy_transition, after them, turns the first transition that is
// in effect into either a new presentation layer (a built-in transition:
// kFlagTransitionDone) or a Transition object for the compositor.
//
// evaluate_animations below runs the whole road for one handle: it retires
// finished animations, runs both passes without a node and gives the next
// time at which anything changes.
#pragma once

#include <cstdint>

#include "helvin/HelvinExport.h"

#include "platform/runtime/ref.h"
#include "render/layers/layer.h"

namespace LV::Render {

class Animation;
class Handle;
class LayerNode;

class AnimationEvaluator {
 public:
  enum : uint8_t {
    kFlagSecondPassWaits = 0x1,  // an animation waits for the second pass
    kFlagTransition = 0x2,       // the list holds a transition animation
    kFlagTransitionDone = 0x4,   // set by the transition pass
  };

  // time: the layer's local time for this frame; layer: the model layer
  // whose animation array is evaluated; node: the frame update's node of
  // the layer, or null.
  AnimationEvaluator(double time, Layer *layer, LayerNode *node = nullptr) : time(time), layer(layer), node(node) {}

  void first_pass();
  void second_pass();
  // The transition pass: null for a layer that preserves depth and when no
  // enabled transition animation is in effect; else the transition's
  // result: a Transition object (returned; the presentation copy stands),
  // or a layer, which replaces the presentation copy (kFlagTransitionDone,
  // null returned).
  Ref<Object> copy_transition();

  // Parent time *t to the animation's progress and iteration, as
  // Animation::map_time; an animation without a timing that applies at
  // every time (a match-move) gives progress 0.
  bool map_animation_time(const Animation *animation, double *t, int32_t *iteration) const;

  // The copy that animations write into, made from the model layer on
  // first use; null when memory runs out.
  Layer *presentation_layer();

  double time;
  Layer *layer;
  LayerNode *node;
  Ref<Layer> presentation;  // null until an animation applies
  uint8_t flags = 0;
  uint8_t group_depth = 0;  // groups being applied, one inside the other
};

// What evaluate_animations found.
struct AnimationFrame {
  // The layer with its animations applied; null when none applied (the
  // model layer stands as it is).
  Ref<Layer> presentation;
  // The next parent time at which the layer's animations change; +infinity
  // when nothing animates. Running animations ask for every frame (their
  // next time is the given time) unless their frame interval says
  // otherwise.
  double next_time;
  // What the transition pass gave the compositor, or null.
  Ref<Object> transition;
};

// Runs the animations of the handle's current layer. parent_time and
// parent_rate are the layer's parent time and how fast it runs (0:
// paused); local_time and local_rate the same through the layer's own
// timing (equal to them for a layer without one). First the layer's
// animation array is brought up to the handle's list (animations added
// since the layer was installed), and animations that are removed on
// completion and have ended at local_time leave the handle.
HELVIN_EXPORT AnimationFrame evaluate_animations(Handle *handle, double parent_time, double parent_rate,
                                                 double local_time, double local_rate);
// The same for a layer without a timing of its own, at rate 1.
inline AnimationFrame evaluate_animations(Handle *handle, double time) {
  return evaluate_animations(handle, time, 1, time, 1);
}

}  // namespace LV::Render
