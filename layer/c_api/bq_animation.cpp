// Animations and filters of the layer C API and their render copies.

#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include "layer/c_api/bq_records.h"
#include "layer/c_api/bq_values.h"
#include "platform/boquel/type_registry.h"
#include "platform/razador/string.h"
#include "render/animation/basic_animation.h"
#include "render/animation/function.h"
#include "render/animation/keyframe_animation.h"
#include "render/objects/filter.h"
#include "platform/dizuzi/path.h"
#include "render/objects/key_path.h"
#include "render/objects/path.h"

using LV::BQ::get_attr;
using LV::BQ::set_attr;

namespace {

// ---- Registration ----------------------------------------------------------

void animationInit(BQTypeRef object) { new (BQRuntimeGetInstanceData(object)) LVBQAnimationRecord(); }
// The record was built with placement new in the runtime's memory, so its destructor is called by
// hand. The attribute list is freed first, while the record can still be read.
void animationFinalize(BQTypeRef object) {
  auto* r = static_cast<LVBQAnimationRecord*>(BQRuntimeGetInstanceData(object));
  LVAttrListFree(r->attributes);
  r->~LVBQAnimationRecord();
}
const BQRuntimeClass kAnimationClass = {0, "LVBQAnimation", animationInit, animationFinalize, nullptr, nullptr,
                                        nullptr};

void filterInit(BQTypeRef object) { new (BQRuntimeGetInstanceData(object)) LVBQFilterRecord(); }
// Does the same for a filter, and also gives up the reference that the cached render copy holds.
void filterFinalize(BQTypeRef object) {
  auto* r = static_cast<LVBQFilterRecord*>(BQRuntimeGetInstanceData(object));
  LVAttrListFree(r->attributes);
  if (r->cached) r->cached->unref();
  r->~LVBQFilterRecord();
}
const BQRuntimeClass kFilterClass = {0, "LVBQFilter", filterInit, filterFinalize, nullptr, nullptr, nullptr};

struct Kind {
  LVBQConstant name;
  uint32_t code;
};
// Read in both directions: creation maps a constant to a render type code, and
// LVBQAnimationGetClass maps the code back.
const Kind kKinds[4] = {{kLVBQConstantBasicAnimation, LV::Render::kTypeBasicAnimation},
                        {kLVBQConstantKeyframeAnimation, LV::Render::kTypeKeyframeAnimation},
                        {kLVBQConstantTransition, LV::Render::kTypeTransitionAnimation},
                        {kLVBQConstantAnimationGroup, LV::Render::kTypeGroupAnimation}};

LVBQAnimationRecord* anim(LVBQAnimationRef a) { return LVBQAnimationGetRecord(a); }

// A pointer value stored only when it is of the expected kind (null
// clears); anything else is refused.
bool acceptable(BQTypeRef value, BQTypeID type) { return !value || BQGetTypeID(value) == type; }
bool acceptableString(BQTypeRef value) { return !value || LV::BQ::is_string(value); }
bool acceptableArray(BQTypeRef value) { return !value || LV::BQ::is_array(value); }

// The value type decides how the list holds the object, copied or retained. A handle that is not
// an animation is ignored.
void setPointer(LVBQAnimationRef a, const char* name, _LVValueType type, BQTypeRef value) {
  if (LVBQAnimationRecord* r = anim(a)) set_attr<MRObject*>(r->attributes, name, type, LVBQObject(value));
}
// Reads with the retained pointer type even where the setter stored a copied one. Null means a
// wrong handle, a missing attribute or a stored null alike.
BQTypeRef getPointer(LVBQAnimationRef a, const char* name) {
  LVBQAnimationRecord* r = anim(a);
  return r ? get_attr<MRObject*>(r->attributes, name, kLVValueRetainedPointer, nullptr) : nullptr;
}

}  // namespace

BQTypeID LVBQAnimationGetTypeID(void) {
  // The static id is shared by all calls, so the class is registered on the first one and the same
  // id is returned afterwards.
  static std::atomic<BQTypeID> id{kBQNotATypeID};
  return BQRuntimeRegisterClassOnce(&kAnimationClass, &id);
}

BQTypeID LVBQFilterGetTypeID(void) {
  static std::atomic<BQTypeID> id{kBQNotATypeID};
  return BQRuntimeRegisterClassOnce(&kFilterClass, &id);
}

