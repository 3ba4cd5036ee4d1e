// 10,000 render layers, each with one running basic animation, evaluated
// at one media time: per layer the evaluator's two passes make the
// presentation copy and write the animated value into it. Three kinds of
// value: a number (opacity), a point (position, eased by a timing curve)
// and a 3D transform (interpolated through its decomposition). The
// counter ns_per_animation is the time of one animation's evaluation,
// including its layer's copy.

#include <benchmark/benchmark.h>

#include <vector>

#include "helvin/LVTransform3DFunctions.h"
#include "render/animation/basic_animation.h"
#include "render/animation/evaluator.h"
#include "render/objects/array.h"
#include "render/layers/layer.h"
#include "render/objects/vector.h"

namespace {

using namespace LV::Render;

constexpr int kLayers = 10000;

enum class Value { kNumber, kPoint, kTransform };

struct Scene {
  std::vector<Ref<Layer>> layers;

  explicit Scene(Value kind) {
    const LVTransform3D from = LVTransform3DMakeScale(1, 1, 1);
    const LVTransform3D to = LVTransform3DMakeRotation(1.5, 0, 0, 1);
    const double curve[4] = {0.42, 0, 0.58, 1};
    for (int i = 0; i < kLayers; ++i) {
      Ref<Layer> layer = Layer::new_layer();
      layer->set_position({double(i % 100), double(i / 100)});
      Ref<BasicAnimation> a = Ref<BasicAnimation>::adopt(new BasicAnimation);
      a->change_flags(Animation::kFlagEnabled, 0);
      Ref<Timing> timing = Ref<Timing>::adopt(new Timing);
      timing->set_begin_time(i * 1e-4);
      timing->set_duration(2);
      a->set_timing(timing.get());
      KeyPath key = 0;
      switch (kind) {
        case Value::kNumber: {
          key_path_set_cstring(&key, "opacity");
          const double v0 = 0, v1 = 1;
          a->set_from(Vector::new_vector(1, &v0).get());
          a->set_to(Vector::new_vector(1, &v1).get());
          break;
        }
        case Value::kPoint: {
          key_path_set_cstring(&key, "position");
          const double p0[2] = {0, 0}, p1[2] = {100, 200};
          a->set_from(Vector::new_vector(2, p0).get());
          a->set_to(Vector::new_vector(2, p1).get());
          a->set_timing_function(Vector::new_vector(4, curve).get());
          break;
        }
        case Value::kTransform:
          key_path_set_cstring(&key, "transform");
          a->set_from(Vector::new_vector(16, &from.m11).get());
          a->set_to(Vector::new_vector(16, &to.m11).get());
          break;
      }
      a->set_property(key);
      Object *element = a.get();
      layer->set_animations(Array::new_array(1, reinterpret_cast<const void *const *>(&element), true, 0).get());
      layers.push_back(layer);
    }
  }
};

void evaluate_all(benchmark::State &state, Value kind) {
  Scene scene(kind);
  const double time = 1.25;
  for (auto _ : state) {
    for (const Ref<Layer> &layer : scene.layers) {
      AnimationEvaluator e(time, layer.get());
      e.first_pass();
      e.second_pass();
      benchmark::DoNotOptimize(e.presentation.get());
    }
  }
  state.SetItemsProcessed(state.iterations() * kLayers);
  state.counters["ns_per_animation"] =
      benchmark::Counter(double(state.iterations()) * kLayers * 1e-9, benchmark::Counter::kIsRate |
                                                                        benchmark::Counter::kInvert);
}

void BM_RenderAnimationsNumber(benchmark::State &state) { evaluate_all(state, Value::kNumber); }
void BM_RenderAnimationsPoint(benchmark::State &state) { evaluate_all(state, Value::kPoint); }
void BM_RenderAnimationsTransform(benchmark::State &state) { evaluate_all(state, Value::kTransform); }

BENCHMARK(BM_RenderAnimationsNumber)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderAnimationsPoint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderAnimationsTransform)->Unit(benchmark::kMillisecond);

}  // namespace
