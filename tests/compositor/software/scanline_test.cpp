// The span pipeline: blend functions, texture functions, chunking and the
// short cuts.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "compositor/software/pixel_ops.h"
#include "compositor/software/scanline.h"
#include "compositor/software/source_over.h"

namespace LV::OGL {
namespace {

TEST(SWBlend, FunctionsOnKnownPixels) {
  uint32_t const half = 0x80808080u, grey = 0xFF404040u, red = 0xFFFF0000u;
  struct Case {
    unsigned function;
    uint32_t s, d, expected;
  } const cases[] = {
      {0, red, grey, 0},
      {1, half, grey, half},
      {2, red, grey, red},                         // an opaque source covers
      {2, 0, grey, grey},                          // a clear one leaves the target
      {2, half, grey, 0x80808080u + 0x7F202020u},  // S + D * 128 / 256
      {3, half, 0x80000000u, pixel::scale(half, 0x81)},
      {4, half, 0x80000000u, pixel::scale(half, 0x80)},
      {7, 0x40000000u, grey, pixel::scale(grey, 0x41)},
      {8, 0xC0000000u, grey, pixel::scale(grey, 0x40)},
      {11, half, half, 0xFFFFFFFFu},
      {11, 0x01020304u, 0x10203040u, 0x11223344u},
      {12, 0xFFFFFFFFu, grey, grey},
  };
  for (auto const &c : cases) {
    // Odd and even counts take both the paired and the single path.
    for (unsigned n : {1u, 2u, 3u}) {
      std::vector<uint32_t> s(n, c.s), d(n, c.d);
      sw_blend(c.function, s.data(), d.data(), n);
      for (unsigned i = 0; i < n; i++) EXPECT_EQ(d[i], c.expected) << "function " << c.function << " n " << n;
    }
  }
}

TEST(SWBlend, SourceOverFormsGiveTheSamePixels) {
  // Words of every kind, premultiplied or not (channels above alpha carry
  // into the next channel alike in every form), at every count up to five
  // AVX2 steps and a tail, from addresses off the vector boundaries.
  std::vector<uint32_t> source(48), target(48);
  uint32_t seed = 1;
  for (size_t i = 0; i < source.size(); i++) {
    seed = seed * 1664525u + 1013904223u;
    source[i] = seed;
    target[i] = seed * 2654435761u;
  }
  source[3] = 0, source[4] = 0xFFFFFFFFu, source[5] = 0xFF000000u, source[6] = 0x00FFFFFFu;
  target[7] = 0xFFFFFFFFu, target[8] = 0;
  for (unsigned n = 0; n <= 43; n++)
    for (unsigned offset : {0u, 1u, 3u}) {
      std::vector<uint32_t> expected(target.begin() + offset, target.begin() + offset + n);
      for (unsigned i = 0; i < n; i++) {
        uint32_t const s = source[offset + i];
        expected[i] = s + pixel::scale(expected[i], 256 - pixel::alpha(s));
      }
      std::vector<uint32_t> generic(target), avx2(target);
      sw_source_over_generic(source.data() + offset, generic.data() + offset, n);
      EXPECT_TRUE(std::equal(expected.begin(), expected.end(), generic.begin() + offset)) << "generic, n " << n;
      EXPECT_EQ(generic[offset + n], target[offset + n]) << "generic writes past n " << n;
      if (!sw_has_avx2()) continue;
      sw_source_over_avx2(source.data() + offset, avx2.data() + offset, n);
      EXPECT_EQ(avx2, generic) << "AVX2, n " << n << " offset " << offset;
    }
  if (!sw_has_avx2()) GTEST_SKIP() << "no AVX2 on this processor: its form was not run";
}

// A span target of 1 row.
struct Row {
  explicit Row(int n, uint32_t fill = 0) : pixels(size_t(n), fill) {
    target.color = reinterpret_cast<uint8_t *>(pixels.data());
    target.color_stride = int64_t(n) * 4;
    target.bytes_per_pixel = 4;
    target.x1 = n;
    target.y1 = 1;
  }
  std::vector<uint32_t> pixels;
  SWTarget target;
};

TEST(SWScanline, LongSpansStepAsOneAcrossChunks) {
  // 600 pixels of interpolated colour, blended with copy so that the
  // chunked path runs; the same colours sampled in one piece.
  Row row(600);
  SWScanInfo info;
  info.target = &row.target;
  info.blend = 0x10 | 1;
  ogl_poly_vert v{}, dx{};
  v.f[kPolyR] = 0, v.f[kPolyA] = 1, v.f[kPolyQ] = 1;
  dx.f[kPolyR] = 1.0f / 600;
  ogl_poly_vert const v0 = v;
  sw_scanline(0, 0, 600, &v, &dx, nullptr, nullptr, kPolyMaskColor, &info);
  std::vector<uint32_t> expected(600);
  sw_sample_color(kPolyMaskColor, &v0, &dx, 600, expected.data());
  for (int i = 0; i < 600; i++) {
    ASSERT_NEAR(double((row.pixels[size_t(i)] >> 16) & 0xFF), double((expected[size_t(i)] >> 16) & 0xFF), 1.0)
        << i;
  }
  EXPECT_EQ(row.pixels[599] >> 24, 255u);
  EXPECT_GE((row.pixels[599] >> 16) & 0xFF, 253u);
}

TEST(SWScanline, TextureFunctionsAndShortCuts) {
  // A 1 x 1 A8 texture of 0x80 and one of ARGB 0xFF336699.
  uint8_t const a8 = 0x80;
  uint8_t const argb[4] = {0xFF, 0x33, 0x66, 0x99};
  auto tex = [](uint8_t const *data, unsigned format) {
    SWTexture t;
    t.data = data;
    t.rowbytes = 4;
    t.set_size(1, 1);
    t.min = t.mag = sw_sampler_function(kGLNearest, format);
    return t;
  };
  struct Case {
    char const *name;
    uint8_t function;
    uint32_t flat;
    uint32_t image_mask;
    uint32_t expected;
  } const cases[] = {
      {"function 1 ignores the colour", 1, 0x80FFFFFFu, 1, 0xFF336699u},
      {"function 2, white: the texture", 2, 0xFFFFFFFFu, 1, 0xFF336699u},
      {"function 2, alpha 0x80 only", 2, 0x80FFFFFFu, 1, pixel::scale(0xFF336699u, 129)},
      {"function 2 modulates", 2, 0xFF800000u, 1, pixel::modulate(0xFF336699u, 0xFF800000u)},
      {"function 7, white: the texture itself", 7, 0xFFFFFFFFu, 1, 0xFF336699u},
      {"function 7 scales the colour", 7, 0xFF00FF00u, 1, 0xFF00FF00u},
      {"function 3 by image 1's alpha", 3, 0xFFFFFFFFu, 3, pixel::scale(0xFF336699u, 0x81)},
      {"function 4 by its inverse", 4, 0xFFFFFFFFu, 3, pixel::scale(0xFF336699u, 0x80)},
      {"function 5 mixes by the fraction", 5, 0, 3, pixel::mix(0xFF336699u, 0x80808080u, 64)},
      {"function 0 fills", 0, 0xFF123456u, 0, 0xFF123456u},
  };
  for (auto const &c : cases)
    for (uint8_t blend : {uint8_t(0), uint8_t(0x10 | 1)}) {
      Row row(3);
      SWScanInfo info;
      info.target = &row.target;
      info.function = c.function;
      info.flat_color = c.flat;
      info.image_mask = c.image_mask;
      info.blend = blend;
      info.mix = 64;
      info.textures[0] = tex(argb, 0);
      info.textures[1] = tex(&a8, 9);
      ogl_poly_vert v{}, dx{};
      v.f[kPolyQ] = 1;
      unsigned mask = 0;
      if (c.image_mask & 1) mask |= kPolyMaskImage0;
      if (c.image_mask & 2) mask |= kPolyMaskImage1;
      sw_scanline(0, 0, 3, &v, &dx, nullptr, nullptr, mask, &info);
      for (uint32_t p : row.pixels) EXPECT_EQ(p, c.expected) << c.name << " blend " << int(blend);
    }
}

TEST(SWScanline, RunsOfRowsDrawTheRowByRowPixels) {
  // A 64-texel-wide BGRA texture drawn as a run of rows, against the same
  // rows drawn one by one, over more rows than a run finds the texels of on
  // the stack. The texture may lie in the target's own memory, a few rows
  // further on.
  constexpr int kW = 64, kH = 2100, kSpare = 40;
  struct Case {
    char const *name;
    bool bottom_up;      // the target's rows run down in memory
    bool falling;        // the texel rows run down in memory too (t falls)
    unsigned filter;
    float t_offset;      // in texels: 0 on the centres
    float t_step;        // texels from one row to the next
    bool in_target;      // the texture is in the target's memory
  } const cases[] = {
      {"bottom-up target, falling texel rows", true, true, kGLNearest, 0, 1, false},
      {"bottom-up target, rising texel rows", true, false, kGLNearest, 0, 1, false},
      {"top-down target", false, false, kGLNearest, 0, 1, false},
      {"bilinear on the texel centres", true, true, kGLLinear, 0, 1, false},
      {"bilinear between rows", true, true, kGLLinear, 0.25f, 1, false},
      {"bilinear, every other row on the centres", true, true, kGLLinear, 0, 0.5f, false},
      {"texture in the target's memory", true, true, kGLNearest, 0, 1, true},
  };
  for (auto const &c : cases) {
    std::vector<uint32_t> texels(size_t(kW) * (kH + kSpare));
    for (size_t i = 0; i < texels.size(); i++) texels[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
    auto draw = [&](bool as_run) {
      std::vector<uint32_t> memory(size_t(kW) * (kH + kSpare), 0);
      if (c.in_target) memory = texels;
      SWTarget target;
      target.color = reinterpret_cast<uint8_t *>(memory.data() + (c.bottom_up ? size_t(kW) * (kH - 1) : 0));
      target.color_stride = (c.bottom_up ? -1 : 1) * int64_t(kW) * 4;
      target.bytes_per_pixel = 4;
      target.x1 = kW;
      target.y1 = kH;
      SWScanInfo info;
      info.target = &target;
      SWTexture &tx = info.textures[0];
      tx.data = reinterpret_cast<uint8_t const *>((c.in_target ? memory.data() : texels.data()) + kW * kSpare / 2);
      tx.rowbytes = kW * 4;
      tx.set_size(kW, kH);
      tx.min = tx.mag = sw_sampler_function(c.filter, 1);
      info.image_mask = 1;
      info.function = 1;
      info.flat_color = 0xFFFFFFFFu;
      ogl_poly_vert v{}, dx{}, step{};
      v.f[kPolyS0] = 0.5f / kW, dx.f[kPolyS0] = 1.0f / kW;
      v.f[kPolyT0] = c.falling ? (kH - 0.5f + c.t_offset) / kH : (0.5f + c.t_offset) / kH;
      step.f[kPolyT0] = (c.falling ? -c.t_step : c.t_step) / kH;
      if (as_run) {
        sw_scanline_rows(0, 0, kW, kH, &v, &dx, &step, kPolyMaskImage0, &info);
      } else {
        for (int y = 0; y < kH; y++) {
          if (y) ogl_poly_scan_increment_n(v.f, step.f, kPolyMaskImage0, 1);
          sw_scanline(0, y, kW, &v, &dx, nullptr, nullptr, kPolyMaskImage0, &info);
        }
      }
      return memory;
    };
    std::vector<uint32_t> const rows = draw(false), run = draw(true);
    EXPECT_EQ(run, rows) << c.name;
    EXPECT_NE(std::count(rows.begin(), rows.end(), 0u), ptrdiff_t(rows.size())) << c.name;
  }
}

TEST(SWScanline, TargetsWithoutPlanesTakeNothing) {
  SWTarget none;
  none.x1 = none.y1 = 4;
  SWScanInfo info;
  info.target = &none;
  info.flat_color = 0xFFFFFFFFu;
  ogl_poly_vert v{}, dx{};
  sw_scanline(0, 0, 4, &v, &dx, nullptr, nullptr, 0, &info);
  // An 8-bit colour plane has no conversion.
  uint8_t bytes[4] = {1, 2, 3, 4};
  SWTarget eight;
  eight.color = bytes;
  eight.bytes_per_pixel = 1;
  eight.x1 = 4, eight.y1 = 1;
  info.target = &eight;
  sw_scanline(0, 0, 4, &v, &dx, nullptr, nullptr, 0, &info);
  EXPECT_EQ(bytes[0], 1);
  EXPECT_EQ(bytes[3], 4);
}

}  // namespace
}  // namespace LV::OGL
