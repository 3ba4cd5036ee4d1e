// The OpenGL back end's blur of a surface against a Gaussian computed in
// double precision: a small radius blurred by narrow passes alone, a
// large one through the downsampling cascade, an offset that moves only
// where the result lands.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "compositor/context/resources.h"
#include "tests/compositor/ogl/gl_test_support.h"

namespace LV::OGL::test {
namespace {

using Blur = GLTest;

constexpr int kFrame = 128;
// A 16 x 16 opaque white square at (56, 56) of the frame, inside a source
// surface of 64 x 64 pixels at (32, 32).
constexpr double kSquare0 = 56, kSquare1 = 72;

// The square's coverage blurred by a Gaussian of deviation sigma, at the
// centre of pixel (x, y) of the frame.
double expected(int x, int y, double sigma) {
  auto axis = [&](int p) {
    double const c = p + 0.5;
    return 0.5 * (std::erf((kSquare1 - c) / (sigma * std::sqrt(2.0))) - std::erf((kSquare0 - c) / (sigma * std::sqrt(2.0))));
  };
  return axis(x) * axis(y);
}

// The worst difference, in levels of 255, of the result's alpha from the
// Gaussian, over the whole frame; the result moved by (dx, dy).
int blur_error(GLContext &c, SurfaceFrame &f, double sigma, double dx, double dy) {
  LV::Bounds const b{32, 32, 64, 64};
  Surface *source = c.create_surface(&b);
  if (!source) return 1000;
  c.push_surface(source, true);
  ContextState &s = c.pending_state();
  s.function = kFunctionColor;
  s.blend &= uint8_t(~ContextState::kBlendEnabled);
  c.array_rect(kSquare0, kSquare0, kSquare1, kSquare1);
  c.array_color(0xffffffff);
  f.flush();
  c.pop_surface();
  // Drawn as the shadow is: the state colour times the blurred alpha.
  s.function = kFunctionColorTextureAlpha;
  s.color = 0xffffffff;
  DXSize const radius{sigma, sigma}, offset{dx, dy};
  c.blur_surface(source, &radius, &offset);
  c.release_surface(source);
  auto const p = f.read();
  int worst = 0;
  for (int y = 0; y < kFrame; y++)
    for (int x = 0; x < kFrame; x++) {
      double const want = 255 * expected(int(x - dx), int(y - dy), sigma);
      int const got = int(p[size_t(y * kFrame + x)] >> 24);
      worst = std::max(worst, int(std::lround(std::fabs(got - want))));
    }
  return worst;
}

TEST_F(Blur, ASurfaceBlursLikeAGaussian) {
  struct Case {
    double sigma, dx, dy;
    int tolerance;  // levels of 255
  };
  // Narrow passes only (variance up to 12.25): a kernel sampled at whole
  // pixels against the integral of the continuous one, 8-bit texels
  // between passes: within 4 levels. Through the cascade (sigma 10: two
  // halvings) the result is upsampled bilinearly from a quarter of the
  // resolution: within 6.
  for (Case k : {Case{1, 0, 0, 4}, Case{3, 0, 0, 4}, Case{3, 5, -7, 4}, Case{10, 0, 0, 6}}) {
    SurfaceFrame f(*ctx, kFrame, kFrame);
    ASSERT_TRUE(f.ok());
    EXPECT_LE(blur_error(*ctx, f, k.sigma, k.dx, k.dy), k.tolerance) << "sigma " << k.sigma << " offset " << k.dx;
    EXPECT_EQ(ctx->get(kPropertyError), 0u);
  }
}

// A straight vertical edge: the left part of a tall opaque band, blurred,
// against the double-precision Gaussian along one row across the edge, at
// radii up to 30 (three halvings).
TEST_F(Blur, AStraightEdgeBlursLikeAGaussian) {
  constexpr int kSize = 512;
  constexpr double kEdge = 256, kTop = 16, kBottom = 496;
  for (double sigma : {1.0, 3.0, 10.0, 30.0}) {
    SCOPED_TRACE(sigma);
    SurfaceFrame f(*ctx, kSize, kSize);
    ASSERT_TRUE(f.ok());
    LV::Bounds const b{0, 0, kSize, kSize};
    Surface *source = ctx->create_surface(&b);
    ASSERT_TRUE(source);
    ctx->push_surface(source, true);
    ContextState &s = ctx->pending_state();
    s.function = kFunctionColor;
    s.blend &= uint8_t(~ContextState::kBlendEnabled);
    ctx->array_rect(0, kTop, kEdge, kBottom);
    ctx->array_color(0xffffffff);
    f.flush();
    ctx->pop_surface();
    s.function = kFunctionColorTextureAlpha;
    s.color = 0xffffffff;
    DXSize const radius{sigma, sigma};
    ctx->blur_surface(source, &radius, nullptr);
    ctx->release_surface(source);
    auto const p = f.read();
    int worst = 0;
    const int y = kSize / 2;
    for (int x = int(kEdge) - 100; x < int(kEdge) + 100; x++) {
      const double c = x + 0.5;
      const double want = 255 * 0.5 * (1 - std::erf((c - kEdge) / (sigma * std::sqrt(2.0))));
      worst = std::max(worst, int(std::lround(std::fabs(int(p[size_t(y * kSize + x)] >> 24) - want))));
    }
    EXPECT_LE(worst, 4);
  }
}

}  // namespace
}  // namespace LV::OGL::test
