// BGRA_8 -> RGBA_F -> BGRA_8 over 16 megapixels: the engine's bitmap copy
// (through the pixel converter), the CPU back end's pixel readers and
// writers, and pixman's float formats on the same pixels, one thread each.
// pixman runs first; each of our runs checks its output against pixman's
// (the floats within 1e-6, the bytes back equal) and reports
// ours_over_pixman, its time over pixman's for the same conversion (below
// 1: ours is faster).

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "image/cpu/pixel_io.h"
#include "image/engine/bitmap_copy.h"
#include "image/engine/bitmap_ops.h"
#include "image/engine/format.h"
#include "bench/bench_timing.h"

namespace {

// Two lazily built singletons hold the images: one for the engine, one for pixman, whose source is
// copied from the engine's so both convert the same pixels. The pixman benchmarks leave their
// converted pixels in the shared images and their times in a map. The later benchmarks overwrite
// the engine's images, compare them with pixman's and look up the time to divide by. Registration
// order therefore matters: if a pixman run is filtered out, its reference is missing and no ratio
// is reported.
constexpr uint64_t kSide = 4096;  // 16 megapixels
constexpr int64_t kPixels = static_cast<int64_t>(kSide * kSide);

struct EngineBitmaps {
  fe_bitmap_struct bgra{}, floats{}, back{};
  EngineBitmaps() {
    fe_bitmap_init(&bgra, kSide, kSide, 1, FE_FORMAT_BGRA_8);
    fe_bitmap_init(&floats, kSide, kSide, 1, FE_FORMAT_RGBA_F);
    fe_bitmap_init(&back, kSide, kSide, 1, FE_FORMAT_BGRA_8);
    // The fixed seed gives the same pixels in every process. Alpha is random too, so colour bytes
    // may exceed it.
    std::mt19937 rng(1);
    auto *p = static_cast<uint32_t *>(bgra.data);
    // Fills in whole 32-bit words over imagebytes, so any row padding counted there is filled as
    // well.
    for (size_t i = 0; i < static_cast<size_t>(bgra.imagebytes) / 4; i++) p[i] = rng();
  }
};

// Built on the first call and never deleted. Every caller shares these bitmaps, so a benchmark
// must not assume what an earlier one left in floats or back.
EngineBitmaps &engine() {
  static EngineBitmaps *b = new EngineBitmaps();
  return *b;
}

// The pixman images use the vectors' storage directly, without a copy. The vectors must not be
// resized or freed while the images are in use.
struct PixmanImages {
  std::vector<uint32_t> bgra, back;
  std::vector<float> floats;
  pixman_image_t *src, *mid, *dst;
  PixmanImages() : bgra(kSide * kSide), back(kSide * kSide), floats(4 * kSide * kSide) {
    // The engine bitmap's pixels, without its row padding.
    const auto *e = static_cast<const uint8_t *>(engine().bgra.data);
    // Source rows are rowbytes apart and destination rows are exactly 4096 * 4 = 16384 bytes
    // apart, so one memcpy of the whole image would be wrong if the engine pads its rows.
    for (uint64_t y = 0; y < kSide; y++) {
      std::memcpy(bgra.data() + y * kSide, e + y * engine().bgra.rowbytes, kSide * 4);
    }
    const int side = static_cast<int>(kSide);
    // pixman takes the stride in bytes. a8r8g8b8 names a native 32-bit word, which on a
    // little-endian machine lies in memory as B, G, R, A, the engine's byte order.
    src = pixman_image_create_bits(PIXMAN_a8r8g8b8, side, side, bgra.data(), side * 4);
    // Four floats make 16 bytes per pixel, so a row is 65536 bytes. The cast only suits the
    // parameter type; pixman reads and writes the memory as floats.
    mid = pixman_image_create_bits(PIXMAN_rgba_float, side, side,
                                   reinterpret_cast<uint32_t *>(floats.data()), side * 16);
    dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, side, side, back.data(), side * 4);
  }
};

PixmanImages &pixman() {
  static PixmanImages *p = new PixmanImages();
  return *p;
}

// pixman's seconds per iteration by conversion ("to_float", "to_bytes",
// "round_trip").
std::map<std::string, double> g_pixman_seconds;

using bench::seconds_since;

