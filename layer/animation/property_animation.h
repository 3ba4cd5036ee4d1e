// Property animations: the animations that drive one key path of a layer.
// LVPropertyAnimation is abstract; LVBasicAnimation interpolates once
// between a start and an end value made from its from, to and by values
// (render/animation/basic_animation.h is its render copy). Both evaluate
// on the client too (applyForTime), for presentation values without the
// render side; the evaluation matches the render side's.
#pragma once

#include "layer/animation/animation.h"
#include "layer/animation/value_function.h"
#include "render/animation/property_animation.h"

// Property flags of an animation for a layer.
enum : uint32_t {
  kLVAnimationEvaluatedByRender = 0x1,  // the render layer defines the property
  kLVAnimationEvaluatedByClient = 0x2,  // it does not
  kLVAnimationNeedsDisplay = 0x4,       // the layer class redisplays on change
};

// The render-layer flags of an animated property: 0x10 for the properties
// the render layer holds itself, plus 0x20 unless it only needs
// recompositing.
uint16_t LVLayerRenderPropertyAnimationFlags(LVLayer* layer, LVAtom atom);
// The property flags of an animation of the key path on the layer: where
// it is evaluated and whether the layer redisplays.
uint32_t LVAnimationPropertyFlagsForKeyPath(LVLayer* layer, const MRString* keyPath);

class HELVIN_EXPORT LVPropertyAnimation : public LVAnimation {
  MR_DECLARE_CLASS(LVPropertyAnimation, LVAnimation)

 public:
  LVPropertyAnimation() = default;
  static Ref<LVPropertyAnimation> animationWithKeyPath(const MRString* keyPath);

  MRString* keyPath() const;
  void setKeyPath(const MRString* keyPath);
  void setKeyPath(const char* keyPath) { setKeyPath(MRString::stringWithUTF8String(keyPath).get()); }
  bool isAdditive() const;
  void setAdditive(bool additive);
  bool isCumulative() const;
  void setCumulative(bool cumulative);
  LVValueFunction* valueFunction() const;
  void setValueFunction(LVValueFunction* function);

  uint32_t propertyFlagsForLayer(LVLayer* layer) override;
  // The property part: key path, the layer's render flags, the base part,
  // additive and cumulative flags, the value function. False when the
  // layer's render layer does not define the key path's first property.
  bool setRenderAnimation(LV::Render::Animation* animation, LVLayer* layer) override;

  // The value function applied to a value: a number or an array of
  // numbers in; a number (one output) or a 3D transform value (16) out,
  // null otherwise.
  Ref<MRObject> applyValueFunction(MRObject* value) const;
  // The last steps of client-side evaluation: cumulative step, value
  // function, additive, then the value goes to the presentation object.
  void finishValue(Ref<MRObject> value, MRObject* first, MRObject* last, int32_t iteration,
                   MRObject* presentation) const;

 protected:
  // Make a copy of the right class for the factories.
  template <class T>
  static Ref<T> withKeyPath(const MRString* keyPath) {
    Ref<T> a = MRMake<T>();
    a->setKeyPath(keyPath);
    return a;
  }
};

class HELVIN_EXPORT LVBasicAnimation : public LVPropertyAnimation {
  MR_DECLARE_CLASS(LVBasicAnimation, LVPropertyAnimation)

 public:
  LVBasicAnimation() = default;
  static Ref<LVBasicAnimation> animationWithKeyPath(const MRString* keyPath) {
    return withKeyPath<LVBasicAnimation>(keyPath);
  }
  static Ref<LVBasicAnimation> animationWithKeyPath(const char* keyPath) {
    return animationWithKeyPath(MRString::stringWithUTF8String(keyPath).get());
  }

  MRObject* fromValue() const;
  void setFromValue(MRObject* value);
  MRObject* toValue() const;
  void setToValue(MRObject* value);
  MRObject* byValue() const;
  void setByValue(MRObject* value);
  bool roundsToInteger() const;
  void setRoundsToInteger(bool rounds);
  float startAngle() const;
  void setStartAngle(float angle);
  float endAngle() const;
  void setEndAngle(float angle);

  Ref<LV::Render::Animation> copyRenderAnimationForLayer(LVLayer* layer) override;
  void applyForTime(double t, MRObject* presentation, MRObject* model) override;
};
