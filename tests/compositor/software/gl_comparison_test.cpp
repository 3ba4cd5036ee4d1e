// One scene of coloured and textured quads drawn by the software rasteriser
// and by the OpenGL back end; the two pictures agree within a small
// tolerance. Skipped without EGL.

#include <gtest/gtest.h>

#include <functional>

#include "tests/compositor/ogl/gl_test_support.h"
#include "tests/compositor/software/sw_fixture.h"

namespace LV::OGL {
namespace {

using test::rgba;

constexpr int kSize = 64;
constexpr int kTexture = 8;

// Premultiplied texels as bytes r, g, b, a: a ramp with alpha falling
// towards the lower right.
std::vector<uint32_t> texels_rgba() {
  std::vector<uint32_t> p;
  for (int y = 0; y < kTexture; y++)
    for (int x = 0; x < kTexture; x++) {
      uint32_t const a = 255 - uint32_t(x + y) * 8;
      p.push_back(rgba(uint32_t(x) * 32 * a / 255, uint32_t(y) * 32 * a / 255, (x ^ y) & 1 ? a : 0, a));
    }
  return p;
}

uint32_t rgba_to_argb(uint32_t p) {
  return (p & 0xFF000000u) | (p & 0xFF) << 16 | (p & 0xFF00) | ((p >> 16) & 0xFF);
}

// Emits the scene through a context; bind(filter) binds the texture to
// slot 0 and returns its texture rectangle.
void draw_scene(Context &c, std::function<void(bool linear, float *rect)> const &bind, std::function<void()> const &flush) {
  ContextState &s = c.pending_state();
  s.function = 0;
  s.blend = 0;
  c.array_check(1);
  c.array_rect(0, 0, kSize, kSize);
  c.array_color(rgba(32, 64, 96, 255));
  flush();

  s.blend = ContextState::kBlendEnabled | kBlendFunctionSourceOver;
  c.array_check(1);
  c.array_rect(0, 0, 40, 24);
  c.array_color(rgba(128, 0, 0, 128));
  flush();

  float rect[4];
  bind(false, rect);
  s.function = kFunctionTexture;
  c.array_check(1);
  c.array_rect(8, 8, 40, 40);
  c.array_tex_rect(0, rect[0], rect[1], rect[2], rect[3]);
  c.array_color(0xFFFFFFFFu);
  flush();

  bind(true, rect);
  s.function = kFunctionTextureColor;
  c.array_check(1);
  c.array_rect(36, 30, 60, 62);
  c.array_tex_rect(0, rect[0], rect[1], rect[2], rect[3]);
  c.array_color(rgba(200, 200, 200, 200));
  flush();

  // Colours affine across the quad, so that any split into triangles
  // interpolates them alike.
  s.function = 0;
  c.array_check(1);
  c.array_rect(2, 44, 34, 64);
  Vertex *v = c.vertices_ + c.vertex_count_ - 4;
  v[0].color = rgba(0, 0, 0, 255);
  v[1].color = rgba(240, 0, 0, 255);
  v[2].color = rgba(240, 240, 0, 255);
  v[3].color = rgba(0, 240, 0, 255);
  flush();
}

class SoftwareAgainstOpenGL : public test::GLTest {};

TEST_F(SoftwareAgainstOpenGL, QuadsColoursAndTexturesMatch) {
  std::vector<uint32_t> const texels = texels_rgba();
  std::vector<uint32_t> gl_pixels;
  {
    test::SurfaceFrame f(*ctx, kSize, kSize);
    if (!f.ok()) GTEST_SKIP() << "no OpenGL surface";
    unsigned const texture = make_texture(GL_TEXTURE_RECTANGLE_ARB, kTexture, kTexture, texels);
    draw_scene(
        *ctx,
        [&](bool linear, float *rect) {
          gl->BindTexture(GL_TEXTURE_RECTANGLE_ARB, texture);
          unsigned const filter = linear ? GL_LINEAR : GL_NEAREST;
          gl->TexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MIN_FILTER, int(filter));
          gl->TexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MAG_FILTER, int(filter));
          // Left bound: the back end's mirror holds it bound to unit 0
          // since the first textured quad.
          ContextState &s = ctx->pending_state();
          s.texture_target[0] = GL_TEXTURE_RECTANGLE_ARB;
          s.texture_name[0] = texture;
          float const r[4] = {0, 0, float(kTexture), float(kTexture)};
          std::copy(r, r + 4, rect);
        },
        [&] { f.flush(); });
    ctx->finish();
    gl_pixels = f.read();
    gl->DeleteTextures(1, &texture);
  }

  test::SWFrame sw(kSize, kSize);
  std::vector<uint32_t> argb;
  for (uint32_t p : texels) argb.push_back(rgba_to_argb(p));
  Ref<LV::Render::Image> image = test::make_image(kTexture, kTexture, argb);
  draw_scene(
      sw.ctx,
      [&](bool linear, float *rect) {
        TextureFilter const filter = linear ? kFilterLinear : kFilterNearest;
        ASSERT_TRUE(sw.ctx.bind_image_impl(0, image.get(), kBindFlipped, filter, filter, 0, rect));
      },
      [&] { sw.flush(); });

  int differing = 0, worst = 0;
  for (int y = 0; y < kSize; y++)
    for (int x = 0; x < kSize; x++) {
      uint32_t const a = rgba_to_argb(gl_pixels[size_t(y * kSize + x)]), b = sw.at(x, y);
      int d = 0;
      for (int sft = 0; sft < 32; sft += 8) d = std::max(d, std::abs(int((a >> sft) & 0xFF) - int((b >> sft) & 0xFF)));
      worst = std::max(worst, d);
      // Bilinear weights of 8 bits against the GPU's finer ones: up to 3.
      if (d > 3) {
        differing++;
        if (differing < 5) ADD_FAILURE() << "pixel " << x << ", " << y << std::hex << ": OpenGL " << a << ", software " << b;
      }
    }
  EXPECT_EQ(differing, 0) << "worst channel difference " << worst;
}

}  // namespace
}  // namespace LV::OGL
