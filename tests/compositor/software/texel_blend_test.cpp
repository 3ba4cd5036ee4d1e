// Blending samples straight from a texture's row: where a span's samples
// are texels taken whole, the blend reads them in place; every such draw
// must give the pixels of sampling them into a buffer first.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "compositor/ogl/gl_context.h"
#include "compositor/software/pixel_ops.h"
#include "compositor/software/scanline.h"
#include "compositor/software/sw_texture.h"
#include "tests/compositor/software/sw_fixture.h"

namespace LV::OGL {
namespace {

using test::make_image;
using test::SWFrame;
constexpr auto rgba = test::sw_rgba;

// Premultiplied 0xAARRGGBB words from a small generator, every alpha
// below 255 so that the target shows through.
std::vector<uint32_t> premultiplied(size_t n, uint32_t seed) {
  std::vector<uint32_t> words(n);
  for (auto &w : words) {
    seed = seed * 1664525u + 1013904223u;
    uint32_t const a = (seed >> 24) % 255;
    uint32_t const r = ((seed >> 16) & 0xFF) * a / 255, g = ((seed >> 8) & 0xFF) * a / 255, b = (seed & 0xFF) * a / 255;
    w = a << 24 | r << 16 | g << 8 | b;
  }
  return words;
}

TEST(SWTexelBlend, DrawsAsSamplingIntoABufferFirst) {
  // A texture wider than one 256-pixel chunk. The same texels in the
  // ARGB8888 layout are loaded one by one into the chunk buffer, never read
  // in place, so the two draws take the two paths.
  constexpr int kW = 300, kH = 5, kTargetW = 320, kTargetH = 12;
  std::vector<uint32_t> const words = premultiplied(size_t(kW) * kH, 7);
  std::vector<uint32_t> swapped(words.size());
  for (size_t i = 0; i < words.size(); i++) swapped[i] = __builtin_bswap32(words[i]);
  Ref<LV::Render::Image> const in_place = make_image(kW, kH, words, LV::Render::kFormatBGRA8888);
  Ref<LV::Render::Image> const loaded = make_image(kW, kH, swapped, LV::Render::kFormatARGB8888);
  std::vector<uint32_t> const under = premultiplied(size_t(kTargetW) * kTargetH, 99);

  struct Case {
    char const *name;
    double x, y;          // where the quad's top left corner goes
    double shift;         // texels the texture rectangle moves left (clamped columns)
    uint32_t alpha;       // of the vertex colour
    unsigned blend;       // blend function
  } const cases[] = {
      {"integer translation", 3, 2, 0, 255, kBlendFunctionSourceOver},
      {"at the origin", 0, 0, 0, 255, kBlendFunctionSourceOver},
      {"fractional x", 2.5, 1, 0, 255, kBlendFunctionSourceOver},
      {"fractional y", 1, 3.25, 0, 255, kBlendFunctionSourceOver},
      {"fractional both", 0.75, 0.5, 0, 255, kBlendFunctionSourceOver},
      {"half opacity", 3, 2, 0, 128, kBlendFunctionSourceOver},
      {"clipped on the left and top", -17, -2, 0, 255, kBlendFunctionSourceOver},
      {"clipped on the right and bottom", 40, 9, 0, 255, kBlendFunctionSourceOver},
      {"columns clamped at the texture's edge", 4, 1, 3, 255, kBlendFunctionSourceOver},
      {"other blend functions read in place too", 3, 2, 0, 255, kBlendFunctionSourceAtop},
      {"", 3, 2, 0, 255, kBlendFunctionPlus},
      {"", 3, 2, 0, 255, kBlendFunctionDestinationOver},
  };
  for (auto const &c : cases)
    for (TextureFilter filter : {kFilterNearest, kFilterLinear}) {
      std::vector<uint32_t> pictures[2];
      for (int k = 0; k < 2; k++) {
        SWFrame f(kTargetW, kTargetH);
        std::memcpy(f.pixels.data(), under.data(), under.size() * 4);
        float rect[4];
        ASSERT_TRUE(f.ctx.bind_image_impl(0, (k == 0 ? in_place : loaded).get(), kBindFlipped, filter, filter, 0,
                                          rect));
        ContextState &s = f.ctx.pending_state();
        s.function = kFunctionTextureColor;
        s.blend = uint8_t(ContextState::kBlendEnabled | c.blend);
        float const du = float(c.shift) * (rect[2] - rect[0]) / kW;
        float const tex[4] = {rect[0] - du, rect[1], rect[2] - du, rect[3]};
        f.rect(c.x, c.y, c.x + kW, c.y + kH, rgba(255, 255, 255, c.alpha), tex);
        f.flush();
        pictures[k] = f.pixels;
      }
      EXPECT_NE(pictures[0], under) << c.name << " filter " << filter;
      for (size_t i = 0; i < pictures[0].size(); i++)
        ASSERT_EQ(pictures[0][i], pictures[1][i])
            << c.name << " blend " << c.blend << " filter " << filter << " at " << i % kTargetW << ", " << i / kTargetW;
    }
}

TEST(SWTexelBlend, SpansReadInPlaceOnlyWhenEachSampleIsATexel) {
  // 8 x 4 texels, rows of 40 bytes; a span of n pixels from column s0 on
  // row 1, one texel a pixel unless ds says otherwise.
  std::vector<uint32_t> storage(41);
  auto const *bytes = reinterpret_cast<uint8_t const *>(storage.data());
  auto texture = [&](unsigned format, unsigned filter, size_t offset) {
    SWTexture t;
    t.data = bytes + offset;
    t.rowbytes = 40;
    t.set_size(8, 4);
    t.min = t.mag = sw_sampler_function(filter, format);
    return t;
  };
  struct Case {
    char const *name;
    unsigned format, filter;
    size_t offset;  // of the texels from the start of the storage
    float s0, ds;   // in texels
    unsigned n, mask;
    unsigned char lookup;
    bool in_place;
  } const cases[] = {
      {"nearest, texel centres", 1, kGLNearest, 0, 2.5f, 1, 4, kPolyMaskImage0, 0, true},
      {"nearest, off centre", 1, kGLNearest, 0, 2.25f, 1, 4, kPolyMaskImage0, 0, true},
      {"bilinear, texel centres", 1, kGLLinear, 0, 2.5f, 1, 4, kPolyMaskImage0, 0, true},
      {"bilinear, off centre", 1, kGLLinear, 0, 2.25f, 1, 4, kPolyMaskImage0, 0, false},
      {"the whole row", 1, kGLLinear, 0, 0.5f, 1, 8, kPolyMaskImage0, 0, true},
      {"past the right edge", 1, kGLNearest, 0, 5.5f, 1, 4, kPolyMaskImage0, 0, false},
      {"before the left edge", 1, kGLNearest, 0, -0.5f, 1, 4, kPolyMaskImage0, 0, false},
      {"two texels a pixel", 1, kGLNearest, 0, 0.5f, 2, 4, kPolyMaskImage0, 0, false},
      {"projective", 1, kGLNearest, 0, 2.5f, 1, 4, kPolyMaskImage0 | kPolyMaskQ, 0, false},
      {"radial lookup", 1, kGLNearest, 0, 2.5f, 1, 4, kPolyMaskImage0, 1, false},
      {"bytes in another order", 0, kGLNearest, 0, 2.5f, 1, 4, kPolyMaskImage0, 0, false},
      {"rows not on word boundaries", 1, kGLNearest, 2, 2.5f, 1, 4, kPolyMaskImage0, 0, false},
  };
  for (auto const &c : cases) {
    SWTexture const t = texture(c.format, c.filter, c.offset);
    ogl_poly_vert v{}, dx{};
    v.f[kPolyS0] = c.s0 / 8, v.f[kPolyT0] = 1.5f / 4, v.f[kPolyQ] = 1;
    dx.f[kPolyS0] = c.ds / 8;
    SWSampler const sampler = sw_span_sampler(&t, 0, c.mask, &v, &dx, nullptr);
    uint32_t const *texels = sw_span_texels(&t, sampler, 0, c.mask, &v, &dx, c.lookup, c.n);
    if (!c.in_place) {
      EXPECT_EQ(texels, nullptr) << c.name;
      continue;
    }
    EXPECT_EQ(reinterpret_cast<uint8_t const *>(texels), t.data + 40 + int(c.s0) * 4) << c.name;
  }
}

TEST(SWTexelBlend, ATextureOverTheTargetsOwnPixelsIsSampledFirst) {
  // One row of 16 pixels that is also the texture: 10 texels from column
  // 0 drawn at pixels 2 to 11 read pixels the same span writes, so they
  // are sampled before the blend writes any of them.
  std::vector<uint32_t> row = premultiplied(16, 5);
  std::vector<uint32_t> expected = row;
  for (int i = 0; i < 10; i++)
    expected[size_t(2 + i)] = row[size_t(i)] + pixel::scale(row[size_t(2 + i)], 256 - pixel::alpha(row[size_t(i)]));
  SWTarget target;
  target.color = reinterpret_cast<uint8_t *>(row.data());
  target.color_stride = 64;
  target.bytes_per_pixel = 4;
  target.x1 = 16, target.y1 = 1;
  SWScanInfo info;
  info.target = &target;
  info.function = 1;
  info.image_mask = 1;
  info.blend = 0x10 | 2;
  SWTexture &t = info.textures[0];
  t.data = target.color;
  t.rowbytes = 64;
  t.set_size(16, 1);
  t.min = t.mag = sw_sampler_function(kGLNearest, 1);
  ogl_poly_vert v{}, dx{};
  v.f[kPolyS0] = 0.5f / 16, v.f[kPolyT0] = 0.5f, v.f[kPolyQ] = 1;
  dx.f[kPolyS0] = 1.0f / 16;
  sw_scanline(2, 0, 10, &v, &dx, nullptr, nullptr, kPolyMaskImage0, &info);
  EXPECT_EQ(row, expected);
}

}  // namespace
}  // namespace LV::OGL
