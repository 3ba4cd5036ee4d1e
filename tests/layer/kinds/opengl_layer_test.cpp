// OpenGL layers: a subclass that clears to a colour, drawn when displayed
// and paced by the virtual display's refreshes written into its queue, the
// image flags of its frames, what hiding, visibility and asynchrony do,
// frames refused for their size, the timer on the main run loop and on the
// render thread, and the frames composited by both back ends.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "helvin/LVMediaTime.h"
#include "layer/commit/context.h"
#include "layer/hosts/buffer_pool.h"
#include "layer/kinds/opengl_layer.h"
#include "layer/tree/layer_marking.h"
#include "platform/boquel/runloop.h"
#include "platform/dizover/dizover.h"
#include "platform/dizuzi/display.h"
#include "platform/runtime/message.h"
#include "platform/zandor/virtual_display.h"
#include "render/coding/shmem.h"
#include "render/images/image_queue_block.h"
#include "tests/layer/commit/commit_walk_support.h"
#include "tests/layer/kinds/layer_frames.h"
#include "tests/layer/layer_test_support.h"

namespace {

using namespace LV::Render::queue_block;

// Clears its buffer to a colour and counts its frames.
class ClearLayer : public LVOpenGLLayer {
  MR_DECLARE_CLASS(ClearLayer, LVOpenGLLayer)

 public:
  ClearLayer() : LVOpenGLLayer(ClearLayer::classRecord()) {}
  explicit ClearLayer(const MRClass *cls) : LVOpenGLLayer(cls) {}
  std::atomic<int> frames{0};
  std::vector<double> times;
  std::vector<bool> stamped;
  bool allow = true;
  float colour[4] = {0.25f, 0.5f, 1.0f, 1.0f};
};

bool canDraw(MRObject *self, MRSelector, DXLContextObj, DXLPixelFormatObj, double, const ZVTimeStamp *) {
  return static_cast<ClearLayer *>(self)->allow;
}

void draw(MRObject *self, MRSelector, DXLContextObj context, DXLPixelFormatObj, double time, const ZVTimeStamp *ts) {
  auto *layer = static_cast<ClearLayer *>(self);
  const DXLDispatch *gl = DXLGetDispatch(context);
  gl->ClearColor(layer->colour[0], layer->colour[1], layer->colour[2], layer->colour[3]);
  gl->Clear(GL_COLOR_BUFFER_BIT);
  layer->times.push_back(time);
  layer->stamped.push_back(ts != nullptr);
  layer->frames.fetch_add(1);
}

// The same, with its timer on the render thread.
class BackgroundClearLayer : public ClearLayer {
  MR_DECLARE_CLASS(BackgroundClearLayer, ClearLayer)

 public:
  BackgroundClearLayer() : ClearLayer(BackgroundClearLayer::classRecord()) {}
};

bool yes(MRObject *, MRSelector) { return true; }

}  // namespace

MR_DEFINE_CLASS(ClearLayer, LVOpenGLLayer, [](MRClass *cls) {
  cls->addMethod(MR_SELECTOR("canDrawInDXLContext:pixelFormat:forLayerTime:displayTime:"), &canDraw);
  cls->addMethod(MR_SELECTOR("drawInDXLContext:pixelFormat:forLayerTime:displayTime:"), &draw);
})

MR_DEFINE_CLASS(BackgroundClearLayer, ClearLayer,
                [](MRClass *cls) { cls->addClassMethod(MR_SELECTOR("shouldRenderOnBackgroundThread"), &yes); })

