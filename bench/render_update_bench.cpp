// Frame updates of a render tree of groups of 99 layers under a root (100
// groups: 10,000 layers): begin, add the context, finish.
//
// - Every layer recomputed (bounds that change every frame), as the first
//   update of a tree is: ns_per_node is the time of one update divided by
//   the number of layers.
// - 5% of the layers running an opacity animation: those layers and their
//   ancestors are recomputed each frame (ns_per_node as above).
// - Unchanged: nothing to recompute, so every update after the first takes
//   the cached node tree and display areas of the one before. What it
//   measures is the fixed cost of an update (begin, the context's cached
//   path, finish), which must not grow with the tree: it runs on 1,000 and
//   on 10,000 layers, and reports the time of one update only.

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

constexpr int kGroups = 100;
constexpr int kPerGroup = 99;

constexpr int layers_of(int groups) { return 1 + groups * (1 + kPerGroup); }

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

  Scene(bool animate, int group_count) {
    context->will_commit();
    std::vector<uint64_t> groups;
    uint64_t id = 2;
    int index = 0;
    for (int g = 0; g < group_count; ++g) {
      const uint64_t group_id = id++;
      std::vector<uint64_t> leaves;
      for (int i = 0; i < kPerGroup; ++i, ++index) {
        const uint64_t leaf = id++;
        context->set_object(leaf, make_layer(DXRectMake(i % 10 * 10, i / 10 * 10, 8, 8), 0xFF0000FF, {}), 0x3FFFF);
        // One layer in twenty animates.
        if (animate && index % 20 == 0) context->add_animation(leaf, opacity_animation());
        leaves.push_back(leaf);
      }
      context->set_object(group_id, make_layer(DXRectMake(g % 10 * 100, g / 10 * 100, 100, 100), 0, leaves),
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

void report_per_node(benchmark::State &state, int groups) {
  state.counters["ns_per_node"] = benchmark::Counter(double(state.iterations()) * layers_of(groups) * 1e-9,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Argument: the number of groups (layers: 100 a group).
void BM_FrameUpdateUnchanged(benchmark::State &state) {
  const int groups = int(state.range(0));
  Scene scene(false, groups);
  double time = 0;
  scene.frame(time);
  for (auto _ : state) {
    time += 1.0 / 60;
    scene.frame(time);
  }
  state.counters["layers"] = layers_of(groups);
}

void BM_FrameUpdateEveryLayerRecomputed(benchmark::State &state) {
  Scene scene(false, kGroups);
  double time = 0;
  int n = 0;
  for (auto _ : state) {
    time += 1.0 / 60;
    scene.frame(time, (++n & 1) ? 1000 : 999);
  }
  report_per_node(state, kGroups);
}
BENCHMARK(BM_FrameUpdateEveryLayerRecomputed)->Unit(benchmark::kMicrosecond);

void BM_FrameUpdateFivePercentAnimating(benchmark::State &state) {
  Scene scene(true, kGroups);
  double time = 0;
  scene.frame(time);
  for (auto _ : state) {
    time += 1.0 / 60;
    scene.frame(time);
  }
  report_per_node(state, kGroups);
}
BENCHMARK(BM_FrameUpdateFivePercentAnimating)->Unit(benchmark::kMicrosecond);

BENCHMARK(BM_FrameUpdateUnchanged)->Arg(kGroups / 10)->Arg(kGroups)->Unit(benchmark::kMicrosecond);

}  // namespace
