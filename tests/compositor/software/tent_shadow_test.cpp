// The software rasteriser's blur of a surface: a tent of half-width
// floor(1.88 r + 0.5) per axis, within a transparent margin of that
// half-width around the source, against the same tent in double precision.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "tests/compositor/software/sw_fixture.h"

namespace {

using namespace LV::OGL;
using namespace LV::OGL::test;

constexpr int kFrame = 96;
constexpr int kSquare0 = 36, kSquare1 = 60;  // an opaque square in a 24-pixel source surface at 36

// The tent's weight at distance d of half-width k (weights 1 .. k+1 .. 1).
double tent(int d, int k) { return std::abs(d) > k ? 0 : double(k + 1 - std::abs(d)); }

double expected(int x, int y, int k) {
  auto axis = [&](int p) {
    double sum = 0, total = 0;
    for (int d = -k; d <= k; ++d) {
      total += tent(d, k);
      if (p + d >= kSquare0 && p + d < kSquare1) sum += tent(d, k);
    }
    return sum / total;
  };
  return axis(x) * axis(y);
}

TEST(TentShadow, ASurfaceBlursLikeADoubleTentWithinItsMargin) {
  for (double radius : {0.5, 1.0, 3.0, 6.0}) {
    SCOPED_TRACE(radius);
    const int k = int(std::floor(radius * 1.87997120597325 + 0.5));
    SWFrame f(kFrame, kFrame);
    LV::Bounds const b{kSquare0, kSquare0, kSquare1 - kSquare0, kSquare1 - kSquare0};
    auto *source = static_cast<SWSurface *>(f.ctx.create_surface(&b));
    ASSERT_TRUE(source);
    for (int y = 0; y < b.height; y++)
      for (int x = 0; x < b.width; x++) {
        const uint32_t white = 0xFFFFFFFFu;
        std::memcpy(source->pixels + y * source->rowbytes + x * 4, &white, 4);
      }
    source->is_clear = false;
    ContextState &s = f.ctx.pending_state();
    s.function = 7;  // the colour times the blurred alpha, as a shadow
    s.color = 0xffffffff;
    s.blend &= uint8_t(~ContextState::kBlendEnabled);
    const DXSize r{radius, radius};
    f.ctx.blur_surface(source, &r, nullptr);
    f.ctx.release_surface(source);
    int worst = 0;
    for (int y = 0; y < kFrame; y++)
      for (int x = 0; x < kFrame; x++) {
        const double want = 255 * expected(x, y, k);
        worst = std::max(worst, int(std::lround(std::fabs(int(f.at(x, y) >> 24) - want))));
      }
    EXPECT_LE(worst, 1);
  }
}

}  // namespace
