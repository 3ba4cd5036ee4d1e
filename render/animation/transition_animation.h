// Transition animations (type 37): a change of a whole layer between its
// old state (the source layer) and its new one, shown by an effect named by
// an atom or by a render filter. They do nothing in the evaluator's passes;
// the transition pass (AnimationEvaluator::copy_transition) asks them for
// their result at the frame's progress: a layer made by a built-in
// transition (render/animation/builtin_transitions.cpp) or a Transition
// object that the compositor draws between images of the two states.
#pragma once

#include <cstdint>

#include "helvin/LVAtom.h"
#include "render/layers/layer.h"
#include "render/objects/filter.h"
#include "render/animation/animation.h"

namespace LV::Render {

class Filter;

class TransitionAnimation : public Animation {
 public:
  enum : uint16_t {
    kFlagOldImage = 0x0080,  // the compositor caches the old state's image
    kFlagNewImage = 0x0100,  // and the new state's
  };

  TransitionAnimation() : Animation(kTypeTransitionAnimation, 0) {}

  LVAtom transition_type() const { return type_; }
  LVAtom subtype() const { return subtype_; }
  float start_progress() const { return start_progress_; }
  float end_progress() const { return end_progress_; }
  Filter *filter() const { return filter_.get(); }
  Layer *source() const { return source_.get(); }
  uint32_t old_cache_id() const { return old_cache_id_; }
  uint32_t new_cache_id() const { return new_cache_id_; }

  void set_transition_type(LVAtom type) { type_ = type; }
  void set_subtype(LVAtom subtype) { subtype_ = subtype; }
  void set_start_progress(float p) { start_progress_ = p; }
  void set_end_progress(float p) { end_progress_ = p; }
  void set_filter(Filter *filter);
  void set_source(Layer *source);

  // The type; for "filter", the filter's own type when it is a built-in
  // render filter, 0 without a filter or when it wraps an image filter.
  LVAtom actual_type() const;

  // The result for the layer at the cycle progress t: null without a
  // source layer or when the effect yields nothing; a new layer made by a
  // built-in transition (*made_object false); or a new Transition object
  // (*made_object true). The progress runs from start to end progress; an
  // end that is not finite counts as 1, a start as 0.
  Ref<Object> apply_transition(Layer *layer, double t, bool *made_object);

  // Reads a record (after its type byte); null on error. Progress that is
  // not finite is read as 0 (start) and 1 (end).
  static Ref<TransitionAnimation> decode(Decoder &decoder);

  Type type() const override { return kTypeTransitionAnimation; }
  void encode(Encoder &encoder) override;
  // Invalid without a timing and on a layer that preserves depth. The
  // layer becomes the source when there is none yet; the cache ids are
  // drawn for the images asked for.
  bool validate(Layer *layer) override;
  // Also lets go of the kept layers.
  void detach_source() override;

  // The last frame's result of a built-in transition in cube or flip form
  // (the group with its faces below it) and the presentation copy it was
  // made from, kept so that the next frame makes them over in place
  // rather than allocating and freeing every layer and extension record
  // again. The transition pass moves the kept result to free_result just
  // before it asks for this frame's, and only when nothing but the pass's
  // own node and its children hold it and its faces; the built-in
  // transitions take it from there and keep what they make.
  Ref<Layer> &kept_result() { return kept_result_; }
  Ref<Layer> &free_result() { return free_result_; }
  Ref<Layer> &kept_presentation() { return kept_presentation_; }
  // What the kept group's sublayer transform was made from, for the
  // built-in transitions to tell when it need not be made again.
  double *kept_transform_inputs() { return kept_transform_inputs_; }

 protected:
  ~TransitionAnimation() override;
  void show_fields(int indent, uint32_t flags) const override;

 private:
  LVAtom type_ = 0;
  LVAtom subtype_ = 0;
  float start_progress_ = 0;
  float end_progress_ = 1;
  Ref<Filter> filter_;
  Ref<Layer> source_;
  uint32_t old_cache_id_ = 0;
  uint32_t new_cache_id_ = 0;
  Ref<Layer> kept_result_;
  Ref<Layer> free_result_;
  Ref<Layer> kept_presentation_;
  double kept_transform_inputs_[4] = {0, 0, 0, 0};
};

}  // namespace LV::Render
