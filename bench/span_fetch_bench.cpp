// Texture reads along one 4096-wide row of an RGBA_8 texture, nearest and
// bilinear: the span fetch (its interior loops, row readers and constant
// weights) against the general sampler fed the same points as coordinate
// records in chunks of 512. Two lines: a unit step along a row (an
// untransformed image) and a scaled, slanted one (a rotated image). The rate
// is reported in megapixels per second.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "image/cpu/fragment_state.h"
#include "image/cpu/sampler/sampler_family.h"
#include "image/cpu/texture_ref.h"
#include "image/engine/bitmap_ops.h"
#include "image/engine/format.h"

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

void rate(benchmark::State &state) {
  state.counters["Mpx/s"] = benchmark::Counter(kRow * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}

void span_fetch(benchmark::State &state, uint8_t filter, Line l) {
  Texture t(filter);
  for (auto _ : state) {
    fe_fragment_vector_texture_ref__sse(&t.unit, kRow, t.out.data(), l.s, l.t, l.ds, l.dt);
    benchmark::DoNotOptimize(t.out.data());
  }
  rate(state);
}

void general_sampler(benchmark::State &state, uint8_t filter, Line l) {
  Texture t(filter);
  constexpr uint32_t kChunk = 512;
  struct alignas(16) Fixed {
    int32_t v[4];
  };
  std::vector<Fixed> fixed(kChunk);
  std::vector<float> coords(4 * kChunk);
  const int32_t S = static_cast<int32_t>(std::lround(l.s * 65536)), T = static_cast<int32_t>(std::lround(l.t * 65536));
  const int32_t DS = static_cast<int32_t>(std::lround(l.ds * 65536)), DT = static_cast<int32_t>(std::lround(l.dt * 65536));
  const float one[4] = {1, 1, 1, 1};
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

BENCHMARK(BM_SpanFetch_Nearest_UnitStep);
BENCHMARK(BM_GeneralSampler_Nearest_UnitStep);
BENCHMARK(BM_SpanFetch_Bilinear_UnitStep);
BENCHMARK(BM_GeneralSampler_Bilinear_UnitStep);
BENCHMARK(BM_SpanFetch_Nearest_Slanted);
BENCHMARK(BM_GeneralSampler_Nearest_Slanted);
BENCHMARK(BM_SpanFetch_Bilinear_Slanted);
BENCHMARK(BM_GeneralSampler_Bilinear_Slanted);
