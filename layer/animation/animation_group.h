// LVAnimationGroup: member animations on the group's own time line. Its
// render copy holds the members' copies (render/animation/group_animation.h);
// on the client it evaluates its members at the group's local time.
#pragma once

#include "layer/animation/animation.h"
#include "platform/razador/array.h"

class HELVIN_EXPORT LVAnimationGroup : public LVAnimation {
  MR_DECLARE_CLASS(LVAnimationGroup, LVAnimation)

 public:
  // Groups inside groups deeper than this (a group that holds itself)
  // leave their members out of render copies and evaluation.
  static constexpr int kMaxNesting = 16;

  LVAnimationGroup() = default;

  MRArray* animations() const;
  void setAnimations(const MRArray* animations);

  // The OR of the members' flags.
  uint32_t propertyFlagsForLayer(LVLayer* layer) override;
  // Its own duration when not above 0, then the group's duration to every
  // member.
  void setDefaultDuration(double duration) override;
  // The members' copies (those that give one) in a render group with the
  // base part and the members' 0x10 and 0x20 flags; none without members
  // left.
  Ref<LV::Render::Animation> copyRenderAnimationForLayer(LVLayer* layer) override;
  // Each member at the local time: the group's progress × its duration.
  void applyForTime(double t, MRObject* presentation, MRObject* model) override;
};
