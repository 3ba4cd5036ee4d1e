// LVAnimation: typed property storage, defaults, immutability, copying,
// the base part of render copies and the time mapping of client-side
// evaluation.

#include "layer/animation/animation.h"

#include <cmath>
#include <cstring>

#include "layer/animation/animation_attributes.h"
#include "layer/animation/timing_function.h"
#include "layer/model/class_description.h"
#include "layer/model/key_value.h"
#include "layer/model/media_timing.h"
#include "layer/model/object_methods.h"
#include "layer/model/render_value.h"
#include "layer/transaction/transaction.h"
#include "platform/razador/number.h"
#include "platform/runtime/exception.h"
#include "platform/runtime/message.h"
#include "render/objects/vector.h"
#include "toolkit/layer_atoms.h"

namespace {

// Running an animation as a layer action adds it to the layer.
void runActionForKey(MRObject* self, MRSelector, MRObject* key, MRObject* object, MRObject*) {
  // An object that is null or does not answer addAnimation:forKey: is passed over in silence, so
  // the action can be run on any object.
  static const MRSelector add = MRSelectorRegisterName("addAnimation:forKey:");
  if (object && object->respondsToSelector(add)) MRSend<void>(object, add, self, key);
}

// The render copy for no layer, as every object's render value is asked.
void* renderValueMethod(MRObject* self, MRSelector) {
  // leak gives the reference up to the caller, who then has to release it.
  return static_cast<LV::Render::Object*>(static_cast<LVAnimation*>(self)->copyRenderValue().leak());
}

}  // namespace

MR_DEFINE_CLASS(LVAnimation, MRObject, [](MRClass* cls) {
  cls->addMethod(MR_SELECTOR("runActionForKey:object:arguments:"), &runActionForKey);
  cls->addMethod(LV::copyRenderValueSelector(), &renderValueMethod);
  // Both hooks are built on Family, so setters and getters bound by type go through the same
  // storage code as the C++ accessors below.
  cls->addClassMethod(MR_SELECTOR("LV_setterForType:"), &LVSetterForTypeHook<LVAnimation::Family>);
  cls->addClassMethod(MR_SELECTOR("LV_getterForType:"), &LVGetterForTypeHook<LVAnimation::Family>);
  // Bound setters post their own notifications.
  cls->addClassMethod(MR_SELECTOR("LV_automaticallyNotifiesObservers:"),
                      +[](MRObject*, MRSelector, const MRClass*) { return false; });
  LVObjectAddFamilyMethods(cls);
  // The statics hold on to the objects for the life of the process, because callers get bare
  // pointers. A null key is compared as an empty string, matches none of the names and gives null,
  // as does a key with no default in this list.
  cls->addClassMethod(MR_SELECTOR("defaultValueForKey:"), +[](MRObject*, MRSelector, MRObject* key) -> MRObject* {
    static Ref<MRString> removed = MRString::stringWithUTF8String("removed");
    static Ref<MRString> linear = MRString::stringWithUTF8String("linear");
    static Ref<MRNumber> one = MRNumber::numberWithFloat(1);
    const char* k = key ? static_cast<MRString*>(key)->UTF8String() : "";
    if (!std::strcmp(k, "fillMode")) return removed.get();
    if (!std::strcmp(k, "enabled") || !std::strcmp(k, "removedOnCompletion")) return MRNumber::trueValue();
    if (!std::strcmp(k, "speed")) return one.get();
    if (!std::strcmp(k, "calculationMode")) return linear.get();
    return nullptr;
  });
  LVAnimationAddAttributesMethod(cls, &LVAnimationAttributes);
  // The type codes follow the value types of the C++ accessors: Td for double, Tf for float, Tc
  // for bool. C marks a copied object (fillMode) and & a retained one (timingFunction, delegate).
  // Change the code here and in the accessor pair together.
  cls->addProperty("beginTime", "Td,D");
  cls->addProperty("duration", "Td,D");
  cls->addProperty("speed", "Tf,D");
  cls->addProperty("timeOffset", "Td,D");
  cls->addProperty("repeatCount", "Tf,D");
  cls->addProperty("repeatDuration", "Td,D");
  cls->addProperty("autoreverses", "Tc,D");
  cls->addProperty("fillMode", "T@\"MRString\",C,D");
  cls->addProperty("timingFunction", "T@\"LVMediaTimingFunction\",&,D");
  cls->addProperty("delegate", "T@,&,D");
  cls->addProperty("removedOnCompletion", "Tc,D,GisRemovedOnCompletion");
  cls->addProperty("enabled", "Tc,D,GisEnabled");
  cls->addProperty("frameInterval", "Td,D");
})

