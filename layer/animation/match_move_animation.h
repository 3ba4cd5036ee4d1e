// LVMatchMoveAnimation: a property of the animated layer follows 1, 2 or
// 4 points given in another layer's space (more than 4: the first 4).
// With two points on "position" the layer also turns to their direction
// and scales to their distance; with four it is mapped onto their
// quadrilateral. Its render copy is render/animation/match_move_animation.h.
#pragma once

#include "layer/animation/animation.h"
#include "platform/razador/array.h"

class HELVIN_EXPORT LVMatchMoveAnimation : public LVAnimation {
  MR_DECLARE_CLASS(LVMatchMoveAnimation, LVAnimation)

 public:
  LVMatchMoveAnimation() = default;
  static Ref<LVMatchMoveAnimation> animation() { return MRMake<LVMatchMoveAnimation>(); }

  LVLayer* sourceLayer() const;
  void setSourceLayer(LVLayer* layer);
  MRArray* sourcePoints() const;  // point values
  void setSourcePoints(const MRArray* points);
  MRString* keyPath() const;  // "position" by default
  void setKeyPath(const MRString* keyPath);
  void setKeyPath(const char* keyPath) { setKeyPath(MRString::stringWithUTF8String(keyPath).get()); }
  bool isAdditive() const;
  void setAdditive(bool additive);
  bool appliesX() const;  // the four are YES by default
  void setAppliesX(bool applies);
  bool appliesY() const;
  void setAppliesY(bool applies);
  bool appliesScale() const;
  void setAppliesScale(bool applies);
  bool appliesRotation() const;
  void setAppliesRotation(bool applies);

  // As a property animation of the key path.
  uint32_t propertyFlagsForLayer(LVLayer* layer) override;
  Ref<LV::Render::Animation> copyRenderAnimationForLayer(LVLayer* layer) override;
  // Maps the points from the source's presentation layer into the
  // presentation layer's superlayer ("position") or the presentation layer
  // itself, and writes the value (and the transform) there.
  void applyForTime(double t, MRObject* presentation, MRObject* model) override;
};
