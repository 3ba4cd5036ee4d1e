// Keyframe animations: properties, the render copy and client-side
// evaluation.

#include "layer/animation/keyframe_animation.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "layer/animation/animation_attributes.h"
#include "helvin/LVTransform3DFunctions.h"
#include "layer/animation/animatable_value.h"
#include "layer/animation/timing_function.h"
#include "layer/model/render_value.h"
#include "platform/dizuzi/path.h"
#include "platform/razador/number.h"
#include "platform/razador/value.h"
#include "render/animation/keyframe_animation.h"
#include "render/objects/path.h"
#include "platform/libsystem/log.h"

// Stores keyframe settings as attributes and uses them in two ways: translated into a render
// animation, or evaluated here and written to a presentation object. Evaluation maps time to
// progress, finds the segment and its bounds, turns progress into a fraction of that segment, then
// interpolates and hands the value to finishValue. A path takes precedence over a value list in
// both ways, and both read the calculation and rotation modes through the same helpers.
MR_DEFINE_CLASS(LVKeyframeAnimation, LVPropertyAnimation, [](MRClass* cls) {
  LVAnimationAddAttributesMethod(cls, &LVKeyframeAnimationAttributes);
  cls->addProperty("values", "T@\"MRArray\",C,D");
  cls->addProperty("path", "T@\"DXPath\",C,D");
  cls->addProperty("keyTimes", "T@\"MRArray\",C,D");
  cls->addProperty("timingFunctions", "T@\"MRArray\",C,D");
  cls->addProperty("calculationMode", "T@\"MRString\",C,D");
  cls->addProperty("rotationMode", "T@\"MRString\",C,D");
})

extern "C" {
// Modes are compared by their text, not by pointer, so a string from elsewhere with the same
// characters selects the same mode.
const char kLVAnimationLinear[] = "linear";
const char kLVAnimationDiscrete[] = "discrete";
const char kLVAnimationPaced[] = "paced";
const char kLVAnimationRotateAuto[] = "auto";
const char kLVAnimationRotateAutoReverse[] = "autoReverse";
}

namespace {

using LV::Render::kCalculationDiscrete;
using LV::Render::kCalculationLinear;
using LV::Render::kCalculationPaced;
using LV::Render::KeyframeAnimation;

// Each atom is interned on first use and kept in a function-local static, which the language
// initialises once even when threads race. The macro argument is also the attribute's text, so
// renaming one changes the key it is stored under.
#define LV_ATOM(name)                                                \
  static LVAtom atom_##name() {                                      \
    static const LVAtom atom = LVInternAtomWithCString(#name, true); \
    return atom;                                                     \
  }
LV_ATOM(values)
LV_ATOM(path)
LV_ATOM(keyTimes)
LV_ATOM(timingFunctions)
LV_ATOM(calculationMode)
LV_ATOM(rotationMode)
#undef LV_ATOM

const char* text_of(const MRString* s) { return s ? s->UTF8String() : nullptr; }

// A null or unknown mode means no rotation; unlike an unknown calculation mode, it is not logged.
uint16_t rotation_flags(const MRString* mode) {
  const char* m = text_of(mode);
  if (!m) return 0;
  if (!std::strcmp(m, kLVAnimationRotateAuto)) return KeyframeAnimation::kFlagRotateAuto;
  if (!std::strcmp(m, kLVAnimationRotateAutoReverse)) return KeyframeAnimation::kFlagRotateAutoReverse;
  return 0;
}

// An entry that is not a number counts as 0, so a mixed array still yields a value for each index.
// The index itself must be in range.
double number_at(const MRArray* a, size_t i) {
  MRObject* o = a->objectAtIndex(i);
  return o && o->isKindOfClass(MRNumber::classRecord()) ? static_cast<MRNumber*>(o)->doubleValue() : 0;
}

// Null stands for "no curve here": no array, too few entries, or an object of another class.
// Callers then treat the segment as linear.
LVMediaTimingFunction* function_at(const MRArray* a, size_t i) {
  if (!a || i >= a->count()) return nullptr;
  MRObject* o = a->objectAtIndex(i);
  return o && o->isKindOfClass(LVMediaTimingFunction::classRecord()) ? static_cast<LVMediaTimingFunction*>(o)
                                                                      : nullptr;
}

// The paced segment from lengths: the first whose running sum passes t × S.
bool paced_segment(const std::vector<double>& lengths, double t, uint32_t* i, double* t0, double* t1) {
  // With lengths 1 and 3 and t = 0.5, the total is 4 and the target 2. The first sum, 1, does not
  // pass it, so segment 1 is chosen, with bounds 0.25 and 1.
  double total = 0;
  for (double l : lengths) total += l;
  // A zero total would make the divisions below meaningless; on false the caller falls back to
  // segments of equal width.
  if (!(total > 0) || lengths.empty()) return false;
  const double target = t * total;
  double before = 0;
  uint32_t k = 0;
  // The last segment is not tested, so it takes whatever is left: t = 1, where no sum exceeds the
  // target, still gives a valid index.
  for (; k + 1 < lengths.size(); ++k) {
    if (before + lengths[k] > target) break;
    before += lengths[k];
  }
  *i = k;
  *t0 = before / total;
  *t1 = (before + lengths[k]) / total;
  return true;
}

}  // namespace

