// Group animations (type 14): member animations run on the group's own
// time line, in the group's pass of the evaluator.
#pragma once

#include "render/animation/animation.h"
#include "render/objects/array.h"

namespace LV::Render {

class GroupAnimation : public Animation {
 public:
  // Groups nested deeper than this (a group that holds itself, from a
  // peer or by hand) leave their members out.
  static constexpr int kMaxNesting = 16;

  GroupAnimation() : Animation(kTypeGroupAnimation, 0) {}

  Array *animations() const { return animations_.get(); }
  void set_animations(Array *animations);

  // Reads a record (after its type byte); null on error.
  static Ref<GroupAnimation> decode(Decoder &decoder);

  Type type() const override { return kTypeGroupAnimation; }
  void encode(Encoder &encoder) override;
  // Each enabled member, its time mapped from the local time progress ×
  // the group's duration, applied at its own progress and iteration.
  void apply(AnimationEvaluator &evaluator, double progress, int32_t iteration) override;

 protected:
  ~GroupAnimation() override;
  void show_fields(int indent, uint32_t flags) const override;

 private:
  Ref<Array> animations_;
};

}  // namespace LV::Render