// The gate for the animation functions: null and objects of another type give null, which the
// getters turn into a default and the setters into no action. Without the type check, the instance
// data of a foreign object would be read as an animation record.
LVBQAnimationRecord* LVBQAnimationGetRecord(LVBQAnimationRef animation) {
  if (!animation || BQGetTypeID(animation) != LVBQAnimationGetTypeID()) return nullptr;
  return static_cast<LVBQAnimationRecord*>(BQRuntimeGetInstanceData(animation));
}

// The filter functions rely on this check in the same way.
LVBQFilterRecord* LVBQFilterGetRecord(LVBQFilterRef filter) {
  if (!filter || BQGetTypeID(filter) != LVBQFilterGetTypeID()) return nullptr;
  return static_cast<LVBQFilterRecord*>(BQRuntimeGetInstanceData(filter));
}

// ---- Animations ------------------------------------------------------------

LVBQAnimationRef LVBQAnimationCreate(BQStringRef kind) {
  // An unknown kind runs through the loop and returns null before any object is made.
  for (const Kind& k : kKinds) {
    if (!LV::BQ::equals_constant(kind, k.name)) continue;
    BQTypeRef object = BQRuntimeCreateInstance(LVBQAnimationGetTypeID(), sizeof(LVBQAnimationRecord));
    if (!object) return nullptr;
    // The kind is fixed here and has no setter. The render copy picks its class by it, and the
    // casts in copy_attribute depend on that choice.
    static_cast<LVBQAnimationRecord*>(BQRuntimeGetInstanceData(object))->kind = k.code;
    return static_cast<LVBQAnimationRef>(const_cast<void*>(object));
  }
  return nullptr;
}

BQStringRef LVBQAnimationGetClass(LVBQAnimationRef animation) {
  LVBQAnimationRecord* r = anim(animation);
  if (!r) return nullptr;
  for (const Kind& k : kKinds)
    if (k.code == r->kind) return LVBQGetConstant(k.name);
  return nullptr;
}

void* LVBQAnimationGetUserData(LVBQAnimationRef animation) {
  LVBQAnimationRecord* r = anim(animation);
  return r ? r->user_data : nullptr;
}

// The pointer is stored as it is and nothing here retains it, so the caller has to keep the data
// alive.
void LVBQAnimationSetUserData(LVBQAnimationRef animation, void* data) {
  if (LVBQAnimationRecord* r = anim(animation)) r->user_data = data;
}

// Generates a getter and a setter for one bit of the record's flags. The getter answers false for
// a handle that is not an animation.
#define ANIMATION_FLAG(Get, Set, Bit)                                           \
  bool LVBQAnimation##Get(LVBQAnimationRef animation) {                       \
    LVBQAnimationRecord* r = anim(animation);                                 \
    return r && (r->flags & (Bit));                                           \
  }                                                                           \
  void LVBQAnimation##Set(LVBQAnimationRef animation, bool on) {              \
    if (LVBQAnimationRecord* r = anim(animation)) r->flags = on ? r->flags | (Bit) : r->flags & ~(Bit); \
  }
// These bits go unchanged into the low byte of the render animation's flags, so they must keep the
// render side's positions. Enabled plus cumulative, for example, travels as 0x5.
ANIMATION_FLAG(IsEnabled, SetEnabled, 0x1)
ANIMATION_FLAG(IsAdditive, SetAdditive, 0x2)
ANIMATION_FLAG(IsCumulative, SetCumulative, 0x4)
ANIMATION_FLAG(IsRemovedOnCompletion, SetRemovedOnCompletion, 0x8)
#undef ANIMATION_FLAG

bool LVBQAnimationGetRoundsToInteger(LVBQAnimationRef animation) {
  LVBQAnimationRecord* r = anim(animation);
  // Only basic animations have this bit; for the other kinds the getter says false and the setter
  // does nothing. 0x80 still lies within the 0xFF mask of the render copy, so it is carried over
  // with the rest.
  return r && r->kind == LV::Render::kTypeBasicAnimation && (r->flags & 0x80);
}

void LVBQAnimationSetRoundsToInteger(LVBQAnimationRef animation, bool on) {
  LVBQAnimationRecord* r = anim(animation);
  if (!r || r->kind != LV::Render::kTypeBasicAnimation) return;
  r->flags = on ? r->flags | 0x80 : r->flags & ~0x80u;
}