// The class has no data members for its settings. A getter and its setter must name the same atom
// and the same value kind, as the getter casts the stored pointer without a check.
MRArray* LVKeyframeAnimation::values() const { return static_cast<MRArray*>(get<kLVValueCopiedPointer>(atom_values())); }
void LVKeyframeAnimation::setValues(const MRArray* v) {
  set<kLVValueCopiedPointer>(atom_values(), const_cast<MRArray*>(v));
}
DXPath* LVKeyframeAnimation::path() const { return static_cast<DXPath*>(get<kLVValueCopiedPointer>(atom_path())); }
void LVKeyframeAnimation::setPath(DXPath* p) {
  // Platform paths have no copying of their own: an immutable copy keeps
  // later changes of the caller's path out of the animation.
  Ref<DXPath> copy = DXPathCreateCopy(p);
  set<kLVValueCopiedPointer>(atom_path(), copy.get());
}
MRArray* LVKeyframeAnimation::keyTimes() const {
  return static_cast<MRArray*>(get<kLVValueCopiedPointer>(atom_keyTimes()));
}
void LVKeyframeAnimation::setKeyTimes(const MRArray* v) {
  set<kLVValueCopiedPointer>(atom_keyTimes(), const_cast<MRArray*>(v));
}
MRArray* LVKeyframeAnimation::timingFunctions() const {
  return static_cast<MRArray*>(get<kLVValueCopiedPointer>(atom_timingFunctions()));
}
void LVKeyframeAnimation::setTimingFunctions(const MRArray* v) {
  set<kLVValueCopiedPointer>(atom_timingFunctions(), const_cast<MRArray*>(v));
}
MRString* LVKeyframeAnimation::calculationMode() const {
  return static_cast<MRString*>(get<kLVValueCopiedPointer>(atom_calculationMode()));
}
void LVKeyframeAnimation::setCalculationMode(const MRString* v) {
  set<kLVValueCopiedPointer>(atom_calculationMode(), const_cast<MRString*>(v));
}
MRString* LVKeyframeAnimation::rotationMode() const {
  return static_cast<MRString*>(get<kLVValueCopiedPointer>(atom_rotationMode()));
}
void LVKeyframeAnimation::setRotationMode(const MRString* v) {
  set<kLVValueCopiedPointer>(atom_rotationMode(), const_cast<MRString*>(v));
}

// Both the render copy and the client evaluation take their mode from here, so they agree on how a
// missing or unknown mode is read.
uint8_t LVKeyframeAnimation::calculationModeCode() const {
  const char* m = text_of(calculationMode());
  if (!m || !std::strcmp(m, kLVAnimationLinear)) return kCalculationLinear;
  if (!std::strcmp(m, kLVAnimationDiscrete)) return kCalculationDiscrete;
  if (!std::strcmp(m, kLVAnimationPaced)) return kCalculationPaced;
  x_log("unknown animation calculation mode: %s\n", m);
  return kCalculationLinear;
}

