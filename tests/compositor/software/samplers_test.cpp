// The software texture samplers: texel formats, nearest and bilinear
// addressing, the minification choice, vertex colours and coverage shapes.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "compositor/software/sw_texture.h"

namespace LV::OGL {
namespace {

// A texture over caller bytes, sampled with the given format and filter.
SWTexture texture(std::vector<uint8_t> const &bytes, int w, int h, int64_t rowbytes, unsigned format,
                  unsigned filter) {
  SWTexture t;
  t.data = bytes.data();
  t.rowbytes = rowbytes;
  t.set_size(w, h);
  t.min = t.mag = sw_sampler_function(filter, format);
  return t;
}

// One sample at normalized (s, t), affine.
uint32_t sample_at(SWTexture const &t, float s, float tt) {
  ogl_poly_vert v{}, d{};
  v.f[kPolyS0] = s, v.f[kPolyT0] = tt, v.f[kPolyQ] = 1;
  uint32_t out = 0;
  sw_sample_texture(&t, 0, kPolyMaskImage0, &v, &d, nullptr, nullptr, 0, 1, &out);
  return out;
}

TEST(SWSamplers, NearestAddressesTexelsAndClampsToTheEdge) {
  // 4 x 4 ARGB8888 whose texel (x, y) has bytes a = 255, r = x, g = y, b = 0.
  std::vector<uint8_t> bytes(64);
  for (int y = 0; y < 4; y++)
    for (int x = 0; x < 4; x++) {
      uint8_t *p = &bytes[size_t(y * 16 + x * 4)];
      p[0] = 255, p[1] = uint8_t(x), p[2] = uint8_t(y), p[3] = 0;
    }
  SWTexture const t = texture(bytes, 4, 4, 16, 0, kGLNearest);
  EXPECT_EQ(sample_at(t, 0.5f, 0.5f), 0xFF020200u);
  EXPECT_EQ(sample_at(t, -0.2f, 1.3f), 0xFF000300u);
}

TEST(SWSamplers, BilinearWeightsFromTexelCentres) {
  // Opaque black, opaque white (BGRA8888 bytes).
  std::vector<uint8_t> const bytes = {0, 0, 0, 255, 255, 255, 255, 255};
  SWTexture const t = texture(bytes, 2, 1, 8, 1, kGLLinear);
  EXPECT_EQ(sample_at(t, 0.25f, 0.5f), 0xFF000000u);
  EXPECT_EQ(sample_at(t, 0.75f, 0.5f), 0xFFFFFFFFu);
  EXPECT_EQ(sample_at(t, 0.5f, 0.5f), 0xFF7F7F7Fu);
  // Beyond the edges: the edge texels.
  EXPECT_EQ(sample_at(t, -3.0f, 0.5f), 0xFF000000u);
  EXPECT_EQ(sample_at(t, 7.0f, 9.0f), 0xFFFFFFFFu);
}

TEST(SWSamplers, TexelFormats) {
  struct Case {
    char const *name;
    unsigned format;
    std::vector<uint8_t> bytes;
    uint32_t expected;
  } const cases[] = {
      {"ARGB8888", 0, {0x80, 0x10, 0x20, 0x30}, 0x80102030u},
      {"BGRA8888", 1, {0x30, 0x20, 0x10, 0x80}, 0x80102030u},
      {"XRGB8888", 2, {0x00, 0x10, 0x20, 0x30}, 0xFF102030u},
      {"BGRX8888", 3, {0x30, 0x20, 0x10, 0x00}, 0xFF102030u},
      {"XRGB1555 blue", 4, {0x00, 0x1F}, 0xFF0000FFu},
      {"XRGB1555 red", 4, {0x7C, 0x00}, 0xFFFF0000u},
      {"BGRX5551 green", 5, {0xE0, 0x03}, 0xFF00FF00u},
      {"YCbYCr8 white", 7, {235, 128, 235, 128}, 0xFFFFFFFFu},
      {"YCbYCr8 black", 7, {16, 128, 16, 128}, 0xFF000000u},
      {"CbYCrY8 white", 6, {128, 235, 128, 235}, 0xFFFFFFFFu},
      {"S8", 8, {0x80}, 0x80000000u},
      {"A8", 9, {0x80}, 0x80808080u},
      {"RGBAh", 10, {0, 0, 0, 0, 0, 0, 0, 0}, 0xFFFFFFFFu},
      {"Ah", 12, {0, 0}, 0xFFFFFFFFu},
      {"Af", 13, {0, 0, 0, 0}, 0xFFFFFFFFu},
  };
  for (auto const &c : cases)
    for (unsigned filter : {kGLNearest, kGLLinear}) {
      SWTexture const t = texture(c.bytes, 1, 1, int64_t(c.bytes.size()), c.format, filter);
      EXPECT_EQ(sample_at(t, 0.5f, 0.5f), c.expected) << c.name << " filter " << filter;
    }
}

TEST(SWSamplers, VideoTexelsUseTheirOwnPair) {
  // Two pairs: red-ish chroma, then neutral; the second texel of each pair
  // takes its pair's chroma.
  std::vector<uint8_t> const bytes = {81, 90, 81, 240, 235, 128, 16, 128};
  SWTexture const t = texture(bytes, 4, 1, 8, 7, kGLNearest);
  EXPECT_EQ(sample_at(t, 0.125f, 0.5f), sample_at(t, 0.375f, 0.5f));
  EXPECT_EQ(sample_at(t, 0.625f, 0.5f), 0xFFFFFFFFu);
  EXPECT_EQ(sample_at(t, 0.875f, 0.5f), 0xFF000000u);
  uint32_t const red = sample_at(t, 0.125f, 0.5f);
  EXPECT_GT((red >> 16) & 0xFF, 200u);
  EXPECT_LT(red & 0xFF, 40u);
}

TEST(SWSamplers, UnknownFiltersAndFormatsAreOpaqueWhite) {
  EXPECT_EQ(sw_sampler_function(0x2700, 1), sw_sample_incomplete);
  EXPECT_EQ(sw_sampler_function(kGLNearest, 14), sw_sample_incomplete);
  EXPECT_EQ(sw_sampler_function(kGLLinearMipmapLinear, 1), sw_linear_samplers[1]);
  for (unsigned f = 10; f < kSWSamplerFormats; f++) {
    EXPECT_EQ(sw_nearest_samplers[f], sw_sample_incomplete) << f;
    EXPECT_EQ(sw_linear_samplers[f], sw_sample_incomplete) << f;
  }
}

TEST(SWSamplers, WideTexturesAddressTheirLastTexel) {
  // 32768 texels: the 16.16 coordinate of the far edge does not fit 32 bits.
  std::vector<uint8_t> bytes(32768, 0);
  bytes.back() = 0xAB;
  bytes[32767 - 1] = 0x11;
  for (unsigned filter : {kGLNearest, kGLLinear}) {
    SWTexture const t = texture(bytes, 32768, 1, 32768, 9, filter);
    EXPECT_EQ(sample_at(t, 1.0f, 0.5f), 0xABABABABu) << filter;
    EXPECT_EQ(sample_at(t, 100.0f, 0.5f), 0xABABABABu) << filter;
    EXPECT_EQ(sample_at(t, 1e30f, 0.5f), 0xABABABABu) << filter;
    EXPECT_EQ(sample_at(t, -1e30f, 0.5f), 0u) << filter;
  }
}

TEST(SWSamplers, SpanStepsAndProjectiveAndRadialPaths) {
  // 4 x 1 A8 ramp.
  std::vector<uint8_t> const bytes = {0, 10, 20, 30};
  SWTexture const t = texture(bytes, 4, 1, 4, 9, kGLNearest);
  ogl_poly_vert v{}, d{};
  v.f[kPolyS0] = 0.125f, v.f[kPolyT0] = 0.5f, v.f[kPolyQ] = 1;
  d.f[kPolyS0] = 0.25f;
  uint32_t out[4];
  sw_sample_texture(&t, 0, kPolyMaskImage0, &v, &d, nullptr, nullptr, 0, 4, out);
  for (int i = 0; i < 4; i++) EXPECT_EQ(out[i], uint32_t(bytes[size_t(i)]) * 0x01010101u);
  // Projective: coordinates divided by w = 2 (q = 0.5) give the same texels.
  ogl_poly_vert pv = v, pd = d;
  pv.f[kPolyS0] *= 0.5f, pv.f[kPolyT0] *= 0.5f, pd.f[kPolyS0] *= 0.5f, pv.f[kPolyQ] = 0.5f;
  uint32_t proj[4];
  sw_sample_texture(&t, 0, kPolyMaskImage0 | kPolyMaskQ, &pv, &pd, nullptr, nullptr, 0, 4, proj);
  for (int i = 0; i < 4; i++) EXPECT_EQ(proj[i], out[i]) << i;
  // Radial lookup: the distance from the origin along the first row.
  ogl_poly_vert rv{}, rd{};
  rv.f[kPolyS0] = 0.0f, rv.f[kPolyT0] = 0.6f, rv.f[kPolyQ] = 1;
  uint32_t radial = 0;
  sw_sample_texture(&t, 0, kPolyMaskImage0 | kPolyMaskQ, &rv, &rd, nullptr, nullptr, 1, 1, &radial);
  EXPECT_EQ(radial, 20u * 0x01010101u);
}

TEST(SWSamplers, MinificationOnlyFromAFootprintOf099) {
  std::vector<uint8_t> const bytes = {0, 255};
  SWTexture t = texture(bytes, 2, 1, 2, 9, kGLNearest);
  t.min = sw_sample_incomplete;  // tells the two apart
  ogl_poly_vert v{}, dx{}, dy{};
  v.f[kPolyS0] = 0.25f, v.f[kPolyT0] = 0.5f, v.f[kPolyQ] = 1;
  uint32_t out = 0;
  dx.f[kPolyS0] = 0.98f;
  sw_sample_texture(&t, 0, kPolyMaskImage0, &v, &dx, &dy, &dy, 0, 1, &out);
  EXPECT_EQ(out, 0u);
  dx.f[kPolyS0] = 1.0f;
  dy.f[kPolyT0] = 0.98f;
  sw_sample_texture(&t, 0, kPolyMaskImage0, &v, &dx, &dy, &dy, 0, 1, &out);
  EXPECT_EQ(out, 0xFFFFFFFFu);
}

TEST(SWSamplers, VertexColourAffineAndProjective) {
  ogl_poly_vert v{}, d{};
  v.f[kPolyR] = 1, v.f[kPolyG] = 0.5f, v.f[kPolyB] = 0, v.f[kPolyA] = 1, v.f[kPolyQ] = 1;
  d.f[kPolyR] = -0.25f;
  uint32_t out[2];
  sw_sample_color(kPolyMaskColor, &v, &d, 2, out);
  EXPECT_EQ(out[0], 0xFFFF7F00u);
  EXPECT_EQ(out[1] >> 16 & 0xFF, 191u);
  // Colours given divided by w are multiplied back by 1/q.
  ogl_poly_vert pv{}, pd{};
  pv.f[kPolyR] = 0.5f, pv.f[kPolyA] = 0.5f, pv.f[kPolyQ] = 0.5f;
  sw_sample_color(kPolyMaskColor | kPolyMaskQ, &pv, &pd, 1, out);
  EXPECT_EQ(out[0], 0xFFFF0000u);
  pv.f[kPolyR] = 0.125f, pv.f[kPolyG] = 0.25f;
  sw_sample_color(kPolyMaskColor | kPolyMaskQ, &pv, &pd, 1, out);
  EXPECT_EQ(out[0], 0xFF3F7F00u);
  // Out-of-range and non-numeric colours stay inside their channels.
  v.f[kPolyR] = 3, v.f[kPolyG] = -2, v.f[kPolyB] = NAN;
  sw_sample_color(kPolyMaskColor, &v, &d, 1, out);
  EXPECT_EQ(out[0], 0xFFFF0000u);
}

TEST(SWSamplers, CoverageOfTheSquareAndTheDisc) {
  ogl_poly_vert v{}, dx{}, dy{};
  v.f[kPolyS0] = 1, v.f[kPolyT0] = 0, v.f[kPolyQ] = 1;
  dx.f[kPolyS0] = 1, dy.f[kPolyT0] = 1;
  uint32_t out = 0;
  sw_sample_square(nullptr, 0, kPolyMaskImage0, &v, &dx, &dy, &dy, 0, 1, &out);
  EXPECT_EQ(out, 0x80808080u);
  v.f[kPolyS0] = 0;
  sw_sample_square(nullptr, 0, kPolyMaskImage0, &v, &dx, &dy, &dy, 0, 1, &out);
  EXPECT_EQ(out, 0xFFFFFFFFu);
  v.f[kPolyS0] = 3;
  sw_sample_square(nullptr, 0, kPolyMaskImage0, &v, &dx, &dy, &dy, 0, 1, &out);
  EXPECT_EQ(out, 0u);
  ogl_poly_vert c{}, cd{}, cdy{};
  c.f[kPolyQ] = 1;
  cd.f[kPolyS0] = 0.1f, cdy.f[kPolyT0] = 0.1f;
  sw_sample_circle(nullptr, 0, kPolyMaskImage0, &c, &cd, &cdy, &cdy, 0, 1, &out);
  EXPECT_EQ(out, 0xFFFFFFFFu);
  c.f[kPolyS0] = 1;
  sw_sample_circle(nullptr, 0, kPolyMaskImage0, &c, &cd, &cdy, &cdy, 0, 1, &out);
  EXPECT_NEAR(double(out & 0xFF), 127.5, 1.0);  // half covered
  EXPECT_EQ(out, (out & 0xFF) * 0x01010101u);
  c.f[kPolyS0] = 2;
  sw_sample_circle(nullptr, 0, kPolyMaskImage0, &c, &cd, &cdy, &cdy, 0, 1, &out);
  EXPECT_EQ(out, 0u);
}

TEST(SWSamplers, BilinearSpansEightAtATimeMatchSinglePixels) {
  // 64 x 3 BGRA8888 texels of every byte value in turn, rows offset by one
  // byte from word alignment. A span of 37 pixels samples eight at a step
  // where the processor can; each pixel alone takes the one-pixel path.
  // Coordinates are multiples of 2^-22 in texture units, 1/65536 texel,
  // so both see the same 16.16 values.
  constexpr int kW = 64, kH = 3;
  std::vector<uint8_t> bytes(size_t(kW) * kH * 4 + 1);
  uint32_t seed = 12345;
  for (uint8_t &b : bytes) b = uint8_t((seed = seed * 1103515245u + 12345u) >> 16);
  SWTexture t;
  t.data = bytes.data() + 1;
  t.rowbytes = kW * 4;
  t.set_size(kW, kH);
  t.min = t.mag = sw_sampler_function(kGLLinear, 1);
  struct Case {
    char const *name;
    double s0, ds;  // in 1/65536 texel
  } const cases[] = {
      {"minified by 0.6", 100000, 109227},     {"magnified", 40000, 20000},
      {"clamped at the left", -500000, 70001}, {"clamped at the right", 3900000, 9001},
      {"stepping back", 4000000, -99999},      {"far beyond both edges", -9000000, 500001},
  };
  constexpr double kUnit = 1.0 / 4194304.0;  // 2^-22: 1/65536 texel of 64
  for (Case const &c : cases)
    for (float const row : {0.5f, 0.3f, 0.9f}) {
      ogl_poly_vert v{}, dx{};
      v.f[kPolyS0] = float(c.s0 * kUnit), v.f[kPolyT0] = row, v.f[kPolyQ] = 1;
      dx.f[kPolyS0] = float(c.ds * kUnit);
      uint32_t span[37];
      sw_sample_texture(&t, 0, kPolyMaskImage0, &v, &dx, &dx, &dx, 0, 37, span);
      for (unsigned i = 0; i < 37; i++) {
        ogl_poly_vert one = v;
        one.f[kPolyS0] = float((c.s0 + double(i) * c.ds) * kUnit);
        uint32_t alone = 0;
        sw_sample_texture(&t, 0, kPolyMaskImage0, &one, &dx, &dx, &dx, 0, 1, &alone);
        ASSERT_EQ(span[i], alone) << c.name << ", row " << row << ", pixel " << i;
      }
    }
}

TEST(SWSamplers, BilinearTurnedSpansMatchSinglePixels) {
  // 16 x 16 BGRA8888 texels of every byte value in turn, 72 bytes a row (two
  // words of padding), offset by one byte from word alignment. Spans whose
  // row coordinate moves too sample eight at a step where the processor
  // can, 37 and 5 pixels so that the last step is partial; each pixel
  // alone takes the one-pixel path. Coordinates are multiples of 2^-20 in
  // texture units, 1/65536 texel of 16, so both see the same 16.16 values.
  constexpr int kW = 16, kH = 16, kRowBytes = kW * 4 + 8;
  std::vector<uint8_t> bytes(size_t(kRowBytes) * kH + 1);
  uint32_t seed = 777;
  for (uint8_t &b : bytes) b = uint8_t((seed = seed * 1103515245u + 12345u) >> 16);
  struct Case {
    char const *name;
    double s0, t0, ds, dt;  // in 1/65536 texel
  } const cases[] = {
      {"turned by 30 degrees", 70000, 100000, 56756, 32768},
      {"turned by -120 degrees and minified", 900000, 1000000, -40000, -69282},
      {"nearly upright", 500001, -40000, 1000, 30001},
      {"clamped at the left and the bottom", -300000, 800000, 30001, 7000},
      {"clamped at the right and the top", 1100000, -200000, -3001, 21000},
      {"crossing all four edges", -100000, 1150000, 40003, -40001},
      {"far beyond the texture", -9000000, 8000000, 500001, -450003},
  };
  constexpr double kUnit = 1.0 / 1048576.0;  // 2^-20: 1/65536 texel of 16
  for (int64_t const rowbytes : {int64_t(kRowBytes), int64_t(kRowBytes - 2)}) {
    SWTexture t;
    t.data = bytes.data() + 1;
    t.rowbytes = rowbytes;  // the second is no multiple of 4: sampled pixel by pixel
    t.set_size(kW, kH);
    t.min = t.mag = sw_sampler_function(kGLLinear, 1);
    for (Case const &c : cases) {
      ogl_poly_vert v{}, dx{};
      v.f[kPolyS0] = float(c.s0 * kUnit), v.f[kPolyT0] = float(c.t0 * kUnit), v.f[kPolyQ] = 1;
      dx.f[kPolyS0] = float(c.ds * kUnit), dx.f[kPolyT0] = float(c.dt * kUnit);
      for (unsigned const n : {37u, 5u}) {
        uint32_t span[37];
        sw_sample_texture(&t, 0, kPolyMaskImage0, &v, &dx, &dx, &dx, 0, n, span);
        for (unsigned i = 0; i < n; i++) {
          ogl_poly_vert one = v;
          one.f[kPolyS0] = float((c.s0 + double(i) * c.ds) * kUnit);
          one.f[kPolyT0] = float((c.t0 + double(i) * c.dt) * kUnit);
          uint32_t alone = 0;
          sw_sample_texture(&t, 0, kPolyMaskImage0, &one, &dx, &dx, &dx, 0, 1, &alone);
          ASSERT_EQ(span[i], alone) << c.name << ", row bytes " << rowbytes << ", " << n << " pixels, pixel " << i;
        }
      }
    }
  }
}

TEST(SWSamplers, RunTexelsAreTheRowByRowTexels) {
  // The texels of a run of rows found at once, against each row's found
  // after the row-by-row steps; the attributes end as those steps leave
  // them. Steps that are no exact binary fraction make the sums depend on
  // being taken one row at a time.
  constexpr int kW = 32, kH = 512, kRows = 400, kN = 24;
  std::vector<uint8_t> bytes(size_t(kW) * kH * 4);
  SWTexture t;
  t.data = bytes.data();
  t.rowbytes = kW * 4;
  t.set_size(kW, kH);
  unsigned const t_only = 1u << kPolyT0, colour = kPolyMaskColor;
  struct Case {
    char const *name;
    unsigned filter;
    unsigned moving;  // attributes that step from row to row
    float t0, dt;     // in texels
  } const cases[] = {
      {"nearest, a texel a row", kGLNearest, t_only, 3.5f, 1},
      {"nearest, rising by 0.3", kGLNearest, t_only, 3.5f, 0.3f},
      {"nearest, falling by 0.7, colour moving", kGLNearest, t_only | colour, 500.5f, -0.7f},
      {"bilinear, every other row between centres", kGLLinear, t_only, 3.5f, 0.5f},
      {"nearest, only the colour moving", kGLNearest, colour, 7.5f, 0},
      {"nearest, s moving too", kGLNearest, kPolyMaskImage0 | colour, 9.5f, 0.3f},
  };
  for (auto const &c : cases) {
    t.min = t.mag = sw_sampler_function(c.filter, 1);
    unsigned const mask = kPolyMaskImage0 | kPolyMaskColor;
    ogl_poly_vert v{}, dx{}, step{};
    v.f[kPolyS0] = 2.5f / kW, dx.f[kPolyS0] = 1.0f / kW;
    v.f[kPolyT0] = c.t0 / kH;
    v.f[kPolyR] = 0.1f, v.f[kPolyG] = 0.9f;
    step.f[kPolyT0] = c.dt / kH;
    step.f[kPolyR] = 0.0013f, step.f[kPolyG] = -0.0017f;
    step.f[kPolyS0] = 0.01f / kW;
    ogl_poly_vert run = v;
    uint32_t const *texels[kRows];
    sw_run_texels(&t, t.min, 0, mask, &run, &dx, &step, c.moving, 0, kN, kRows, texels);
    ogl_poly_vert rows = v;
    int found = 0;
    for (int k = 0; k < kRows; k++) {
      if (k) ogl_poly_scan_increment_n(rows.f, step.f, c.moving, 1);
      uint32_t const *const alone = sw_span_texels(&t, t.min, 0, mask, &rows, &dx, 0, kN);
      ASSERT_EQ(texels[k], alone) << c.name << ", row " << k;
      found += alone != nullptr;
    }
    EXPECT_GT(found, 0) << c.name;
    for (unsigned i = 0; i < kPolyAttributeCount; i++) EXPECT_EQ(run.f[i], rows.f[i]) << c.name << ", attribute " << i;
  }
}

}  // namespace
}  // namespace LV::OGL
