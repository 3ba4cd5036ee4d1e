// Keyframe animations (type 20): a key path through a list of values (or
// along a path), with key times and one timing curve per segment.
#pragma once

#include <cstdint>

#include "render/animation/property_animation.h"
#include "render/objects/array.h"
#include "render/objects/vector.h"

namespace LV::Render {

enum CalculationMode : uint8_t {
  kCalculationLinear = 0,
  kCalculationDiscrete = 1,
  kCalculationPaced = 2,
};

class KeyframeAnimation : public PropertyAnimation {
 public:
  static constexpr uint16_t kFlagRotateAuto = 0x0080;         // along the path's tangent
  static constexpr uint16_t kFlagRotateAutoReverse = 0x0100;  // the same, turned by pi

  KeyframeAnimation() : PropertyAnimation(kTypeKeyframeAnimation, 0) {}

  // The keyframe values (an Array of render values), or null.
  Array *values() const { return values_.get(); }
  // Progress 0..1 at which each keyframe starts, or null.
  Vector *times() const { return times_.get(); }
  // 4 control values (x1, y1, x2, y2) per segment, concatenated, or null.
  Vector *timing_functions() const { return timing_functions_.get(); }
  // A render path (type 25) whose keyframe points are the values, or null.
  Object *path() const { return path_.get(); }
  uint8_t calculation_mode() const { return mode_; }
  void set_values(Array *values) { set_ref(values_, values); }
  void set_times(Vector *times) { set_ref(times_, times); }
  void set_timing_functions(Vector *functions) { set_ref(timing_functions_, functions); }
  void set_path(Object *path) { set_ref(path_, path); }
  void set_calculation_mode(uint8_t mode) { mode_ = mode; }

  // The keyframe segment at progress t: its index, and its start and end
  // progress in *t0 and *t1.
  uint32_t keyframe_for_time(double t, double *t0, double *t1) const;
  // Key times spaced by the distances between consecutive values (paced
  // mode); none when the values have no length.
  void update_paced_key_times();

  // Reads a keyframe animation record (after its type byte). Dropped
  // (Decoder::drop) when its key times do not match its values (a count
  // other than the number of values, a non-number, a time below the one
  // before it), when a timing curve value is not a number, or for an
  // unknown calculation mode.
  static Ref<KeyframeAnimation> decode(Decoder &decoder);

  Type type() const override { return kTypeKeyframeAnimation; }
  void encode(Encoder &encoder) override;
  // Discrete animations ask for the next frame at the end of the current
  // segment; the others every frame (or by their frame interval).
  void next_time(double t, double *next) override;
  void apply(AnimationEvaluator &evaluator, double progress, int32_t iteration) override;

 protected:
  void show_fields(int indent, uint32_t flags) const override;

 private:
  template <class T>
  static void set_ref(Ref<T> &field, T *value) {
    if (field.get() != value) field = Ref<T>(value);
  }
  // The point at fraction f of path segment i (and, with a rotation flag,
  // the turn along the tangent) into the copy.
  void apply_path(Layer *copy, uint32_t i, double f, int32_t k) const;
  // The number of keyframe values (0 without an array of objects).
  uint32_t value_count() const;

  Ref<Array> values_;
  Ref<Vector> times_;
  Ref<Vector> timing_functions_;
  Ref<Object> path_;
  uint8_t mode_ = kCalculationLinear;
};

}  // namespace LV::Render
