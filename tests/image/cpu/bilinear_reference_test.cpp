// Bilinear sampling held against a double-precision reference in every
// executor: the interpreter's sampler chooser and dependent fetch, the
// sampler routines of generated code, the span fetch, and a 4096 x 4096
// image turned by 10 degrees drawn by the interpreter and by generated
// code. The coordinates lie a few float steps from texel centres, where a
// texel index and a weight taken from two roundings of the coordinate
// part ways, and reach 2^24.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "image/cpu/fp_control.h"
#include "image/cpu/interpreter/vm_program.h"
#include "image/cpu/jit/jit_program.h"
#include "image/cpu/jit/sampler_setup.h"
#include "image/cpu/quad_render.h"
#include "image/cpu/sampler/sampler_family.h"
#include "image/cpu/texture_ref.h"
#include "image/engine/bitmap.h"
#include "image/engine/bitmap_ops.h"
#include "image/engine/format.h"
#include "tests/image/cpu/jit/jit_fixture.h"

namespace {

constexpr float kBorder[4] = {0.25f, 0.5f, 0.75f, 1.0f};

// An INTENSITY_8 texture 2^24 texels wide and 4 rows high in page
// memory (untouched pages cost nothing), random texels around the columns
// the tests read.
struct WideTexture {
  static constexpr uint32_t kWidth = 1u << 24, kHeight = 4;
  fe_bitmap_struct bitmap{};
  fe_fragment_texture_unit unit{};
  bool made = false;

  WideTexture() {
    made = fe_bitmap_init(&bitmap, kWidth, kHeight, 1, FE_FORMAT_INTEN_8);
    unit.bitmap = &bitmap;
    unit.filter = FE_FILTER_LINEAR;
    unit.target = FE_TARGET_RECT;
    for (int c = 0; c < 4; c++) unit.border[c] = kBorder[c];
    unit.width = static_cast<float>(kWidth), unit.height = kHeight, unit.depth = 1;
  }
  ~WideTexture() {
    if (made) fe_bitmap_free(&bitmap);
  }
  WideTexture(const WideTexture &) = delete;
  WideTexture &operator=(const WideTexture &) = delete;

  uint8_t *texel(int64_t i, int64_t j) { return static_cast<uint8_t *>(bitmap.data) + j * bitmap.rowbytes + i; }
  void randomise(int64_t first, int64_t last, std::mt19937 &rng) {
    for (int64_t j = 0; j < kHeight; j++)
      for (int64_t i = std::max<int64_t>(first, 0); i <= std::min<int64_t>(last, kWidth - 1); i++)
        *texel(i, j) = static_cast<uint8_t>(rng());
  }
  void randomise_edges(std::mt19937 &rng) {
    randomise(0, 3, rng);
    randomise(kWidth - 4, kWidth - 1, rng);
  }

  // The texel at (i, j) under the wrap mode, in double: the border value
  // (red) for BLACK outside.
  double at(int64_t i, int64_t j, uint8_t wrap) {
    const int64_t w = kWidth, h = kHeight;
    if (wrap == FE_WRAP_BLACK && (i < 0 || i >= w || j < 0 || j >= h)) return kBorder[0];
    if (wrap == FE_WRAP_PERIODIC) {
      i = ((i % w) + w) % w;
      j = ((j % h) + h) % h;
    } else {
      i = std::clamp<int64_t>(i, 0, w - 1);
      j = std::clamp<int64_t>(j, 0, h - 1);
    }
    return *texel(i, j) / 255.0;
  }