Ref<LV::Render::Animation> LVKeyframeAnimation::copyRenderAnimationForLayer(LVLayer* layer) {
  Ref<KeyframeAnimation> a = Ref<KeyframeAnimation>::adopt(new KeyframeAnimation);
  // When the base part cannot be filled in there is no render copy at all, and the new object is
  // released on return.
  if (!setRenderAnimation(a.get(), layer)) return nullptr;
  const uint8_t mode = calculationModeCode();
  a->set_calculation_mode(mode);
  if (DXPath* p = path()) {
    Ref<LV::Render::Path> rp = LV::Render::Path::new_path(p);
    a->set_path(rp.get());
  } else if (MRArray* list = values()) {
    // Holds a reference to each converted value while the bare pointers in items are handed to
    // new_array; without it each copy would be released at the end of its loop turn. Both lists
    // must keep the same order.
    std::vector<Ref<LV::Render::Object>> held;
    std::vector<const void*> items;
    for (size_t i = 0; i < list->count(); ++i) {
      held.push_back(LV_copyRenderValue(list->objectAtIndex(i)));
      items.push_back(held.back().get());
    }
    a->set_values(LV::Render::Array::new_array(uint32_t(items.size()), items.data(), true, 0).get());
  }
  // Paced timing comes from the distances between keyframes, so the explicit key times and the
  // timing functions are not sent. This has to follow the setting of the path or values it works
  // from.
  if (mode == kCalculationPaced) {
    a->update_paced_key_times();
  } else {
    if (MRArray* times = keyTimes(); times && times->count()) {
      std::vector<double> t(times->count());
      // Goes through float, so the times carry single precision even though the vector holds
      // doubles.
      for (size_t i = 0; i < t.size(); ++i) t[i] = float(number_at(times, i));
      a->set_times(LV::Render::Vector::new_vector(uint32_t(t.size()), t.data()).get());
    }
    if (MRArray* functions = timingFunctions(); functions && functions->count()) {
      std::vector<double> v;
      for (size_t i = 0; i < functions->count(); ++i) {
        // Control points (0,0) and (1,1) describe a straight line. An entry that is not a timing
        // function keeps them, so there are four numbers per segment and later curves stay
        // aligned: segment 2 starts at index 8.
        double p[4] = {0, 0, 1, 1};
        if (LVMediaTimingFunction* f = function_at(functions, i)) f->getPoints(p);
        v.insert(v.end(), p, p + 4);
      }
      a->set_timing_functions(LV::Render::Vector::new_vector(uint32_t(v.size()), v.data()).get());
    }
  }
  a->change_flags(rotation_flags(rotationMode()), 0);
  // Takes a second reference under the base type; the local one is dropped on return, leaving the
  // caller as owner.
  return Ref<LV::Render::Animation>(a.get());
}

uint32_t LVKeyframeAnimation::segmentForTime(double t, double* t0, double* t1, uint8_t mode, const MRArray* list,
                                             LV::Render::Path* rpath) const {
  // Explicit key times come before any computed spacing. With times 0, 0.5 and 1, t = 0.6 gives
  // segment 1 from 0.5 to 1, while t = 1 gives index 2 with both bounds at 1. The times need to
  // ascend, since the scan stops at the first one above t.
  if (MRArray* times = keyTimes(); times && times->count() >= 1) {
    const size_t m = times->count();
    uint32_t i = 0;
    while (i + 1 < m && number_at(times, i + 1) <= t) ++i;
    *t0 = number_at(times, i);
    *t1 = i + 1 < m ? number_at(times, i + 1) : 1.0;
    return i;
  }
  // Signed, because an empty value list gives -1 here and must reach the n <= 0 case rather than
  // wrap round.
  int64_t n = 0;
  if (rpath) {
    n = rpath->segment_count();
    if (mode == kCalculationPaced && n > 0) {
      const double* lengths = rpath->keyframe_lengths();
      uint32_t i;
      if (lengths && paced_segment(std::vector<double>(lengths, lengths + n), t, &i, t0, t1)) return i;
    }
  } else if (list) {
    n = int64_t(list->count()) - 1;
    // Interpolation needs pairs, so three values make two segments; discrete mode shows each value
    // for its own span, so three values make three.
    if (mode == kCalculationDiscrete) n += 1;
    if (mode == kCalculationPaced && n >= 1) {
      std::vector<double> lengths(static_cast<size_t>(n));
      for (int64_t i = 0; i < n; ++i)
        lengths[size_t(i)] = LV_distanceToValue(list->objectAtIndex(size_t(i)), list->objectAtIndex(size_t(i + 1)));
      uint32_t i;
      if (paced_segment(lengths, t, &i, t0, t1)) return i;
    }
  }
  // Nothing to divide: the whole progress range becomes segment 0.
  if (n <= 0) {
    *t0 = 0;
    *t1 = 1;
    return 0;
  }
  // Three linear values give n = 2, so t = 0.75 falls in segment 1, from 0.5 to 1. At t = 1 the
  // index equals n, one past the last segment, and applyForTime clamps it for value lists.
  const uint32_t i = uint32_t(std::floor(std::clamp(t, 0.0, 1.0) * double(n)));
  *t0 = double(i) / double(n);
  *t1 = double(i + 1) / double(n);
  return i;
}

