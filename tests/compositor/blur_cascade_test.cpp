// The Gaussian blur cascade as the recording back end sees it: which passes
// run (downsamplings while the variance left exceeds 12.25, then narrow
// passes of 7, 11 or 15 taps) and how far each grows the blurred area.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <optional>
#include <vector>

#include "compositor/primitives/blur.h"
#include "compositor_fixture.h"
#include "helvin/LVTransform3DFunctions.h"

namespace LV::OGL {
namespace {

struct Pass {
  unsigned function;
  double x0, x1, y0, y1;  // the quad drawn
};

std::vector<Pass> cascade(double radius) {
  test::SurfaceRecordingContext c;
  LV::Shape clip(LV::Bounds{-200, -200, 600, 600});
  LVTransform3D identity = LVTransform3DIdentity;
  Gstate g;
  g.clip = &clip;
  g.transform = &identity;
  g.translation_only = true;
  std::optional<Context::FrameScope> scope;
  scope.emplace(c, &g);
  Surface *source = c.create_surface(std::array<LV::Bounds, 1>{LV::Bounds{0, 0, 20, 20}}.data());
  c.pending_state().function = 7;
  const DXSize r{radius, radius};
  c.blur_surface(source, &r, nullptr);
  std::vector<Pass> passes;
  for (const auto &d : c.draws) {
    double x0 = INFINITY, x1 = -INFINITY, y0 = INFINITY, y1 = -INFINITY;
    for (const Vertex &v : d.vertices) {
      x0 = std::min(x0, v.x), x1 = std::max(x1, v.x), y0 = std::min(y0, v.y), y1 = std::max(y1, v.y);
    }
    passes.push_back({d.state.function, x0, x1, y0, y1});
  }
  scope.reset();
  return passes;
}

TEST(BlurCascade, PassesFollowTheRadius) {
  // Radius 3: no downsampling, one narrow pass of 15 taps (function 11)
  // per axis, each growing the area by 7; then the result drawn with the
  // caller's function.
  std::vector<Pass> p = cascade(3);
  ASSERT_EQ(p.size(), 3u);
  EXPECT_EQ(p[0].function, 11u);
  EXPECT_EQ(p[0].x0, -7);
  EXPECT_EQ(p[0].x1, 27);
  EXPECT_EQ(p[0].y0, 0);
  EXPECT_EQ(p[1].function, 11u);
  EXPECT_EQ(p[1].y0, -7);
  EXPECT_EQ(p[2].function, 7u);
  EXPECT_EQ(p[2].x0, -7);
  EXPECT_EQ(p[2].y1, 27);

  // Radius 0.5: 7 taps (function 9) growing by 3.
  p = cascade(0.5);
  ASSERT_EQ(p.size(), 3u);
  EXPECT_EQ(p[0].function, 9u);
  EXPECT_EQ(p[0].x0, -3);
  EXPECT_EQ(p[1].function, 9u);

  // Radius 10: variance 100 → 22.44 → 3.05, two downsamplings (function 8)
  // per axis, one narrow pass each, and the result scaled up by 4.
  p = cascade(10);
  ASSERT_EQ(p.size(), 7u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(p[size_t(i)].function, 8u) << i;
  EXPECT_GE(p[4].function, 9u);
  EXPECT_GE(p[5].function, 9u);
  EXPECT_EQ(p[6].function, 7u);
  // The final quad covers the padded cascade area at full resolution: its
  // size is a multiple of 4 of the downsampled area's.
  EXPECT_EQ(std::fmod(p[6].x1 - p[6].x0, 4.0), 0.0);
  EXPECT_GT(p[6].x1 - p[6].x0, 20 + 2 * 20);
}

TEST(BlurCascade, ARadiusThatIsNotFiniteDrawsNothing) {
  for (double r : {double(NAN), double(INFINITY), -double(INFINITY)}) EXPECT_TRUE(cascade(r).empty()) << r;
}

}  // namespace
}  // namespace LV::OGL