namespace {

class OpenGLLayerTest : public LayerTest {
 protected:
  void SetUp() override {
    LayerTest::SetUp();
    _MDTestSetFix(nullptr, false);
    if (!haveGL()) GTEST_SKIP() << "no OpenGL";
  }
  void TearDown() override {
    _MDTestSetFix(nullptr, false);
    LayerTest::TearDown();
  }
  static bool haveGL() {
    const int32_t attributes[] = {0};
    DXLPixelFormatObj format = nullptr;
    int32_t count = 0;
    if (DXLChoosePixelFormat(attributes, &format, &count) != kDXLNoError || count < 1) return false;
    DXLReleasePixelFormat(format);
    return true;
  }
};

template <class L = ClearLayer>
Ref<L> shownLayer(bool asynchronous, DXSize size = {32, 24}) {
  Ref<L> layer = MRMake<L>();
  layer->setBounds({{0, 0}, size});
  layer->setAsynchronous(asynchronous);
  layer->layerDidBecomeVisible(true);
  return layer;
}

View viewOf(LZAreraQueueRef q) {
  LV::Render::Shmem *shmem = LZAreraQueueGetShmem(q);
  return View::of(shmem->data(), shmem->size());
}

// The flags of the queued images not yet shown, oldest first by time.
std::vector<uint32_t> queuedFlags(LZAreraQueueRef q) {
  std::vector<std::pair<double, uint32_t>> found;
  const View v = viewOf(q);
  for (uint32_t i = 0; i < v.slot_count(); ++i) {
    uint8_t *slot = v.slot(i);
    if (v.load32(slot + kSlotKind) == kKindFree || v.load32(slot + kSlotState) != kStateQueued) continue;
    found.emplace_back(v.load_double(slot + kSlotTime), v.load32(slot + kSlotFlags));
  }
  std::sort(found.begin(), found.end());
  std::vector<uint32_t> flags;
  for (const auto &f : found) flags.push_back(f.second);
  return flags;
}

void renderFrame(LZAreraQueueRef q, uint64_t refresh) { layer_frames::render_queue_frame(q, refresh); }

double refreshTime(uint64_t refresh) { return LVTimeWithHostTime(ZVVirtualDisplayTimeStamp(refresh).hostTime); }

TEST_F(OpenGLLayerTest, AHiddenLayerDrawsNothingAndHasNoTimer) {
  Ref<ClearLayer> layer = shownLayer(true);
  layer->displayFrame();
  EXPECT_EQ(layer->frames, 1);
  EXPECT_TRUE(layer->hasTimer());
  layer->layerDidBecomeVisible(false);
  EXPECT_EQ(layer->displayMask(), 0u);
  EXPECT_FALSE(layer->hasTimer());
  EXPECT_FALSE(layer->contents());
  EXPECT_FALSE(layer->bufferPool());
  layer->displayFrame();
  EXPECT_EQ(LVOpenGLLayerDraw(layer.get(), 1.0, nullptr, 0), 0);
  EXPECT_EQ(layer->frames, 1);
  // A layer never shown has no display either.
  Ref<ClearLayer> never = MRMake<ClearLayer>();
  never->setBounds({{0, 0}, {8, 8}});
  never->displayFrame();
  EXPECT_EQ(never->frames, 0);
  EXPECT_FALSE(never->hasTimer());
}

TEST_F(OpenGLLayerTest, ImageFlagsOfDisplayedFrames) {
  const struct {
    bool asynchronous, fix;
    uint32_t flags;
  } cases[] = {{false, false, 4 | 8}, {true, false, 2 | 8}, {false, true, 0 | 8}, {true, true, 0 | 8}};
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << "asynchronous " << c.asynchronous << ", fix " << c.fix);
    _MDTestSetFix("8283722", c.fix);
    Ref<ClearLayer> layer = shownLayer(c.asynchronous);
    layer->displayFrame();
    ASSERT_EQ(layer->frames, 1);
    LZAreraQueueRef q = layer->imageQueue();
    ASSERT_TRUE(q);
    EXPECT_EQ(layer->contents(), LZAreraQueueGetObject(q));
    EXPECT_EQ(queuedFlags(q), std::vector<uint32_t>{c.flags});
    EXPECT_EQ(LZAreraQueueGetWidth(q), 32u);
    EXPECT_EQ(LZAreraQueueGetHeight(q), 24u);
    EXPECT_EQ((LZAreraQueueGetFlags(q)), 2u);
  }
}

