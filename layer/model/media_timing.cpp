// The media-timing cache and the conversion of timing values into a render
// timing.

#include "layer/model/media_timing.h"

#include <cmath>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "layer/animation/animation.h"
#include "layer/tree/layer.h"
#include "layer/tree/layer_state.h"
#include "platform/libsystem/spin_lock.h"
#include "layer/model/class_description.h"
#include "platform/razador/number.h"
#include "platform/razador/string.h"

namespace {

using LV::Render::Timing;

// Guards timing_cache, including its creation on first use. LVMediaTimingGetRenderTiming expects
// the caller to hold it, while LVMediaTimingInvalidate takes it itself and so must not be called
// by a thread that already holds it.
sys::SpinLock timing_lock;
// Entries hold their timing (null for the identity timing); made on first
// use and never destroyed, since objects may go away during exit.
std::unordered_map<const MRObject*, Ref<Timing>>* timing_cache = nullptr;

// Raw timing values on their way from an object to make_timing. The defaults describe the identity
// timing, so a Values left as it is makes a null timing. fill_mode is a borrowed pointer into the
// mode string and is read only while the timing is being made.
struct Values {
  double begin_time = 0;
  double time_offset = 0;
  double duration = INFINITY;
  double speed = 1;
  double repeat_count = 0;
  double repeat_duration = 0;
  bool autoreverses = false;
  const char* fill_mode = nullptr;
};

// Other classes that declare the timing properties (emitter cells) are
// read through key-value access.
bool read_declared_values(MRObject* object, Values* v) {
  static const LVAtom begin = LVInternAtomWithCString("beginTime", true);
  // Type 0 means the class declares no beginTime, which stands here for having no timing
  // properties at all; the caller then treats the object as having the identity timing.
  if (LVObject_typeForAtom(object->isa(), begin, nullptr, nullptr) == 0) return false;
  // A missing value or one that is not a number gives the fallback, so the cast is reached only
  // for real MRNumber objects.
  auto number = [&](const char* key, double fallback) {
    Ref<MRObject> n = object->valueForKey(MRString::stringWithUTF8String(key).get());
    return n && n->isKindOfClass(MRNumber::classRecord()) ? static_cast<MRNumber*>(n.get())->doubleValue() : fallback;
  };
  v->begin_time = number("beginTime", 0);
  v->time_offset = number("timeOffset", 0);
  v->duration = number("duration", 0);
  v->speed = number("speed", 1);
  v->repeat_count = number("repeatCount", 0);
  v->repeat_duration = number("repeatDuration", 0);
  v->autoreverses = number("autoreverses", 0) != 0;
  // The mode string lives as long as the object's value.
  MRObject* mode = object->valueForKey(MRString::stringWithUTF8String("fillMode").get()).get();
  if (mode && mode->isKindOfClass(MRString::classRecord())) v->fill_mode = static_cast<MRString*>(mode)->UTF8String();
  return true;
}

// Fills *v from the object, or returns false for null and for a class without timing properties.
// Animations and layers are read through their accessors, other objects by key.
bool read_values(MRObject* object, Values* v) {
  if (object && object->isKindOfClass(LVAnimation::classRecord())) {
    auto* animation = static_cast<LVAnimation*>(object);
    v->begin_time = animation->beginTime();
    v->time_offset = animation->timeOffset();
    v->duration = animation->duration();
    v->speed = animation->speed();
    v->repeat_count = animation->repeatCount();
    v->repeat_duration = animation->repeatDuration();
    v->autoreverses = animation->autoreverses();
    if (MRString* mode = animation->fillMode()) v->fill_mode = mode->UTF8String();
    return true;
  }
  if (object && !object->isKindOfClass(LVLayer::classRecord())) return read_declared_values(object, v);
  // Only null or a layer gets this far, which is what allows the static_cast below.
  if (!object) return false;
  auto* layer = static_cast<LVLayer*>(object);
  v->begin_time = layer->beginTime();
  v->time_offset = layer->timeOffset();
  v->duration = layer->duration();
  v->speed = layer->speed();
  v->repeat_count = layer->repeatCount();
  v->repeat_duration = layer->repeatDuration();
  v->autoreverses = layer->autoreverses();
  MRObject* mode = layer->fillMode();
  if (mode && mode->isKindOfClass(MRString::classRecord())) v->fill_mode = static_cast<MRString*>(mode)->UTF8String();
  return true;
}

// Turns the mode string into fill flags. A null or unknown mode sets neither flag, so the timing
// fills on neither side.
uint16_t fill_flags(const char* mode) {
  if (!mode) return 0;
  if (!std::strcmp(mode, "forwards") || !std::strcmp(mode, "frozen")) return Timing::kFlagFillsForwards;
  if (!std::strcmp(mode, "backwards")) return Timing::kFlagFillsBackwards;
  if (!std::strcmp(mode, "both") || !std::strcmp(mode, "extended"))
    return Timing::kFlagFillsForwards | Timing::kFlagFillsBackwards;
  return 0;
}

// Builds the render timing, or returns null when the values amount to the identity timing.
Ref<Timing> make_timing(const Values& v) {
  double begin = v.begin_time;
  // A start within a microsecond above zero counts as zero, so a begin time of 5e-7 alone still
  // gives the identity timing.
  if (begin > 0 && begin < 1e-6) begin = 0;
  const double duration = v.duration;
  uint16_t flags = 0;
  double repeat = 0;
  if (v.repeat_duration > 0 && v.repeat_count > 0) {
    // The timing has one repeat field, so when both limits are given the one that ends first is
    // kept. With duration 2, autoreverses and a count of 3, the cycles last 2 * 2 * 3 = 12: a
    // repeat duration of 10 is stored with the flag, while 15 loses to the count and 3 is stored
    // without it.
    const double cycles = duration * (v.autoreverses ? 2 : 1) * v.repeat_count;
    if (v.repeat_duration < cycles) {
      repeat = v.repeat_duration;
      flags |= Timing::kFlagRepeatDuration;
    } else {
      repeat = v.repeat_count;
    }
  } else if (v.repeat_duration > 0) {
    repeat = v.repeat_duration;
    flags |= Timing::kFlagRepeatDuration;
  } else if (v.repeat_count > 0) {
    repeat = v.repeat_count;
  }
  if (v.autoreverses) flags |= Timing::kFlagAutoreverses;
  flags |= fill_flags(v.fill_mode);
  // The flags already cover autoreverse, fill mode and repeat duration, so testing them for zero
  // settles all three.
  if (!flags && begin == 0 && duration == INFINITY && v.time_offset == 0 && v.speed == 1 &&
      repeat == 0)
    return nullptr;
  Ref<Timing> timing = Ref<Timing>::adopt(new Timing);
  timing->set_flags(flags);
  timing->set_begin_time(begin);
  timing->set_time_offset(v.time_offset);
  timing->set_speed(float(v.speed));
  // An infinite duration stays infinite when narrowed to float.
  timing->set_duration(float(duration));
  timing->set_repeat(float(repeat));
  return timing;
}

}  // namespace

