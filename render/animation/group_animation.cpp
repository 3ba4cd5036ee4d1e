// Group animations: the members' evaluation, the wire record and the
// printout.

#include "render/animation/group_animation.h"

#include "render/animation/evaluator.h"
#include "render/coding/decoder.h"
#include "render/coding/encoder.h"

namespace LV::Render {

// Runs a list of member animations on the group's own clock. apply turns the group's progress into
// a local time, maps that time through each member's timing and hands the member its own progress
// and iteration; a member may itself be a group, and the depth counter shared through the
// evaluator ends the recursion.
GroupAnimation::~GroupAnimation() = default;

void GroupAnimation::set_animations(Array *animations) {
  if (animations_.get() != animations) animations_ = Ref<Array>(animations);
}

void GroupAnimation::apply(AnimationEvaluator &e, double progress, int32_t) {
  const Array *list = animations_.get();
  if (!list || list->holds_values() || !timing()) return;
  if (e.group_depth >= kMaxNesting) return;
  // Progress 0.5 of a group with duration 4 puts the members at local time 2.
  const double local = progress * timing()->duration();
  ++e.group_depth;
  for (uint32_t i = 0; i < list->count(); ++i) {
    Object *object = list->object_at(i);
    if (!object || !is_animation_type(object->type())) continue;
    auto *member = static_cast<Animation *>(object);
    if (!(member->flags() & kFlagEnabled)) continue;
    double t = local;
    int32_t k = 0;
    // A member that the mapping turns down at this time adds nothing to the pass.
    if (!e.map_animation_time(member, &t, &k)) continue;
    member->apply(e, t, k);
  }
  // The early returns all come before the increment, so the depth is back to its old value on
  // leaving.
  --e.group_depth;
}

void GroupAnimation::encode(Encoder &e) {
  encode_base(e);
  e.encode_object(animations_.get());
}

Ref<GroupAnimation> GroupAnimation::decode(Decoder &d) {
  Ref<GroupAnimation> a = Ref<GroupAnimation>::adopt(new GroupAnimation);
  if (!a->decode_base(d)) return nullptr;
  Ref<Object> list = d.decode_object(kTypeArray);
  // leak gives up the reference and adopt takes it over, so the count stays unchanged.
  a->animations_ = Ref<Array>::adopt(static_cast<Array *>(list.leak()));
  if (d.error()) return nullptr;
  return a;
}

void GroupAnimation::show_fields(int indent, uint32_t flags) const {
  if (!animations_) return;
  show_newline(indent + 1);
  show_object(animations_.get(), indent + 1, flags);
}

}  // namespace LV::Render
