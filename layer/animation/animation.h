// LVAnimation: the base of every animation an application adds to a layer.
// Its properties live as typed values in an attribute list keyed by atoms,
// with class defaults; it is read-only once added to a layer, copies
// itself (the copy is writable), and fills the base part of a render
// animation for the commit. The media-timing properties turn into a render
// timing through the process-wide timing cache (layer/model/media_timing.h).
#pragma once

#include <cstdint>

#include "helvin/HelvinExport.h"
#include "helvin/LVAnimation.h"
#include "helvin/LVAtom.h"
#include "layer/model/attr_list.h"
#include "layer/model/value_type.h"
#include "platform/razador/string.h"
#include "platform/runtime/class.h"
#include "platform/runtime/object.h"
#include "platform/runtime/ref.h"
#include "render/animation/animation.h"

class LVLayer;
class LVMediaTimingFunction;


// Private animation flags.
enum : uint32_t {
  kLVAnimationReadOnly = 0x1,          // added to a layer: setters raise
  kLVAnimationFinished = 0x2,          // the layer found its end time passed
  kLVAnimationProvisionalBegin = 0x4,  // begin time assigned before the commit
};

class HELVIN_EXPORT LVAnimation : public MRObject {
  MR_DECLARE_CLASS(LVAnimation, MRObject)

 public:
  LVAnimation() = default;
  ~LVAnimation() override;

  static Ref<LVAnimation> animation();

  // The generic typed accessors of the family. A setter ensures the
  // thread's transaction, raises "LVAnimationImmutable" on a read-only
  // animation, stores under the global layer lock with change
  // notifications, and drops the cached render timing when a timing
  // property changes. A getter falls back to the class default.
  struct Family {
    template <int Code>
    static void set(MRObject* self, LVAtom atom, LVValueCType<Code> value);
    template <int Code>
    static LVValueCType<Code> get(MRObject* self, LVAtom atom);
  };
  template <int Code>
  LVValueCType<Code> get(LVAtom atom) const {
    return Family::get<Code>(const_cast<LVAnimation*>(this), atom);
  }
  template <int Code>
  void set(LVAtom atom, LVValueCType<Code> value) {
    Family::set<Code>(this, atom, value);
  }

  // Media timing.
  double beginTime() const;
  void setBeginTime(double time);
  double duration() const;
  void setDuration(double duration);
  float speed() const;
  void setSpeed(float speed);
  double timeOffset() const;
  void setTimeOffset(double offset);
  float repeatCount() const;
  void setRepeatCount(float count);
  double repeatDuration() const;
  void setRepeatDuration(double duration);
  bool autoreverses() const;
  void setAutoreverses(bool autoreverses);
  MRString* fillMode() const;
  void setFillMode(const MRString* mode);
  void setFillMode(const char* mode) { setFillMode(MRString::stringWithUTF8String(mode).get()); }

  LVMediaTimingFunction* timingFunction() const;
  void setTimingFunction(LVMediaTimingFunction* function);
  MRObject* delegate() const;
  void setDelegate(MRObject* delegate);
  bool isRemovedOnCompletion() const;
  void setRemovedOnCompletion(bool removed);
  bool isEnabled() const;
  void setEnabled(bool enabled);
  double frameInterval() const;
  void setFrameInterval(double interval);
  // Sets the duration only when it is not above 0 (a group passes its
  // duration on to its members).
  virtual void setDefaultDuration(double duration);

  // A writable copy of the same class sharing the attribute list (copy on
  // write); flags start at 0.
  Ref<MRObject> copy() const override;
  Ref<MRObject> mutableCopy() const override { return copy(); }
  // "<Class:0x...; attributes>".
  Ref<MRString> debugDescription() const;

  // The render copy of the animation for the layer (or none), owned by the
  // caller; null when it has none (the base class).
  virtual Ref<LV::Render::Animation> copyRenderAnimationForLayer(LVLayer* layer);
  // The render value: the render copy for no layer.
  Ref<LV::Render::Object> copyRenderValue();
  // Fills the base part of a render animation: timing, enabled and
  // removed-on-completion flags, timing function, frame interval.
  virtual bool setRenderAnimation(LV::Render::Animation* animation, LVLayer* layer);
  // Where the animation is evaluated for the layer (0 for the base class).
  virtual uint32_t propertyFlagsForLayer(LVLayer* layer);
  // Writes the animated value at parent time t into the presentation
  // object; nothing for the base class.
  virtual void applyForTime(double t, MRObject* presentation, MRObject* model);

  // Parent time *t to the eased progress of the current cycle and its
  // iteration, by the render timing and the timing function; false when
  // the animation is not in effect at *t.
  bool mapAnimationTime(double* t, int32_t* iteration);

  Ref<MRObject> valueForKey(const MRString* key) override;
  void setValue_forKey(MRObject* value, const MRString* key) override;
  Ref<MRObject> valueForKeyPath(const MRString* keyPath) override;
  // Keys without a declared property are stored as retained objects.
  Ref<MRObject> valueForUndefinedKey(const MRString* key) override;
  void setValue_forUndefinedKey(MRObject* value, const MRString* key) override;
  void setValue_forKeyPath(MRObject* value, const MRString* keyPath) override;

  const _LVAttrList* attributes() const { return attr_; }

 private:
  friend uint32_t LVAnimationGetFlags(const LVAnimation* animation);
  friend void LVAnimationSetFlags(LVAnimation* animation, uint32_t mask, uint32_t value);

  _LVAttrList* attr_ = nullptr;
  uint32_t flags_ = 0;
};

uint32_t LVAnimationGetFlags(const LVAnimation* animation);
// Replaces the bits of the mask by those of the value.
void LVAnimationSetFlags(LVAnimation* animation, uint32_t mask, uint32_t value);

// The atom of a property name (made on first use).
LVAtom LVAnimationAtom(const char* name);
