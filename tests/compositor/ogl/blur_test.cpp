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

}  // namespace
}  // namespace LV::OGL::test