// Generates the accessors of one plain value. The default is returned both for a missing attribute
// and for a wrong handle, and it is never written to the list. The type and its code must describe
// the same C type, since the list is handed the raw value.
#define ANIMATION_SCALAR(Name, Type, Atom, Code, Default)                                    \
  Type LVBQAnimationGet##Name(LVBQAnimationRef animation) {                                \
    LVBQAnimationRecord* r = anim(animation);                                              \
    return r ? get_attr<Type>(r->attributes, Atom, Code, Default) : Type(Default);         \
  }                                                                                        \
  void LVBQAnimationSet##Name(LVBQAnimationRef animation, Type value) {                    \
    if (LVBQAnimationRecord* r = anim(animation)) set_attr<Type>(r->attributes, Atom, Code, value); \
  }
// An animation without a duration thus reports infinity, and one without an end progress reports
// 1. A new floating-point attribute that copy_attribute reads should be stored as double or float,
// because real_value turns other types into 0.
ANIMATION_SCALAR(BeginTime, double, "beginTime", kLVValueDouble, 0.0)
ANIMATION_SCALAR(Duration, double, "duration", kLVValueDouble, INFINITY)
ANIMATION_SCALAR(Speed, float, "speed", kLVValueFloat, 1.0f)
ANIMATION_SCALAR(TimeOffset, double, "timeOffset", kLVValueDouble, 0.0)
ANIMATION_SCALAR(RepeatCount, float, "repeatCount", kLVValueFloat, 0.0f)
ANIMATION_SCALAR(RepeatDuration, double, "repeatDuration", kLVValueDouble, 0.0)
ANIMATION_SCALAR(Autoreverses, bool, "autoreverses", kLVValueBool, false)
ANIMATION_SCALAR(FrameInterval, double, "frameInterval", kLVValueDouble, 0.0)
ANIMATION_SCALAR(StartAngle, double, "startAngle", kLVValueDouble, 0.0)
ANIMATION_SCALAR(EndAngle, double, "endAngle", kLVValueDouble, 0.0)
ANIMATION_SCALAR(StartProgress, float, "startProgress", kLVValueFloat, 0.0f)
ANIMATION_SCALAR(EndProgress, float, "endProgress", kLVValueFloat, 1.0f)
#undef ANIMATION_SCALAR

// Object attributes: the check refuses a value of the wrong kind.
#define ANIMATION_OBJECT(Name, Type, Atom, Code, Check)                          \
  Type LVBQAnimationGet##Name(LVBQAnimationRef animation) {                    \
    return (Type)(getPointer(animation, Atom));                                \
  }                                                                            \
  void LVBQAnimationSet##Name(LVBQAnimationRef animation, Type value) {        \
    if (Check) setPointer(animation, Atom, Code, value);                       \
  }
ANIMATION_OBJECT(KeyPath, BQStringRef, "keyPath", kLVValueCopiedPointer, acceptableString(value))
ANIMATION_OBJECT(FillMode, BQStringRef, "fillMode", kLVValueCopiedPointer, acceptableString(value))
ANIMATION_OBJECT(TimingFunction, LVBQTimingFunctionRef, "timingFunction", kLVValueRetainedPointer,
                 acceptable(value, LVBQTimingFunctionGetTypeID()))
ANIMATION_OBJECT(ValueFunction, LVBQValueFunctionRef, "valueFunction", kLVValueRetainedPointer,
                 acceptable(value, LVBQValueFunctionGetTypeID()))