// Items are pixels: 10 iterations with passes 1 give 167772160. The round trips also pass 1, so a
// pixel converted there and back counts once.
void count(benchmark::State &state, int64_t passes) {
  state.SetItemsProcessed(state.iterations() * kPixels * passes);
}

// Our floats (RGBA_F rows of the engine bitmap) against pixman's
// (rgba_float, r g b a), and our bytes back against pixman's.
bool same_as_pixman(const uint8_t *floats, uint64_t float_rowbytes, const uint8_t *back, uint64_t back_rowbytes) {
  // Reads whatever the last pixman run left in its images. A null floats or back pointer leaves
  // that half out of the comparison.
  PixmanImages &p = pixman();
  for (uint64_t y = 0; y < kSide; y++) {
    if (floats) {
      const auto *ours = reinterpret_cast<const float *>(floats + y * float_rowbytes);
      const float *theirs = p.floats.data() + y * kSide * 4;
      // The test is written as "not within the tolerance" so that a NaN on either side fails;
      // "greater than 1e-6" would let it through.
      for (uint64_t i = 0; i < kSide * 4; i++)
        if (!(std::fabs(ours[i] - theirs[i]) <= 1e-6f)) return false;
    }
    // Compares just the 16384 pixel bytes of each row, so differing padding cannot fail the check.
    if (back && std::memcmp(back + y * back_rowbytes, p.back.data() + y * kSide, kSide * 4) != 0) return false;
  }
  return true;
}

// The ratio is left out when the outputs differ or pixman has no time for this conversion, so a
// wrong result never shows a speed. For example, 0.010 s against pixman's 0.020 s reports 0.5.
void report(benchmark::State &state, const char *conversion, double seconds, bool same) {
  state.counters["same_output"] = same ? 1 : 0;
  auto it = g_pixman_seconds.find(conversion);
  if (same && it != g_pixman_seconds.end() && it->second > 0) state.counters["ours_over_pixman"] = seconds / it->second;
}

// Call it after the timing loop, when iterations() holds the number completed. With none it
// returns 0 instead of dividing by zero.
double per_iteration(benchmark::State &state, std::chrono::steady_clock::time_point start) {
  return state.iterations() ? seconds_since(start) / double(state.iterations()) : 0;
}

void BM_EngineCopy_BGRA8_to_RGBAF(benchmark::State &state) {
  EngineBitmaps &e = engine();
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) fe_bitmap_copy(&e.floats, &e.bgra, kSide, kSide, 1, true);
  report(state, "to_float", per_iteration(state, start),
         same_as_pixman(static_cast<const uint8_t *>(e.floats.data), e.floats.rowbytes, nullptr, 0));
  count(state, 1);
}

void BM_EngineCopy_RGBAF_to_BGRA8(benchmark::State &state) {
  EngineBitmaps &e = engine();
  // Fills the float bitmap before the clock starts, so this benchmark has valid input even when
  // run alone.
  fe_bitmap_copy(&e.floats, &e.bgra, kSide, kSide, 1, true);
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) fe_bitmap_copy(&e.back, &e.floats, kSide, kSide, 1, true);
  report(state, "to_bytes", per_iteration(state, start),
         same_as_pixman(nullptr, 0, static_cast<const uint8_t *>(e.back.data), e.back.rowbytes));
  count(state, 1);
}

void BM_EngineCopy_RoundTrip(benchmark::State &state) {
  EngineBitmaps &e = engine();
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    fe_bitmap_copy(&e.floats, &e.bgra, kSide, kSide, 1, true);
    fe_bitmap_copy(&e.back, &e.floats, kSide, kSide, 1, true);
  }
  report(state, "round_trip", per_iteration(state, start),
         same_as_pixman(static_cast<const uint8_t *>(e.floats.data), e.floats.rowbytes,
                        static_cast<const uint8_t *>(e.back.data), e.back.rowbytes));
  // A second check that does not depend on pixman: the bytes must come back equal to the source,
  // since floats can hold every 8-bit level. Rows are compared without padding.
  for (uint64_t y = 0; y < kSide; y++) {
    if (std::memcmp(static_cast<uint8_t *>(e.back.data) + y * e.back.rowbytes,
                    static_cast<uint8_t *>(e.bgra.data) + y * e.bgra.rowbytes, kSide * 4) != 0) {
      state.SkipWithError("the round trip changed the pixels");
      break;
    }
  }
  count(state, 1);
}