extern "C" {
const char kLVFillModeRemoved[] = "removed";
const char kLVFillModeForwards[] = "forwards";
const char kLVFillModeBackwards[] = "backwards";
const char kLVFillModeBoth[] = "both";
const char kLVFillModeFrozen[] = "frozen";
}

namespace {

// These are the keys whose change drops the cached render timing. timingFunction and frameInterval
// are absent because setRenderAnimation reads them straight from the animation. A new property
// that feeds the render timing must be added here, or a timing cached earlier would go on being
// used.
bool is_timing_atom(LVAtom atom) {
  switch (atom) {
    case lv_atom::fillMode:
    case lv_atom::beginTime:
    case lv_atom::duration:
    case lv_atom::autoreverses:
    case lv_atom::speed:
    case lv_atom::timeOffset:
    case lv_atom::repeatCount:
    case lv_atom::repeatDuration:
      return true;
    default:
      return false;
  }
}

LVAtom atom_of(const char* name) { return LVInternAtomWithCString(name, true); }

}  // namespace

LVAtom LVAnimationAtom(const char* name) { return atom_of(name); }

// The order of steps matters: the read-only check comes first, the store happens between the two
// change notifications, and the timing cache is dropped last, so that a timing built afterwards
// sees the new value.
template <int Code>
void LVAnimation::Family::set(MRObject* self, LVAtom atom, LVValueCType<Code> value) {
  auto* animation = static_cast<LVAnimation*>(self);
  LV::Transaction* t = LV::Transaction::ensure();
  // Raising before willChangeValueForKey leaves the list untouched and no notification without its
  // partner.
  if (animation->flags_ & kLVAnimationReadOnly)
    MRException::raise("LVAnimationImmutable", "attempting to modify read-only animation %@", self);
  const MRString* key = LVAtomGetString(atom);
  animation->willChangeValueForKey(key);
  {
    // The lock covers just the list update, so observers are not called with this lock held.
    // LVAttrListSet returns the list to keep, which has to be stored back; attr_ is null until the
    // first property is set.
    LV::TransactionLock lock(t);
    animation->attr_ = LVAttrListSet(animation->attr_, atom, static_cast<_LVValueType>(Code), &value);
  }
  animation->didChangeValueForKey(key);
  if (is_timing_atom(atom)) LVMediaTimingInvalidate(self);
}

// Looks in the animation's own list first and asks the class for its default only when the key was
// never stored there. The value starts zeroed, so a key that neither source fills reads as 0,
// false or null. The default is looked up after the lock has been released. For example, speed on
// a new animation is not in the list and comes back as 1.
template <int Code>
LVValueCType<Code> LVAnimation::Family::get(MRObject* self, LVAtom atom) {
  auto* animation = static_cast<LVAnimation*>(self);
  LVValueCType<Code> value{};
  bool found;
  {
    LV::TransactionLock lock(LV::Transaction::ensure_exists());
    found = LVAttrListGet(animation->attr_, atom, static_cast<_LVValueType>(Code), &value);
  }
  if (!found) LVObject_defaultValueForAtom(self->isa(), atom, static_cast<_LVValueType>(Code), &value);
  return value;
}

LVAnimation::~LVAnimation() {
  {
    LV::TransactionLock lock(LV::Transaction::ensure_exists());
    LVAttrListFree(attr_);
    attr_ = nullptr;
  }
  // The cached timing is looked up by this object, so its entry must go before another animation
  // can be made at the same address.
  LVMediaTimingInvalidate(this);
}

Ref<LVAnimation> LVAnimation::animation() { return MRMake<LVAnimation>(); }

uint32_t LVAnimationGetFlags(const LVAnimation* a) { return a ? a->flags_ : 0; }

// Works on the flags directly, without the read-only check, so it can also change an animation
// whose setters raise. With flags 0x3, mask 0x1 and value 0 the result is 0x2; bits of the value
// outside the mask are ignored. A null animation is ignored.
void LVAnimationSetFlags(LVAnimation* a, uint32_t mask, uint32_t value) {
  if (a) a->flags_ = (a->flags_ & ~mask) | (value & mask);
}

