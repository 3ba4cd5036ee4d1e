// Basic animations: resolving the start and end values, validation, the
// wire record and the printout.

#include "render/animation/basic_animation.h"

#include <algorithm>
#include <cmath>

#include "render/animation/evaluator.h"
#include "render/animation/wire_bits.h"
#include "render/coding/decoder.h"
#include "render/coding/encoder.h"
#include "render/layers/layer.h"
#include "render/objects/path.h"
#include "render/objects/vector.h"
#include "platform/libsystem/log.h"

namespace LV::Render {

bool BasicAnimation::validate(Layer *layer) {
  if (!PropertyAnimation::validate(layer)) return false;
  // With no value given, the start is captured from the layer as its running animations show it at
  // this animation's begin time. Apply then runs from that captured value to the layer's own
  // value.
  if (!from_ && !to_ && !by_ && layer) {
    // Start where the layer's animations have the property when this one
    // begins.
    AnimationEvaluator evaluator(timing()->begin_time(), layer, nullptr);
    evaluator.first_pass();
    evaluator.second_pass();
    // Without a presentation copy, the layer itself already holds the value to start from.
    const Layer *source = evaluator.presentation ? evaluator.presentation.get() : layer;
    if (source->keypath_is_object(property())) {
      set_from(source->get_keypath_object(property()));
    } else {
      AnimationValues values;
      read_value(source, &values);
      // A property that yields no numbers leaves from_ unset, so validation fails below.
      if (values.count > 0) {
        const uint32_t count = uint32_t(std::min<size_t>(values.count, AnimationValues::kCapacity));
        // The temporary reference lives to the end of the statement, long enough for set_from to
        // take its own.
        set_from(Vector::new_vector(count, values.values).get());
      }
    }
  }
  return from_ || to_ || by_;
}

// Picks a start and an end from whichever of the three values are set, then hands them to set.
// Missing ends come from two places: the presentation copy gives the value animated so far, the
// evaluator's layer gives the underlying one.
void BasicAnimation::apply(AnimationEvaluator &e, double t, int32_t k) {
  Layer *copy = e.presentation_layer();
  if (!copy) return;
  const KeyPath key = property();
  if (copy->keypath_is_object(key)) {
    Object *start = from_ ? from_.get() : copy->get_keypath_object(key);
    Object *end = to_ ? to_.get() : e.layer->get_keypath_object(key);
    // Hold the two while the copy's own value is replaced.
    Ref<Object> keep_start(start), keep_end(end);
    Ref<Object> mixed = mix_objects(start, end, float(t));
    copy->set_keypath_object(key, mixed.get());
    return;
  }

  AnimationValues a, b, by;
  if (from_ && to_) {
    read_value(from_.get(), &a);
    read_value(to_.get(), &b);
  } else if (from_ && by_) {
    read_value(from_.get(), &a);
    read_value(by_.get(), &by);
    read_value(from_.get(), &b);
    // Only components present in both operands can be summed. From 10 by 5 runs 10 to 15.
    b.count = std::min(a.count, by.count);
    for (size_t i = 0; i < b.count; ++i) b.values[i] = a.values[i] + by.values[i];
  } else if (to_ && by_) {
    read_value(to_.get(), &b);
    read_value(by_.get(), &by);
    read_value(to_.get(), &a);
    // Here the start is derived instead: to 10 by 4 runs 6 to 10.
    a.count = std::min(b.count, by.count);
    for (size_t i = 0; i < a.count; ++i) a.values[i] = b.values[i] - by.values[i];
  } else if (from_) {
    read_value(from_.get(), &a);
    // The end is read from the layer and not the copy, so the animation lands on the underlying
    // value.
    read_value(e.layer, &b);
  } else if (to_) {
    // The start is the copy's current value, so this continues from what earlier animations have
    // written there.
    read_value(copy, &a);
    read_value(to_.get(), &b);
  } else if (by_) {
    read_value(copy, &a);
    read_value(by_.get(), &by);
    read_value(copy, &b);
    b.count = std::min(a.count, by.count);
    for (size_t i = 0; i < b.count; ++i) b.values[i] = a.values[i] + by.values[i];
  } else {
    return;
  }
  // Start and end may differ in length, so only the shared components are interpolated. Both full
  // lengths are passed along as well.
  const size_t n = std::min(a.count, b.count);
  if (n > 0) set(copy, n, a.values, b.values, a.values, a.count, b.values, b.count, t, k);
}

void BasicAnimation::interpolate_vector(size_t count, double *out, const double *a, const double *b,
                                        float fraction) const {
  // Points with start or end angles move on a curve.
  if (count == 2 && (start_angle_ != 0 || end_angle_ != 0)) {
    DXPoint p;
    point_interpolate(&p, DXPoint{a[0], a[1]}, DXPoint{b[0], b[1]}, fraction, float(start_angle_), float(end_angle_));
    out[0] = p.x;
    out[1] = p.y;
    return;
  }
  if (flags() & kFlagRoundsToInteger) {
    // Rounding is to nearest with halves away from zero: from 1 to 4 at 0.5 is 2.5, which becomes
    // 3.
    for (size_t i = 0; i < count; ++i) out[i] = std::round(a[i] + fraction * (b[i] - a[i]));
    return;
  }
  PropertyAnimation::interpolate_vector(count, out, a, b, fraction);
}

// Angles travel as their raw 64 bits, so they arrive exactly. The field order must stay that of
// decode.
void BasicAnimation::encode(Encoder &e) {
  encode_property(e);
  e.encode_object(from_.get());
  e.encode_object(to_.get());
  e.encode_object(by_.get());
  e.encode_int64(double_to_bits(start_angle_));
  e.encode_int64(double_to_bits(end_angle_));
}

Ref<BasicAnimation> BasicAnimation::decode(Decoder &d) {
  // The adopted reference frees the half-read animation on each early return.
  Ref<BasicAnimation> animation = Ref<BasicAnimation>::adopt(new BasicAnimation);
  if (!animation->decode_property(d)) return nullptr;
  // No type is requested, since a value may be a vector of numbers or another kind of object.
  animation->from_ = d.decode_object();
  animation->to_ = d.decode_object();
  animation->by_ = d.decode_object();
  animation->start_angle_ = bits_to_double(d.decode_int64());
  animation->end_angle_ = bits_to_double(d.decode_int64());
  if (d.error()) return nullptr;
  // Raw bits can hold any double, so the angles are checked before they can reach the curve
  // calculation.
  if (!std::isfinite(animation->start_angle_) || !std::isfinite(animation->end_angle_))
    d.drop("basic animation angle is infinite or NaN");
  return animation;
}

void BasicAnimation::show_fields(int indent, uint32_t flags) const {
  PropertyAnimation::show_fields(indent, flags);
  const struct {
    const char *label;
    const Object *value;
  } values[] = {{"from", from_.get()}, {"to", to_.get()}, {"by", by_.get()}};
  for (const auto &v : values) {
    // Values that are not set are left out of the printout entirely.
    if (!v.value) continue;
    show_newline(indent + 1);
    x_log("(%s ", v.label);
    show_object(v.value, indent + 1, flags);
    x_log(")");
  }
}

}  // namespace LV::Render
