// The AVX2 form of the span fetch's slanted RGBA_8 bilinear loop against
// the generic form, bit for bit, over lines of every direction and
// sub-texel phase, in the rounding mode the span fetch runs it in and in
// the default one; and the generic form against a direct evaluation of its
// arithmetic.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "image/cpu/cpu_features.h"
#include "image/cpu/fp_control.h"
#include "image/cpu/pixel_channels.h"
#include "image/cpu/span_bilinear.h"

namespace {

constexpr int kW = 97, kH = 61;
constexpr double kUnit = 4294967296.0;

struct Texture {
  std::vector<uint8_t> bytes = std::vector<uint8_t>(size_t{kW} * kH * 4);
  Texture() {
    std::mt19937 rng(17);
    for (uint8_t &b : bytes) b = static_cast<uint8_t>(rng());
  }
};

// A line from (x0, y0) stepping by (dx, dy), all in 32.32 fixed point, and
// the samples that keep every footprint inside the texture.
struct Line {
  int64_t x0, y0, dx, dy;
  uint32_t n;
};

std::vector<Line> lines() {
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> start_x(1.0, kW - 1.0), start_y(1.0, kH - 1.0), angle(0, 6.283185307179586);
  std::uniform_real_distribution<double> length(0.05, 2.5);
  std::vector<Line> out;
  for (int i = 0; i < 400; i++) {
    const double a = angle(rng), l = length(rng);
    Line line{static_cast<int64_t>(start_x(rng) * kUnit), static_cast<int64_t>(start_y(rng) * kUnit),
              static_cast<int64_t>(std::cos(a) * l * kUnit), static_cast<int64_t>(std::sin(a) * l * kUnit), 0};
    // Lines along an axis, and steps of whole texels.
    if (i % 10 == 1) line.dy = 0;
    if (i % 10 == 2) line.dx = 0;
    if (i % 10 == 3) line.dx = int64_t{1} << 32, line.dy = -(int64_t{1} << 31);
    // As many samples as keep the lower neighbours within [0, size - 2].
    for (uint32_t k = 0;; k++) {
      const int64_t x = line.x0 + int64_t{k} * line.dx - (int64_t{1} << 31);
      const int64_t y = line.y0 + int64_t{k} * line.dy - (int64_t{1} << 31);
      if ((x >> 32) < 0 || (x >> 32) > kW - 2 || (y >> 32) < 0 || (y >> 32) > kH - 2 || k == 300) break;
      line.n = k + 1;
    }
    out.push_back(line);
  }
  return out;
}

std::vector<float> run(bool avx2, const Texture &t, const Line &l) {
  std::vector<float> out(4 * size_t{l.n} + 4, -7.0f);
  auto *f = avx2 ? fe_span_bilinear_RGBA_8_avx2 : fe_span_bilinear_RGBA_8;
  f(t.bytes.data(), kW * 4, l.x0, l.y0, l.dx, l.dy, l.n, out.data());
  return out;
}

TEST(SpanBilinear, Avx2FormGivesTheGenericBits) {
  if (!fe_cpu_has_avx2()) GTEST_SKIP() << "the processor has no AVX2";
  const Texture t;
  for (const uint32_t control : {fe_pixel::kControlFloor, 0x1F80u}) {
    fe_pixel::ScopedControl mode(control);
    int compared = 0;
    for (const Line &l : lines()) {
      const std::vector<float> generic = run(false, t, l), avx2 = run(true, t, l);
      ASSERT_EQ(0, std::memcmp(generic.data(), avx2.data(), generic.size() * sizeof(float)))
          << "line from (" << l.x0 / kUnit << ", " << l.y0 / kUnit << ") by (" << l.dx / kUnit << ", "
          << l.dy / kUnit << "), control " << std::hex << control;
      compared += static_cast<int>(l.n);
    }
    EXPECT_GT(compared, 10000);
  }
}

// The generic form evaluates, per sample, the neighbours and weights cut
// from the fixed-point position and the two-step lerp; and writes exactly
// n colours.
TEST(SpanBilinear, GenericFormFollowsItsArithmetic) {
  const Texture t;
  fe_pixel::ScopedControl mode(fe_pixel::kControlFloor);
  for (const Line &l : lines()) {
    const std::vector<float> out = run(false, t, l);
    for (uint32_t k = 0; k < l.n; k++) {
      const uint64_t x = static_cast<uint64_t>(l.x0 + int64_t{k} * l.dx) - (uint64_t{1} << 31);
      const uint64_t y = static_cast<uint64_t>(l.y0 + int64_t{k} * l.dy) - (uint64_t{1} << 31);
      const int i = static_cast<int>(static_cast<int64_t>(x) >> 32), j = static_cast<int>(static_cast<int64_t>(y) >> 32);
      const float fx = static_cast<float>(static_cast<uint32_t>(x) >> 8) * 0x1p-24f;
      const float fy = static_cast<float>(static_cast<uint32_t>(y) >> 8) * 0x1p-24f;
      for (int c = 0; c < 4; c++) {
        auto texel = [&](int a, int b) { return fe_pixel::from_8(t.bytes[(size_t(b) * kW + a) * 4 + c]); };
        auto lerp = [](float a, float b, float w) {
          volatile float d = b - a;
          volatile float m = d * w;
          return a + m;
        };
        const float want = lerp(lerp(texel(i, j), texel(i, j + 1), fy), lerp(texel(i + 1, j), texel(i + 1, j + 1), fy), fx);
        ASSERT_EQ(want, out[4 * k + c]) << "sample " << k << " channel " << c;
      }
    }
    for (int c = 0; c < 4; c++) ASSERT_EQ(-7.0f, out[4 * l.n + c]) << "written past the stretch";
  }
}

}  // namespace
