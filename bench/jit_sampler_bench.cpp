// The four-pixel sampler routines of generated code against the
// interpreter's general sampler on the same 4096 points of a slanted line
// through a 1024 × 1024 rectangle texture, nearest and bilinear, RGBA_8 and
// RGBA_F. The general sampler runs first and each routine reports its time
// over the general sampler's ("ours_over_general", below 1: the routine is
// faster) when it read the same values (within half a level of 255,
// "max_diff" in levels); rates in Mpx/s. The bilinear RGBA_8 routine also
// runs in its eight-pixel form, as the wide form of generated code calls it.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "image/cpu/fp_control.h"
#include "image/cpu/fragment_state.h"
#include "image/cpu/jit/sampler_setup.h"
#include "image/cpu/jit/samplers.h"
#include "image/cpu/sampler/sampler_family.h"
#include "image/engine/bitmap_ops.h"
#include "image/engine/format.h"

namespace {

constexpr uint32_t kSide = 1024, kRow = 4096;

struct alignas(16) Fixed {
  int32_t v[4];
};

struct Scene {
  fe_bitmap_struct bitmap{};
  fe_fragment_texture_unit unit{};
  std::vector<float> x = std::vector<float>(kRow), y = std::vector<float>(kRow);
  std::vector<Fixed> fixed = std::vector<Fixed>(kRow);
  std::vector<float> coords = std::vector<float>(4 * kRow);
  std::vector<float> out = std::vector<float>(4 * kRow);

  Scene(uint32_t format, uint8_t filter) {
    fe_bitmap_init(&bitmap, kSide, kSide, 1, format);
    std::mt19937 rng(5);
    if (format == FE_FORMAT_RGBA_F) {
      auto *p = static_cast<float *>(bitmap.data);
      std::uniform_real_distribution<float> value(0.0f, 1.0f);
      for (size_t i = 0; i < static_cast<size_t>(bitmap.imagebytes) / 4; i++) p[i] = value(rng);
    } else {
      auto *p = static_cast<uint32_t *>(bitmap.data);
      for (size_t i = 0; i < static_cast<size_t>(bitmap.imagebytes) / 4; i++) p[i] = rng();
    }
    unit.bitmap = &bitmap;
    unit.wrap = FE_WRAP_CLAMP;
    unit.filter = filter;
    unit.target = FE_TARGET_RECT;
    unit.width = unit.height = kSide, unit.depth = 1;
    // A scale of 0.23 turned by 10 degrees, off the texel centres.
    for (uint32_t i = 0; i < kRow; i++) {
      x[i] = static_cast<float>(3.3 + i * 0.23 * 0.98480775);
      y[i] = static_cast<float>(40.7 + i * 0.23 * 0.17364818);
      fixed[i] = {{static_cast<int32_t>(std::floor(x[i] * 65536.0)), static_cast<int32_t>(std::floor(y[i] * 65536.0)),
                   0, 0}};
      coords[4 * i] = x[i], coords[4 * i + 1] = y[i], coords[4 * i + 2] = 0, coords[4 * i + 3] = 1;
    }
  }
  ~Scene() { fe_bitmap_free(&bitmap); }
};

std::map<std::string, double> g_general_seconds;
// The general sampler's values, four floats a point (r, g, b, a).
std::map<std::string, std::vector<float>> g_general_values;

double seconds_per_iteration(benchmark::State &state, std::chrono::steady_clock::time_point start) {
  const double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return state.iterations() ? total / double(state.iterations()) : 0;
}

void rate(benchmark::State &state) {
  state.counters["Mpx/s"] = benchmark::Counter(kRow * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}

void general(benchmark::State &state, uint32_t format, uint8_t filter, const std::string &key) {
  Scene s(format, filter);
  const float one[4] = {1, 1, 1, 1};
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    fe_fragment_texture_sample(&s.bitmap, filter, FE_WRAP_CLAMP, s.fixed[0].v, s.coords.data(), s.out.data(),
                               kRow, one, s.unit.border, false);
    benchmark::DoNotOptimize(s.out.data());
  }
  g_general_seconds[key] = seconds_per_iteration(state, start);
  g_general_values[key] = s.out;
  rate(state);
}

// The unit's routine four points a call, or with eight its eight-pixel
// form (the wide form of generated code), eight points a call: the
// coordinates go into the first two outputs, whose colours then come back
// in the four-pixel order.
void member(benchmark::State &state, uint32_t format, uint8_t filter, const std::string &key, bool eight = false) {
  Scene s(format, filter);
  fe_jit_sampler_state st;
  fe_jit_fill_sampler_state(&st, &s.unit);
  if (eight && !st.routine8) {
    state.SkipWithError("no eight-pixel form on this processor");
    return;
  }
  fe_pixel::ScopedControl control(fe_pixel::kControlFloor);
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    float *o = s.out.data();
    if (eight) {
      for (uint32_t i = 0; i < kRow; i += 8, o += 32) {
        alignas(32) float slots[4][8];
        std::copy_n(&s.x[i], 8, slots[0]);
        std::copy_n(&s.y[i], 8, slots[1]);
        st.routine8(&st, slots[0], slots[1], slots[2], slots[3]);
        for (int g = 0; g < 2; g++)
          for (int n = 0; n < 4; n++) std::copy_n(&slots[n][4 * g], 4, o + 16 * g + 4 * n);
      }
    } else {
      for (uint32_t i = 0; i < kRow; i += 4, o += 16)
        st.routine(&st, o, o + 4, o + 8, o + 12, _mm_loadu_ps(&s.x[i]), _mm_loadu_ps(&s.y[i]), _mm_setzero_ps());
    }
    benchmark::DoNotOptimize(s.out.data());
  }
  const double seconds = seconds_per_iteration(state, start);
  rate(state);
  // Both write four floats a point, the points in order.
  auto values = g_general_values.find(key);
  if (values == g_general_values.end()) return;
  double worst = 0;
  for (size_t i = 0; i < s.out.size(); i++) worst = std::max(worst, double(std::fabs(s.out[i] - values->second[i])));
  state.counters["max_diff"] = 255 * worst;
  state.counters["same_output"] = 255 * worst <= 0.5 ? 1 : 0;
  auto it = g_general_seconds.find(key);
  if (255 * worst <= 0.5 && it != g_general_seconds.end() && seconds > 0)
    state.counters["ours_over_general"] = seconds / it->second;
}

