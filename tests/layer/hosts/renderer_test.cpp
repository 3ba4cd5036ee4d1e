// LVRenderer drawing a committed tree into an application's OpenGL context
// (an offscreen framebuffer of a surfaceless EGL context), held against the
// compositor drawing the same render context directly; and its frame
// bracket: no frame, a second begin, the retired seeds the fences give.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "layer/hosts/renderer.h"
#include "tests/layer/hosts/hosts_test_support.h"
#include "platform/dizuzi/gl/dxl_test_seam.h"
#include "server/update/update.h"

namespace {

using hosts_test::GLTarget;
using hosts_test::TwoSquares;

constexpr int kW = 96, kH = 64;

TEST(Renderer, NullGLContextGivesNoRenderer) {
  EXPECT_FALSE(LVRenderer::rendererWithDXLContext(nullptr, nullptr));
}

TEST(Renderer, FrameEqualsTheCompositorDrawingTheSameTree) {
  GLTarget target(kW, kH);
  ASSERT_TRUE(target.ok());
  Ref<LVRenderer> r = LVRenderer::rendererWithDXLContext(target.context(), nullptr);
  ASSERT_TRUE(r);
  TwoSquares tree(kW, kH);
  tree.attach(r->context());
  r->setBounds(DXRectMake(0, 0, kW, kH));
  r->beginFrameAtTime(0, nullptr);
  EXPECT_TRUE(DXRectEqualToRect(r->updateBounds(), DXRectMake(0, 0, kW, kH)));  // a first frame is dirty everywhere
  r->render();
  EXPECT_EQ(r->nextFrameTime(), INFINITY);
  EXPECT_FALSE(r->hasMissingContent());
  r->endFrame();
  const scene_renderers::Picture drawn = target.read();

  Ref<LV::Render::Context> rc = r->context()->renderContext();
  ASSERT_TRUE(rc);
  target.make_current_none();
  const scene_renderers::Picture direct = scene_renderers::draw_opengl(rc.get(), kW, kH);
  ASSERT_EQ(drawn.size(), direct.size());
  EXPECT_EQ(scene_renderers::count_beyond(drawn, direct, 0), 0);
  // The tree is really there: a red square of 30 x 30 over a blue ground.
  EXPECT_EQ(std::count(drawn.begin(), drawn.end(), 0xFFFF0000u), 900);
  EXPECT_EQ(std::count(drawn.begin(), drawn.end(), 0xFF0000FFu), kW * kH - 900);
}

TEST(Renderer, OutsideAFrameNothingIsDrawnOrAdded) {
  GLTarget target(kW, kH);
  ASSERT_TRUE(target.ok());
  Ref<LVRenderer> r = LVRenderer::rendererWithDXLContext(target.context(), nullptr);
  ASSERT_TRUE(r);
  TwoSquares tree(kW, kH);
  tree.attach(r->context());
  r->setBounds(DXRectMake(0, 0, kW, kH));
  target.clear(0xFF00FF00u);
  r->addUpdateRect(DXRectMake(0, 0, 10, 10));
  r->render();
  EXPECT_EQ(r->nextFrameTime(), INFINITY);
  EXPECT_FALSE(r->hasMissingContent());
  EXPECT_TRUE(DXRectIsNull(r->updateBounds()));
  EXPECT_EQ(r->retiredSeed(), 0u);
  const scene_renderers::Picture p = target.read();
  EXPECT_EQ(p.front(), 0xFF00FF00u);
  EXPECT_EQ(p.back(), 0xFF00FF00u);

  // Once a frame has drawn everything, the next has nothing dirty until a
  // rectangle is added (rounded out to whole pixels).
  r->beginFrameAtTime(0, nullptr);
  r->render();
  r->beginFrameAtTime(0, nullptr);  // ends the first frame
  EXPECT_TRUE(DXRectIsNull(r->updateBounds()));
  r->addUpdateRect(DXRectMake(2.5, 3.25, 4, 4));
  EXPECT_TRUE(DXRectEqualToRect(r->updateBounds(), DXRectMake(2, 3, 5, 5)));
  r->endFrame();
  EXPECT_TRUE(DXRectIsNull(r->updateBounds()));
}

// The fence test of a context whose test entry a test may hold back.
bool fences_done = true;
unsigned char (*real_test_fence)(unsigned) = nullptr;
unsigned char held_test_fence(unsigned name) { return fences_done ? real_test_fence(name) : 0; }

TEST(Renderer, RetiredSeedIsOneUntilAFenceCompletes) {
  GLTarget target(kW, kH);
  ASSERT_TRUE(target.ok());
  DXLDispatch *gl = DXLTestMutableDispatch(target.context());
  real_test_fence = gl->TestFenceDUZIDE;
  gl->TestFenceDUZIDE = held_test_fence;
  fences_done = false;
  Ref<LVRenderer> r = LVRenderer::rendererWithDXLContext(target.context(), nullptr);
  ASSERT_TRUE(r);
  TwoSquares tree(kW, kH);
  tree.attach(r->context());
  r->setBounds(DXRectMake(0, 0, kW, kH));
  uint32_t seeds[4] = {};
  for (uint32_t &seed : seeds) {
    r->beginFrameAtTime(0, nullptr);
    EXPECT_EQ(r->retiredSeed(), 1u);
    r->addUpdateRect(DXRectMake(0, 0, 8, 8));
    r->render();
    seed = LV::Render::current_update_seed();
  }
  r->endFrame();
  // Both fences are set (after the first two frames); once the GPU is
  // done, the next frame retires the older one's seed, the one after that
  // the newer one's.
  fences_done = true;
  target.finish();
  r->beginFrameAtTime(0, nullptr);
  EXPECT_EQ(r->retiredSeed(), seeds[0]);
  r->addUpdateRect(DXRectMake(0, 0, 8, 8));
  r->render();
  r->beginFrameAtTime(0, nullptr);
  EXPECT_EQ(r->retiredSeed(), seeds[1]);
  r->endFrame();
  gl->TestFenceDUZIDE = real_test_fence;
}

}  // namespace
