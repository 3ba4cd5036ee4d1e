// Texture function 3 of the software rasteriser (colour × surface 0 × the
// alpha of surface 1, written without blending) over a 1024 x 1024 clip,
// against pixman_image_composite32 with PIXMAN_OP_SRC and an a8r8g8b8 mask,
// one thread each. pixman runs first; ours compares the pictures and
// reports ours_over_pixman.

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <chrono>
#include <cstring>
#include <random>
#include <vector>

#include "bench/bench_timing.h"
#include "bench/output_distance.h"
#include "bench/software_target.h"
#include "compositor/primitives/combine.h"
#include "compositor/software/sw_context.h"
#include "toolkit/shape.h"

namespace {

constexpr int kSize = 1024;

// Both benchmarks use one instance, so they work on the same pixels, and the fixed seed repeats
// the pictures from run to run.
struct Inputs {
  std::vector<uint32_t> image, mask;
  // mask can take its size from image only because image is declared first, and members are
  // initialised in declaration order.
  Inputs() : image(size_t(kSize) * kSize), mask(image.size()) {
    std::mt19937 random(11);
    for (size_t i = 0; i < image.size(); ++i) {
      const uint32_t a = random() & 0xFF;
      // Premultiplied pixels: the remainder by a + 1 keeps each colour channel at or below alpha.
      // With a = 128 a channel falls in 0..128, with a = 0 it is 0.
      image[i] = a << 24 | (random() % (a + 1)) << 16 | (random() % (a + 1)) << 8 | (random() % (a + 1));
      const uint32_t m = random() & 0xFF;
      mask[i] = m << 24 | m << 16 | m << 8 | m;
    }
  }
};

Inputs &inputs() {
  static Inputs i;
  return i;
}

// Left by BM_CombineMaskPixman for BM_CombineMask. While the time is 0 or the picture empty, no
// ratio is reported.
double g_pixman_seconds = 0;
std::vector<uint32_t> g_pixman_picture;

void BM_CombineMaskPixman(benchmark::State &state) {
  Inputs &in = inputs();
  std::vector<uint32_t> target(in.image.size());
  // pixman draws straight from and into the vectors' memory, with strides in bytes (1024 * 4 =
  // 4096), so the vectors must outlive these images.
  pixman_image_t *src = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSize, kSize, in.image.data(), kSize * 4);
  pixman_image_t *mask = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSize, kSize, in.mask.data(), kSize * 4);
  pixman_image_t *dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSize, kSize, target.data(), kSize * 4);
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_SRC, src, mask, dst, 0, 0, 0, 0, 0, 0, kSize, kSize);
    benchmark::DoNotOptimize(target.data());
  }
  if (state.iterations())
    g_pixman_seconds = bench::per_iteration(state, start);
  g_pixman_picture = target;
  for (pixman_image_t *i : {src, mask, dst}) pixman_image_unref(i);
}

void BM_CombineMask(benchmark::State &state) {
  Inputs &in = inputs();
  SoftwareTarget sw(kSize);
  LV::OGL::SWContext &ctx = sw.ctx;
  LV::OGL::Context::FrameScope frame(ctx, &sw.root);
  auto surface = [&](const std::vector<uint32_t> &pixels) {
    const LV::Bounds b{0, 0, kSize, kSize};
    auto *s = static_cast<LV::OGL::SWSurface *>(ctx.create_surface(&b));
    // Copied row by row, since the surface's rowbytes need not equal the 4096 bytes of a packed
    // source row.
    for (int y = 0; y < kSize; y++) std::memcpy(s->pixels + y * s->rowbytes, &pixels[size_t(y) * kSize], kSize * 4);
    s->is_clear = false;
    return s;
  };
  LV::OGL::Surface *image = surface(in.image), *mask = surface(in.mask);
  const LV::Shape clip(LV::Bounds{0, 0, kSize, kSize});
  // White makes the colour factor neutral, which leaves image times mask alpha, the product pixman
  // computes.
  ctx.pending_state().color = 0xFFFFFFFFu;
  // Clears the enable bit alone and keeps the other blend bits. With blending on, each iteration
  // would mix with the picture of the one before.
  ctx.pending_state().blend &= uint8_t(~LV::OGL::ContextState::kBlendEnabled);
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    LV::OGL::emit_combine(ctx, 3, image, mask, nullptr, &clip, 0);
    benchmark::DoNotOptimize(sw.pixels.data());
  }
  const double seconds = bench::per_iteration(state, start);
  // Surfaces lie in the destination's own rows, so the pictures compare
  // row for row.
  const std::vector<uint32_t> &ours = sw.pixels;
  bool same = false;
  if (!g_pixman_picture.empty())
    same = report_distance(state,
                           output_distance(reinterpret_cast<const uint8_t *>(ours.data()),
                                           reinterpret_cast<const uint8_t *>(g_pixman_picture.data()),
                                           size_t(kSize) * 4, 4, 0, 0, kSize, kSize),
                           OutputTolerance{0.5, 0.0});
  // Reported only when the pictures agree within the tolerance: 2 ms against pixman's 4 ms gives
  // 0.5, so below 1 ours is faster.
  if (same && g_pixman_seconds > 0) state.counters["ours_over_pixman"] = seconds / g_pixman_seconds;
  ctx.release_surface(image);
  ctx.release_surface(mask);
}

// Benchmarks run in the order they are registered, so this line has to stay above the next one.
BENCHMARK(BM_CombineMaskPixman)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CombineMask)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