Ref<Timing> LVMediaTimingGetRenderTiming(MRObject* object) {
  if (!timing_cache) timing_cache = new std::unordered_map<const MRObject*, Ref<Timing>>;
  // Null is a valid cached answer, so a hit is judged by the iterator and not by the timing it
  // holds.
  if (auto it = timing_cache->find(object); it != timing_cache->end()) return it->second;
  Values v;
  Ref<Timing> timing = read_values(object, &v) ? make_timing(v) : nullptr;
  timing_cache->emplace(object, timing);
  return timing;
}

void LVMediaTimingLockCache() { timing_lock.lock(); }

void LVMediaTimingUnlockCache() { timing_lock.unlock(); }

void LVMediaTimingInvalidate(MRObject* object) {
  // Declared before the guard so that it is destroyed after it: if this is the last reference, the
  // timing is freed once the spin lock has been released.
  Ref<Timing> dropped;
  std::lock_guard<sys::SpinLock> guard(timing_lock);
  if (!timing_cache) return;
  auto it = timing_cache->find(object);
  if (it == timing_cache->end()) return;
  dropped = std::move(it->second);
  timing_cache->erase(it);
}

Ref<Timing> LVLayerGetRenderTiming(LVLayer* layer, LV::Transaction* t, bool cache_locked) {
  const _LVLayerState* s = LVLayerGetState(layer);
  // With the bit clear, the answer is null without touching the lock or the cache.
  if (!lv_state::get(s, lv_state::kTimingMayDiffer)) return nullptr;
  if (!cache_locked) LVMediaTimingLockCache();
  Ref<Timing> timing = LVMediaTimingGetRenderTiming(layer);
  if (!timing) {
    // The cleared bit stands for the identity timing from now on (a timing
    // property set later sets it again and drops the entry anyway), so the
    // cached null is not kept: only layers whose bit is set have entries.
    lv_state::set(LVLayerGetWritableState(layer, t), lv_state::kTimingMayDiffer, false);
    // Still under the cache lock, whether taken here or by the caller, so nobody can use the map
    // between the look-up above and this erase.
    timing_cache->erase(layer);
  }
  if (!cache_locked) LVMediaTimingUnlockCache();
  return timing;
}
