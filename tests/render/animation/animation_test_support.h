// Helpers of the render-animation tests: timings, animations, layers with
// their animation arrays, and reading values back from presentation
// copies.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "render/animation/basic_animation.h"
#include "render/animation/evaluator.h"
#include "render/animation/keyframe_animation.h"
#include "render/objects/array.h"
#include "render/layers/layer.h"
#include "render/animation/timing.h"
#include "render/objects/vector.h"

namespace render_animation_test {

using namespace LV::Render;

// Turns short literals into timings, animations and layers, and reads the outcome back as plain
// numbers. A test names just the TimingSpec fields it cares about, in declared order; basic and
// keyframes pass the spec through make_timing and attach the result. The animations go into a
// layer's array, evaluate runs the evaluator on that layer, and read fetches one key path from the
// copy.
struct TimingSpec {
  double begin = 0;
  float duration = 1;
  float repeat = 0;
  uint16_t flags = 0;
  float speed = 1;
  double offset = 0;
};

// Checks nothing, so tests can build timings with NaN or negative fields on purpose.
inline Ref<Timing> make_timing(const TimingSpec &s) {
  Ref<Timing> t = Ref<Timing>::adopt(new Timing);
  t->set_begin_time(s.begin);
  t->set_duration(s.duration);
  t->set_repeat(s.repeat);
  t->set_speed(s.speed);
  t->set_time_offset(s.offset);
  // The first argument holds the flags to set and the second those to clear.
  if (s.flags) t->change_flags(s.flags, 0);
  return t;
}

inline Ref<Vector> values(std::vector<double> v) { return Vector::new_vector(uint32_t(v.size()), v.data()); }

// The path starts at 0 before it is filled in. Code that keeps the key to itself releases it with
// key_path_free, as read does.
inline KeyPath key(const char *text) {
  KeyPath path = 0;
  key_path_set_cstring(&path, text);
  return path;
}

// Any of from, to and by may be null. Flags passed here replace the default, so they must include
// kFlagEnabled or the evaluator skips the animation.
inline Ref<BasicAnimation> basic(const char *property, Object *from, Object *to, Object *by = nullptr,
                                 const TimingSpec &timing = {}, uint16_t flags = Animation::kFlagEnabled) {
  Ref<BasicAnimation> a = Ref<BasicAnimation>::adopt(new BasicAnimation);
  a->change_flags(flags, 0);
  a->set_property(key(property));
  a->set_timing(make_timing(timing).get());
  a->set_from(from);
  a->set_to(to);
  a->set_by(by);
  return a;
}

inline Ref<Array> array_of(std::vector<Object *> objects) {
  return Array::new_array(uint32_t(objects.size()), reinterpret_cast<const void *const *>(objects.data()), true, 0);
}

inline Ref<KeyframeAnimation> keyframes(const char *property, std::vector<std::vector<double>> list,
                                        std::vector<double> times = {}, uint8_t mode = kCalculationLinear,
                                        const TimingSpec &timing = {}, uint16_t flags = Animation::kFlagEnabled) {
  Ref<KeyframeAnimation> a = Ref<KeyframeAnimation>::adopt(new KeyframeAnimation);
  a->change_flags(flags, 0);
  a->set_property(key(property));
  a->set_timing(make_timing(timing).get());
  // Keeps the vectors alive until the array is built, since objects holds bare pointers. Growth of
  // this list moves the references, not the vectors they point to.
  std::vector<Ref<Vector>> held;
  std::vector<Object *> objects;
  for (auto &v : list) {
    held.push_back(values(v));
    objects.push_back(held.back().get());
  }
  a->set_values(array_of(objects).get());
  if (!times.empty()) a->set_times(values(times).get());
  a->set_calculation_mode(mode);
  return a;
}

// A model layer whose animation array holds the animations in the order
// they apply (the array holds the handle's list reversed).
inline Ref<Layer> layer_with(std::vector<Animation *> animations) {
  Ref<Layer> layer = Layer::new_layer();
  // Given a, b the array becomes b, a. An empty list leaves the layer without an array.
  std::vector<Object *> reversed(animations.rbegin(), animations.rend());
  if (!animations.empty()) layer->set_animations(array_of(reversed).get());
  return layer;
}

// The key path's values in the layer.
inline std::vector<double> read(const Layer *layer, const char *property) {
  KeyPath path = key(property);
  // Sixteen numbers are enough for a whole transform.
  double buffer[16];
  double *result = buffer;
  const size_t n = layer->get_keypath_value(path, 16, buffer, &result);
  std::vector<double> out(result, result + n);
  // A longer result arrives in heap memory instead of the buffer and is freed here, after its
  // numbers were copied out.
  if (result != buffer) free(result);
  key_path_free(&path);
  return out;
}

// The presentation copy at the time (null when nothing applied).
inline Ref<Layer> evaluate(Layer *layer, double time) {
  AnimationEvaluator e(time, layer);
  e.first_pass();
  e.second_pass();
  // Taken only after both passes have run.
  return std::move(e.presentation);
}

}  // namespace render_animation_test
