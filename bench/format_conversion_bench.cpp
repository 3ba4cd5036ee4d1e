// BGRA_8 -> RGBA_F -> BGRA_8 over 16 megapixels: the engine's bitmap copy
// (through the pixel converter), the CPU back end's pixel readers and
// writers, and pixman's float formats on the same pixels.

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstring>
#include <random>
#include <vector>

#include "image/cpu/pixel_io.h"
#include "image/engine/bitmap_copy.h"
#include "image/engine/bitmap_ops.h"
#include "image/engine/format.h"

namespace {

constexpr uint64_t kSide = 4096;  // 16 megapixels
constexpr int64_t kPixels = static_cast<int64_t>(kSide * kSide);

struct EngineBitmaps {
  fe_bitmap_struct bgra{}, floats{}, back{};
  EngineBitmaps() {
    fe_bitmap_init(&bgra, kSide, kSide, 1, FE_FORMAT_BGRA_8);
    fe_bitmap_init(&floats, kSide, kSide, 1, FE_FORMAT_RGBA_F);
    fe_bitmap_init(&back, kSide, kSide, 1, FE_FORMAT_BGRA_8);
    std::mt19937 rng(1);
    auto *p = static_cast<uint32_t *>(bgra.data);
    for (size_t i = 0; i < static_cast<size_t>(bgra.imagebytes) / 4; i++) p[i] = rng();
  }
};

EngineBitmaps &engine() {
  static EngineBitmaps *b = new EngineBitmaps();
  return *b;
}

struct PixmanImages {
  std::vector<uint32_t> bgra, back;
  std::vector<float> floats;
  pixman_image_t *src, *mid, *dst;
  PixmanImages() : bgra(kSide * kSide), back(kSide * kSide), floats(4 * kSide * kSide) {
    // The engine bitmap's pixels, without its row padding.
    const auto *e = static_cast<const uint8_t *>(engine().bgra.data);
    for (uint64_t y = 0; y < kSide; y++) {
      std::memcpy(bgra.data() + y * kSide, e + y * engine().bgra.rowbytes, kSide * 4);
    }
    const int side = static_cast<int>(kSide);
    src = pixman_image_create_bits(PIXMAN_a8r8g8b8, side, side, bgra.data(), side * 4);
    mid = pixman_image_create_bits(PIXMAN_rgba_float, side, side,
                                   reinterpret_cast<uint32_t *>(floats.data()), side * 16);
    dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, side, side, back.data(), side * 4);
  }
};

PixmanImages &pixman() {
  static PixmanImages *p = new PixmanImages();
  return *p;
}

void count(benchmark::State &state, int64_t passes) {
  state.SetItemsProcessed(state.iterations() * kPixels * passes);
}

void BM_EngineCopy_BGRA8_to_RGBAF(benchmark::State &state) {
  EngineBitmaps &e = engine();
  for (auto _ : state) fe_bitmap_copy(&e.floats, &e.bgra, kSide, kSide, 1, true);
  count(state, 1);
}

void BM_EngineCopy_RGBAF_to_BGRA8(benchmark::State &state) {
  EngineBitmaps &e = engine();
  fe_bitmap_copy(&e.floats, &e.bgra, kSide, kSide, 1, true);
  for (auto _ : state) fe_bitmap_copy(&e.back, &e.floats, kSide, kSide, 1, true);
  count(state, 1);
}

void BM_EngineCopy_RoundTrip(benchmark::State &state) {
  EngineBitmaps &e = engine();
  for (auto _ : state) {
    fe_bitmap_copy(&e.floats, &e.bgra, kSide, kSide, 1, true);
    fe_bitmap_copy(&e.back, &e.floats, kSide, kSide, 1, true);
  }
  for (uint64_t y = 0; y < kSide; y++) {
    if (std::memcmp(static_cast<uint8_t *>(e.back.data) + y * e.back.rowbytes,
                    static_cast<uint8_t *>(e.bgra.data) + y * e.bgra.rowbytes, kSide * 4) != 0) {
      state.SkipWithError("the round trip changed the pixels");
      break;
    }
  }
  count(state, 1);
}

template <auto Read, auto Write>
void round_trip_rows(benchmark::State &state) {
  EngineBitmaps &e = engine();
  for (auto _ : state) {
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
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_SRC, p.src, nullptr, p.mid, 0, 0, 0, 0, 0, 0, kSide, kSide);
  }
  count(state, 1);
}

void BM_Pixman_rgba_float_to_a8r8g8b8(benchmark::State &state) {
  PixmanImages &p = pixman();
  pixman_image_composite32(PIXMAN_OP_SRC, p.src, nullptr, p.mid, 0, 0, 0, 0, 0, 0, kSide, kSide);
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_SRC, p.mid, nullptr, p.dst, 0, 0, 0, 0, 0, 0, kSide, kSide);
  }
  count(state, 1);
}

void BM_Pixman_RoundTrip(benchmark::State &state) {
  PixmanImages &p = pixman();
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_SRC, p.src, nullptr, p.mid, 0, 0, 0, 0, 0, 0, kSide, kSide);
    pixman_image_composite32(PIXMAN_OP_SRC, p.mid, nullptr, p.dst, 0, 0, 0, 0, 0, 0, kSide, kSide);
  }
  count(state, 1);
}

BENCHMARK(BM_EngineCopy_BGRA8_to_RGBAF)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineCopy_RGBAF_to_BGRA8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineCopy_RoundTrip)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PixelRows_RoundTrip_SSE)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PixelRows_RoundTrip_Scalar)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pixman_a8r8g8b8_to_rgba_float)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pixman_rgba_float_to_a8r8g8b8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pixman_RoundTrip)->Unit(benchmark::kMillisecond);

}  // namespace
