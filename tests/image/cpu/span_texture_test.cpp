// Texture reads along a line: the fast stretches against the sampler
// chooser sample by sample, and the wrap handling of whole lines.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "image/cpu/sampler/sampler_family.h"
#include "image/cpu/span.h"
#include "image/cpu/texture_ref.h"
#include "image/engine/bitmap.h"
#include "image/engine/format.h"
#include "tests/image/cpu/float_texture.h"

namespace {

using Vec = std::array<float, 4>;

struct Texture {
  std::vector<uint8_t> data;
  fe_bitmap_struct bitmap{};
  fe_fragment_texture_unit unit{};
  Texture(uint32_t w, uint32_t h, uint8_t wrap, uint8_t filter, uint32_t seed = 3) : data(w * h * 4) {
    std::mt19937 rng(seed);
    for (uint8_t &b : data) b = static_cast<uint8_t>(rng());
    fe_bitmap_init_with_data(&bitmap, data.data(), w * 4, w * h * 4, w, h, 1, FE_FORMAT_BGRA_8);
    init_rect_unit(unit, &bitmap, wrap, filter, w, h);
  }
  Vec texel(int i, int j) const {
    const uint8_t *p = &data[(j * bitmap.width + i) * 4];
    const float k = 0.00392156886f;
    return {p[2] * k, p[1] * k, p[0] * k, p[3] * k};
  }
};

std::vector<float> line(const Texture &t, uint32_t n, double s, double tt, double ds, double dt) {
  std::vector<float> out(4 * n, -9.0f);
  fe_fragment_vector_texture_ref__sse(&t.unit, n, out.data(), s, tt, ds, dt);
  return out;
}

Vec at(const std::vector<float> &v, uint32_t k) { return {v[4 * k], v[4 * k + 1], v[4 * k + 2], v[4 * k + 3]}; }

// The same line sample by sample through the chooser, each sample from its
// own position s + k ds (16.16 records for nearest reads, float
// coordinates for linear ones). The run steps in finer fixed point, so its
// positions lie a few 2^-32 texel beside these.
Vec reference(const Texture &t, uint32_t filter, double s, double tt, double ds, double dt, uint32_t k) {
  const double x = s + k * ds, y = tt + k * dt;
  alignas(16) int32_t fixed[4] = {static_cast<int32_t>(std::round(x * 65536)), static_cast<int32_t>(std::round(y * 65536)), 0, 0};
  alignas(16) float coords[4] = {static_cast<float>(x), static_cast<float>(y), 0, 1};
  alignas(16) float out[4];
  const float one[4] = {1, 1, 1, 1};
  uint32_t wrap = t.unit.wrap == 0 ? 1 : t.unit.wrap;
  fe_fragment_texture_sample(&t.bitmap, filter, wrap, fixed, coords, out, 1, one, t.unit.border, false);
  return {out[0], out[1], out[2], out[3]};
}

// A nearest sample on a texel's edge (up to rounding) may read either side.
bool on_an_edge(double s, double tt, double ds, double dt, uint32_t k) {
  const double x = s + k * ds, y = tt + k * dt;
  return std::fabs(x - std::round(x)) < 1e-6 || std::fabs(y - std::round(y)) < 1e-6;
}

TEST(SpanTexture, StretchesMatchTheChooserSampleBySample) {
  struct Case {
    double s, t, ds, dt;
  } cases[] = {
      {0.5, 3.5, 1, 0},        // identity: demoted to nearest, a row copy
      {10.5, 3.25, 1, 0},      // on texel centres in x: vertical blends
      {-3.3, 5.5, 1, 0},       // on texel centres in y, starting outside
      {-4.1, -2.7, 0.37, 0.21},  // slanted, into and out of the texture
      {30.2, 1.1, -0.8, 0.3},  // backwards
      {7.7, 0.2, 0, 0.9},      // down a column
      {3.2, 3.6, 0, 0},        // one point
  };
  for (uint8_t wrap : {FE_WRAP_CLAMP, FE_WRAP_BLACK, FE_WRAP_UNDEFINED}) {
    for (uint8_t filter : {FE_FILTER_NEAREST, FE_FILTER_LINEAR}) {
      Texture t(24, 13, wrap, filter);
      for (const Case &c : cases) {
        const uint32_t n = 40;
        std::vector<float> got = line(t, n, c.s, c.t, c.ds, c.dt);
        // The linear filter of the identity line reads nearest.
        bool demoted = filter == FE_FILTER_LINEAR && c.s == 0.5 && c.t == 3.5;
        const uint32_t used = demoted ? uint32_t{FE_FILTER_NEAREST} : uint32_t{filter};
        for (uint32_t k = 0; k < n; k++) {
          if (used == FE_FILTER_NEAREST && !demoted && on_an_edge(c.s, c.t, c.ds, c.dt, k)) continue;
          Vec want = reference(t, used, c.s, c.t, c.ds, c.dt, k);
          Vec g = at(got, k);
          for (int ch = 0; ch < 4; ch++)
            ASSERT_NEAR(g[ch], want[ch], 1e-4) << "wrap " << int(wrap) << " filter " << int(filter) << " s " << c.s
                                               << " ds " << c.ds << " sample " << k;
        }
      }
    }
  }
}

// A texture of any sampled format with random texels (floats in [0, 1)
// for the float formats) and rows padded beyond their pixels.
struct AnyTexture {
  std::vector<uint8_t> data;
  fe_bitmap_struct bitmap{};
  fe_fragment_texture_unit unit{};
  AnyTexture(uint32_t format, uint32_t bytes, uint32_t w, uint32_t h, uint8_t wrap, uint8_t filter) {
    const uint32_t rowbytes = w * bytes + 8;
    data.resize(static_cast<size_t>(rowbytes) * h);
    std::mt19937 rng(format * 7 + wrap);
    if (format == FE_FORMAT_INTEN_F || format == FE_FORMAT_RGB_F || format == FE_FORMAT_RGBA_F) {
      std::uniform_real_distribution<float> unit_interval(0.0f, 1.0f);
      for (size_t i = 0; i + 4 <= data.size(); i += 4) {
        float v = unit_interval(rng);
        std::memcpy(&data[i], &v, 4);
      }
    } else {
      for (uint8_t &b : data) b = static_cast<uint8_t>(rng());
    }
    fe_bitmap_init_with_data(&bitmap, data.data(), rowbytes, static_cast<int64_t>(rowbytes) * h, w, h, 1, format);
    unit.bitmap = &bitmap;
    unit.wrap = wrap;
    unit.filter = filter;
    unit.target = FE_TARGET_RECT;
    unit.border[0] = 0.25f, unit.border[1] = 0.125f, unit.border[3] = 0.5f;
    unit.width = static_cast<float>(w), unit.height = static_cast<float>(h), unit.depth = 1;
  }
};

// The general sampler at the line's fixed-point positions, one sample at a
// time, under the given wrap code (0 samples as black).
Vec general(const AnyTexture &t, uint32_t filter, uint32_t wrap, double s, double tt, double ds, double dt,
            uint32_t k) {
  const double S = std::round(s * 65536) + k * std::round(ds * 65536);
  const double T = std::round(tt * 65536) + k * std::round(dt * 65536);
  alignas(16) int32_t fixed[4] = {static_cast<int32_t>(S), static_cast<int32_t>(T), 0, 0};
  alignas(16) float coords[4] = {static_cast<float>(S / 65536), static_cast<float>(T / 65536), 0, 1};
  alignas(16) float out[4] = {-7, -7, -7, -7};
  const float one[4] = {1, 1, 1, 1};
  fe_fragment_texture_sample(&t.bitmap, filter, wrap == 0 ? 1 : wrap, fixed, coords, out, 1, one, t.unit.border,
                             false);
  return {out[0], out[1], out[2], out[3]};
}

// Every format, filter and wrap mode: the fast loops (row readers for unit
// steps, constant weights, one-axis blends, stepped loops), the black cull,
// the periodic cuts and the chunked ends of long runs give what the general
// sampler gives. Positions and steps are exact in 16.16 so that both sides
// read the same points.
TEST(SpanTexture, FastPathsEqualTheGeneralSamplerOnEveryFormatAndWrap) {
  struct Format {
    uint32_t code, bytes;
  } formats[] = {
      {FE_FORMAT_INTEN_8, 1},   {FE_FORMAT_INTEN_16, 2}, {FE_FORMAT_INTEN_F, 4},  {FE_FORMAT_RGB_8, 3},
      {FE_FORMAT_BGRX_8, 4},    {FE_FORMAT_XRGB_8, 4},   {FE_FORMAT_BGRA_8, 4},   {FE_FORMAT_ARGB_8, 4},
      {FE_FORMAT_RGBA_8, 4},    {FE_FORMAT_RGB_16, 6},   {FE_FORMAT_RGBA_16, 8},  {FE_FORMAT_RGBA_14v0, 8},
      {FE_FORMAT_RGBA_14, 8},   {FE_FORMAT_RGB_F, 12},   {FE_FORMAT_RGBA_F, 16},
  };
  struct Line {
    uint32_t n;
    double s, t, ds, dt;
  } lines[] = {
      {40, 0.5, 3.5, 1, 0},                 // identity: nearest by the row reader
      {40, 10.5, 3.25, 1, 0},               // on texel centres in x: vertical blends
      {40, -3.25, 5.5, 1, 0},               // on texel centres in y, from outside
      {40, 2.3125, 6.0625, 1, 0},           // unit step, full bilinear
      {40, -4.125, -2.75, 0.375, 0.21875},  // slanted, into and out of the texture
      {40, 30.25, 1.125, -0.8125, 0.3125},  // backwards
      {40, 7.75, 0.25, 0, 0.875},           // down a column
      {9, 3.25, 3.625, 0, 0},               // one point
      {1300, -40, 4.75, 0.0625, 0},         // ends longer than one chunk of scratch
  };
  for (const Format &f : formats) {
    for (uint8_t wrap : {FE_WRAP_UNDEFINED, FE_WRAP_BLACK, FE_WRAP_CLAMP, FE_WRAP_PERIODIC}) {
      for (uint8_t filter : {FE_FILTER_POINT, FE_FILTER_NEAREST, FE_FILTER_LINEAR}) {
        AnyTexture t(f.code, f.bytes, 24, 13, wrap, filter);
        for (const Line &c : lines) {
          std::vector<float> got(4 * c.n, -9.0f);
          fe_fragment_vector_texture_ref__sse(&t.unit, c.n, got.data(), c.s, c.t, c.ds, c.dt);
          // A linear line starting on a texel centre with whole steps reads nearest.
          const bool demoted = filter == FE_FILTER_LINEAR && std::floor(c.s) + 0.5 == c.s &&
                               std::floor(c.t) + 0.5 == c.t && c.ds == std::floor(c.ds) &&
                               c.dt == std::floor(c.dt);
          const uint32_t used = demoted ? uint32_t{FE_FILTER_NEAREST} : uint32_t{filter};
          for (uint32_t k = 0; k < c.n; k++) {
            Vec want = general(t, used, wrap, c.s, c.t, c.ds, c.dt, k), g = at(got, k);
            for (int ch = 0; ch < 4; ch++)
              ASSERT_NEAR(g[ch], want[ch], 2e-6) << fe_format_name(f.code) << " wrap " << int(wrap) << " filter "
                                                 << int(filter) << " line s " << c.s << " ds " << c.ds
                                                 << " sample " << k << " channel " << ch;
          }
        }
      }
    }
  }
}

TEST(SpanTexture, UnitStepsOnRowsAndCentres) {
  Texture t(16, 8, FE_WRAP_CLAMP, FE_FILTER_LINEAR);
  // s = 10.5, t = 3.25: every sample blends rows 2 and 3 with fy = 0.75.
  std::vector<float> got = line(t, 4, 10.5, 3.25, 1, 0);
  for (uint32_t k = 0; k < 4; k++) {
    Vec a = t.texel(10 + k, 2), b = t.texel(10 + k, 3);
    for (int c = 0; c < 4; c++) EXPECT_NEAR(at(got, k)[c], a[c] + (b[c] - a[c]) * 0.75f, 1e-6);
  }
  // The identity copies the row.
  got = line(t, 14, 1.5, 4.5, 1, 0);
  for (uint32_t k = 0; k < 14; k++) EXPECT_EQ(at(got, k), t.texel(1 + k, 4)) << k;
}

TEST(SpanTexture, BlackLinesTakeTheBorderFarOutside) {
  Texture t(8, 8, FE_WRAP_BLACK, FE_FILTER_LINEAR);
  std::vector<float> got = line(t, 20, -10.5, 4.5, 1, 0);
  Vec border{0.25f, 0, 0, 0.5f};
  for (uint32_t k = 0; k < 8; k++) EXPECT_EQ(at(got, k), border) << k;
  // x = 0.25 lies a quarter texel outside texel 0's centre: a blend.
  Vec edge = at(got, 10) /* x = -0.5 */, inside = at(got, 12) /* x = 1.5 */;
  EXPECT_EQ(edge, border);
  EXPECT_EQ(inside, t.texel(1, 4));
  got = line(t, 1, 0.25, 4.5, 1, 0);
  Vec want = t.texel(0, 4);
  for (int c = 0; c < 4; c++) EXPECT_NEAR(at(got, 0)[c], 0.75f * want[c] + 0.25f * border[c], 1e-6);
  // A line wholly outside is not read at all.
  got = line(t, 5, -20, -20, 1, 0);
  for (uint32_t k = 0; k < 5; k++) EXPECT_EQ(at(got, k), border);
}

TEST(SpanTexture, PeriodicLinesWrap) {
  Texture t(4, 3, FE_WRAP_PERIODIC, FE_FILTER_NEAREST);
  std::vector<float> got = line(t, 9, -0.5, 1.5, 1, 0);
  for (uint32_t k = 0; k < 9; k++) EXPECT_EQ(at(got, k), t.texel((k + 3) % 4, 1)) << k;
  got = line(t, 9, 2.5, 7.5, -1, 0);  // backwards, and t beyond the height
  for (uint32_t k = 0; k < 9; k++) EXPECT_EQ(at(got, k), t.texel(((2 - static_cast<int>(k)) % 4 + 4) % 4, 1)) << k;
  got = line(t, 5, 5.5, 2.5, 0, 0);
  for (uint32_t k = 0; k < 5; k++) EXPECT_EQ(at(got, k), t.texel(1, 2));
  Texture lin(4, 3, FE_WRAP_PERIODIC, FE_FILTER_LINEAR);
  got = line(lin, 6, 0.25, 1.5, 1, 0);  // texel 3 with weight 0.25, texel 0 with 0.75
  Vec a = lin.texel(3, 1), b = lin.texel(0, 1);
  for (int c = 0; c < 4; c++) EXPECT_NEAR(at(got, 0)[c], 0.25f * a[c] + 0.75f * b[c], 1e-6);
  // A texture without texels is not wrapped around: the border colour.
  for (float w : {0.0f, 4.0f}) {
    Texture empty(4, 3, FE_WRAP_PERIODIC, FE_FILTER_LINEAR);
    empty.bitmap.width = 0, empty.unit.width = w;
    got = line(empty, 6, -2.5, 1.5, 1, 0);
    for (uint32_t k = 0; k < 6; k++) EXPECT_EQ(at(got, k), (Vec{0.25f, 0, 0, 0.5f})) << k;
  }
}

// A span's texture coordinate runs from its left to its right values over
// the row; pixel x is sampled at its centre. Normalised targets scale by the
// texture's size, and a 1D target reads row 0 whatever the second value.
TEST(SpanTexture, SpanCoordinatesByTarget) {
  struct Case {
    uint8_t target;
    float left[2], right[2];
    int row;
  } cases[] = {
      {FE_TARGET_RECT, {0, 3.5f}, {16, 3.5f}, 3},
      {FE_TARGET_2D, {0, 3.5f / 8}, {1, 3.5f / 8}, 3},
      {FE_TARGET_1D, {0, 0.9f}, {1, 0.1f}, 0},
  };
  for (const Case &c : cases) {
    Texture t(16, 8, FE_WRAP_CLAMP, FE_FILTER_NEAREST);
    t.unit.target = c.target;
    fe_span span{};
    span.left_x = 2, span.right_x = 18;
    span.count = 1;
    span.left[0][0] = c.left[0], span.left[0][1] = c.left[1];
    span.right[0][0] = c.right[0], span.right[0][1] = c.right[1];
    std::vector<float> got(4 * 6);
    fe_fragment_uniform_texture_ref__sse(&t.unit, 6, &span, 5, got.data(), 0);
    for (uint32_t k = 0; k < 6; k++) EXPECT_EQ(at(got, k), t.texel(3 + k, c.row)) << int(c.target) << " " << k;
  }
}

TEST(SpanTexture, LineClipping) {
  const double rect[4] = {0, 0, 10, 10};
  double p[2] = {1, 1};
  const double d[2] = {1, 0};
  uint32_t first = 99, n = 99;
  EXPECT_TRUE(fe_clip_vector_rect(p, d, 5, rect, &first, &n));
  EXPECT_EQ(first, 0u);
  EXPECT_EQ(n, 5u);
  EXPECT_EQ(p[0], 1);
  double q[2] = {-3.5, 2};
  EXPECT_TRUE(fe_clip_vector_rect(q, d, 20, rect, &first, &n));
  EXPECT_EQ(first, 4u);
  EXPECT_EQ(q[0], 0.5);
  EXPECT_EQ(first + n, 13u);  // the exit at step 13.5 ends the stretch before step 13
  double r[2] = {-30, 2};
  EXPECT_FALSE(fe_clip_vector_rect(r, d, 5, rect, &first, &n));
  EXPECT_EQ(r[0], -30);
}

}  // namespace
