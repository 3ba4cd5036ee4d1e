// Layer display: asking for it, the delegate's drawing reaching the render
// side as exact pixels, partial redraws, the choice between a backing
// store and a one-off image, bogus sizes, and how a redisplay into the
// same store is seen.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "layer/commit/context.h"
#include "layer/display/layer_display.h"
#include "layer/tree/layer.h"
#include "layer/tree/layer_marking.h"
#include "layer/transaction/transaction.h"
#include "platform/dizuzi/bitmap_context.h"
#include "platform/dizuzi/geometry.h"
#include "platform/libsystem/work_queue.h"
#include "platform/razador/value.h"
#include "platform/runtime/message.h"
#include "render/images/image.h"
#include "render/layers/layer.h"
#include "server/backing_store/backing_store.h"
#include "tests/layer/commit/commit_walk_support.h"
#include "tests/layer/display/display_test_support.h"
#include "tests/layer/layer_test_support.h"

namespace {

using namespace commit_test;
using display_test::PaintDelegate;

class LayerDisplay : public LayerTest {};

// Returns a borrowed pointer and owns nothing, so the layer must keep its contents while the
// result is used. Null means that the contents are something other than a backing store, which
// lets the tests use the result as a check of kind as well.
LVBackingStore* storeOf(LVLayer* layer) {
  MRObject* contents = layer->contents();
  return LVBackingStoreIsBackingStore(contents) ? static_cast<LVBackingStore*>(contents) : nullptr;
}

TEST_F(LayerDisplay, ADelegatesRectangleReachesTheRenderLayerExactly) {
  auto* context = new LV::Context;
  ASSERT_TRUE(context->connect_local());
  Ref<PaintDelegate> delegate = MRMake<PaintDelegate>();
  delegate->rect = DXRectMake(10, 5, 20, 10);
  Ref<LVLayer> layer = LVLayer::layer();
  LVTransaction::begin();
  layer->setBounds(DXRectMake(0, 0, 40, 30));
  layer->setDelegate(delegate.get());
  layer->setNeedsDisplay();
  context->set_layer(layer.get());
  // Nothing here calls display directly: the commit itself has to run the pending display, which
  // is why the delegate's count is checked straight after it.
  commitAll();
  EXPECT_EQ(delegate->draws, 1);
  ASSERT_TRUE(storeOf(layer.get()));  // 1200 pixels: a backing store
  Ref<LV::Render::Context> render = context->retain_render_ctx();
  {
    // The lock is held for as long as the raw render-side pointers are in use, since they belong
    // to the render context's tree.
    std::lock_guard<LV::Render::Context> lock(*render);
    LV::Render::Layer* copy = renderLayer(render.get(), layer.get());
    ASSERT_TRUE(copy);
    ASSERT_TRUE(copy->contents());
    ASSERT_EQ(copy->contents()->type(), LV::Render::kTypeImage);
    auto* image = static_cast<LV::Render::Image*>(copy->contents());
    EXPECT_EQ(display_test::picture(image, 40, 30), display_test::expectedPicture(40, 30, delegate->rect));
  }
  context->invalidate();
  context->unref();
}

TEST_F(LayerDisplay, SmallLayersGetOneOffImagesAndLargeOnesBackingStores) {
  // The cases sit on both sides of an area of 1024 pixels: 32x32 is exactly 1024 and gets a store,
  // while 31x33 is 1023 and gets an image although one of its sides is longer than 32. So it is
  // the area that decides, not a single side.
  struct Case {
    double w, h;
    bool store;
  } const cases[] = {{10, 10, false}, {40, 40, true}, {32, 32, true}, {32, 33, true}, {31, 33, false}, {1, 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    Ref<PaintDelegate> delegate = MRMake<PaintDelegate>();
    delegate->rect = DXRectMake(0, 0, 1, 1);
    Ref<LVLayer> layer = LVLayer::layer();
    layer->setBounds(DXRectMake(0, 0, c.w, c.h));
    layer->setDelegate(delegate.get());
    layer->display();
    EXPECT_EQ(delegate->draws, 1);
    EXPECT_EQ(storeOf(layer.get()) != nullptr, c.store);
    if (!c.store) {
      auto* image = dynamic_cast<DXImage*>(layer->contents());
      ASSERT_TRUE(image);
      EXPECT_EQ(image->width(), size_t(c.w));
      // The bottom-left pixel is the one the delegate filled.
      const auto* bytes = static_cast<const uint8_t*>(image->dataProvider()->bytes());
      // The top row comes first in memory, so the bottom row starts at (height - 1) * bytesPerRow,
      // which is row 9 for the 10x10 case. Byte 2 of the pixel is the one the delegate's red
      // fills.
      EXPECT_EQ(bytes[(image->height() - 1) * image->bytesPerRow() + 2], 255);
      // The top-left pixel stays empty unless the image has one row, when top and bottom are the
      // same pixel; of the image cases that is only 1x1.
      EXPECT_EQ(bytes[2], image->height() == 1 ? 255 : 0);
    }
  }
}

TEST_F(LayerDisplay, BogusSizesGetNoContentsAndOneLogLine) {
  // An empty side, each side one past the largest accepted 16384, and a size that no integer type
  // can hold, so the check has to come before any conversion to whole pixels.
  struct Case {
    double w, h;
  } const cases[] = {{0, 10}, {16385, 10}, {10, 16385}, {1e300, 1e300}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    Ref<PaintDelegate> delegate = MRMake<PaintDelegate>();
    Ref<LVLayer> layer = LVLayer::layer();
    // Some contents are put in place first, so that the null expected below proves the refused
    // display dropped them and did not merely leave an empty layer empty.
    layer->setContents(MRMake<MRObject>().get());
    layer->setBounds(DXRectMake(0, 0, c.w, c.h));
    layer->setDelegate(delegate.get());
    testing::internal::CaptureStderr();
    MRSend<void>(static_cast<MRObject*>(layer.get()), MR_SELECTOR("_display"));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("display]: Ignoring bogus layer size ("), std::string::npos) << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1);
    EXPECT_EQ(layer->contents(), nullptr);
    EXPECT_EQ(delegate->draws, 0);
  }
  // The largest size is drawn.
  Ref<LVLayer> tall = LVLayer::layer();
  // At 1x16384 the area is well over 1024 pixels, so a store is expected even for a layer one
  // pixel wide and without a delegate.
  tall->setBounds(DXRectMake(0, 0, 1, 16384));
  tall->display();
  EXPECT_TRUE(storeOf(tall.get()));
}