// The row functions are template arguments, so each instantiation calls a fixed pair directly, not
// through a run-time pointer.
template <auto Read, auto Write>
void round_trip_rows(benchmark::State &state) {
  EngineBitmaps &e = engine();
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    // The whole image becomes floats before any row is written back, as in the engine's round
    // trip. The float image takes 256 MiB, so going row by row instead would keep the data in
    // cache and measure something else.
    for (uint64_t y = 0; y < kSide; y++) {
      auto *in = static_cast<const uint8_t *>(e.bgra.data) + y * e.bgra.rowbytes;
      auto *mid = reinterpret_cast<float *>(static_cast<uint8_t *>(e.floats.data) + y * e.floats.rowbytes);
      Read(0, mid, in, static_cast<uint32_t>(kSide));
    }
    for (uint64_t y = 0; y < kSide; y++) {
      auto *mid = reinterpret_cast<const float *>(static_cast<const uint8_t *>(e.floats.data) + y * e.floats.rowbytes);
      auto *out = static_cast<uint8_t *>(e.back.data) + y * e.back.rowbytes;
      Write(0, out, mid, static_cast<uint32_t>(kSide));
    }
  }
  // Uses the same key as the engine's round trip, so both are divided by the same pixman time.
  report(state, "round_trip", per_iteration(state, start),
         same_as_pixman(static_cast<const uint8_t *>(e.floats.data), e.floats.rowbytes,
                        static_cast<const uint8_t *>(e.back.data), e.back.rowbytes));
  count(state, 1);
}

void BM_PixelRows_RoundTrip_SSE(benchmark::State &state) {
  round_trip_rows<fe_fragment_read_pixels_BGRA_8__sse, fe_fragment_write_pixels_BGRA_8__sse>(state);
}

void BM_PixelRows_RoundTrip_Scalar(benchmark::State &state) {
  round_trip_rows<fe_fragment_read_pixels_BGRA_8__scalar, fe_fragment_write_pixels_BGRA_8__scalar>(state);
}

void BM_Pixman_a8r8g8b8_to_rgba_float(benchmark::State &state) {
  PixmanImages &p = pixman();
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    // The SRC operator with no mask replaces the destination, so this is a plain format conversion
    // with no blending.
    pixman_image_composite32(PIXMAN_OP_SRC, p.src, nullptr, p.mid, 0, 0, 0, 0, 0, 0, kSide, kSide);
  }
  // The library may call this function several times while it settles the iteration count. Each
  // call overwrites the entry, so the last run's time stays.
  g_pixman_seconds["to_float"] = per_iteration(state, start);
  count(state, 1);
}

void BM_Pixman_rgba_float_to_a8r8g8b8(benchmark::State &state) {
  PixmanImages &p = pixman();
  // Fills the float image outside the timed part; without it a run on its own would convert the
  // zeros the vector starts with.
  pixman_image_composite32(PIXMAN_OP_SRC, p.src, nullptr, p.mid, 0, 0, 0, 0, 0, 0, kSide, kSide);
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_SRC, p.mid, nullptr, p.dst, 0, 0, 0, 0, 0, 0, kSide, kSide);
  }
  g_pixman_seconds["to_bytes"] = per_iteration(state, start);
  count(state, 1);
}

void BM_Pixman_RoundTrip(benchmark::State &state) {
  PixmanImages &p = pixman();
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_SRC, p.src, nullptr, p.mid, 0, 0, 0, 0, 0, 0, kSide, kSide);
    pixman_image_composite32(PIXMAN_OP_SRC, p.mid, nullptr, p.dst, 0, 0, 0, 0, 0, 0, kSide, kSide);
  }
  g_pixman_seconds["round_trip"] = per_iteration(state, start);
  count(state, 1);
}

// Benchmarks run in the order registered here, so the three pixman ones must stay above the
// engine's.
BENCHMARK(BM_Pixman_a8r8g8b8_to_rgba_float)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pixman_rgba_float_to_a8r8g8b8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pixman_RoundTrip)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineCopy_BGRA8_to_RGBAF)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineCopy_RGBAF_to_BGRA8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineCopy_RoundTrip)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PixelRows_RoundTrip_SSE)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PixelRows_RoundTrip_Scalar)->Unit(benchmark::kMillisecond);

}  // namespace
