#include <gtest/gtest.h>

#include "compositor/primitives/n_part.h"
#include "tests/compositor/ogl/gl_test_support.h"

namespace LV::OGL::test {
namespace {

using Drawing = GLTest;

constexpr uint32_t kRed = rgba(255, 0, 0, 255), kGreen = rgba(0, 255, 0, 255),
                   kBlue = rgba(0, 0, 255, 255), kClear = 0;

TEST_F(Drawing, ColouredQuadsWithCopyAndSourceOver) {
  SurfaceFrame f(*ctx, 64, 32);
  ASSERT_TRUE(f.ok());
  ContextState &s = ctx->pending_state();
  s.function = kFunctionColor;
  ctx->array_rect(0, 0, 32, 32);
  ctx->array_color(kRed);
  ctx->array_rect(32, 0, 64, 16);
  ctx->array_color(kBlue);
  f.flush();
  // Half-transparent green (premultiplied) over the red quad's right half.
  s.blend = ContextState::kBlendEnabled | kBlendFunctionSourceOver;
  ctx->array_rect(16, 0, 32, 32);
  ctx->array_color(rgba(0, 128, 0, 128));
  f.flush();

  auto const p = f.read();
  auto at = [&](int x, int y) { return p[size_t(y * 64 + x)]; };
  EXPECT_TRUE(near_pixel(at(4, 4), kRed));
  EXPECT_TRUE(near_pixel(at(20, 20), rgba(127, 128, 0, 255))) << std::hex << at(20, 20);
  EXPECT_TRUE(near_pixel(at(40, 8), kBlue));
  EXPECT_EQ(at(40, 24), kClear);  // the surface was cleared
  EXPECT_EQ(ctx->get(kPropertyError), 0u);
}

TEST_F(Drawing, TexturedQuadSamplesRectangleAndTwoDimensionalTextures) {
  std::vector<uint32_t> const texels = {kRed, kGreen, kBlue, rgba(255, 255, 255, 255)};
  for (unsigned target : {unsigned(GL_TEXTURE_RECTANGLE_ARB), unsigned(GL_TEXTURE_2D)}) {
    SCOPED_TRACE(target);
    unsigned const t = make_texture(target, 2, 2, texels);
    {
      SurfaceFrame f(*ctx, 16, 16);
      ASSERT_TRUE(f.ok());
      ContextState &s = ctx->pending_state();
      s.function = kFunctionTextureColor;
      s.texture_target[0] = uint16_t(target);
      s.texture_name[0] = t;
      bool const rect = target == GL_TEXTURE_RECTANGLE_ARB;
      ctx->array_rect(0, 0, 16, 16);
      ctx->array_tex_rect(0, 0, 0, rect ? 2 : 1, rect ? 2 : 1);
      ctx->array_color(0xffffffff);
      f.flush();
      auto const p = f.read();
      EXPECT_TRUE(near_pixel(p[2 * 16 + 2], kRed));
      EXPECT_TRUE(near_pixel(p[2 * 16 + 13], kGreen));
      EXPECT_TRUE(near_pixel(p[13 * 16 + 2], kBlue));
      EXPECT_TRUE(near_pixel(p[13 * 16 + 13], rgba(255, 255, 255, 255)));
      EXPECT_EQ(ctx->get(kPropertyError), 0u);
    }
    gl->DeleteTextures(1, &t);
  }
}

TEST_F(Drawing, NinePartGridStretchesTheCentreAndKeepsTheCorners) {
  // A 3 x 3 texture: one colour per cell of the grid.
  std::vector<uint32_t> texels(9);
  for (int i = 0; i < 9; i++) texels[size_t(i)] = rgba(uint32_t(i * 28), uint32_t(255 - i * 28), 40, 255);
  unsigned const t = make_texture(GL_TEXTURE_RECTANGLE_ARB, 3, 3, texels);
  {
    SurfaceFrame f(*ctx, 64, 64);
    ASSERT_TRUE(f.ok());
    ContextState &s = ctx->pending_state();
    s.function = kFunctionTexture;
    s.texture_target[0] = GL_TEXTURE_RECTANGLE_ARB;
    s.texture_name[0] = t;
    DXRect const rect{{0, 0}, {64, 64}};
    RectState rs;
    rs.rect = &rect;
    rs.transform = &f.identity;
    rs.translation_only = true;
    double const xs[4] = {0, 8, 56, 64}, ys[4] = {0, 4, 60, 64};
    float const tx[4] = {0, 1, 2, 3}, ty[4] = {0, 1, 2, 3};
    emit_nine_part_rect(*ctx, rs, xs, ys, tx, ty, nullptr, nullptr, 0);
    f.flush();
    auto const p = f.read();
    int const cx[3] = {3, 30, 61}, cy[3] = {1, 30, 62};
    for (int j = 0; j < 3; j++)
      for (int i = 0; i < 3; i++)
        EXPECT_TRUE(near_pixel(p[size_t(cy[j] * 64 + cx[i])], texels[size_t(j * 3 + i)]))
            << "cell " << i << "," << j;
    EXPECT_EQ(ctx->get(kPropertyError), 0u);
  }
  gl->DeleteTextures(1, &t);
}

TEST_F(Drawing, ScissorLimitsDrawingToItsRectangle) {
  SurfaceFrame f(*ctx, 32, 32);
  ASSERT_TRUE(f.ok());
  ctx->pending_state().function = kFunctionColor;
  ctx->pending_scissor_enabled_ = true;
  ctx->pending_scissor_ = LV::Bounds(8, 8, 8, 8);
  ctx->array_rect(0, 0, 32, 32);
  ctx->array_color(kGreen);
  f.flush();
  auto const p = f.read();
  EXPECT_EQ(p[4 * 32 + 4], kClear);
  EXPECT_TRUE(near_pixel(p[10 * 32 + 10], kGreen));
  EXPECT_EQ(p[20 * 32 + 20], kClear);
}

}  // namespace
}  // namespace LV::OGL::test