TEST_F(LayerDisplay, ARectRedrawsOnlyItselfAndTheRestIsCopiedForward) {
  Ref<PaintDelegate> delegate = MRMake<PaintDelegate>();
  Ref<LVLayer> big = LVLayer::layer();
  // The origin is deliberately not zero, so a rectangle in bounds coordinates and its place in the
  // store differ by (100, 200).
  big->setBounds(DXRectMake(100, 200, 64, 32));
  big->setDelegate(delegate.get());
  big->display();
  LVBackingStore* store = storeOf(big.get());
  ASSERT_TRUE(store);
  EXPECT_EQ(delegate->draws, 1);
  // Bounds coordinates: the origin is taken off.
  delegate->rgb[0] = 0;
  // Blue replaces red, so any pixel that is still red afterwards was carried over from the first
  // display and not drawn again.
  delegate->rgb[2] = 1;
  // Less the origin this is x 4 to 11 and rows 8 to 11 from the bottom of the store.
  big->setNeedsDisplayInRect(DXRectMake(104, 208, 8, 4));
  EXPECT_TRUE(big->needsDisplay());
  big->displayIfNeeded();
  EXPECT_EQ(delegate->draws, 2);
  // The clip the delegate sees is still in bounds coordinates, with the origin left in.
  EXPECT_TRUE(DXRectEqualToRect(delegate->clip, DXRectMake(104, 208, 8, 4)));
  const std::string picture = display_test::picture(store);
  // Row 8 from the bottom is row 23 from the top: blue from column 4 to 11.
  const auto row = [&](int fromTop) { return picture.substr(size_t(fromTop) * 65, 64); };
  // Each row of the picture takes 65 characters, 64 pixels and a separator. In a height of 32,
  // rows 8 and 11 from the bottom are 31 - 8 = 23 and 31 - 11 = 20 from the top; rows 19 and 24
  // are the untouched neighbours on either side.
  EXPECT_EQ(row(23), std::string(4, 'R') + std::string(8, 'B') + std::string(52, 'R'));
  EXPECT_EQ(row(20), std::string(4, 'R') + std::string(8, 'B') + std::string(52, 'R'));
  EXPECT_EQ(row(19), std::string(64, 'R'));
  EXPECT_EQ(row(24), std::string(64, 'R'));
  // An empty rectangle still asks for display but leaves the store alone.
  big->setNeedsDisplayInRect(DXRectMake(110, 210, 0, 5));
  EXPECT_TRUE(big->needsDisplay());
  big->displayIfNeeded();
  EXPECT_EQ(delegate->draws, 2);
  EXPECT_FALSE(big->needsDisplay());
}

