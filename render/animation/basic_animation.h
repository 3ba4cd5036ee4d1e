// Basic animations (type 2): a key path from one value to another, given
// as from, to and by values.
#pragma once

#include "render/animation/property_animation.h"

namespace LV::Render {

class BasicAnimation : public PropertyAnimation {
 public:
  static constexpr uint16_t kFlagRoundsToInteger = 0x0080;

  BasicAnimation() : PropertyAnimation(kTypeBasicAnimation, 0) {}

  Object *from() const { return from_.get(); }
  Object *to() const { return to_.get(); }
  Object *by() const { return by_.get(); }
  double start_angle() const { return start_angle_; }
  double end_angle() const { return end_angle_; }
  void set_from(Object *value) { set_value(from_, value); }
  void set_to(Object *value) { set_value(to_, value); }
  void set_by(Object *value) { set_value(by_, value); }
  void set_start_angle(double angle) { start_angle_ = angle; }
  void set_end_angle(double angle) { end_angle_ = angle; }

  // Reads a basic animation record (after its type byte). A record whose
  // base part or angles cannot be run with is dropped (Decoder::drop).
  static Ref<BasicAnimation> decode(Decoder &decoder);

  Type type() const override { return kTypeBasicAnimation; }
  void encode(Encoder &encoder) override;
  // As a property animation; then, without from, to and by, from becomes
  // the value that the layer's other animations give the key path at this
  // animation's begin time. Valid when one of the three is set.
  bool validate(Layer *layer) override;
  void apply(AnimationEvaluator &evaluator, double progress, int32_t iteration) override;
  // Linear; rounded to integers (halves away from zero) with
  // kFlagRoundsToInteger.
  void interpolate_vector(size_t count, double *out, const double *a, const double *b, float fraction) const override;

 protected:
  void show_fields(int indent, uint32_t flags) const override;

 private:
  static void set_value(Ref<Object> &field, Object *value) {
    if (field.get() != value) field = Ref<Object>(value);
  }

  Ref<Object> from_;
  Ref<Object> to_;
  Ref<Object> by_;
  double start_angle_ = 0;
  double end_angle_ = 0;
};

}  // namespace LV::Render
