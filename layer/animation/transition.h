// LVTransition: animates the change of a whole layer between its old and
// its new appearance, by a named effect or an image filter. A transition
// added to a layer is stored under the key "transition". It is evaluated
// only on the render side (render/animation/transition_animation.h).
#pragma once

#include "layer/animation/animation.h"

class HELVIN_EXPORT LVTransition : public LVAnimation {
  MR_DECLARE_CLASS(LVTransition, LVAnimation)

 public:
  // transitionFlags bits: cache the old and the new image.
  enum : uint32_t { kCacheOldImage = 0x1, kCacheNewImage = 0x2 };

  LVTransition() = default;
  static Ref<LVTransition> transition() { return MRMake<LVTransition>(); }

  MRString* type() const;  // "fade" by default
  void setType(const MRString* type);
  void setType(const char* type) { setType(MRString::stringWithUTF8String(type).get()); }
  MRString* subtype() const;
  void setSubtype(const MRString* subtype);
  void setSubtype(const char* subtype) { setSubtype(MRString::stringWithUTF8String(subtype).get()); }
  float startProgress() const;
  void setStartProgress(float progress);
  float endProgress() const;  // 1 by default
  void setEndProgress(float progress);
  // An image filter that is the effect; type is then ignored.
  MRObject* filter() const;
  void setFilter(MRObject* filter);
  uint32_t transitionFlags() const;
  void setTransitionFlags(uint32_t flags);

  // Evaluated by the render side.
  uint32_t propertyFlagsForLayer(LVLayer* layer) override;
  Ref<LV::Render::Animation> copyRenderAnimationForLayer(LVLayer* layer) override;
};
