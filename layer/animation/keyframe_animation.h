// Keyframe animations: a key path through a list of values, or a point
// along a 2D-graphics path, with key times, one timing function per
// segment, a calculation mode and, along paths, rotation with the tangent
// (render/animation/keyframe_animation.h is the render copy).
#pragma once

#include "helvin/LVAnimation.h"
#include "layer/animation/property_animation.h"
#include "platform/razador/array.h"

class DXPath;
namespace LV::Render {
class Path;
}


class HELVIN_EXPORT LVKeyframeAnimation : public LVPropertyAnimation {
  MR_DECLARE_CLASS(LVKeyframeAnimation, LVPropertyAnimation)

 public:
  LVKeyframeAnimation() = default;
  static Ref<LVKeyframeAnimation> animationWithKeyPath(const MRString* keyPath) {
    return withKeyPath<LVKeyframeAnimation>(keyPath);
  }
  static Ref<LVKeyframeAnimation> animationWithKeyPath(const char* keyPath) {
    return animationWithKeyPath(MRString::stringWithUTF8String(keyPath).get());
  }

  MRArray* values() const;
  void setValues(const MRArray* values);
  DXPath* path() const;
  void setPath(DXPath* path);
  MRArray* keyTimes() const;
  void setKeyTimes(const MRArray* times);
  MRArray* timingFunctions() const;
  void setTimingFunctions(const MRArray* functions);
  MRString* calculationMode() const;
  void setCalculationMode(const MRString* mode);
  void setCalculationMode(const char* mode) { setCalculationMode(MRString::stringWithUTF8String(mode).get()); }
  MRString* rotationMode() const;
  void setRotationMode(const MRString* mode);
  void setRotationMode(const char* mode) { setRotationMode(MRString::stringWithUTF8String(mode).get()); }

  // The render calculation mode code (0 linear, 1 discrete, 2 paced); an
  // unknown mode is logged and counts as linear.
  uint8_t calculationModeCode() const;

  Ref<LV::Render::Animation> copyRenderAnimationForLayer(LVLayer* layer) override;
  void applyForTime(double t, MRObject* presentation, MRObject* model) override;

 private:
  // The segment at progress t and its start and end progress.
  uint32_t segmentForTime(double t, double* t0, double* t1, uint8_t mode, const MRArray* values,
                          LV::Render::Path* path) const;
};