TEST_F(LayerDisplay, FlippedContentsInvalidateFromTheTop) {
  Ref<LVLayer> layer = LVLayer::layer();
  Ref<PaintDelegate> delegate = MRMake<PaintDelegate>();
  layer->setBounds(DXRectMake(0, 0, 50, 100));
  layer->setDelegate(delegate.get());
  layer->display();
  LVBackingStore* store = storeOf(layer.get());
  ASSERT_TRUE(store);
  // The flag is set only after a full display has made the store, so the next request is a partial
  // one and its region can be told from the whole layer.
  LVLayerSetFlags(layer.get(), kLVLayerFlagFlipped);
  layer->setNeedsDisplayInRect(DXRectMake(0, 0, 10, 10));
  layer->displayIfNeeded();
  // The region can still be read once the display is over. The caller owns the copy and releases
  // it below.
  DXSRegionRef region = LVLayerCopyRegionBeingDrawn(layer.get());
  ASSERT_TRUE(region);
  DXRect bounds;
  DXSGetRegionBounds(region, &bounds);
  // The request covers the top 10 rows of a height of 100, and the region counts from the bottom:
  // 100 - 0 - 10 = 90.
  EXPECT_TRUE(DXRectEqualToRect(bounds, DXRectMake(0, 90, 10, 10)));
  DXSReleaseRegion(region);
  // The delegate drew in its own flipped space: its rectangle was the top.
  EXPECT_EQ(delegate->transform.d, -1);
  LVLayerClearFlags(layer.get(), kLVLayerFlagFlipped);
}

TEST_F(LayerDisplay, RedisplayIntoTheSameStoreIsAContentsChange) {
  Ref<ActionLayer> layer = MRMake<ActionLayer>();
  Ref<PaintDelegate> delegate = MRMake<PaintDelegate>();
  layer->setBounds(DXRectMake(0, 0, 40, 40));
  layer->setDelegate(delegate.get());
  Ref<LayerObserver> observer = MRMake<LayerObserver>();
  layer->addObserver(observer.get(), Str("contents").get(), 0, nullptr);
  layer->display();
  LVBackingStore* store = storeOf(layer.get());
  ASSERT_TRUE(store);
  // The first display changed the contents from nothing to the store. Its records are cleared so
  // that the counts below come from the two redisplays alone.
  layer->action->keys.clear();
  observer->keys.clear();
  for (int i = 0; i < 2; ++i) {
    layer->setNeedsDisplay();
    layer->displayIfNeeded();
    // The contents pointer is the same before and after, so comparing old and new values would
    // find no change; the observer and the action must be told all the same.
    EXPECT_EQ(storeOf(layer.get()), store);
  }
  EXPECT_EQ(observer->count("contents"), 2);
  int contentsActions = 0;
  for (const std::string& key : layer->action->keys) contentsActions += key == "contents";
  EXPECT_EQ(contentsActions, 2);
  // One draw from the first display and two from the loop.
  EXPECT_EQ(delegate->draws, 3);
  // The observer is declared after the layer and so is destroyed before it; it has to be
  // unregistered while both still exist.
  layer->removeObserver(observer.get(), Str("contents").get());
}

// A delegate that supplies contents itself.
class ContentsDelegate : public PaintDelegate {
  MR_DECLARE_CLASS(ContentsDelegate, PaintDelegate)

 public:
  int displays = 0;
};

// Only counts the call and sets no contents, so the layer's contents stay null in the test below.
// The cast holds because the method is registered on ContentsDelegate alone.
void displayLayer(MRObject* self, MRSelector, MRObject*) { ++static_cast<ContentsDelegate*>(self)->displays; }

}  // namespace

MR_DEFINE_CLASS(ContentsDelegate, PaintDelegate,
                [](MRClass* cls) { cls->addMethod(MR_SELECTOR("displayLayer:"), &displayLayer); })