void LVKeyframeAnimation::applyForTime(double time, MRObject* presentation, MRObject* model) {
  (void)model;
  MRString* key = keyPath();
  if (!isEnabled() || !key || !presentation) return;
  double t = time;
  int32_t k = 0;
  // On success t has become progress through the keyframes; on failure the presentation object is
  // left untouched.
  if (!mapAnimationTime(&t, &k)) return;
  const uint8_t mode = calculationModeCode();
  DXPath* dxpath = path();
  Ref<LV::Render::Path> rpath = dxpath ? LV::Render::Path::new_path(dxpath) : nullptr;
  MRArray* list = dxpath ? nullptr : values();

  double t0 = 0, t1 = 1;
  const uint32_t i = segmentForTime(t, &t0, &t1, mode, list, rpath.get());
  double f = 0;
  // Discrete mode keeps f at 0, which holds the segment's starting value until the next segment
  // begins.
  if (mode != kCalculationDiscrete) {
    const double width = t1 - t0;
    // A segment without width, as when two key times are equal or t has reached the last one,
    // would divide by zero; it shows its starting value instead.
    f = width > 0 ? (t - t0) / width : 0;
    // Paced mode keeps an even speed, so no curve is applied within its segments.
    if (mode != kCalculationPaced) {
      if (LVMediaTimingFunction* fn = function_at(timingFunctions(), i)) f = fn->solveForInput(float(f));
    }
  }

  if (dxpath) {
    if (!rpath) return;
    const uint16_t rotation = rotation_flags(rotationMode());
    DXPoint point, first, last;
    double angle = 0;
    // The tangent angle is only asked for when a rotation mode is set.
    if (!rpath->interpolate(i, float(f), false, &point, &first, &last, rotation ? &angle : nullptr)) return;
    Ref<MRObject> value = Ref<MRObject>(MRValue::valueWithPoint(point).get());
    Ref<MRObject> first_value = Ref<MRObject>(MRValue::valueWithPoint(first).get());
    Ref<MRObject> last_value = Ref<MRObject>(MRValue::valueWithPoint(last).get());
    finishValue(std::move(value), first_value.get(), last_value.get(), k, presentation);
    if (rotation) {
      if (rotation == KeyframeAnimation::kFlagRotateAutoReverse) angle += M_PI;
      Ref<MRString> transformKey = MRString::stringWithUTF8String("transform");
      // Read after finishValue has stored the point, so the rotation is added to the transform the
      // presentation object has now. If no transform value is found, it starts from identity.
      Ref<MRObject> current = presentation->valueForKeyPath(transformKey.get());
      LVTransform3D m = LVTransform3DIdentity;
      if (current && current->isKindOfClass(MRValue::classRecord()))
        m = static_cast<MRValue*>(current.get())->LVTransform3DValue();
      m = LVTransform3DRotate(m, angle, 0, 0, 1);
      presentation->setValue_forKeyPath(MRValue::valueWithLVTransform3D(m).get(), transformKey.get());
    }
    return;
  }

  // A single value has no pair to move between, so nothing is applied, in discrete mode too.
  if (!list || list->count() < 2) return;
  const size_t n = list->count();
  // The index can reach the end of the list: with three linear values t = 1 gives 2, so both a and
  // b become the last value.
  MRObject* a = list->objectAtIndex(std::min<size_t>(i, n - 1));
  MRObject* b = list->objectAtIndex(std::min<size_t>(size_t(i) + 1, n - 1));
  Ref<MRObject> value;
  // Close to either end the key value itself is used, without blending: f = 0.0004 gives a and f =
  // 0.9995 gives b.
  if (std::fabs(f) < 0.001) {
    value = Ref<MRObject>(a);
  } else if (std::fabs(f - 1) < 0.001) {
    value = Ref<MRObject>(b);
  } else {
    value = LV_interpolateValue(a, b, float(f));
  }
  // The first and last values of the whole list are passed, not those of the current segment.
  finishValue(std::move(value), list->objectAtIndex(0), list->objectAtIndex(n - 1), k, presentation);
}