TEST_F(OpenGLLayerTest, ASynchronousFrameMarksTheLayerAndStartsAGenerationAtTheNextTimerFrame) {
  layer_frames::LocalTree tree(40, 30);
  ASSERT_TRUE(tree.connected);
  Ref<ClearLayer> layer = shownLayer(true);
  tree.root->addSublayer(layer.get());
  commit_test::commitAll();
  // Timer frames of an asynchronous layer: the later ones start nothing.
  LVTransaction::begin();
  layer->displayFrame();
  LZAreraQueueRef q = layer->imageQueue();
  const uint64_t n = ZVVirtualDisplayRefreshAtOrAfter(LVCurrentHostTime()) + 10;
  renderFrame(q, n);
  LVOpenGLLayerTimerTick(layer.get());
  commit_test::commitAll();
  // A synchronous frame marks the layer for commit.
  LVTransaction::begin();
  LV::Transaction *t = LV::Transaction::ensure();
  layer->setAsynchronous(false);
  EXPECT_FALSE(*LVLayerTransactionFlagsLocation(layer.get(), t) & kLVWordCommit);
  layer->displayFrame();
  EXPECT_TRUE(*LVLayerTransactionFlagsLocation(layer.get(), t) & kLVWordCommit);
  EXPECT_TRUE(layer->privateFlags() & kLVOpenGLLayerNewGeneration);
  // Asynchronous again: the next timer frame starts a new generation
  // (flags 2 | 8), the one after it does not.
  layer->setAsynchronous(true);
  layer->displayFrame();
  renderFrame(q, n + 4);
  LVOpenGLLayerTimerTick(layer.get());
  EXPECT_EQ(queuedFlags(q), (std::vector<uint32_t>{2 | 8, 8}));
  EXPECT_FALSE(layer->privateFlags() & kLVOpenGLLayerNewGeneration);
  commit_test::commitAll();
}

TEST_F(OpenGLLayerTest, AsynchronousFramesAtEachRefreshNotCovered) {
  Ref<ClearLayer> layer = shownLayer(true);
  layer->displayFrame();
  LZAreraQueueRef q = layer->imageQueue();
  const uint64_t n = ZVVirtualDisplayRefreshAtOrAfter(LVCurrentHostTime()) + 10;
  // The render side shows the displayed frame at refresh n and predicts
  // n + 1 and n + 2: both get frames, with their display time stamps.
  renderFrame(q, n);
  layer->times.clear();
  layer->stamped.clear();
  LVOpenGLLayerTimerTick(layer.get());
  ASSERT_EQ(layer->times.size(), 2u);
  EXPECT_NEAR(layer->times[0], refreshTime(n + 1), 1e-6);
  EXPECT_NEAR(layer->times[1], refreshTime(n + 2), 1e-6);
  EXPECT_TRUE(layer->stamped[0] && layer->stamped[1]);
  // One refresh later n + 2 is already queued: only n + 3 is drawn.
  renderFrame(q, n + 1);
  LVOpenGLLayerTimerTick(layer.get());
  ASSERT_EQ(layer->times.size(), 3u);
  EXPECT_NEAR(layer->times[2], refreshTime(n + 3), 1e-6);
  // Nothing new predicted: nothing drawn.
  LVOpenGLLayerTimerTick(layer.get());
  EXPECT_EQ(layer->times.size(), 3u);
  EXPECT_TRUE(layer->hasTimer());
}

TEST_F(OpenGLLayerTest, AMaximumFrameRateOf30SkipsEveryOtherRefresh) {
  Ref<ClearLayer> layer = shownLayer(true);
  layer->setMaximumFrameRate(30);
  layer->displayFrame();
  LZAreraQueueRef q = layer->imageQueue();
  const uint64_t n = ZVVirtualDisplayRefreshAtOrAfter(LVCurrentHostTime()) + 10;
  layer->times.clear();
  for (uint64_t k = 0; k < 8; ++k) {
    renderFrame(q, n + k);
    LVOpenGLLayerTimerTick(layer.get());
  }
  ASSERT_GE(layer->times.size(), 3u);
  for (size_t i = 1; i < layer->times.size(); ++i)
    EXPECT_NEAR(layer->times[i] - layer->times[i - 1], 2.0 / 60, 1e-6) << i;
}

TEST_F(OpenGLLayerTest, ASubclassThatCannotDrawQueuesNothing) {
  Ref<ClearLayer> layer = shownLayer(false);
  layer->displayFrame();
  LZAreraQueueRef q = layer->imageQueue();
  ASSERT_TRUE(q);
  const size_t before = queuedFlags(q).size();
  layer->allow = false;
  layer->displayFrame();
  EXPECT_EQ(layer->frames, 1);
  EXPECT_EQ(queuedFlags(q).size(), before);
  EXPECT_EQ(layer->imageQueue(), q);
}