ANIMATION_OBJECT(FromValue, BQTypeRef, "fromValue", kLVValueRetainedPointer, true)
ANIMATION_OBJECT(ToValue, BQTypeRef, "toValue", kLVValueRetainedPointer, true)
ANIMATION_OBJECT(ByValue, BQTypeRef, "byValue", kLVValueRetainedPointer, true)
ANIMATION_OBJECT(Values, BQArrayRef, "values", kLVValueCopiedPointer, acceptableArray(value))
ANIMATION_OBJECT(Path, DXPathRef, "path", kLVValueRetainedPointer, true)
ANIMATION_OBJECT(KeyTimes, BQArrayRef, "keyTimes", kLVValueCopiedPointer, acceptableArray(value))
ANIMATION_OBJECT(TimingFunctions, BQArrayRef, "timingFunctions", kLVValueCopiedPointer, acceptableArray(value))
ANIMATION_OBJECT(CalculationMode, BQStringRef, "calculationMode", kLVValueCopiedPointer, acceptableString(value))
ANIMATION_OBJECT(RotationMode, BQStringRef, "rotationMode", kLVValueCopiedPointer, acceptableString(value))
ANIMATION_OBJECT(Type, BQStringRef, "type", kLVValueCopiedPointer, acceptableString(value))
ANIMATION_OBJECT(Subtype, BQStringRef, "subtype", kLVValueCopiedPointer, acceptableString(value))
ANIMATION_OBJECT(Filter, LVBQFilterRef, "filter", kLVValueRetainedPointer, acceptable(value, LVBQFilterGetTypeID()))
ANIMATION_OBJECT(Animations, BQArrayRef, "animations", kLVValueCopiedPointer, acceptableArray(value))
#undef ANIMATION_OBJECT

// ---- Render copies of animations -------------------------------------------

