// Views on the in-process window server: frames drawn on request and by
// the display link (ticked by hand) equal the software compositor's
// picture of the same tree; updates that change nothing; a display link
// that never ticks; the messages views log.

#include <gtest/gtest.h>

#include <string>

#include "layer/hosts/display_link.h"
#include "layer/hosts/view.h"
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

struct ViewFixture : ::testing::Test {
  Manual manual;
  LVViewRef view = LVViewCreate();
  hosts_test::TwoSquares tree{kW, kH};
  void TearDown() override { BQRelease(view); }
  void show(const Target &t) {
    LVViewUpdate(view, t.cid, t.wid, t.sid, 0, 0, DXRectMake(0, 0, kW, kH), 0);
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
  EXPECT_EQ(std::count(drawn.begin(), drawn.end(), 0xFFFF0000u), 900);
  EXPECT_EQ(scene_renderers::count_beyond(drawn, reference(), 0), 0);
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
  EXPECT_EQ(std::count(drawn.begin(), drawn.end(), 0xFFFF0000u), 900);
  EXPECT_EQ(scene_renderers::count_beyond(drawn, reference(), 0), 0);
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
  show(t);
  const uint32_t seed = LVViewTestGetSeed(view);
  DXSDeviceRef device = LVViewTestGetDevice(view);
  ASSERT_NE(device, nullptr);
  LVViewUpdate(view, t.cid, t.wid, t.sid, 0, 0, DXRectMake(0, 0, kW, kH), 0);
  EXPECT_EQ(LVViewTestGetSeed(view), seed);
  EXPECT_EQ(LVViewTestGetDevice(view), device);
  // A different flag is a new target.
  LVViewUpdate(view, t.cid, t.wid, t.sid, 0, 0, DXRectMake(0, 0, kW, kH), kLVViewOpaque);
  EXPECT_NE(LVViewTestGetSeed(view), seed);
}

TEST_F(ViewFixture, UnlockableDeviceIsLogged) {
  Target t(false);
  show(t);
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