TEST_F(OpenGLLayerTest, AsynchronyDropsThePoolOrRedraws) {
  Ref<ClearLayer> layer = shownLayer(true);
  layer->displayFrame();
  EXPECT_TRUE(layer->bufferPool());
  layer->setAsynchronous(false);
  EXPECT_FALSE(layer->bufferPool());
  LVLayerClearFlags(layer.get(), kLVLayerFlagDisplay);
  layer->setAsynchronous(true);
  EXPECT_TRUE(layer->needsDisplay());
  // Frames pass through; invalidating keeps the layer usable.
  layer->invalidateGLContents();
  EXPECT_FALSE(layer->bufferPool());
  EXPECT_FALSE(layer->hasTimer());
}

TEST_F(OpenGLLayerTest, SizesTheGLCannotDrawGetNoFrame) {
  const struct {
    const char *what;
    DXSize size;
  } cases[] = {{"empty", {0, 10}}, {"beyond the largest texture", {70000, 4}}, {"not a number", {NAN, 4}}};
  for (const auto &c : cases) {
    Ref<ClearLayer> layer = shownLayer(false, c.size);
    layer->displayFrame();
    layer->displayFrame();
    EXPECT_EQ(layer->frames, 0) << c.what;
    EXPECT_FALSE(layer->bufferPool()) << c.what;
    EXPECT_FALSE(layer->privateFlags() & kLVOpenGLLayerDrawing) << c.what;
  }
}

TEST_F(OpenGLLayerTest, WarmFramesAllocateNoBuffer) {
  Ref<ClearLayer> layer = shownLayer(true);
  layer->displayFrame();
  LZAreraQueueRef q = layer->imageQueue();
  const uint64_t n = ZVVirtualDisplayRefreshAtOrAfter(LVCurrentHostTime()) + 10;
  for (uint64_t k = 0; k < 10; ++k) {
    renderFrame(q, n + k);
    LVOpenGLLayerTimerTick(layer.get());
  }
  ASSERT_TRUE(layer->bufferPool());
  const uint64_t made = layer->bufferPool()->buffers_made();
  const int frames = layer->frames;
  for (uint64_t k = 10; k < 40; ++k) {
    renderFrame(q, n + k);
    LVOpenGLLayerTimerTick(layer.get());
  }
  EXPECT_GT(layer->frames, frames + 20);
  EXPECT_EQ(layer->bufferPool()->buffers_made(), made);
}

