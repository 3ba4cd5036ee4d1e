// Views on the in-process window server: frames drawn on request and by
// the display link (ticked by hand), through the GPU and in software,
// equal the software compositor's picture of the same tree, also after a
// partial redraw and with the y axis turned down; the choice between GPU
// and software; remote contexts; idle drawing states collected; updates
// that change nothing; a display link that never ticks; the messages
// views log.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "layer/hosts/display_link.h"
#include "helvin/LVRenderServer.h"
#include "layer/hosts/view.h"
#include "server/render_server.h"
#include "platform/zandor/display_link.h"
#include "tests/compositor/scene_renderers.h"
#include "tests/layer/hosts/hosts_test_support.h"

namespace {

constexpr int kW = 96, kH = 64;

struct Manual {
  Manual() { ZVDisplayLinkTestSetManual(true); }
  ~Manual() { ZVDisplayLinkTestSetManual(false); }
};

// A window with one surface of the view's size; `on_display` false puts
// the window off every display (no display link: draws happen at once).
struct Target {
  DXSConnectionID cid = DXSNewConnection();
  DXSWindowID wid = 0;
  DXSSurfaceID sid = 0;
  explicit Target(bool on_display) {
    DXSNewWindow(cid, on_display ? DXRectMake(100, 100, kW, kH) : DXRectMake(5000, 5000, kW, kH), &wid);
    DXSAddSurface(cid, wid, DXRectMake(0, 0, kW, kH), &sid);
  }
  ~Target() { DXSReleaseConnection(cid); }
  scene_renderers::Picture pixels() const {
    scene_renderers::Picture p(size_t(kW) * kH);
    DXSCopySurfacePixels(cid, wid, sid, p.data(), kW * 4);
    return p;
  }
};

// What a failed frame check prints: how the view drew and where the
// picture first differs from the expected one.
std::string frame_facts(LVViewRef view, const scene_renderers::Picture &drawn,
                        const scene_renderers::Picture &expected) {
  std::string out = "device " + std::string(LVViewTestGetDevice(view) ? "yes" : "no") +
                    ", drawing states " + std::to_string(LVViewTestGetStateCount()) + ", frames " +
                    std::to_string(LVViewTestGetFrameCounter(view)) + ", red pixels " +
                    std::to_string(std::count(drawn.begin(), drawn.end(), 0xFFFF0000u));
  for (size_t i = 0; i < drawn.size() && i < expected.size(); i++)
    if (drawn[i] != expected[i]) {
      char text[96];
      std::snprintf(text, sizeof text, ", first difference at (%d, %d): %08X for %08X", int(i % kW), int(i / kW),
                    drawn[i], expected[i]);
      out += text;
      break;
    }
  return out;
}

struct ViewFixture : ::testing::Test {
  Manual manual;
  LVViewRef view = LVViewCreate();
  hosts_test::TwoSquares tree{kW, kH};
  void TearDown() override { BQRelease(view); }
  void show(const Target &t, uint32_t flags = 0) {
    LVViewUpdate(view, t.cid, t.wid, t.sid, 0, 0, DXRectMake(0, 0, kW, kH), flags);
    tree.attach(LVViewGetContext(view));
  }
  scene_renderers::Picture reference() {
    Ref<LV::Render::Context> rc = LVViewGetContext(view)->renderContext();
    return scene_renderers::draw_software(rc.get(), kW, kH);
  }
};

TEST_F(ViewFixture, DrawOnRequestEqualsTheCompositorsPicture) {
  Target t(false);
  show(t);
  LVViewDraw(view, nullptr, 0);
  const scene_renderers::Picture drawn = t.pixels();
  const scene_renderers::Picture expected = reference();
  EXPECT_EQ(std::count(drawn.begin(), drawn.end(), 0xFFFF0000u), 900) << frame_facts(view, drawn, expected);
  EXPECT_EQ(scene_renderers::count_beyond(drawn, expected, 0), 0) << frame_facts(view, drawn, expected);
}

TEST_F(ViewFixture, DisplayLinkFramesEqualTheCompositorsPicture) {
  Target t(true);
  show(t);
  auto link = static_cast<ZVDisplayLinkRef>(LVDXDisplayLinkGetPlatformLink(1));
  ASSERT_NE(link, nullptr);
  const uint32_t before = LVViewTestGetFrameCounter(view);
  EXPECT_TRUE(ZVDisplayLinkTestTick(link));
  EXPECT_EQ(LVViewTestGetFrameCounter(view), before + 1);
  const scene_renderers::Picture drawn = t.pixels();
  const scene_renderers::Picture expected = reference();
  EXPECT_EQ(std::count(drawn.begin(), drawn.end(), 0xFFFF0000u), 900) << frame_facts(view, drawn, expected);
  EXPECT_EQ(scene_renderers::count_beyond(drawn, expected, 0), 0) << frame_facts(view, drawn, expected);
}

TEST_F(ViewFixture, DrawWithAStoppedDisplayLinkDrawsAfterAShortWait) {
  // The link runs but never ticks: the draw must not wait for ever.
  Target t(true);
  show(t);
  LVViewDraw(view, nullptr, 0);
  const scene_renderers::Picture drawn = t.pixels();
  EXPECT_EQ(std::count(drawn.begin(), drawn.end(), 0xFFFF0000u), 900);
  // Deferred: the draw returns at once, the end of the bracket waits.
  LVViewBeginDraw();
  LVViewDraw(view, nullptr, 0);
  LVViewEndDraw(true);
}

TEST_F(ViewFixture, SameUpdateTwiceTakesNoNewSeedOrDevice) {
  Target t(false);
  show(t, kLVViewNoGPU);
  const uint32_t seed = LVViewTestGetSeed(view);
  DXSDeviceRef device = LVViewTestGetDevice(view);
  ASSERT_NE(device, nullptr);
  LVViewUpdate(view, t.cid, t.wid, t.sid, 0, 0, DXRectMake(0, 0, kW, kH), kLVViewNoGPU);
  EXPECT_EQ(LVViewTestGetSeed(view), seed);
  EXPECT_EQ(LVViewTestGetDevice(view), device);
  // A different flag is a new target.
  LVViewUpdate(view, t.cid, t.wid, t.sid, 0, 0, DXRectMake(0, 0, kW, kH), kLVViewNoGPU | kLVViewOpaque);
  EXPECT_NE(LVViewTestGetSeed(view), seed);
}

// The GPU draws surfaces that fit the displays' largest OpenGL surface
// (2046 a side on this platform) unless the view says otherwise; the rest
// is drawn in software through a device.
TEST_F(ViewFixture, GPUOrSoftwareByFlagAndSurfaceSize) {
  Target small(false);
  show(small);
  EXPECT_EQ(LVViewTestGetDevice(view), nullptr);
  LVViewUpdate(view, small.cid, small.wid, small.sid, 0, 0, DXRectMake(0, 0, kW, kH), kLVViewNoGPU);
  EXPECT_NE(LVViewTestGetDevice(view), nullptr);
  DXSWindowID wide_window = 0;
  DXSSurfaceID wide = 0;
  ASSERT_EQ(DXSNewWindow(small.cid, DXRectMake(0, 0, 3000, 8), &wide_window), kDXSErrorSuccess);
  ASSERT_EQ(DXSAddSurface(small.cid, wide_window, DXRectMake(0, 0, 3000, 8), &wide), kDXSErrorSuccess);
  LVViewUpdate(view, small.cid, wide_window, wide, 0, 0, DXRectMake(0, 0, 3000, 8), 0);
  EXPECT_NE(LVViewTestGetDevice(view), nullptr);
  // No window server here draws a layer surface: the view draws itself in
  // software, from a local context.
  LVViewUpdate(view, small.cid, small.wid, small.sid, 0, 0, DXRectMake(0, 0, kW, kH), kLVViewLayerSurface);
  EXPECT_NE(LVViewTestGetDevice(view), nullptr);
  ASSERT_NE(LVViewGetContext(view), nullptr);
  EXPECT_TRUE(LVViewGetContext(view)->renderContext());
}

// Both ways of drawing, with the y axis up and turned down: the first frame
// and a partial redraw after one layer changed equal the software
// compositor's picture (turned upside down with renderer feature bit 0).
TEST_F(ViewFixture, GPUAndSoftwareFramesAndPartialRedraws) {
  const struct {
    uint32_t flags, features;
  } cases[] = {{0, 0}, {0, 1}, {kLVViewNoGPU, 0}, {kLVViewNoGPU, 1}, {kLVViewOpaque, 0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << "flags " << c.flags << " features " << c.features);
    Target t(false);
    LVViewRef v = LVViewCreate();
    LVViewSetRendererFeatures(v, c.features);
    hosts_test::TwoSquares squares{kW, kH};
    LVViewUpdate(v, t.cid, t.wid, t.sid, 0, 0, DXRectMake(0, 0, kW, kH), c.flags);
    squares.attach(LVViewGetContext(v));
    EXPECT_EQ(LVViewTestGetDevice(v) != nullptr, (c.flags & kLVViewNoGPU) != 0);
    const auto expected = [&] {
      Ref<LV::Render::Context> rc = LVViewGetContext(v)->renderContext();
      scene_renderers::Picture p = scene_renderers::draw_software(rc.get(), kW, kH);
      if (c.features & 1)
        for (int top = 0, bottom = kH - 1; top < bottom; top++, bottom--)
          std::swap_ranges(p.begin() + top * kW, p.begin() + (top + 1) * kW, p.begin() + bottom * kW);
      return p;
    };
    LVViewDraw(v, nullptr, 0);
    EXPECT_EQ(scene_renderers::count_beyond(t.pixels(), expected(), 0), 0);
    LVTransaction::begin();
    LVTransaction::setDisableActions(true);
    squares.square->setBackgroundColor(DXColorCreateGenericRGB(0, 1, 0, 0.5).get());
    LVTransaction::commit();
    commit_test::commitAll();
    LVViewDraw(v, nullptr, 0);
    const scene_renderers::Picture second = t.pixels();
    EXPECT_EQ(std::count(second.begin(), second.end(), 0xFFFF0000u), 0);
    EXPECT_EQ(scene_renderers::count_beyond(second, expected(), 0), 0);
    BQRelease(v);
  }
}

// Drawing states owning a GL context are destroyed once idle for a second;
// before that they are kept (and their caches collected).
TEST_F(ViewFixture, IdleOpenGLStatesAreCollected) {
  Target t(false);
  show(t);
  LVViewDraw(view, nullptr, 100);
  const int states = LVViewTestGetStateCount();
  ASSERT_GT(states, 0) << frame_facts(view, t.pixels(), reference());
  LVViewTestCollectStates(100.5);
  EXPECT_EQ(LVViewTestGetStateCount(), states);
  LVViewTestCollectStates(101.5);
  EXPECT_LT(LVViewTestGetStateCount(), states);
  // The next frame makes a state again and draws.
  LVViewInvalidateRect(view, DXRectMake(0, 0, kW, kH));
  LVViewDraw(view, nullptr, 102);
  const scene_renderers::Picture drawn = t.pixels();
  EXPECT_EQ(std::count(drawn.begin(), drawn.end(), 0xFFFF0000u), 900) << frame_facts(view, drawn, reference());
}

// With flag 0x20 the tree goes through the in-process render server; the
// view draws the server's render context.
TEST_F(ViewFixture, RemoteContextDrawsWhatTheServerApplied) {
  Target t(false);
  show(t, kLVViewRemoteContext);
  LVContext *context = LVViewGetContext(view);
  ASSERT_NE(context, nullptr);
  EXPECT_FALSE(context->renderContext()) << "not a local context";
  size_t red = 0;
  for (int i = 0; i < 400 && red != 900; i++) {
    LVViewInvalidateRect(view, DXRectMake(0, 0, kW, kH));
    LVViewDraw(view, nullptr, 0);
    const scene_renderers::Picture drawn = t.pixels();
    red = size_t(std::count(drawn.begin(), drawn.end(), 0xFFFF0000u));
    if (red != 900) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(red, 900u);
  LVViewDestroy(view);
  LVRenderServerGetPort();
  LVRenderServerShutdown();
  LV::Render::Server::wait_until_stopped();
}

TEST_F(ViewFixture, UnlockableDeviceIsLogged) {
  Target t(false);
  show(t, kLVViewNoGPU);
  DXSTestFailDeviceLocks(1000);
  testing::internal::CaptureStderr();
  LVViewDraw(view, nullptr, 0);
  const std::string log = testing::internal::GetCapturedStderr();
  DXSTestFailDeviceLocks(0);
  EXPECT_NE(log.find("LVView: failed to lock device (error 1000)\n"), std::string::npos) << log;
}

TEST(View, SetCallbacksIsLoggedObsoleteOnce) {
  testing::internal::CaptureStderr();
  LVViewSetCallbacks(nullptr);
  LVViewSetCallbacks(nullptr);
  const std::string log = testing::internal::GetCapturedStderr();
  const std::string message = "LVViewSetCallbacks is obsolete.\n";
  const size_t first = log.find(message);
  ASSERT_NE(first, std::string::npos) << log;
  EXPECT_EQ(log.find(message, first + 1), std::string::npos);
}

}  // namespace

namespace {

TEST(BQView, DrawsItsBaseLibraryTree) {
  Manual manual;
  Target t(false);
  LVViewRef view = LVBQViewCreate();
  ASSERT_NE(LVBQViewGetContext(view), nullptr);
  LVBQLayerRef layer = LVBQLayerCreate(nullptr);
  LVBQLayerSetBackgroundColor(layer, DXColorCreateGenericRGB(0, 1, 0, 1).get());
  LVBQViewSetLayer(view, layer);
  EXPECT_EQ(LVBQViewGetLayer(view), layer);
  LVViewUpdate(view, t.cid, t.wid, t.sid, 0, 0, DXRectMake(0, 0, kW, kH), 0);
  // The frame is the view's rectangle.
  EXPECT_TRUE(DXRectEqualToRect(LVBQLayerGetFrame(layer), DXRectMake(0, 0, kW, kH)));
  LVBQContextFlush(LVBQViewGetContext(view));
  LVViewDraw(view, nullptr, 0);
  const scene_renderers::Picture drawn = t.pixels();
  EXPECT_EQ(std::count(drawn.begin(), drawn.end(), 0xFF00FF00u), kW * kH);
  BQRelease(layer);
  BQRelease(view);
}

}  // namespace