namespace {

// The pointer leads to the value inside the attribute list, so it must be read by its stored type.
// Anything but a double or a float counts as 0.
double real_value(const void* value, _LVValueType type) {
  if (type == kLVValueDouble) return *static_cast<const double*>(value);
  if (type == kLVValueFloat) return *static_cast<const float*>(value);
  return 0;
}

BQTypeRef object_value(const void* value, _LVValueType type) {
  // Depends on the pointer types being neighbours in the enum, from assigned to copied. A scalar
  // is refused, as its bytes would otherwise be taken for an object pointer.
  if (type < kLVValueAssignedPointer || type > kLVValueCopiedPointer) return nullptr;
  // The list passes the address of its pointer, hence the extra dereference. The result is
  // borrowed: no reference is added.
  return *static_cast<MRObject* const*>(value);
}

Ref<LV::Render::Vector> control_points(BQTypeRef function) {
  const LVBQTimingFunctionRecord* r =
      LVBQTimingFunctionGetRecord(static_cast<LVBQTimingFunctionRef>(const_cast<void*>(function)));
  // Null tells the caller to leave the animation's timing function as it is.
  if (!r) return nullptr;
  const double values[4] = {r->points[0], r->points[1], r->points[2], r->points[3]};
  return LV::Render::Vector::new_vector(4, values);
}

Ref<LV::Render::Vector> copy_timing_functions(BQArrayRef array) {
  if (!LV::BQ::is_array(array)) return nullptr;
  const BQIndex n = BQArrayGetCount(array);
  // Keeps the element count within 32 bits: the largest n allowed, 1073741823, gives 4294967292
  // doubles.
  if (n > BQIndex(UINT32_MAX / 4)) return nullptr;
  // Each entry has four places, so entry 2 fills places 8 to 11. One that is not a timing function
  // keeps its zeros instead of being dropped, which would shift the later curves to the wrong
  // segments.
  std::vector<double> values(size_t(n) * 4, 0.0);
  for (BQIndex i = 0; i < n; ++i) {
    const LVBQTimingFunctionRecord* r = LVBQTimingFunctionGetRecord(
        static_cast<LVBQTimingFunctionRef>(const_cast<void*>(BQArrayGetValueAtIndex(array, i))));
    if (r)
      for (int k = 0; k < 4; ++k) values[size_t(i) * 4 + size_t(k)] = r->points[k];
  }
  return LV::Render::Vector::new_vector(uint32_t(n * 4), values.data());
}

// Passed through the info pointer of the list visitor. The kind must describe the real class of
// animation, since copy_attribute casts by it; the pointer is borrowed from
// LVBQAnimationCopyRenderValue.
struct CopyState {
  uint32_t kind;
  LV::Render::Animation* animation;
};

// Called once per stored attribute and translates it into a setter call on the render animation.
// Names without a branch are passed over, among them beginTime and duration, which the timing copy
// deals with. No branch may count on another attribute having been seen already.
void copy_attribute(LVAtom atom, const void* value, _LVValueType type, void* info) {
  using namespace LV::Render;
  auto* state = static_cast<CopyState*>(info);
  Animation* a = state->animation;
  const char* name = LVAtomGetCString(atom);
  if (!name) return;
  // Both kinds derive from PropertyAnimation, which makes the casts for the key path and the value
  // function valid.
  const bool property = state->kind == kTypeBasicAnimation || state->kind == kTypeKeyframeAnimation;
  if (!std::strcmp(name, "frameInterval")) {
    a->set_frame_interval(float(real_value(value, type)));
  } else if (!std::strcmp(name, "timingFunction")) {
    if (Ref<Vector> points = control_points(object_value(value, type))) a->set_timing_function(points.get());
  } else if (property && !std::strcmp(name, "keyPath")) {
    BQTypeRef path = object_value(value, type);
    // Without a string there is nothing to parse, and the animation keeps its initial property.
    if (!LV::BQ::is_string(path)) return;
    KeyPath key_path = 0;
    key_path_set(&key_path, static_cast<BQStringRef>(path));
    // The animation takes over the key path.
    static_cast<PropertyAnimation*>(a)->set_property(key_path);
  } else if (property && !std::strcmp(name, "valueFunction")) {
    // The downcast requires that a value function's render value be a NamedFunction.
    auto* f = static_cast<NamedFunction*>(LVBQValueFunctionGetRenderValue(
        static_cast<LVBQValueFunctionRef>(const_cast<void*>(object_value(value, type)))));
    if (f) static_cast<PropertyAnimation*>(a)->set_function(f);
  } else if (state->kind == kTypeBasicAnimation) {
    auto* basic = static_cast<BasicAnimation*>(a);
    // The temporary reference ends with the statement, so the setter has to take its own. The same
    // goes for the other setters here that are given the result of get().
    if (!std::strcmp(name, "fromValue")) basic->set_from(LVBQCopyRenderValue(object_value(value, type)).get());
    else if (!std::strcmp(name, "toValue")) basic->set_to(LVBQCopyRenderValue(object_value(value, type)).get());
    else if (!std::strcmp(name, "byValue")) basic->set_by(LVBQCopyRenderValue(object_value(value, type)).get());
    else if (!std::strcmp(name, "startAngle")) basic->set_start_angle(real_value(value, type));
    else if (!std::strcmp(name, "endAngle")) basic->set_end_angle(real_value(value, type));
  } else if (state->kind == kTypeKeyframeAnimation) {
    auto* keyframe = static_cast<KeyframeAnimation*>(a);
    BQTypeRef object = object_value(value, type);
    // Any mode other than discrete or paced, null included, becomes linear.
    if (!std::strcmp(name, "calculationMode")) {
      if (LV::BQ::equals_constant(static_cast<BQStringRef>(object), kLVBQConstantAnimationDiscrete))
        keyframe->set_calculation_mode(kCalculationDiscrete);
      else if (LV::BQ::equals_constant(static_cast<BQStringRef>(object), kLVBQConstantAnimationPaced))
        keyframe->set_calculation_mode(kCalculationPaced);
      else
        keyframe->set_calculation_mode(kCalculationLinear);
    } else if (!std::strcmp(name, "keyTimes")) {
      keyframe->set_times(LVBQArrayCopyRenderVector(static_cast<BQArrayRef>(object)).get());
    } else if (!std::strcmp(name, "timingFunctions")) {
      keyframe->set_timing_functions(copy_timing_functions(static_cast<BQArrayRef>(object)).get());
    } else if (!std::strcmp(name, "values")) {
      keyframe->set_values(LVBQArrayCopyRenderArray(static_cast<BQArrayRef>(object), 0, &LVBQCopyRenderValue).get());
    } else if (!std::strcmp(name, "rotationMode")) {
      // Unlike the calculation mode, an unknown rotation mode changes nothing, and the path is
      // followed without automatic rotation flags being added.
      if (LV::BQ::equals_constant(static_cast<BQStringRef>(object), kLVBQConstantAnimationRotateAuto))
        keyframe->change_flags(KeyframeAnimation::kFlagRotateAuto, 0);
      else if (LV::BQ::equals_constant(static_cast<BQStringRef>(object), kLVBQConstantAnimationRotateAutoReverse))
        keyframe->change_flags(KeyframeAnimation::kFlagRotateAutoReverse, 0);
    } else if (!std::strcmp(name, "path")) {
      // The class is checked at this point because the path setter accepts any object. One of
      // another class is left out of the copy.
      if (object && LVBQObject(object)->isKindOfClass(DXPath::classRecord()))
        keyframe->set_path(Path::new_path(static_cast<DXPath*>(LVBQObject(object))).get());
    }
  }
}

}  // namespace

