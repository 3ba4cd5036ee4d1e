// Keyframe animations: segments, paced key times, evaluation, frame
// scheduling, the wire record and the printout.

#include "render/animation/keyframe_animation.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "render/animation/evaluator.h"
#include "render/animation/timing_function.h"
#include "render/coding/decoder.h"
#include "render/coding/encoder.h"
#include "helvin/LVTransform3DFunctions.h"
#include "render/layers/layer.h"
#include "platform/libsystem/log.h"
#include "render/objects/path.h"
#include "toolkit/layer_atoms.h"

namespace LV::Render {
namespace {

// Animates a property through a list of values or along a path. apply asks keyframe_for_time for
// the segment at the current progress, works out the fraction inside it, bends that with the
// segment's timing curve, and then writes a blend of two neighbouring values or, through
// apply_path, a point of the path. A path takes precedence over the values when both are set.
// Paced mode depends on update_paced_key_times having filled the key times beforehand, since apply
// only reads them.
Path *as_path(Object *object) {
  return object && object->type() == kTypePath ? static_cast<Path *>(object) : nullptr;
}

const Vector *as_vector(const Object *object) {
  return object && object->type() == kTypeVector ? static_cast<const Vector *>(object) : nullptr;
}

bool all_finite(const Vector *vector) {
  // Timing curves are optional, so a missing vector passes.
  if (!vector) return true;
  for (uint32_t i = 0; i < vector->count(); ++i) {
    if (!std::isfinite(vector->values()[i])) return false;
  }
  return true;
}

// Why the key times cannot run with the values, or null.
const char *check_key_times(const Vector *times, uint32_t value_count, bool has_values) {
  if (!times || times->count() == 0) return nullptr;
  // With a path the number of values has no bearing on the key times, so the counts are compared
  // only when the values drive the animation.
  if (has_values && times->count() != value_count) return "keyframe key times do not match the values";
  const double *t = times->values();
  for (uint32_t i = 0; i < times->count(); ++i) {
    // This test has to come before the order test, because a NaN compares false and would slip
    // through there. Equal neighbours are accepted and make an empty segment.
    if (!std::isfinite(t[i])) return "keyframe key time is infinite or NaN";
    if (i > 0 && t[i] < t[i - 1]) return "keyframe key times go backwards";
  }
  return nullptr;
}

}  // namespace

uint32_t KeyframeAnimation::value_count() const {
  return values_ && !values_->holds_values() ? values_->count() : 0;
}

uint32_t KeyframeAnimation::keyframe_for_time(double t, double *t0, double *t1) const {
  const Vector *times = times_.get();
  const uint32_t m = times ? times->count() : 0;
  if (m >= 1) {
    const double *key = times->values();
    // Finds the last key at or before t. With keys 0, 0.25 and 1, t = 0.5 gives index 1 and the
    // range 0.25 to 1; t = 1 gives index 2 and the empty range 1 to 1. Of several equal keys the
    // last one wins.
    uint32_t i = 0;
    while (i + 1 < m && key[i + 1] <= t) ++i;
    *t0 = key[i];
    *t1 = i + 1 < m ? key[i + 1] : 1.0;
    return i;
  }
  // Along a path each segment is a keyframe.
  const Path *path = as_path(path_.get());
  // Without key times the range is split evenly. Five values have four segments between them, but
  // in discrete mode each value is held for a slot of its own, so there are five slots of 0.2. The
  // signed 64-bit count lets an empty list give -1 and reach the n <= 0 branch instead of
  // wrapping.
  int64_t n = path ? int64_t(path->segment_count()) : path_ ? 0 : int64_t(value_count()) - 1;
  if (mode_ == kCalculationDiscrete && !path_) n += 1;
  if (n <= 0) {
    *t0 = 0;
    *t1 = 1;
    return 0;
  }
  const double clamped = std::clamp(t, 0.0, 1.0);
  // At t = 1 the index is n, one past the last segment. With five linear values that is 4, the
  // last value, at fraction 0; apply limits the index to the list for the discrete case.
  const uint32_t i = uint32_t(std::floor(clamped * double(n)));
  *t0 = double(i) / double(n);
  *t1 = double(i + 1) / double(n);
  return i;
}

void KeyframeAnimation::update_paced_key_times() {
  if (Path *path = as_path(path_.get())) {
    const uint32_t segments = path->segment_count();
    const double *lengths = segments ? path->keyframe_lengths() : nullptr;
    double total = 0;
    for (uint32_t i = 0; lengths && i < segments; ++i) total += lengths[i];
    // Nothing to divide by when the lengths are missing or add up to zero; with the key times
    // cleared, keyframe_for_time falls back to even spacing.
    if (!(total > 0)) {
      set_times(nullptr);
      return;
    }
    std::vector<double> times(segments + 1);
    double running = 0;
    times[0] = 0;
    for (uint32_t i = 0; i < segments; ++i) {
      running += lengths[i];
      times[i + 1] = running / total;
    }
    // The last key is set outright, as the running sum divided by the total may be off by a
    // rounding error.
    times[segments] = 1;
    // set_times takes its own reference while the temporary still holds the new vector.
    set_times(Vector::new_vector(segments + 1, times.data()).get());
    return;
  }
  const uint32_t n = value_count();
  if (n < 2) {
    set_times(nullptr);
    return;
  }
  std::vector<double> lengths(n - 1, 0.0);
  double total = 0;
  for (uint32_t i = 0; i + 1 < n; ++i) {
    const Vector *a = as_vector(values_->object_at(i));
    const Vector *b = as_vector(values_->object_at(i + 1));
    // A pair that is not two vectors keeps length 0, so its two key times coincide.
    if (!a || !b) continue;
    double sum = 0;
    // Vectors of different sizes are compared over the components they share.
    for (uint32_t k = 0; k < std::min(a->count(), b->count()); ++k) {
      const double d = b->values()[k] - a->values()[k];
      sum += d * d;
    }
    lengths[i] = std::sqrt(sum);
    total += lengths[i];
  }
  if (!(total > 0)) {
    set_times(nullptr);
    return;
  }
  std::vector<double> times(n);
  double running = 0;
  times[0] = 0;
  for (uint32_t i = 0; i + 1 < n; ++i) {
    running += lengths[i];
    // Values 0, 30 and 40 have lengths 30 and 10, which gives the key times 0, 0.75 and 1.
    times[i + 1] = running / total;
  }
  times[n - 1] = 1;
  set_times(Vector::new_vector(n, times.data()).get());
}

void KeyframeAnimation::apply(AnimationEvaluator &e, double t, int32_t k) {
  Layer *copy = e.presentation_layer();
  if (!copy) return;
  double t0 = 0, t1 = 1;
  const uint32_t i = keyframe_for_time(t, &t0, &t1);

  double f = 0;
  if (mode_ != kCalculationDiscrete) {
    // The segment after the last key time can be empty (a last key time
    // of 1): the last value is held there.
    const double width = t1 - t0;
    f = width > 0 ? (t - t0) / width : 0;
    const Vector *curves = timing_functions_.get();
    // Segment i owns curve values 4i to 4i + 3. A list that is too short leaves the later segments
    // linear, and paced mode skips the curves so that its speed stays even. The 64-bit sum keeps a
    // large index from overflowing.
    if (mode_ != kCalculationPaced && curves && (uint64_t(i) + 1) * 4 <= curves->count()) {
      const double *p = curves->values() + size_t(i) * 4;
      const double duration = timing() ? double(timing()->duration()) : 1.0;
      // The tolerance shrinks as the duration grows: 0.005 for one second, 0.0005 for ten.
      f = LVMediaTimingFunctionSolve(p[0], p[1], p[2], p[3], f, 0.005 / duration);
    }
  }

  if (path_) {
    apply_path(copy, i, f, k);
    return;
  }

  const uint32_t n = value_count();
  if (n == 0) return;
  // Both indexes stop at the last value, so past the final key a and b are the same object and the
  // value holds.
  Object *a = values_->object_at(std::min(i, n - 1));
  Object *b = values_->object_at(std::min(i + 1, n - 1));
  if (!a || !b) return;
  const Vector *va = as_vector(a);
  const Vector *vb = as_vector(b);
  if (va && vb) {
    const size_t m = std::min(va->count(), vb->count());
    if (m == 0) return;
    const Vector *first = as_vector(values_->object_at(0));
    const Vector *last = as_vector(values_->object_at(n - 1));
    set(copy, m, va->values(), vb->values(), first ? first->values() : nullptr, first ? first->count() : 0,
        last ? last->values() : nullptr, last ? last->count() : 0, f, k);
    return;
  }
  // Values that are not both vectors are blended as objects and written straight to the key path,
  // without the iteration count that set receives. In discrete mode f is still 0 here.
  Ref<Object> mixed = mix_objects(a, b, float(f));
  copy->set_keypath_object(property(), mixed.get());
}

void KeyframeAnimation::apply_path(Layer *copy, uint32_t i, double f, int32_t k) const {
  Path *path = as_path(path_.get());
  if (!path) return;
  const bool rotates = flags() & (kFlagRotateAuto | kFlagRotateAutoReverse);
  DXPoint point, first, last;
  double angle = 0;
  // The angle is requested only when a rotation flag is set.
  if (!path->interpolate(i, float(f), false, &point, &first, &last, rotates ? &angle : nullptr)) return;
  const double a[2] = {point.x, point.y};
  const double first_value[2] = {first.x, first.y};
  const double last_value[2] = {last.x, last.y};
  set(copy, 2, a, nullptr, first_value, 2, last_value, 2, 0, k);
  if (!rotates) return;
  // Half a turn, in radians. The reverse flag decides when both flags are set.
  if (flags() & kFlagRotateAutoReverse) angle += M_PI;
  const LVTransform3D m = LVTransform3DMakeRotation(angle, 0, 0, 1);
  const double values[16] = {m.m11, m.m12, m.m13, m.m14, m.m21, m.m22, m.m23, m.m24,
                             m.m31, m.m32, m.m33, m.m34, m.m41, m.m42, m.m43, m.m44};
  KeyPath transform = 0;
  key_path_set_atom(&transform, lv_atom::transform);
  // The turn is always written additively, whatever the animation's own flags say, so it joins the
  // transform that the copy already has.
  copy->set_keypath_value(transform, true, 16, values);
  key_path_free(&transform);
}

void KeyframeAnimation::next_time(double t, double *next) {
  if (mode_ == kCalculationDiscrete) {
    double progress = t;
    if (map_time(&progress)) {
      double t0 = 0, t1 = 1;
      keyframe_for_time(progress, &t0, &t1);
      const double candidate = inverse_map_time(t1, t);
      // A NaN in *next counts as no time yet: it is the one value unequal to itself, and the
      // candidate replaces it.
      if (candidate < *next || !(*next == *next)) *next = candidate;
      return;
    }
  }
  Animation::next_time(t, next);
}

void KeyframeAnimation::encode(Encoder &e) {
  // decode reads the fields back in this same order, so the two must change together.
  encode_property(e);
  e.encode_object(values_.get());
  e.encode_object(timing_functions_.get());
  e.encode_object(path_.get());
  e.encode_object(times_.get());
  e.encode_int8(mode_);
}

Ref<KeyframeAnimation> KeyframeAnimation::decode(Decoder &d) {
  Ref<KeyframeAnimation> animation = Ref<KeyframeAnimation>::adopt(new KeyframeAnimation);
  if (!animation->decode_property(d)) return nullptr;
  Ref<Object> values = d.decode_object(kTypeArray);
  animation->values_ = Ref<Array>::adopt(static_cast<Array *>(values.leak()));
  Ref<Object> curves = d.decode_object(kTypeVector);
  animation->timing_functions_ = Ref<Vector>::adopt(static_cast<Vector *>(curves.leak()));
  animation->path_ = d.decode_object(kTypePath);
  Ref<Object> times = d.decode_object(kTypeVector);
  animation->times_ = Ref<Vector>::adopt(static_cast<Vector *>(times.leak()));
  animation->mode_ = d.decode_int8();
  if (d.error()) return nullptr;

  const Array *list = animation->values_.get();
  if (list && list->holds_values()) d.drop("keyframe values are ids, not values");
  // Values that are ids were reported just above; value_count gives 0 for them.
  const bool has_values = list && !animation->path_;
  if (const char *reason = check_key_times(animation->times_.get(), animation->value_count(), has_values))
    d.drop(reason);
  if (!all_finite(animation->timing_functions_.get())) d.drop("keyframe timing function is infinite or NaN");
  if (animation->mode_ > kCalculationPaced) d.drop("keyframe calculation mode is unknown");
  return animation;
}

void KeyframeAnimation::show_fields(int indent, uint32_t flags) const {
  PropertyAnimation::show_fields(indent, flags);
  const struct {
    const char *label;
    const Object *value;
  } fields[] = {{"values", values_.get()},
                {"keyTimes", times_.get()},
                {"timingFunctions", timing_functions_.get()},
                {"path", path_.get()}};
  for (const auto &field : fields) {
    if (!field.value) continue;
    show_newline(indent + 1);
    x_log("(%s ", field.label);
    show_object(field.value, indent + 1, flags);
    x_log(")");
  }
}

}  // namespace LV::Render