void BM_GeneralSampler_Nearest_RGBA_8(benchmark::State &s) { general(s, FE_FORMAT_RGBA_8, FE_FILTER_NEAREST, "n8"); }
void BM_JitSampler_Nearest_RGBA_8(benchmark::State &s) { member(s, FE_FORMAT_RGBA_8, FE_FILTER_NEAREST, "n8"); }
void BM_JitSampler8_Nearest_RGBA_8(benchmark::State &s) { member(s, FE_FORMAT_RGBA_8, FE_FILTER_NEAREST, "n8", true); }
void BM_GeneralSampler_Linear_RGBA_8(benchmark::State &s) { general(s, FE_FORMAT_RGBA_8, FE_FILTER_LINEAR, "l8"); }
void BM_JitSampler_Linear_RGBA_8(benchmark::State &s) { member(s, FE_FORMAT_RGBA_8, FE_FILTER_LINEAR, "l8"); }
void BM_JitSampler8_Linear_RGBA_8(benchmark::State &s) { member(s, FE_FORMAT_RGBA_8, FE_FILTER_LINEAR, "l8", true); }
void BM_GeneralSampler_Nearest_RGBA_F(benchmark::State &s) { general(s, FE_FORMAT_RGBA_F, FE_FILTER_NEAREST, "nf"); }
void BM_JitSampler_Nearest_RGBA_F(benchmark::State &s) { member(s, FE_FORMAT_RGBA_F, FE_FILTER_NEAREST, "nf"); }
void BM_GeneralSampler_Linear_RGBA_F(benchmark::State &s) { general(s, FE_FORMAT_RGBA_F, FE_FILTER_LINEAR, "lf"); }
void BM_JitSampler_Linear_RGBA_F(benchmark::State &s) { member(s, FE_FORMAT_RGBA_F, FE_FILTER_LINEAR, "lf"); }

}  // namespace

BENCHMARK(BM_GeneralSampler_Nearest_RGBA_8)->UseRealTime();
BENCHMARK(BM_JitSampler_Nearest_RGBA_8)->UseRealTime();
BENCHMARK(BM_JitSampler8_Nearest_RGBA_8)->UseRealTime();
BENCHMARK(BM_GeneralSampler_Linear_RGBA_8)->UseRealTime();
BENCHMARK(BM_JitSampler_Linear_RGBA_8)->UseRealTime();
BENCHMARK(BM_JitSampler8_Linear_RGBA_8)->UseRealTime();
BENCHMARK(BM_GeneralSampler_Nearest_RGBA_F)->UseRealTime();
BENCHMARK(BM_JitSampler_Nearest_RGBA_F)->UseRealTime();
BENCHMARK(BM_GeneralSampler_Linear_RGBA_F)->UseRealTime();
BENCHMARK(BM_JitSampler_Linear_RGBA_F)->UseRealTime();
