// Frame updates of a render tree of 1,000, 10,000 or 100,000 layers (a
// root, groups of 99 layers, all of them within the display): begin, add
// the context, finish.
//
// - Every layer recomputed (bounds that change every frame), as the first
//   update of a tree is: ns_per_node is the time of one update divided by
//   the number of layers.
// - 5% of the layers running an opacity animation: those layers and their
//   ancestors are recomputed each frame (ns_per_node as above).
// - Unchanged: nothing to recompute, so every update after the first takes
//   the cached node tree and display areas of the one before. What it
//   measures is the fixed cost of an update (begin, the context's cached
//   path, finish), which must not grow with the tree; it reports the time
//   of one update only.

#include <benchmark/benchmark.h>

#include <vector>

#include "helvin/LVRenderUpdate.h"
#include "platform/dizuzi/geometry.h"
#include "render/animation/basic_animation.h"
#include "render/context/context.h"
#include "render/layers/layer.h"
#include "render/objects/array.h"
#include "render/objects/vector.h"

namespace {

using namespace LV::Render;

constexpr int kPerGroup = 99;

Ref<Layer> make_layer(DXRect frame, uint32_t color, const std::vector<uint64_t> &subs) {
  Ref<Layer> layer = Layer::new_layer();
  layer->change_flags(Layer::kFlagById, 0);
  layer->set_bounds(DXRectMake(0, 0, frame.size.width, frame.size.height));
  layer->set_position({frame.origin.x + frame.size.width / 2, frame.origin.y + frame.size.height / 2});
  layer->set_background_color(color);
  if (!subs.empty())
    layer->set_sublayers(Array::new_array(uint32_t(subs.size()), reinterpret_cast<const void *const *>(subs.data()),
                                          false, Array::kFlagValues)
                             .get());
  return layer;
}

Ref<Object> opacity_animation() {
  Ref<BasicAnimation> a = Ref<BasicAnimation>::adopt(new BasicAnimation);
  a->change_flags(Animation::kFlagEnabled, 0);
  Ref<Timing> timing = Ref<Timing>::adopt(new Timing);
  timing->set_duration(1e6);
  a->set_timing(timing.get());
  KeyPath key = 0;
  key_path_set_cstring(&key, "opacity");
  const double v0 = 0.2, v1 = 1;
  a->set_from(Vector::new_vector(1, &v0).get());
  a->set_to(Vector::new_vector(1, &v1).get());
  a->set_property(key);
  return a;
}

struct Scene {
  Ref<Context> context = Ref<Context>::adopt(new Context);

  int layers;

  // About `layers` layers: the groups tile the display in a square grid
  // (10 by 10 of 100 points at 10,000 layers).
  Scene(int64_t layers_wanted, bool animate) {
    const int group_count = int(layers_wanted / (1 + kPerGroup));
    layers = 1 + group_count * (1 + kPerGroup);
    int columns = 1;
    while (columns * columns < group_count) ++columns;
    const double pitch = 1000.0 / columns, cell = pitch / 10;
    context->will_commit();
    std::vector<uint64_t> groups;
    uint64_t id = 2;
    int index = 0;
    for (int g = 0; g < group_count; ++g) {
      const uint64_t group_id = id++;
      std::vector<uint64_t> leaves;
      for (int i = 0; i < kPerGroup; ++i, ++index) {
        const uint64_t leaf = id++;
        context->set_object(leaf, make_layer(DXRectMake(i % 10 * cell, i / 10 * cell, cell * 0.8, cell * 0.8), 0xFF0000FF, {}), 0x3FFFF);
        // One layer in twenty animates.
        if (animate && index % 20 == 0) context->add_animation(leaf, opacity_animation());
        leaves.push_back(leaf);
      }
      context->set_object(group_id, make_layer(DXRectMake(g % columns * pitch, g / columns * pitch, pitch, pitch), 0, leaves),
                          0x3FFFF);
      groups.push_back(group_id);
    }
    context->set_object(1, make_layer(DXRectMake(0, 0, 1000, 1000), 0xFFFFFFFF, groups), 0x3FFFF);
    context->set_layer_id(1);
    context->did_commit(true);
  }

  void frame(double time, double width = 1000) {
    const DXRect bounds = DXRectMake(0, 0, width, 1000);
    LVRenderUpdateRef u = LVRenderUpdateBegin(nullptr, 0, time, nullptr, 0, &bounds);
    context->lock();
    LVRenderUpdateAddContext(u, reinterpret_cast<LVRenderContextRef>(context.get()));
    context->unlock();
    LVRenderUpdateFinish(u);
  }
};

void run(benchmark::State &state, bool animate) {
  Scene scene(state.range(0), animate);
  double time = 0;
  scene.frame(time);
  for (auto _ : state) {
    time += 1.0 / 60;
    scene.frame(time);
  }
  state.counters["layers"] = scene.layers;
  if (animate)
    state.counters["ns_per_node"] = benchmark::Counter(double(state.iterations()) * scene.layers * 1e-9,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_FrameUpdateUnchanged(benchmark::State &state) { run(state, false); }

// For comparison: bounds that change every frame make every layer be
// recomputed, as the first update of a tree does.
void BM_FrameUpdateEveryLayerRecomputed(benchmark::State &state) {
  Scene scene(state.range(0), false);
  double time = 0;
  int n = 0;
  for (auto _ : state) {
    time += 1.0 / 60;
    scene.frame(time, (++n & 1) ? 1000 : 999);
  }
  state.counters["ns_per_node"] = benchmark::Counter(double(state.iterations()) * scene.layers * 1e-9,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FrameUpdateEveryLayerRecomputed)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
void BM_FrameUpdateFivePercentAnimating(benchmark::State &state) { run(state, true); }

BENCHMARK(BM_FrameUpdateUnchanged)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameUpdateFivePercentAnimating)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace
