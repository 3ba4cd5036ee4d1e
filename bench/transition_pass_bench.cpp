// Frame updates of 1,000 layers that are all in a built-in transition
// ("push" and "cube"), one core: each frame maps the time, runs the
// transition pass of every layer (the copies of its two states grouped
// under a new layer) and builds and measures the node tree of the copies.
// The time shown is one frame, both passes; "pass_one_ms" is pass one's
// share, the part the goal of under 1 ms a frame is for.

#include <benchmark/benchmark.h>

#include <vector>

#include "helvin/LVAtom.h"
#include "helvin/LVRenderUpdate.h"
#include "platform/dizuzi/geometry.h"
#include "render/animation/transition_animation.h"
#include "render/context/context.h"
#include "render/layers/layer.h"
#include "render/objects/array.h"
#include "server/update/update.h"

namespace {

using namespace LV::Render;

constexpr int kLayers = 1000;
constexpr uint32_t kAllGroups = 0x3FFFF;

struct Scene {
  Ref<Context> context = Ref<Context>::adopt(new Context);

  void commit(uint64_t id, Ref<Layer> layer) {
    context->will_commit();
    context->set_object(id, std::move(layer), kAllGroups);
    context->did_commit(true);
  }

  Ref<Layer> card(int i, uint32_t color) {
    Ref<Layer> l = Layer::new_layer();
    l->change_flags(Layer::kFlagById, 0);
    l->set_bounds(DXRectMake(0, 0, 20, 12));
    l->set_position(DXPoint{double(i % 40) * 25 + 12, double(i / 40) * 16 + 8});
    l->set_background_color(color);
    return l;
  }

  explicit Scene(const char *type) {
    std::vector<uint64_t> ids;
    for (int i = 0; i < kLayers; ++i) {
      ids.push_back(uint64_t(i + 2));
      commit(ids.back(), card(i, 0xFF0000FFu));
    }
    Ref<Layer> root = Layer::new_layer();
    root->change_flags(Layer::kFlagById, 0);
    root->set_bounds(DXRectMake(0, 0, 1000, 400));
    root->set_position(DXPoint{500, 200});
    root->set_sublayers(Array::new_array(uint32_t(ids.size()), reinterpret_cast<const void *const *>(ids.data()),
                                         false, Array::kFlagValues)
                            .get());
    commit(1, root);
    context->will_commit();
    context->set_layer_id(1);
    context->did_commit(true);
    context->will_commit();
    for (int i = 0; i < kLayers; ++i) {
      Ref<TransitionAnimation> a = Ref<TransitionAnimation>::adopt(new TransitionAnimation);
      a->change_flags(Animation::kFlagEnabled | Animation::kFlagBuiltinProperty, 0);
      a->set_transition_type(LVInternAtomWithCString(type, true));
      Ref<Timing> timing = Ref<Timing>::adopt(new Timing);
      timing->set_duration(1e6);
      a->set_timing(timing.get());
      context->add_animation(uint64_t(i + 2), Ref<Object>(a.get()));
    }
    context->did_commit(true);
    for (int i = 0; i < kLayers; ++i) commit(uint64_t(i + 2), card(i, 0x0000FFFFu));
  }
};

void frames(benchmark::State &state, const char *type) {
  Scene scene(type);
  const DXRect bounds = DXRectMake(0, 0, 1000, 400);
  double time = 1, pass_one = 0;
  Update::measure_pass_one = true;
  for (auto _ : state) {
    time += 1;  // every frame a new progress
    LVRenderUpdateRef update = LVRenderUpdateBegin(nullptr, 0, time, nullptr, 0, &bounds);
    scene.context->lock();
    LVRenderUpdateAddContext(update, reinterpret_cast<LVRenderContextRef>(scene.context.get()));
    scene.context->unlock();
    pass_one += reinterpret_cast<Update *>(update)->pass_one_seconds;
    LVRenderUpdateFinish(update);
  }
  Update::measure_pass_one = false;
  state.counters["layers"] = kLayers;
  if (state.iterations()) state.counters["pass_one_ms"] = 1000 * pass_one / double(state.iterations());
}

void BM_TransitionFramesPush(benchmark::State &state) { frames(state, "push"); }
void BM_TransitionFramesCube(benchmark::State &state) { frames(state, "cube"); }

BENCHMARK(BM_TransitionFramesPush)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TransitionFramesCube)->Unit(benchmark::kMillisecond);

}  // namespace