// Waits (at most 10 s) until the layer has drawn a frame past `count`,
// running the calling thread's run loop when asked.
bool waitForFrames(ClearLayer *layer, int count, bool run_loop) {
  for (int i = 0; i < 1000 && layer->frames <= count; ++i) {
    if (run_loop) {
      BQRunLoopRunInMode(kBQRunLoopDefaultMode, 0.01, false);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  return layer->frames > count;
}

TEST_F(OpenGLLayerTest, TheTimerRunsOnTheMainRunLoop) {
  Ref<ClearLayer> layer = shownLayer(true);
  layer->displayFrame();
  ASSERT_TRUE(layer->hasTimer());
  EXPECT_EQ(layer->timerRunLoop(), BQRunLoopGetMain());
  const uint64_t n = ZVVirtualDisplayRefreshAtOrAfter(LVCurrentHostTime()) + 10;
  renderFrame(layer->imageQueue(), n);
  const int before = layer->frames;
  EXPECT_TRUE(waitForFrames(layer.get(), before, true));
  layer->layerDidBecomeVisible(false);
  EXPECT_FALSE(layer->hasTimer());
}

TEST_F(OpenGLLayerTest, TheTimerRunsOnTheRenderThreadAndLetsAFreedLayerGo) {
  for (int round = 0; round < 3; ++round) {
    Ref<BackgroundClearLayer> layer = shownLayer<BackgroundClearLayer>(true);
    layer->displayFrame();
    ASSERT_TRUE(layer->hasTimer());
    EXPECT_EQ(layer->timerRunLoop(), LVOpenGLLayerRenderRunLoop());
    EXPECT_NE(layer->timerRunLoop(), BQRunLoopGetMain());
    LZAreraQueueRef q = layer->imageQueue();
    const uint64_t n = ZVVirtualDisplayRefreshAtOrAfter(LVCurrentHostTime()) + 10;
    renderFrame(q, n);
    EXPECT_TRUE(waitForFrames(layer.get(), 1, false));
    // Freed while its timer ticks on the render thread: the timer lets the
    // layer go without touching it again.
    layer = nullptr;
  }
}

// A visible layer of 20 x 10 at x 5 to 25, y 15 to 25 from the top of the
// tree, committed once, inside a new transaction.
Ref<ClearLayer> placedLayer(layer_frames::LocalTree &tree, bool asynchronous) {
  Ref<ClearLayer> layer = MRMake<ClearLayer>();
  layer->setAsynchronous(asynchronous);
  layer->setBounds({{0, 0}, {20, 10}});
  layer->setPosition({15, 10});
  tree.root->addSublayer(layer.get());
  commit_test::commitAll();
  LVTransaction::begin();
  layer->layerDidBecomeVisible(true);
  return layer;
}

// The layer's frame composited from its queue by the software rasteriser
// and by the OpenGL back end shows the cleared colour.
TEST_F(OpenGLLayerTest, BothBackEndsShowTheFrame) {
  constexpr int kW = 40, kH = 30;
  layer_frames::LocalTree tree(kW, kH);
  ASSERT_TRUE(tree.connected);
  // Asynchronous frames start a generation of their own and show at once.
  Ref<ClearLayer> layer = placedLayer(tree, true);
  layer->displayFrame();
  commit_test::commitAll();
  ASSERT_GE(layer->frames, 1);
  // Each back end draws a frame after the queued one's time.
  const auto [sw, gl] = tree.draw(LVCurrentMediaTime() + 1);
  ASSERT_FALSE(sw.empty());
  ASSERT_FALSE(gl.empty());
  // (0.25, 0.5, 1, 1) inside the layer (x 5 to 25, y 15 to 25 from the top),
  // nothing outside.
  const uint32_t expected = 0xFF4080FFu;
  for (const auto *p : {&sw, &gl}) {
    EXPECT_LE(scene_renderers::difference((*p)[size_t(20 * kW + 15)], expected), 2);
    EXPECT_EQ((*p)[size_t(2 * kW + 2)], 0u);
  }
  EXPECT_EQ(scene_renderers::count_beyond(sw, gl, 2), 0);
}

// Synchronous frames wait in the queue's next generation until the commit
// that carries the layer; the compositor's next frame then shows them.
TEST_F(OpenGLLayerTest, SynchronousFramesShowAfterTheirCommit) {
  constexpr int kW = 40, kH = 30;
  layer_frames::LocalTree tree(kW, kH);
  ASSERT_TRUE(tree.connected);
  Ref<ClearLayer> layer = placedLayer(tree, false);
  commit_test::commitAll();
  // Each step draws a synchronous frame, optionally an asynchronous one
  // after it (which starts the generation itself), then commits.
  const struct {
    const char *what;
    float colour[4];
    bool then_asynchronous;
    uint32_t expected;
  } steps[] = {
      {"first frame", {0.25f, 0.5f, 1.0f, 1.0f}, false, 0xFF4080FFu},
      {"a later frame", {1.0f, 0.0f, 0.0f, 1.0f}, false, 0xFFFF0000u},
      {"an asynchronous frame after it", {0.0f, 1.0f, 0.0f, 1.0f}, true, 0xFF00FF00u},
  };
  for (const auto &step : steps) {
    SCOPED_TRACE(step.what);
    LVTransaction::begin();
    layer->setAsynchronous(false);
    std::memcpy(layer->colour, step.colour, sizeof layer->colour);
    layer->displayFrame();
    EXPECT_TRUE(layer->privateFlags() & kLVOpenGLLayerFlushQueue);
    if (step.then_asynchronous) {
      layer->setAsynchronous(true);
      layer->displayFrame();
    }
    commit_test::commitAll();
    EXPECT_FALSE(layer->privateFlags() & kLVOpenGLLayerFlushQueue);
    const scene_renderers::Picture sw = tree.draw(LVCurrentMediaTime() + 1).first;
    ASSERT_FALSE(sw.empty());
    EXPECT_LE(scene_renderers::difference(sw[size_t(20 * kW + 15)], step.expected), 2);
    EXPECT_EQ(sw[size_t(2 * kW + 2)], 0u);
  }
}

}  // namespace