// Builds a new render animation on each call, with no cache as filters have: it picks the class by
// kind, then copies flags, timing and the remaining attributes. Null comes back for a wrong handle
// and for kinds without a render class.
Ref<LV::Render::Object> LVBQAnimationCopyRenderValue(LVBQAnimationRef animation) {
  using namespace LV::Render;
  LVBQAnimationRecord* r = anim(animation);
  if (!r) return nullptr;
  Ref<Animation> copy;
  if (r->kind == kTypeBasicAnimation) copy = Ref<BasicAnimation>::adopt(new BasicAnimation);
  else if (r->kind == kTypeKeyframeAnimation) copy = Ref<KeyframeAnimation>::adopt(new KeyframeAnimation);
  // Groups and transitions have no render animation in this system.
  if (!copy) return nullptr;
  // The client flags, then the two per-property flags the layer model sets.
  copy->change_flags(uint16_t((r->flags & 0xFF) | Animation::kFlagBuiltinProperty | Animation::kFlagNeedsRedisplay), 0);
  // The timing values are taken from the list as a group, so the visitor below need not know them.
  copy->set_timing(LVBQTimingCopyRenderValue(r->attributes).get());
  CopyState state{r->kind, copy.get()};
  LVAttrListForeach(r->attributes, &copy_attribute, &state);
  if (r->kind == kTypeKeyframeAnimation) {
    auto* keyframe = static_cast<KeyframeAnimation*>(copy.get());
    // Has to wait until the whole list has been visited: the mode, the values and the path are
    // separate attributes, and inside the visitor the mode could turn up before the others.
    if (keyframe->calculation_mode() == kCalculationPaced) keyframe->update_paced_key_times();
  }
  return copy;
}

// ---- Filters -------------------------------------------------------------------

namespace {

// Every filter setter that affects the render copy must call this after its change, or the next
// copy request would return the old state. Clearing the pointer keeps the finalizer from releasing
// the same reference again.
void drop_cache(LVBQFilterRecord* r) {
  if (r->cached) r->cached->unref();
  r->cached = nullptr;
}

}  // namespace

LVBQFilterRef LVBQFilterCreate(BQStringRef type) {
  if (!LV::BQ::is_string(type)) return nullptr;
  const char* text = static_cast<const MRString*>(type)->UTF8String();
  // A string that yields no text leaves type 0. Such a filter can still be created, but it reports
  // no type and has no render copy.
  const LVAtom atom = text ? LVInternAtomWithCString(text, true) : 0;
  BQTypeRef object = BQRuntimeCreateInstance(LVBQFilterGetTypeID(), sizeof(LVBQFilterRecord));
  if (!object) return nullptr;
  static_cast<LVBQFilterRecord*>(BQRuntimeGetInstanceData(object))->type = atom;
  return static_cast<LVBQFilterRef>(const_cast<void*>(object));
}

BQStringRef LVBQFilterGetType(LVBQFilterRef filter) {
  LVBQFilterRecord* r = LVBQFilterGetRecord(filter);
  return r && r->type ? LVAtomGetString(r->type) : nullptr;
}

void* LVBQFilterGetUserData(LVBQFilterRef filter) {
  LVBQFilterRecord* r = LVBQFilterGetRecord(filter);
  return r ? r->user_data : nullptr;
}

void LVBQFilterSetUserData(LVBQFilterRef filter, void* data) {
  // User data is no part of the render copy, so the cache stays.
  if (LVBQFilterRecord* r = LVBQFilterGetRecord(filter)) r->user_data = data;
}

BQStringRef LVBQFilterGetName(LVBQFilterRef filter) {
  LVBQFilterRecord* r = LVBQFilterGetRecord(filter);
  return r ? static_cast<BQStringRef>(r->name.get()) : nullptr;
}

void LVBQFilterSetName(LVBQFilterRef filter, BQStringRef name) {
  LVBQFilterRecord* r = LVBQFilterGetRecord(filter);
  // A name of the wrong kind is refused before anything changes, so the old name and the cache
  // both survive. Null is allowed and clears the name.
  if (!r || (name && !LV::BQ::is_string(name))) return;
  // adopt takes over the reference that the copy call returns; wrapping the pointer the usual way
  // would add one that nobody releases.
  r->name = name ? Ref<MRObject>::adopt(const_cast<MRString*>(BQStringCreateCopy(name))) : nullptr;
  drop_cache(r);
}

