// How far a shadow reaches: a black shadow of radius 10 under an opaque
// 80 x 80 layer on white, drawn by both back ends. The OpenGL back end
// blurs by a Gaussian of standard deviation r, the software one by a tent
// of half-width floor(1.88 r + 0.5); both reach at most 2.8 r, which is
// how far the frame update grows what a shadowed layer covers, so a moved
// layer leaves nothing of its old shadow behind.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/compositor/scene_renderers.h"
#include "tests/server/update/update_test_support.h"

namespace {

using namespace update_test;
using scene_renderers::Picture;

constexpr int kSize = 200;
constexpr uint32_t kWhite = 0xFFFFFFFFu, kGrey = 0x808080FFu;

// The layer (id 2) of 80 x 80 at x0, with its shadow, on a white root.
Tree shadow_tree(double x0, double radius, double dx = 0) {
  Tree tree;
  tree.commit(2, {DXRectMake(x0, 60, 80, 80), kGrey, {}, [radius, dx](Layer *l) {
                    l->set_shadow_color(0x000000FFu);
                    l->set_shadow_opacity(1);
                    l->set_shadow_radius(radius);
                    l->set_shadow_offset({dx, 0});
                  }});
  tree.commit(1, {DXRectMake(0, 0, kSize, kSize), kWhite, {2}, nullptr});
  tree.set_root(1);
  return tree;
}

// How far below white the pixel at x of the middle row is (its red
// channel).
int below_white(const Picture &p, int x) { return 255 - int((p[size_t(100) * kSize + size_t(x)] >> 16) & 0xFF); }

TEST(ShadowReach, BothBackEndsEndTheShadowWithinItsReach) {
  Tree tree = shadow_tree(60, 10);
  const Picture sw = scene_renderers::draw_software(tree.context.get(), kSize, kSize);
  const Picture gl = scene_renderers::draw_opengl(tree.context.get(), kSize, kSize);
  ASSERT_FALSE(sw.empty());
  // Pixel x is centred x + 0.5: 60 - x - 0.5 pixels out of the layer.
  auto out = [](double d) { return int(60 - d - 0.5); };
  for (const Picture *p : {&sw, &gl}) {
    if (p->empty()) continue;
    SCOPED_TRACE(p == &sw ? "software" : "OpenGL");
    for (int x = 0; x < out(29); ++x) EXPECT_EQ(below_white(*p, x), 0) << "at " << x;
    EXPECT_GT(below_white(*p, out(0.5)), 100);
  }
  // The tent ends at its half-width, 19 pixels.
  EXPECT_NEAR(below_white(sw, out(17.5)), 2, 1);
  for (int x = out(29); x <= out(19.5); ++x) EXPECT_EQ(below_white(sw, x), 0) << "at " << x;
  if (!gl.empty()) {
    // The Gaussian's tail: 4.0 levels below white at 21.5 px.
    EXPECT_GE(below_white(gl, out(21.5)), 2);
    EXPECT_LE(below_white(gl, out(21.5)), 6);
  }
}

// A shadow moved 20 px to the right: radius 0 draws it hard; a radius that
// is not a finite number draws none (and ends).
TEST(ShadowReach, RadiiWithoutAFiniteBlurDrawNoShadow) {
  struct Case {
    double radius;
    bool shadow;
  } cases[] = {{0, true}, {NAN, false}, {INFINITY, false}, {-INFINITY, false}};
  for (const Case &k : cases) {
    SCOPED_TRACE(k.radius);
    Tree tree = shadow_tree(60, k.radius, 20);
    const Picture sw = scene_renderers::draw_software(tree.context.get(), kSize, kSize);
    const Picture gl = scene_renderers::draw_opengl(tree.context.get(), kSize, kSize);
    for (const Picture *p : {&sw, &gl}) {
      if (p->empty()) continue;
      SCOPED_TRACE(p == &sw ? "software" : "OpenGL");
      EXPECT_EQ(below_white(*p, 150), k.shadow ? 255 : 0);
      EXPECT_EQ(below_white(*p, 100), 255 - 0x80);  // the layer itself
    }
  }
}

// The Gaussian and the tent part by design: on an 80 x 80 opaque square the
// largest gap of the two shadows over radii 1 to 20 is 25 levels at
// opacity 1, and it scales with the opacity.
TEST(ShadowReach, TheTwoBlursStayWithinTheirDesignGap) {
  for (float opacity : {1.0f, 0.5f}) {
    for (double radius : {1.0, 2.0, 4.0, 7.0, 10.0, 15.0, 20.0}) {
      SCOPED_TRACE(std::to_string(radius) + " at " + std::to_string(opacity));
      Tree tree = shadow_tree(60, radius);
      Layer *l = tree.layer(2);
      ASSERT_TRUE(l);
      l->set_shadow_opacity(opacity);
      const Picture sw = scene_renderers::draw_software(tree.context.get(), kSize, kSize);
      const Picture gl = scene_renderers::draw_opengl(tree.context.get(), kSize, kSize);
      if (gl.empty()) GTEST_SKIP() << "no OpenGL";
      int worst = 0;
      for (size_t i = 0; i < sw.size(); ++i) worst = std::max(worst, scene_renderers::difference(sw[i], gl[i]));
      EXPECT_LE(worst, int(std::ceil(26 * opacity)));
    }
  }
}

TEST(ShadowReach, AMovedLayerLeavesNoShadowBehind) {
  Tree tree = shadow_tree(20, 10);
  Picture p(size_t(kSize) * kSize, 0);
  LVRenderOGLRef r = LVRenderOGLNew(&kLVRenderSoftwareCallbacks, nullptr, 0);
  ASSERT_TRUE(r);
  LVRenderSoftwareSetDestination(r, p.data(), kSize * 4, 32, p.data(), kSize * 4, 0, 0, kSize, kSize);
  auto frame = [&](bool whole) {
    const DXRect bounds = DXRectMake(0, 0, kSize, kSize);
    LVRenderUpdateRef update = LVRenderUpdateBegin(nullptr, 0, 0, nullptr, 0, &bounds);
    tree.context->lock();
    LVRenderUpdateAddContext(update, reinterpret_cast<LVRenderContextRef>(tree.context.get()));
    if (whole) LVRenderUpdateAddRect(update, &bounds);
    LVRenderOGLRender(r, update);
    tree.context->unlock();
    LVRenderOGLCollect(r, update);
    LVRenderUpdateFinish(update);
  };
  frame(true);
  // 50 px to the right: only what changed is drawn again.
  tree.commit(2, {DXRectMake(70, 60, 80, 80), kGrey, {}, [](Layer *l) {
                    l->set_shadow_color(0x000000FFu);
                    l->set_shadow_opacity(1);
                    l->set_shadow_radius(10);
                    l->set_shadow_offset({0, 0});
                  }});
  frame(false);
  LVRenderOGLDestroy(r);
  const Picture whole = scene_renderers::draw_software(tree.context.get(), kSize, kSize);
  ASSERT_EQ(whole.size(), p.size());
  int apart = 0;
  for (size_t i = 0; i < p.size(); ++i) apart += p[i] != whole[i];
  EXPECT_EQ(apart, 0);
}

}  // namespace