namespace {

// The delegate inherits the drawing method of PaintDelegate and adds displayLayer:, so it could
// serve either way; the latter has to win, and no store may be made for a drawing that never
// happens.
TEST_F(LayerDisplay, ADelegateThatDisplaysTheLayerIsNotAskedToDraw) {
  Ref<ContentsDelegate> delegate = MRMake<ContentsDelegate>();
  Ref<LVLayer> layer = LVLayer::layer();
  layer->setBounds(DXRectMake(0, 0, 40, 40));
  layer->setDelegate(delegate.get());
  layer->setNeedsDisplay();
  layer->displayIfNeeded();
  EXPECT_EQ(delegate->displays, 1);
  EXPECT_EQ(delegate->draws, 0);
  EXPECT_EQ(layer->contents(), nullptr);
}

TEST_F(LayerDisplay, WithoutADelegateTheOnDrawActionGetsTheContext) {
  Ref<ActionLayer> layer = MRMake<ActionLayer>();
  layer->setBounds(DXRectMake(0, 0, 4, 4));
  // 4x4 is 16 pixels, below the area that gets a store, hence the one-off image expected at the
  // end.
  layer->display();
  bool drew = false;
  for (const std::string& key : layer->action->keys) drew = drew || key == "onDraw";
  EXPECT_TRUE(drew);
  EXPECT_TRUE(dynamic_cast<DXImage*>(layer->contents()));
}

TEST_F(LayerDisplay, ConcurrentLayersDrawDuringTheCommit) {
  auto* context = new LV::Context;
  ASSERT_TRUE(context->connect_local());
  Ref<LVLayer> root = LVLayer::layer();
  std::vector<Ref<LVLayer>> layers;
  std::vector<Ref<PaintDelegate>> delegates;
  LVTransaction::begin();
  for (int i = 0; i < 4; ++i) {
    Ref<LVLayer> layer = LVLayer::layer();
    // Each layer has a delegate of its own, so drawings that overlap in time share no counter or
    // colour.
    Ref<PaintDelegate> delegate = MRMake<PaintDelegate>();
    layer->setBounds(DXRectMake(0, 0, 40, 40));
    layer->setDelegate(delegate.get());
    layer->setCanDrawConcurrently(true);
    layer->setNeedsDisplay();
    root->addSublayer(layer.get());
    layers.push_back(layer);
    delegates.push_back(delegate);
  }
  context->set_layer(root.get());
  commitAll();
  // The counts are read without a lock, which relies on the commit waiting for all the concurrent
  // drawing before it returns.
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(delegates[size_t(i)]->draws, 1);
    EXPECT_TRUE(storeOf(layers[size_t(i)].get()));
  }
  context->invalidate();
  context->unref();
}

TEST_F(LayerDisplay, InvalidatedContentsAndTheTimeBeingDrawnFor) {
  Ref<LVLayer> layer = LVLayer::layer();
  layer->setBounds(DXRectMake(0, 0, 40, 40));
  layer->display();
  LVBackingStore* store = storeOf(layer.get());
  ASSERT_TRUE(store);
  layer->invalidateContents();
  // A store is kept as the layer's contents and only marked volatile, so a later display can use
  // it again.
  EXPECT_TRUE(LVBackingStoreIsVolatile(store));
  EXPECT_EQ(storeOf(layer.get()), store);
  // Other contents are dropped.
  Ref<LVLayer> small = LVLayer::layer();
  small->setBounds(DXRectMake(0, 0, 4, 4));
  small->display();
  ASSERT_TRUE(small->contents());
  small->invalidateContents();
  EXPECT_EQ(small->contents(), nullptr);

  // Without a transaction the contents change waits for the main thread.
  if (LV::Transaction* t = LV::Transaction::get()) t->commit();
  // The small layer's earlier changes may have set this bit already; clearing it makes its later
  // return visible.
  LVLayerGetState(small.get())->change_mask &= ~kLVChangeContents;
  LVLayerSetContentsChangedInTransaction(small.get());
  // The mark must not appear at once: it is queued as a job and set only when the main queue is
  // drained.
  EXPECT_FALSE(LVLayerGetState(small.get())->change_mask & kLVChangeContents);
  EXPECT_TRUE(sys::main_queue_has_jobs());
  DrainMainQueue();
  EXPECT_TRUE(LVLayerGetState(small.get())->change_mask & kLVChangeContents);

  // The setter returns the previous value: 0 at first, then the 5 just stored, and the second call
  // puts 0 back.
  EXPECT_EQ(LVLayerSetTimeBeingDrawnFor(layer.get(), 5), 0);
  EXPECT_EQ(LVLayerSetTimeBeingDrawnFor(layer.get(), 0), 5);
  EXPECT_EQ(LVLayerGetLayerBeingDrawn(layer.get()).get(), layer.get());
}

}  // namespace
