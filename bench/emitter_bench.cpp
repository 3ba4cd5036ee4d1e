// The particle step: 8 cells of 16,384 live particles each advanced by one
// frame on one thread, against memcpy of the same particle arrays in the
// same run. Items per second are particles per second.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "render/layers/emitter_layer.h"

namespace {

using namespace LV::Render;

// Times a shared, prefilled particle scene in two ways: advancing it frame by frame, and copying
// its particle arrays with memcpy. The scene's constructor steps until the total count reaches 8 *
// 16384 = 131072, then zeroes the birth rates. Both benchmarks use that one scene, so the copy
// reads whatever arrays the earlier steps left behind.
constexpr int kCells = 8;
constexpr uint32_t kParticles = 16384;

struct Scene {
  Ref<EmitterLayer> layer;
  std::vector<Ref<EmitterCell>> cells;
  double time = 1.0;

  Scene() {
    layer = EmitterLayer::new_emitter();
    float *p = layer->parameters();
    p[EmitterLayer::kBirthRate] = p[EmitterLayer::kLifetime] = p[EmitterLayer::kVelocity] = 1;
    p[EmitterLayer::kScale] = p[EmitterLayer::kSpin] = 1;
    std::vector<const void *> elements;
    for (int i = 0; i < kCells; ++i) {
      Ref<EmitterCell> c = EmitterCell::new_cell();
      float *k = c->parameters();
      // One frame of births fills the list; the particles then live on.
      k[EmitterCell::kBirthRate] = float(kParticles) * 60.0f;
      // At 1/60 per step, a lifetime of 1e6 spans 60 million steps, so the count stays put while
      // the benchmark runs.
      k[EmitterCell::kLifetime] = 1e6f;
      k[EmitterCell::kVelocity] = 50;
      k[EmitterCell::kVelocityRange] = 20;
      k[EmitterCell::kEmissionRange] = 3;
      k[EmitterCell::kYAcceleration] = -10;
      k[EmitterCell::kScale] = 1;
      k[EmitterCell::kScaleSpeed] = 0.01f;
      k[EmitterCell::kSpin] = 1;
      // Relies on the four colour parameters sitting at consecutive indices from kRed.
      for (int j = 0; j < 4; ++j) k[EmitterCell::kRed + j] = 1;
      k[EmitterCell::kAlphaSpeed] = -0.001f;
      elements.push_back(c.get());
      // elements holds bare pointers; this reference keeps each cell alive past the loop body and
      // lets its birth rate be zeroed later.
      cells.push_back(c);
    }
    Ref<Array> array = Array::new_array(kCells, elements.data(), true, 0);
    layer->set_cells(array.get());
    layer->make_state();
    while (layer->state()->cells.count < uint64_t(kCells) * kParticles) step();
    for (auto &c : cells) c->parameters()[EmitterCell::kBirthRate] = 0;
  }
  void step() {
    // Time moves before the update, so the first one sees 1 + 1/60.
    time += 1.0 / 60;
    layer->update(nullptr, time);
  }
};

// Built on the first call, which both benchmarks make before their timed loops, so filling is not
// measured.
Scene &scene() {
  static Scene s;
  return s;
}

void BM_EmitterStep(benchmark::State &state) {
  Scene &s = scene();
  for (auto _ : state) {
    s.step();
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kCells * kParticles);
}
BENCHMARK(BM_EmitterStep);

void BM_EmitterMemcpyOfTheArrays(benchmark::State &state) {
  Scene &s = scene();
  const size_t bytes = size_t(kParticles) * sizeof(Particle);
  std::vector<void *> copies;
  // Allocated ahead of the loop to keep malloc out of the timing.
  for (int i = 0; i < kCells; ++i) copies.push_back(std::malloc(bytes));
  for (auto _ : state) {
    for (int i = 0; i < kCells; ++i) std::memcpy(copies[i], s.layer->state()->cells.cells[i].particles, bytes);
    benchmark::ClobberMemory();
  }
  for (void *c : copies) std::free(c);
  state.SetItemsProcessed(int64_t(state.iterations()) * kCells * kParticles);
}
BENCHMARK(BM_EmitterMemcpyOfTheArrays);

}  // namespace
