// Texture reads along one 4096-wide row of an RGBA_8 texture, nearest and
// bilinear: the span fetch (its interior loops, row readers and constant
// weights) against the general sampler fed the same points as coordinate
// records in chunks of 512. Two lines: a unit step along a row (an
// untransformed image) and a scaled, slanted one (a rotated image), both
// given in 16.16 fixed point, which the general sampler's records hold. The
// general sampler runs first; the span fetch reports "ours_over_general",
// its time over the general sampler's (below 1: faster), when it read the
// same values (within half a level of 255, "max_diff" in levels). The rate
// is reported in megapixels per second.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include "image/cpu/fragment_state.h"
#include "image/cpu/sampler/sampler_family.h"
#include "image/cpu/texture_ref.h"
#include "image/engine/bitmap_ops.h"
#include "image/engine/format.h"
#include "bench/bench_timing.h"

namespace {

constexpr uint32_t kWidth = 4096, kHeight = 1024, kRow = 4096;

struct Line {
  double s, t, ds, dt;
};
// Unit step off the texel centres (so that linear stays linear), and a
// scale of 0.8 turned by 10 degrees.
const Line kUnit{0.25, 100.3, 1, 0};
const Line kSlanted{2.3, 20.7, 0.8 * 0.98480775, 0.8 * 0.17364818};

struct Texture {
  fe_bitmap_struct bitmap{};
  fe_fragment_texture_unit unit{};
  std::vector<float> out = std::vector<float>(4 * kRow);
  explicit Texture(uint8_t filter) {
    fe_bitmap_init(&bitmap, kWidth, kHeight, 1, FE_FORMAT_RGBA_8);
    std::mt19937 rng(11);
    auto *p = static_cast<uint32_t *>(bitmap.data);
    for (size_t i = 0; i < static_cast<size_t>(bitmap.imagebytes) / 4; i++) p[i] = rng();
    unit.bitmap = &bitmap;
    unit.wrap = FE_WRAP_CLAMP;
    unit.filter = filter;
    unit.target = FE_TARGET_RECT;
    unit.width = kWidth, unit.height = kHeight, unit.depth = 1;
  }
  ~Texture() { fe_bitmap_free(&bitmap); }
};

// The line as the general sampler's 16.16 records hold it.
int32_t to_fixed(double v) { return static_cast<int32_t>(std::lround(v * 65536)); }
Line as_fixed(Line l) {
  return {to_fixed(l.s) / 65536.0, to_fixed(l.t) / 65536.0, to_fixed(l.ds) / 65536.0, to_fixed(l.dt) / 65536.0};
}

// The general sampler's time and values by (filter, line).
std::map<std::pair<int, bool>, double> g_general_seconds;
std::map<std::pair<int, bool>, std::vector<float>> g_general_values;

using bench::seconds_since;

void rate(benchmark::State &state) {
  state.counters["Mpx/s"] = benchmark::Counter(kRow * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}

void span_fetch(benchmark::State &state, uint8_t filter, Line line) {
  Texture t(filter);
  const Line l = as_fixed(line);
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    fe_fragment_vector_texture_ref__sse(&t.unit, kRow, t.out.data(), l.s, l.t, l.ds, l.dt);
    benchmark::DoNotOptimize(t.out.data());
  }
  const double seconds = state.iterations() ? seconds_since(start) / double(state.iterations()) : 0;
  rate(state);
  const std::pair<int, bool> key{filter, line.dt != 0};
  auto values = g_general_values.find(key);
  if (values == g_general_values.end()) return;
  double worst = 0;
  for (size_t i = 0; i < t.out.size(); i++) worst = std::max(worst, double(std::fabs(t.out[i] - values->second[i])));
  state.counters["max_diff"] = 255 * worst;
  state.counters["same_output"] = 255 * worst <= 0.5 ? 1 : 0;
  auto it = g_general_seconds.find(key);
  if (255 * worst <= 0.5 && it != g_general_seconds.end() && it->second > 0)
    state.counters["ours_over_general"] = seconds / it->second;
}

void general_sampler(benchmark::State &state, uint8_t filter, Line l) {
  Texture t(filter);
  constexpr uint32_t kChunk = 512;
  struct alignas(16) Fixed {
    int32_t v[4];
  };
  std::vector<Fixed> fixed(kChunk);
  std::vector<float> coords(4 * kChunk);
  const int32_t S = to_fixed(l.s), T = to_fixed(l.t), DS = to_fixed(l.ds), DT = to_fixed(l.dt);
  const float one[4] = {1, 1, 1, 1};
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    float cs = static_cast<float>(S / 65536.0), ct = static_cast<float>(T / 65536.0);
    for (uint32_t k = 0; k < kRow; k += kChunk) {
      for (uint32_t i = 0; i < kChunk; i++) {
        const int32_t n = static_cast<int32_t>(k + i);
        fixed[i] = {{S + n * DS, T + n * DT, 0, 0}};
        coords[4 * i] = cs, coords[4 * i + 1] = ct, coords[4 * i + 2] = 0, coords[4 * i + 3] = 1;
        cs += static_cast<float>(DS / 65536.0), ct += static_cast<float>(DT / 65536.0);
      }
      fe_fragment_texture_sample(&t.bitmap, filter, FE_WRAP_CLAMP, fixed[0].v, coords.data(), t.out.data() + 4 * k,
                                 kChunk, one, t.unit.border, false);
    }
    benchmark::DoNotOptimize(t.out.data());
  }
  const std::pair<int, bool> key{filter, l.dt != 0};
  if (state.iterations()) g_general_seconds[key] = seconds_since(start) / double(state.iterations());
  g_general_values[key] = t.out;
  rate(state);
}

void BM_SpanFetch_Nearest_UnitStep(benchmark::State &s) { span_fetch(s, FE_FILTER_NEAREST, kUnit); }
void BM_GeneralSampler_Nearest_UnitStep(benchmark::State &s) { general_sampler(s, FE_FILTER_NEAREST, kUnit); }
void BM_SpanFetch_Bilinear_UnitStep(benchmark::State &s) { span_fetch(s, FE_FILTER_LINEAR, kUnit); }
void BM_GeneralSampler_Bilinear_UnitStep(benchmark::State &s) { general_sampler(s, FE_FILTER_LINEAR, kUnit); }
void BM_SpanFetch_Nearest_Slanted(benchmark::State &s) { span_fetch(s, FE_FILTER_NEAREST, kSlanted); }
void BM_GeneralSampler_Nearest_Slanted(benchmark::State &s) { general_sampler(s, FE_FILTER_NEAREST, kSlanted); }
void BM_SpanFetch_Bilinear_Slanted(benchmark::State &s) { span_fetch(s, FE_FILTER_LINEAR, kSlanted); }
void BM_GeneralSampler_Bilinear_Slanted(benchmark::State &s) { general_sampler(s, FE_FILTER_LINEAR, kSlanted); }

}  // namespace

BENCHMARK(BM_GeneralSampler_Nearest_UnitStep);
BENCHMARK(BM_SpanFetch_Nearest_UnitStep);
BENCHMARK(BM_GeneralSampler_Bilinear_UnitStep);
BENCHMARK(BM_SpanFetch_Bilinear_UnitStep);
BENCHMARK(BM_GeneralSampler_Nearest_Slanted);
BENCHMARK(BM_SpanFetch_Nearest_Slanted);
BENCHMARK(BM_GeneralSampler_Bilinear_Slanted);
BENCHMARK(BM_SpanFetch_Bilinear_Slanted);
