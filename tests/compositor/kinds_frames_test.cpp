// Gradient and shape layers drawn by both compositor back ends (the
// software rasteriser and OpenGL), which must agree within 3 levels a
// channel.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "helvin/LVAtom.h"
#include "render/layers/gradient_layer.h"
#include "render/layers/shape_layer.h"
#include "render/objects/path.h"
#include "tests/compositor/scene_renderers.h"
#include "tests/server/update/update_test_support.h"

namespace {

using namespace update_test;
using scene_renderers::Picture;

constexpr int kSize = 96;

Ref<GradientLayer> gradient(const char *type, DXPoint start, DXPoint end) {
  Ref<GradientLayer> g = GradientLayer::new_gradient(2, false);
  const float colors[8] = {1, 0.5f, 0, 1, 0, 0.25f, 1, 1};
  for (int i = 0; i < 8; i++) g->colors()[i] = colors[i];
  g->set_gradient_type(LVInternAtomWithCString(type, true));
  g->set_start_point(start);
  g->set_end_point(end);
  return g;
}

// A five-pointed star around (cx, cy), one subpath.
Ref<Path> star(double cx, double cy, double r_out, double r_in) {
  std::vector<uint8_t> codes;
  std::vector<DXPoint> points;
  for (int i = 0; i < 10; i++) {
    const double a = M_PI * i / 5 - M_PI / 2, r = (i & 1) ? r_in : r_out;
    codes.push_back(i ? 2 : 1);
    points.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
  }
  codes.push_back(0);
  return Path::new_path(uint32_t(codes.size()), codes.data(), uint32_t(points.size()), points.data(), 10);
}

struct Frames {
  Picture sw, gl;
};

template <class Setup>
Frames draw(Setup setup) {
  Tree tree;
  tree.commit(2, {DXRectMake(16, 16, 64, 64), 0, {}, setup});
  tree.commit(1, {DXRectMake(0, 0, kSize, kSize), 0x202020FFu, {2}, nullptr});
  tree.set_root(1);
  return {scene_renderers::draw_software(tree.context.get(), kSize, kSize),
          scene_renderers::draw_opengl(tree.context.get(), kSize, kSize)};
}

uint32_t at(const Picture &p, int x, int y) { return p[size_t(y) * kSize + size_t(x)]; }

TEST(KindFrames, GradientLayersAgreeOnBothBackEnds) {
  struct Case {
    const char *type;
    DXPoint start, end;
  } cases[] = {{"axial", {0, 0}, {0, 1}}, {"axial", {0, 0}, {1, 1}}, {"radial", {0.5, 0.5}, {1, 1}}};
  for (const Case &k : cases) {
    SCOPED_TRACE(k.type);
    Ref<GradientLayer> g = gradient(k.type, k.start, k.end);
    Frames f = draw([&](Layer *l) { l->set_subclass(g.get()); });
    ASSERT_FALSE(f.sw.empty());
    // The gradient changes across the layer and the root shows outside it.
    EXPECT_NE(at(f.sw, 48, 20), at(f.sw, 48, 76));
    EXPECT_EQ(at(f.sw, 5, 5), 0xFF202020u);
    if (f.gl.empty()) GTEST_SKIP() << "no OpenGL";
    EXPECT_EQ(scene_renderers::count_beyond(f.sw, f.gl, 3), 0) << k.type;
  }
}

TEST(KindFrames, StarShapeAgreesOnBothBackEnds) {
  Ref<ShapeLayer> s = ShapeLayer::new_shape();
  Ref<Path> p = star(32, 32, 30, 12);
  s->set_path(p.get());
  s->set_fill_color(0xFF8000FFu);
  s->set_stroke_color(0x0040FFFFu);
  s->set_line_width(2);
  Frames f = draw([&](Layer *l) { l->set_subclass(s.get()); });
  ASSERT_FALSE(f.sw.empty());
  EXPECT_EQ(at(f.sw, 48, 48), 0xFFFF8000u);  // the star's middle is filled
  EXPECT_EQ(at(f.sw, 18, 18), 0xFF202020u);  // a corner outside it is not
  if (f.gl.empty()) GTEST_SKIP() << "no OpenGL";
  EXPECT_EQ(scene_renderers::count_beyond(f.sw, f.gl, 3), 0);
}

}  // namespace