  // Bilinear at (x, y) in texels, texel centres at i + 0.5, in double.
  double reference(double x, double y, uint8_t wrap) {
    const double u = x - 0.5, v = y - 0.5;
    const double i = std::floor(u), j = std::floor(v), fx = u - i, fy = v - j;
    const auto a = static_cast<int64_t>(i), b = static_cast<int64_t>(j);
    return (at(a, b, wrap) * (1 - fx) + at(a + 1, b, wrap) * fx) * (1 - fy) +
           (at(a, b + 1, wrap) * (1 - fx) + at(a + 1, b + 1, wrap) * fx) * fy;
  }
};

// Floats a few steps either side of texel centres at every magnitude from
// 2 to 2^24, and just past the texture's edges; the texels around each are
// made random.
std::vector<float> coordinates_near_centres(WideTexture &t, std::mt19937 &rng) {
  std::vector<float> xs;
  for (int e = 1; e <= 24; e++) {
    for (int64_t i : {(int64_t{1} << e) - 2, (int64_t{1} << e) - 1, (int64_t{1} << e) + 3}) {
      t.randomise(i - 2, i + 3, rng);
      const float centre = static_cast<float>(static_cast<double>(i) + 0.5);
      float up = centre, down = centre;
      xs.push_back(centre);
      for (int k = 0; k < 3; k++) {
        up = std::nextafter(up, INFINITY), down = std::nextafter(down, -INFINITY);
        xs.push_back(up), xs.push_back(down);
      }
    }
  }
  t.randomise_edges(rng);
  for (float x : {-0.5f - 1e-6f, -0.5f + 1e-6f, 0.25f, 0.5f + 1e-7f, static_cast<float>(WideTexture::kWidth) - 0.5f,
                  static_cast<float>(WideTexture::kWidth) + 0.25f, 3.0e7f, -3.0e7f})
    xs.push_back(x);
  return xs;
}

// Rows: one just past a centre, one a quarter texel off.
constexpr float kRows[] = {1.5f + 1.2e-7f, 2.25f};
constexpr double kTolerance = 2e-5;
// Generated code samples four pixels nearest when each lies within 0.001
// texel of a centre on both axes.
constexpr double kCentreTolerance = 1e-3;

const uint8_t kWraps[] = {FE_WRAP_CLAMP, FE_WRAP_BLACK, FE_WRAP_PERIODIC};

TEST(BilinearReference, InterpreterSamplersAgreeAtEveryMagnitude) {
  WideTexture t;
  ASSERT_TRUE(t.made);
  std::mt19937 rng(11);
  const std::vector<float> xs = coordinates_near_centres(t, rng);
  for (uint8_t wrap : kWraps) {
    t.unit.wrap = wrap;
    for (float y : kRows) {
      std::vector<float> coords, out(4 * xs.size(), -9.0f);
      for (float x : xs) coords.insert(coords.end(), {x, y, 0, 1});
      // The dependent fetch (the chooser beneath it) in one batch, and the
      // chooser one sample at a time.
      fe_fragment_dependent_texture_ref__sse(&t.unit, static_cast<uint32_t>(xs.size()), out.data(), coords.data());
      for (size_t n = 0; n < xs.size(); n++) {
        const double want = t.reference(xs[n], y, wrap);
        ASSERT_NEAR(out[4 * n], want, kTolerance) << "wrap " << int(wrap) << " x " << xs[n] << " y " << y;
        // 16.16 records as the dependent fetch makes them (truncated; the
        // 32-bit range overflows to its lowest value).
        auto fixed_of = [](float v) {
          const double f = std::trunc(static_cast<double>(v) * 65536.0);
          return f >= -2147483648.0 && f < 2147483648.0 ? static_cast<int32_t>(f) : INT32_MIN;
        };
        alignas(16) int32_t fixed[4] = {fixed_of(xs[n]), fixed_of(y), 0, 0};
        alignas(16) float one_coord[4] = {xs[n], y, 0, 1}, one_out[4];
        const float scale[4] = {1, 1, 1, 1};
        fe_fragment_texture_sample(&t.bitmap, FE_FILTER_LINEAR, wrap, fixed, one_coord, one_out, 1, scale, kBorder,
                                   false);
        ASSERT_NEAR(one_out[0], want, kTolerance) << "chooser, wrap " << int(wrap) << " x " << xs[n];
      }
    }
  }
}

TEST(BilinearReference, GeneratedCodeSamplersAgreeAtEveryMagnitude) {
  WideTexture t;
  ASSERT_TRUE(t.made);
  std::mt19937 rng(12);
  std::vector<float> xs = coordinates_near_centres(t, rng);
  while (xs.size() % 4) xs.push_back(xs.back());
  for (uint8_t wrap : {FE_WRAP_CLAMP, FE_WRAP_BLACK}) {
    t.unit.wrap = wrap;
    fe_jit_sampler_state state;
    fe_jit_fill_sampler_state(&state, &t.unit);
    ASSERT_NE(state.routine, nullptr);
    for (float y : kRows) {
      for (size_t n = 0; n < xs.size(); n += 4) {
        alignas(16) float out[4][4];
        {
          fe_pixel::ScopedControl control(fe_pixel::kControlFloor);
          state.routine(&state, out[0], out[1], out[2], out[3], _mm_loadu_ps(&xs[n]), _mm_set1_ps(y), _mm_setzero_ps());
        }
        for (int lane = 0; lane < 4; lane++)
          ASSERT_NEAR(out[lane][0], t.reference(xs[n + lane], y, wrap), kCentreTolerance)
              << "wrap " << int(wrap) << " x " << xs[n + lane] << " y " << y;
      }
    }
  }
}

// Lines through the span fetch that start a few steps past texel centres
// at every magnitude, stepping a little more than a texel and slanting.
TEST(BilinearReference, SpanFetchAgreesAtEveryMagnitude) {
  WideTexture t;
  ASSERT_TRUE(t.made);
  std::mt19937 rng(13);
  constexpr uint32_t kCount = 12;
  for (uint8_t wrap : kWraps) {
    t.unit.wrap = wrap;
    for (int e = 2; e <= 24; e++) {
      const int64_t i = std::max<int64_t>((int64_t{1} << e) - kCount - 8, 1);
      t.randomise(i - 2, i + kCount + 4, rng);
      for (double past : {0.0, 3e-7, 2e-6, -3e-7}) {
        const double s = static_cast<double>(i) + 0.5 + past, tt = 1.5 + past;
        const double ds = 1 + 1.0 / 4096, dt = 1.0 / 64;
        std::vector<float> out(4 * kCount, -9.0f);
        fe_fragment_vector_texture_ref__sse(&t.unit, kCount, out.data(), s, tt, ds, dt);
        for (uint32_t k = 0; k < kCount; k++)
          ASSERT_NEAR(out[4 * k], t.reference(s + k * ds, tt + k * dt, wrap), kTolerance)
              << "wrap " << int(wrap) << " s " << s << " sample " << k;
      }
    }
  }
}

// A 4096 x 4096 image of random opaque pixels turned by 10 degrees about its
// centre into a destination of the same size, by the interpreter and by
// generated code: every pixel whose source point lies inside the image is
// within one level of bilinear sampling done in double.
TEST(BilinearReference, TurnedLargeImageMatchesInEveryExecutor) {
  constexpr uint32_t kSide = 4096;
  fe_bitmap_struct source{};
  ASSERT_TRUE(fe_bitmap_init(&source, kSide, kSide, 1, FE_FORMAT_RGBA_8));
  // Random bytes from a xorshift generator (quick also in unoptimised builds).
  uint64_t state_bits = 0x9E3779B97F4A7C15u;
  auto *texels = static_cast<uint8_t *>(source.data);
  for (uint32_t j = 0; j < kSide; j++) {
    auto *row = reinterpret_cast<uint32_t *>(texels + int64_t{j} * source.rowbytes);
    for (uint32_t i = 0; i < kSide; i++) {
      state_bits ^= state_bits << 13, state_bits ^= state_bits >> 7, state_bits ^= state_bits << 17;
      row[i] = static_cast<uint32_t>(state_bits >> 16) | 0xFF000000u;
    }
  }
  fe_fragment_texture_unit unit{};
  unit.bitmap = &source;
  unit.wrap = FE_WRAP_CLAMP;
  unit.filter = FE_FILTER_LINEAR;
  unit.target = FE_TARGET_RECT;

  // Corner k of the image goes to centre + R (corner - centre).
  const double angle = 10 * M_PI / 180, c = std::cos(angle), s = std::sin(angle), mid = kSide / 2.0;
  fe_vertex quad[4];
  const double corners[4][2] = {{0, 0}, {kSide, 0}, {kSide, kSide}, {0, kSide}};
  for (int k = 0; k < 4; k++) {
    quad[k] = fe_vertex{};
    const double x = corners[k][0] - mid, y = corners[k][1] - mid;
    quad[k].x = static_cast<float>(mid + c * x - s * y);
    quad[k].y = static_cast<float>(mid + s * x + c * y);
    quad[k].w = 1;
    quad[k].count = 1;
    quad[k].attr[0][0] = static_cast<float>(corners[k][0]);
    quad[k].attr[0][1] = static_cast<float>(corners[k][1]);
    quad[k].attr[0][3] = 1;
  }

  fe_jit_test::SourcePtr program = fe_jit_test::parse("TEX result.color, fragment.texcoord[0], texture[0], RECT;");
  ASSERT_NE(program, nullptr);
  fe_jit_test::CpuPtr generated = fe_jit_test::jit(program.get()), interpreted = fe_jit_test::interpreter(program.get());
  ASSERT_NE(generated, nullptr);
  ASSERT_NE(interpreted, nullptr);

  // Both executors draw, then one pass holds both against the reference.
  struct Drawn {
    const char *name;
    const void *program;
    fe_bitmap_struct bitmap{};
    uint64_t off = 0;
    double worst = 0;
  } drawn[2] = {{"generated code", generated.get()}, {"interpreter", interpreted.get()}};
  for (Drawn &d : drawn) {
    ASSERT_TRUE(fe_bitmap_init(&d.bitmap, kSide, kSide, 1, FE_FORMAT_RGBA_8));
    fe_fragment_state state;
    fe_fragment_state_init(&state, &d.bitmap);
    state.units[0] = &unit;
    state.mode = 7;
    fe_vertex vertices[4];
    std::memcpy(vertices, quad, sizeof quad);
    fe_fragment_render_quad(vertices, d.program, &state, nullptr);
  }
  uint64_t compared = 0;
  for (uint32_t py = 0; py < kSide; py++) {
    for (uint32_t px = 0; px < kSide; px++) {
      // The source point of the pixel's centre, by the inverse turn.
      const double dx = px + 0.5 - mid, dy = py + 0.5 - mid;
      const double u = mid + c * dx + s * dy, v = mid - s * dx + c * dy;
      if (!(u > 1 && u < kSide - 1 && v > 1 && v < kSide - 1)) continue;
      // Positive here, so truncation is the floor.
      const double a = u - 0.5, b = v - 0.5;
      const auto i = static_cast<int64_t>(a), j = static_cast<int64_t>(b);
      const double fx = a - static_cast<double>(i), fy = b - static_cast<double>(j);
      const uint8_t *p00 = texels + j * source.rowbytes + 4 * i;
      const uint8_t *p10 = p00 + 4, *p01 = p00 + source.rowbytes, *p11 = p01 + 4;
      double want[4];
      for (int ch = 0; ch < 4; ch++)
        want[ch] = (p00[ch] * (1 - fx) + p10[ch] * fx) * (1 - fy) + (p01[ch] * (1 - fx) + p11[ch] * fx) * fy;
      compared++;
      for (Drawn &d : drawn) {
        const uint8_t *got = static_cast<const uint8_t *>(d.bitmap.data) + int64_t{py} * d.bitmap.rowbytes + 4 * px;
        double miss = 0;
        for (int ch = 0; ch < 4; ch++) {
          const double m = got[ch] > want[ch] ? got[ch] - want[ch] : want[ch] - got[ch];
          miss = m > miss ? m : miss;
        }
        if (miss > d.worst) d.worst = miss;
        if (miss > 1.0) d.off++;
      }
    }
  }
  EXPECT_GT(compared, uint64_t{kSide} * kSide / 2);
  for (Drawn &d : drawn) {
    EXPECT_EQ(d.off, 0u) << d.name << ": pixels more than one level off, at worst " << d.worst << " levels";
    fe_bitmap_free(&d.bitmap);
  }
  fe_bitmap_free(&source);
}

}  // namespace