double LVAnimation::beginTime() const { return get<kLVValueDouble>(lv_atom::beginTime); }
void LVAnimation::setBeginTime(double v) { set<kLVValueDouble>(lv_atom::beginTime, v); }
double LVAnimation::duration() const { return get<kLVValueDouble>(lv_atom::duration); }
void LVAnimation::setDuration(double v) { set<kLVValueDouble>(lv_atom::duration, v); }
float LVAnimation::speed() const { return get<kLVValueFloat>(lv_atom::speed); }
void LVAnimation::setSpeed(float v) { set<kLVValueFloat>(lv_atom::speed, v); }
double LVAnimation::timeOffset() const { return get<kLVValueDouble>(lv_atom::timeOffset); }
void LVAnimation::setTimeOffset(double v) { set<kLVValueDouble>(lv_atom::timeOffset, v); }
float LVAnimation::repeatCount() const { return get<kLVValueFloat>(lv_atom::repeatCount); }
void LVAnimation::setRepeatCount(float v) { set<kLVValueFloat>(lv_atom::repeatCount, v); }
double LVAnimation::repeatDuration() const { return get<kLVValueDouble>(lv_atom::repeatDuration); }
void LVAnimation::setRepeatDuration(double v) { set<kLVValueDouble>(lv_atom::repeatDuration, v); }
bool LVAnimation::autoreverses() const { return get<kLVValueBool>(lv_atom::autoreverses); }
void LVAnimation::setAutoreverses(bool v) { set<kLVValueBool>(lv_atom::autoreverses, v); }
MRString* LVAnimation::fillMode() const {
  return static_cast<MRString*>(get<kLVValueCopiedPointer>(lv_atom::fillMode));
}
void LVAnimation::setFillMode(const MRString* v) {
  set<kLVValueCopiedPointer>(lv_atom::fillMode, const_cast<MRString*>(v));
}

LVMediaTimingFunction* LVAnimation::timingFunction() const {
  // Names without a constant in lv_atom are interned once per accessor and kept in a static, which
  // spares a lookup by string on later calls.
  static const LVAtom atom = atom_of("timingFunction");
  return static_cast<LVMediaTimingFunction*>(get<kLVValueRetainedPointer>(atom));
}
void LVAnimation::setTimingFunction(LVMediaTimingFunction* f) {
  static const LVAtom atom = atom_of("timingFunction");
  set<kLVValueRetainedPointer>(atom, f);
}
MRObject* LVAnimation::delegate() const { return get<kLVValueRetainedPointer>(lv_atom::delegate); }
void LVAnimation::setDelegate(MRObject* d) { set<kLVValueRetainedPointer>(lv_atom::delegate, d); }
bool LVAnimation::isRemovedOnCompletion() const {
  static const LVAtom atom = atom_of("removedOnCompletion");
  return get<kLVValueBool>(atom);
}
void LVAnimation::setRemovedOnCompletion(bool v) {
  static const LVAtom atom = atom_of("removedOnCompletion");
  set<kLVValueBool>(atom, v);
}
bool LVAnimation::isEnabled() const {
  static const LVAtom atom = atom_of("enabled");
  return get<kLVValueBool>(atom);
}
void LVAnimation::setEnabled(bool v) {
  static const LVAtom atom = atom_of("enabled");
  set<kLVValueBool>(atom, v);
}
double LVAnimation::frameInterval() const {
  static const LVAtom atom = atom_of("frameInterval");
  return get<kLVValueDouble>(atom);
}
void LVAnimation::setFrameInterval(double v) {
  static const LVAtom atom = atom_of("frameInterval");
  set<kLVValueDouble>(atom, v);
}

void LVAnimation::setDefaultDuration(double d) {
  // Written as a negation so that NaN counts as unset too, along with 0 and negative durations.
  if (!(duration() > 0)) setDuration(d);
}

Ref<MRObject> LVAnimation::copy() const {
  // Creating through isa() gives a subclass instance even from this base method. Only the
  // attribute list is carried over, so a subclass that keeps state in fields of its own has to
  // copy it in an override.
  Ref<MRObject> made = isa()->createInstance();
  auto* copy = static_cast<LVAnimation*>(made.get());
  LV::TransactionLock lock(LV::Transaction::ensure_exists());
  copy->attr_ = LVAttrListCopy(attr_);
  copy->flags_ = 0;
  return made;
}

Ref<MRString> LVAnimation::debugDescription() const {
  Ref<MRMutableString> s = MRMutableString::string();
  s->appendString(MRString::stringWithFormat("<%s:%p; ", isa()->name(), static_cast<const void*>(this)).get());
  {
    // The lock is held while the list is walked, so that a setter on another thread cannot replace
    // it midway.
    LV::TransactionLock lock(LV::Transaction::ensure_exists());
    LVAttrListAppendDescription(attr_, s.get());
  }
  s->appendString(MRString::stringWithUTF8String(">").get());
  return Ref<MRString>(s.get());
}

Ref<LV::Render::Animation> LVAnimation::copyRenderAnimationForLayer(LVLayer*) { return nullptr; }

Ref<LV::Render::Object> LVAnimation::copyRenderValue() {
  // Goes through the virtual method, so subclasses supply the render copy by overriding that one
  // alone; a null copy stays null here.
  Ref<LV::Render::Animation> a = copyRenderAnimationForLayer(nullptr);
  return Ref<LV::Render::Object>(a.get());
}