bool LVBQFilterIsEnabled(LVBQFilterRef filter) {
  LVBQFilterRecord* r = LVBQFilterGetRecord(filter);
  return r && r->enabled;
}

void LVBQFilterSetEnabled(LVBQFilterRef filter, bool enabled) {
  LVBQFilterRecord* r = LVBQFilterGetRecord(filter);
  if (!r) return;
  r->enabled = enabled;
  // The enabled state is baked into the cached object as a flag, so that object can no longer be
  // used.
  drop_cache(r);
}

void LVBQFilterSetValue(LVBQFilterRef filter, BQStringRef key, BQTypeRef value) {
  LVBQFilterRecord* r = LVBQFilterGetRecord(filter);
  if (!r || !LV::BQ::is_string(key)) return;
  // Interns the key if it is new, whereas the getter below passes false, so asking for an unknown
  // key does not create an atom.
  const LVAtom atom = LVInternAtom(key, true);
  if (!atom) return;
  MRObject* object = LVBQObject(value);
  // The list can change its head when it is set, so the returned pointer must be stored back. The
  // object is passed by address, as the list expects for every value type.
  r->attributes = LVAttrListSet(r->attributes, atom, kLVValueRetainedPointer, &object);
  drop_cache(r);
}

BQTypeRef LVBQilterGetValue(LVBQFilterRef filter, BQStringRef key) {
  LVBQFilterRecord* r = LVBQFilterGetRecord(filter);
  if (!r || !LV::BQ::is_string(key)) return nullptr;
  const LVAtom atom = LVInternAtom(key, false);
  MRObject* out = nullptr;
  // Atom 0 means that the key was never interned, so no filter can hold a value for it.
  if (!atom || !LVAttrListGet(r->attributes, atom, kLVValueRetainedPointer, &out)) return nullptr;
  return out;
}

namespace {

// Two parallel arrays: keys[i] names values[i]. Each value carries one reference, which
// LVBQFilterCopyRenderValue has to release.
struct FilterInputs {
  std::vector<LVAtom> keys;
  std::vector<LV::Render::Object*> values;
};

void copy_attr(LVAtom atom, const void* value, _LVValueType type, void* info) {
  auto* inputs = static_cast<FilterInputs*>(info);
  BQTypeRef object = object_value(value, type);
  // Null values and values with no render form are skipped before either array grows, which keeps
  // the two equally long. Three attributes with one null among them give two inputs.
  if (!object) return;
  Ref<LV::Render::Object> render = LVBQCopyRenderValue(object);
  if (!render) return;
  inputs->keys.push_back(atom);
  // The vector holds plain pointers, so the reference is leaked into it; otherwise the object
  // could be gone before the filter is built.
  inputs->values.push_back(render.leak());
}

}  // namespace

Ref<LV::Render::Object> LVBQFilterCopyRenderValue(LVBQFilterRef filter) {
  LVBQFilterRecord* r = LVBQFilterGetRecord(filter);
  if (!r || !r->type) return nullptr;
  // The caller gets a new reference and the cache keeps its own. Until a setter drops the cache,
  // all calls return this same object.
  if (r->cached) return Ref<LV::Render::Object>(r->cached);
  FilterInputs inputs;
  LVAttrListForeach(r->attributes, &copy_attr, &inputs);
  Ref<LV::Render::Filter> made =
      LV::Render::Filter::new_filter(r->type, static_cast<BQStringRef>(r->name.get()), uint32_t(inputs.keys.size()),
                                     inputs.keys.data(), inputs.values.data(), true);
  // Releases the references taken by copy_attr. It stands before the null check so that they are
  // given back even when no filter was made.
  for (LV::Render::Object* v : inputs.values) v->unref();
  // A failure is not cached, so the next call tries again.
  if (!made) return nullptr;
  if (r->enabled) made->change_flags(LV::Render::Filter::kFlagEnabled, 0);
  r->cached = made.get();
  // cached is a plain pointer, so the reference is added by hand. The object now has one for the
  // record, released by drop_cache or the finalizer, and one that goes to the caller.
  r->cached->ref();
  return made;
}