// Subclass overrides may return false to refuse; a caller such as the group then gives up the
// render copy. This base part always succeeds.
bool LVAnimation::setRenderAnimation(LV::Render::Animation* a, LVLayer*) {
  LVMediaTimingLockCache();
  // The cache is locked only for the lookup; the Ref keeps the timing alive after the unlock.
  Ref<LV::Render::Timing> timing = LVMediaTimingGetRenderTiming(this);
  LVMediaTimingUnlockCache();
  a->set_timing(timing.get());
  uint16_t flags = 0;
  if (isEnabled()) flags |= LV::Render::Animation::kFlagEnabled;
  if (isRemovedOnCompletion()) flags |= LV::Render::Animation::kFlagRemovedOnCompletion;
  // With no timing function set, the render animation's own is left as it was.
  if (LVMediaTimingFunction* f = timingFunction()) {
    double points[4];
    f->getPoints(points);
    a->set_timing_function(LV::Render::Vector::new_vector(4, points).get());
  }
  a->set_frame_interval(float(frameInterval()));
  a->change_flags(flags, 0);
  return true;
}

uint32_t LVAnimation::propertyFlagsForLayer(LVLayer*) { return 0; }

void LVAnimation::applyForTime(double, MRObject*, MRObject*) {}

// Turns parent time into active time, then into a position within the cycle, then into a fraction
// of the duration, and last through the timing function. Without a render timing the incoming
// value goes straight to the timing function, with iteration 0. The iteration pointer may be null.
bool LVAnimation::mapAnimationTime(double* t, int32_t* iteration) {
  LVMediaTimingLockCache();
  Ref<LV::Render::Timing> timing = LVMediaTimingGetRenderTiming(this);
  LVMediaTimingUnlockCache();
  int32_t k = 0;
  if (timing) {
    if (!timing->map_parent_to_active(t)) return false;
    const double duration = timing->duration();
    // An autoreversing cycle is the way there and back, so both halves share one iteration. With
    // duration 2 the cycle is 4, and active time 5 gives floor(5 / 4) = 1.
    const double cycle = timing->autoreverses() ? duration * 2 : duration;
    // A zero cycle cannot be divided by and an endless one never repeats; both keep iteration 0.
    if (std::isfinite(cycle) && cycle > 0) {
      const double q = std::floor(*t / cycle);
      // Converting a double outside the range of int32_t is undefined, so large quotients are
      // clamped before the cast.
      k = q >= 2147483647.0 ? INT32_MAX : q <= -2147483648.0 ? INT32_MIN : int32_t(q);
    }
    // Overwrites the active time, so the iteration has to be worked out before this. In the
    // division that follows, a duration of 0 counts as finished and gives progress 1.
    timing->map_active_to_local(t);
    *t = duration > 0 ? *t / duration : 1;
  }
  if (iteration) *iteration = k;
  if (LVMediaTimingFunction* f = timingFunction()) *t = f->solveForInput(float(*t));
  return true;
}

namespace {
Ref<MRObject> superValueForKey(MRObject* self, const MRString* key) {
  // The qualified call skips virtual dispatch. Calling valueForKey plainly would come back to the
  // override below, which hands this function on as the superclass's behaviour, and would never
  // end.
  return static_cast<LVAnimation*>(self)->MRObject::valueForKey(key);
}
void superSetValueForKey(MRObject* self, MRObject* value, const MRString* key) {
  static_cast<LVAnimation*>(self)->MRObject::setValue_forKey(value, key);
}
}  // namespace

Ref<MRObject> LVAnimation::valueForKey(const MRString* key) { return LVObject_valueForKey(this, &superValueForKey, key); }

void LVAnimation::setValue_forKey(MRObject* value, const MRString* key) {
  LVObject_setValueForKey(this, &superSetValueForKey, value, key);
}

Ref<MRObject> LVAnimation::valueForUndefinedKey(const MRString* key) {
  // A null key has no atom and is left to MRObject. Other keys read through get, so class defaults
  // apply to them as well.
  const LVAtom atom = key ? LVInternAtom(key, true) : 0;
  if (!atom) return MRObject::valueForUndefinedKey(key);
  return Ref<MRObject>(get<kLVValueRetainedPointer>(atom));
}

void LVAnimation::setValue_forUndefinedKey(MRObject* value, const MRString* key) {
  const LVAtom atom = key ? LVInternAtom(key, true) : 0;
  if (!atom) return MRObject::setValue_forUndefinedKey(value, key);
  // Storing through set means that undeclared keys also raise on a read-only animation and post
  // change notifications.
  set<kLVValueRetainedPointer>(atom, value);
}

Ref<MRObject> LVAnimation::valueForKeyPath(const MRString* keyPath) { return LVObject_valueForKeyPath(this, keyPath); }

void LVAnimation::setValue_forKeyPath(MRObject* value, const MRString* keyPath) {
  LVObject_setValueForKeyPath(this, value, keyPath, false);
}
