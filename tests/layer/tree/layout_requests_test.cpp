/*
 * Checks how a layer tree gathers layout requests, runs them, shares out a resize, works out a
 * preferred size and passes scrolling requests upward. The small classes at the top play managers,
 * delegates and a scrolling layer; their free functions are bound to selectors in the
 * MR_DEFINE_CLASS blocks, so the tree reaches them by message and not by C++ call. Layout
 * callbacks append to one shared list, which the fixture empties before each test, and the tests
 * read call order and call counts from it. Requests are remembered per transaction, so a test that
 * needs a fresh request first settles the tree or commits.
 */
#include "layer/tree/layout_requests.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "layer/tree/layer.h"
#include "layer/tree/layer_marking.h"
#include "layer/transaction/transaction.h"
#include "platform/dizuzi/geometry.h"
#include "platform/runtime/message.h"
#include "tests/layer/layer_test_support.h"

namespace {

// What the layout callbacks saw, in order.
std::vector<LVLayer*>& laidOut() {
  static std::vector<LVLayer*> layers;
  return layers;
}

// Answers all three manager messages and counts two of them, so a test can tell an invalidation
// from a layout.
class CountingManager : public MRObject {
  MR_DECLARE_CLASS(CountingManager, MRObject)

 public:
  int invalidations = 0;
  int layouts = 0;
  DXSize preferred{30, 40};
};

// A manager that neither invalidates nor lays out.
class SizingManager : public MRObject {
  MR_DECLARE_CLASS(SizingManager, MRObject)
};

class LayoutDelegate : public MRObject {
  MR_DECLARE_CLASS(LayoutDelegate, MRObject)

 public:
  // Asked for layout while laying out this layer, once.
  LVLayer* chained = nullptr;
};

// Answers only the selector with the leading underscore, so a layout that reaches it proves that
// this second spelling is tried too.
class PrivateLayoutDelegate : public MRObject {
  MR_DECLARE_CLASS(PrivateLayoutDelegate, MRObject)
};

// Stands in for a scroll layer: answers the scrolling requests.
class ScrollCatcher : public LVLayer {
  MR_DECLARE_CLASS(ScrollCatcher, LVLayer)

 public:
  // Hands its own class record to the base, so that messages are looked up among the methods
  // registered for ScrollCatcher and not only among those of LVLayer.
  ScrollCatcher() : LVLayer(ScrollCatcher::classRecord()) {}
  std::vector<DXRect> rects;
  std::vector<DXPoint> points;
  std::vector<MRObject*> from;
};

void managerInvalidate(MRObject* self, MRSelector, MRObject*) { ++static_cast<CountingManager*>(self)->invalidations; }
void managerLayout(MRObject* self, MRSelector, MRObject* layer) {
  ++static_cast<CountingManager*>(self)->layouts;
  // Goes into the same list as the delegates' layouts, so a test that mixes both must reckon with
  // a running total.
  laidOut().push_back(static_cast<LVLayer*>(layer));
}
DXSize managerPreferred(MRObject* self, MRSelector, MRObject*) { return static_cast<CountingManager*>(self)->preferred; }
DXSize sizingPreferred(MRObject*, MRSelector, MRObject*) { return DXSize{5.5, 7}; }

void delegateLayout(MRObject* self, MRSelector, MRObject* layer) {
  laidOut().push_back(static_cast<LVLayer*>(layer));
  auto* d = static_cast<LayoutDelegate*>(self);
  if (LVLayer* next = d->chained) {
    // Cleared before the request is made, so a later layout through this delegate asks for nothing
    // more and the chain ends after one extra round.
    d->chained = nullptr;
    next->setNeedsLayout();
  }
}
void privateDelegateLayout(MRObject*, MRSelector, MRObject* layer) { laidOut().push_back(static_cast<LVLayer*>(layer)); }

void catchRect(MRObject* self, MRSelector, DXRect rect, MRObject* layer) {
  static_cast<ScrollCatcher*>(self)->rects.push_back(rect);
  // Both catch functions append here, so one rect request followed by one point request leaves two
  // senders, in call order.
  static_cast<ScrollCatcher*>(self)->from.push_back(layer);
}
void catchPoint(MRObject* self, MRSelector, DXPoint point, MRObject* layer) {
  static_cast<ScrollCatcher*>(self)->points.push_back(point);
  static_cast<ScrollCatcher*>(self)->from.push_back(layer);
}
// A fixed answer whose height of 4 differs from the leaf's own height of 8, which shows who
// answered.
DXRect catchVisible(MRObject*, MRSelector, MRObject*) { return DXRect{{1, 2}, {3, 4}}; }

}  // namespace

MR_DEFINE_CLASS(CountingManager, MRObject, [](MRClass* cls) {
  cls->addMethod(MR_SELECTOR("invalidateLayoutOfLayer:"), &managerInvalidate);
  cls->addMethod(MR_SELECTOR("layoutSublayersOfLayer:"), &managerLayout);
  cls->addMethod(MR_SELECTOR("preferredSizeOfLayer:"), &managerPreferred);
})
MR_DEFINE_CLASS(SizingManager, MRObject, [](MRClass* cls) {
  // With no layout method registered, a layer that has this manager must look further for someone
  // to lay it out.
  cls->addMethod(MR_SELECTOR("preferredSizeOfLayer:"), &sizingPreferred);
})
MR_DEFINE_CLASS(LayoutDelegate, MRObject, [](MRClass* cls) {
  cls->addMethod(MR_SELECTOR("layoutSublayersOfLayer:"), &delegateLayout);
})
MR_DEFINE_CLASS(PrivateLayoutDelegate, MRObject, [](MRClass* cls) {
  cls->addMethod(MR_SELECTOR("_layoutSublayersOfLayer:"), &privateDelegateLayout);
})
MR_DEFINE_CLASS(ScrollCatcher, LVLayer, [](MRClass* cls) {
  cls->addMethod(MR_SELECTOR("_scrollRect:fromLayer:"), &catchRect);
  cls->addMethod(MR_SELECTOR("_scrollPoint:fromLayer:"), &catchPoint);
  cls->addMethod(MR_SELECTOR("_visibleRectOfLayer:"), &catchVisible);
})

namespace {

class LayoutRequests : public LayerTest {
 protected:
  void SetUp() override {
    LayerTest::SetUp();
    // The list is a function static and outlives a test, so entries of the test before would
    // otherwise spoil the counts.
    laidOut().clear();
  }
  static uint64_t word(LVLayer* layer) {
    LV::Transaction* t = LV::Transaction::ensure();
    // The lock is held while the word is read through the returned location; the caller gets a
    // copy of the bits, not a live view.
    LV::TransactionLock lock(t);
    return *LVLayerTransactionFlagsLocation(layer, t);
  }
  // Runs what the tree asked for and commits, so that the next requests
  // start from a tree without pending layout.
  static void settle(LVLayer* root) {
    MRSend<void>(root, MR_SELECTOR("layoutIfNeeded"));
    // The layout pass may leave no transaction open, hence the null check.
    if (LV::Transaction* t = LV::Transaction::get()) t->commit();
  }
  // The methods return a signed char as their truth value, and MRSend has to be given that same
  // return type.
  static bool needsLayout(LVLayer* layer) { return MRSend<signed char>(layer, MR_SELECTOR("needsLayout")) != 0; }
};

TEST_F(LayoutRequests, RequestMarksAncestorsOnceAndInvalidatesOnEachNewRequest) {
  Ref<LVLayer> root = LVLayer::layer(), middle = LVLayer::layer(), leaf = LVLayer::layer();
  root->addSublayer(middle.get());
  middle->addSublayer(leaf.get());
  Ref<CountingManager> leafManager = MRMake<CountingManager>(), rootManager = MRMake<CountingManager>();
  leaf->setLayoutManager(leafManager.get());
  root->setLayoutManager(rootManager.get());
  settle(root.get());
  // Building the tree and setting the managers may already have invalidated them, so counting
  // starts from zero here.
  rootManager->invalidations = leafManager->invalidations = 0;

  leaf->setNeedsLayout();
  EXPECT_TRUE(needsLayout(leaf.get()));
  // Only the layer that asked needs layout itself; its ancestors carry a separate bit saying that
  // something below them does.
  EXPECT_FALSE(needsLayout(middle.get()));
  EXPECT_TRUE(word(middle.get()) & kLVWordLayoutBelow);
  EXPECT_TRUE(word(root.get()) & kLVWordLayoutBelow);
  EXPECT_EQ(leafManager->invalidations, 1);
  // The root's manager is told as well, although the request was made two levels further down.
  EXPECT_EQ(rootManager->invalidations, 1);

  leaf->setNeedsLayout();  // already asked in this transaction: nothing
  EXPECT_EQ(leafManager->invalidations, 1);
  // A sibling's request stops at the first ancestor already marked.
  Ref<LVLayer> sibling = LVLayer::layer();
  middle->addSublayer(sibling.get());
  sibling->setNeedsLayout();
  EXPECT_EQ(rootManager->invalidations, 1);

  // A new transaction: told again.
  settle(root.get());
  leaf->setNeedsLayout();
  // The counter was not reset after the first request, so 2 means one call for each of the two
  // transactions.
  EXPECT_EQ(leafManager->invalidations, 2);
}

TEST_F(LayoutRequests, RequestWithoutManagerClearsTheSizeRequisition) {
  Ref<LVLayer> layer = LVLayer::layer();
  layer->setSizeRequisition(DXSize{12, 34});
  // Closes the transaction used for the setup, so the request that follows is a new one and is not
  // dropped as a repeat.
  LV::Transaction::get()->commit();
  layer->setNeedsLayout();
  EXPECT_EQ(layer->sizeRequisition().width, 0);
  EXPECT_EQ(layer->sizeRequisition().height, 0);
}

TEST_F(LayoutRequests, CopiesIgnoreRequests) {
  Ref<LVLayer> layer = LVLayer::layer();
  // The flag turns an ordinary layer into a copy as far as the tree code can tell, without
  // building a real one.
  LVLayerSetFlags(layer.get(), kLVLayerFlagPresentation);
  layer->setNeedsLayout();
  MRSend<void>(layer.get(), MR_SELECTOR("layoutIfNeeded"));
  EXPECT_FALSE(needsLayout(layer.get()));
  LVLayerClearFlags(layer.get(), kLVLayerFlagPresentation);
}

TEST_F(LayoutRequests, LayoutIfNeededLaysOutFromTheTopEachBeforeItsDescendants) {
  Ref<LVLayer> root = LVLayer::layer(), a = LVLayer::layer(), b = LVLayer::layer(), inner = LVLayer::layer();
  root->addSublayer(a.get());
  root->addSublayer(b.get());
  a->addSublayer(inner.get());
  Ref<LayoutDelegate> delegate = MRMake<LayoutDelegate>();
  // One delegate serves all four layers, so their layouts land in one list in the order they
  // happened.
  for (LVLayer* l : {root.get(), a.get(), b.get(), inner.get()}) l->setDelegate(delegate.get());
  settle(root.get());
  // Settling may itself have laid out layers through the delegate; those entries must not count.
  laidOut().clear();

  inner->setNeedsLayout();
  a->setNeedsLayout();
  b->setNeedsLayout();
  // Asked on a leaf, the pass starts at the highest marked ancestor.
  MRSend<void>(inner.get(), MR_SELECTOR("layoutIfNeeded"));
  // Three and not four: the root was only marked as having requests below it, so it is passed
  // through without being laid out.
  ASSERT_EQ(laidOut().size(), 3u);
  EXPECT_EQ(laidOut()[0], b.get());  // later siblings first
  EXPECT_EQ(laidOut()[1], a.get());
  EXPECT_EQ(laidOut()[2], inner.get());
  // No requests are left; the top of the pass is no longer in a pass,
  // while the layers laid out stay marked for the transaction.
  for (LVLayer* l : {root.get(), a.get(), b.get(), inner.get()}) {
    EXPECT_EQ(word(l) & (kLVWordLayout | kLVWordLayoutBelow), 0u);
  }
  // The root is where the pass began, and its mark is removed when the pass ends.
  EXPECT_EQ(word(root.get()) & kLVWordLaidOut, 0u);
  EXPECT_TRUE(MRSend<signed char>(a.get(), MR_SELECTOR("layoutIsActive")));

  // A layout that asks for more layout gets a further iteration.
  laidOut().clear();
  // The first round lays out `a`, whose callback then asks for `inner`; the second round lays out
  // `inner`, giving two entries. No commit lies between this and the pass above, so layers already
  // laid out in a transaction can be asked for again.
  delegate->chained = inner.get();
  a->setNeedsLayout();
  MRSend<void>(root.get(), MR_SELECTOR("layoutIfNeeded"));
  ASSERT_EQ(laidOut().size(), 2u);
  EXPECT_EQ(laidOut()[0], a.get());
  EXPECT_EQ(laidOut()[1], inner.get());
  EXPECT_FALSE(needsLayout(inner.get()));
}

TEST_F(LayoutRequests, OwnLayoutIsChosenManagerThenDelegateThenAction) {
  Ref<LVLayer> layer = LVLayer::layer();
  Ref<CountingManager> manager = MRMake<CountingManager>();
  Ref<LayoutDelegate> delegate = MRMake<LayoutDelegate>();
  layer->setLayoutManager(manager.get());
  layer->setDelegate(delegate.get());
  MRSend<void>(layer.get(), MR_SELECTOR("layoutSublayers"));
  EXPECT_EQ(manager->layouts, 1);
  // Had the delegate been called as well, the list would hold two entries.
  EXPECT_EQ(laidOut().size(), 1u);

  layer->setLayoutManager(MRMake<SizingManager>().get());  // does not lay out
  MRSend<void>(layer.get(), MR_SELECTOR("layoutSublayers"));
  // The list keeps growing through this test: entry 1 came from the manager, entry 2 from the
  // delegate, and entry 3 will come from the underscored selector.
  EXPECT_EQ(laidOut().size(), 2u);

  Ref<PrivateLayoutDelegate> privateDelegate = MRMake<PrivateLayoutDelegate>();
  layer->setDelegate(privateDelegate.get());
  MRSend<void>(layer.get(), MR_SELECTOR("layoutSublayers"));
  EXPECT_EQ(laidOut().size(), 3u);
  layer->setDelegate(nullptr);

  // This layer has neither manager nor delegate, so the layout falls through to the action lookup,
  // which records the key.
  Ref<ActionLayer> acting = MRMake<ActionLayer>();
  MRSend<void>(acting.get(), MR_SELECTOR("layoutSublayers"));
  ASSERT_FALSE(acting->action->keys.empty());
  EXPECT_EQ(acting->action->keys.back(), "onLayout");
}

TEST_F(LayoutRequests, AutoresizingSharesTheChangeBetweenFlexibleParts) {
  EXPECT_EQ(LVLayerAutoresizingShare(0), 0);
  // Bits 1, 2 and 4 stand for the minimum margin, the size and the maximum margin. When a margin
  // and the size are both flexible, the margin takes two thirds and the size the remaining third;
  // two margins take half each, and all three parts a third each.
  EXPECT_EQ(LVLayerAutoresizingShare(3), 2.0 / 3.0);
  EXPECT_EQ(LVLayerAutoresizingShare(5), 0.5);
  EXPECT_EQ(LVLayerAutoresizingShare(7), 1.0 / 3.0);

  // The superlayer grows from 100 to 130, so 30 is shared on each axis. Mask 2 | 4 gives 20 to the
  // right margin and 10 to the width, 50 + 10 = 60. Mask 1 | 4 moves the origin by 15, to 25. Bits
  // 8, 16 and 32 do the same for y: 8 | 16 gives 10 + 20 = 30 for the origin and 20 + 10 = 30 for
  // the height.
  struct Case {
    unsigned mask;
    DXRect expected;
  } cases[] = {
      {0, {{10, 10}, {50, 20}}},
      {2, {{10, 10}, {80, 20}}},                 // width takes everything
      {2 | 4, {{10, 10}, {60, 20}}},             // margin 20, width 10
      {1, {{40, 10}, {50, 20}}},                 // minimum margin only
      {1 | 4, {{25, 10}, {50, 20}}},             // both margins half
      {1 | 2 | 4, {{20, 10}, {60, 20}}},         // a third each
      {8 | 16, {{10, 30}, {50, 30}}},            // y: margin 20, height 10
      {32, {{10, 10}, {50, 20}}},                // y: max margin only
  };
  for (const Case& c : cases) {
    Ref<LVLayer> super = LVLayer::layer(), layer = LVLayer::layer();
    // Set before the layer is added, so the step from 100 to 130 is the only resize that reaches
    // it.
    super->setBounds(DXRect{{0, 0}, {100, 100}});
    super->addSublayer(layer.get());
    layer->setFrame(DXRect{{10, 10}, {50, 20}});
    layer->setAutoresizingMask(c.mask);
    super->setBounds(DXRect{{0, 0}, {130, 130}});
    const DXRect f = layer->frame();
    EXPECT_EQ(f.origin.x, c.expected.origin.x) << c.mask;
    EXPECT_EQ(f.origin.y, c.expected.origin.y) << c.mask;
    EXPECT_EQ(f.size.width, c.expected.size.width) << c.mask;
    EXPECT_EQ(f.size.height, c.expected.size.height) << c.mask;
  }
}

TEST_F(LayoutRequests, ResizingReachesEverySublayerAndTheMask) {
  Ref<LVLayer> super = LVLayer::layer(), a = LVLayer::layer(), b = LVLayer::layer(), mask = LVLayer::layer();
  super->setBounds(DXRect{{0, 0}, {100, 100}});
  super->addSublayer(a.get());
  super->addSublayer(b.get());
  super->setMask(mask.get());
  for (LVLayer* l : {a.get(), b.get(), mask.get()}) {
    l->setFrame(DXRect{{0, 0}, {100, 100}});
    // Width and height are flexible and no margin is, so the sizes take the whole change: 100 + 50
    // = 150 and 100 + 20 = 120.
    l->setAutoresizingMask(2 | 16);
  }
  super->setBounds(DXRect{{0, 0}, {150, 120}});
  for (LVLayer* l : {a.get(), b.get(), mask.get()}) {
    EXPECT_EQ(l->bounds().size.width, 150);
    EXPECT_EQ(l->bounds().size.height, 120);
  }
}

TEST_F(LayoutRequests, PreferredFrameSize) {
  Ref<LVLayer> layer = LVLayer::layer();
  layer->setBounds(DXRect{{0, 0}, {10.2, 20}});
  DXSize s = MRSend<DXSize>(layer.get(), MR_SELECTOR("preferredFrameSize"));
  // Without a manager the size comes from the bounds, with fractions rounded up: 10.2 becomes 11
  // and 20 stays.
  EXPECT_EQ(s.width, 11);
  EXPECT_EQ(s.height, 20);

  layer->setLayoutManager(MRMake<SizingManager>().get());
  // The manager's 5.5 by 7 now replaces the bounds and is scaled: 5.5 * 2 = 11 and 7 * 3 = 21.
  // Rounding before scaling would give 12 for the width.
  layer->setAffineTransform(DXAffineTransformMakeScale(2, 3));
  s = MRSend<DXSize>(layer.get(), MR_SELECTOR("preferredFrameSize"));
  EXPECT_EQ(s.width, 11);
  EXPECT_EQ(s.height, 21);
}

TEST_F(LayoutRequests, ScrollingRequestsPassUpToAScrollLayer) {
  Ref<LVLayer> root = LVLayer::layer(), leaf = LVLayer::layer();
  root->addSublayer(leaf.get());
  leaf->setBounds(DXRect{{0, 0}, {7, 8}});
  // Nothing above answers: nothing happens, and the visible part is the
  // layer's own bounds.
  MRSend<void>(leaf.get(), MR_SELECTOR("scrollRectToVisible:"), DXRect{{1, 1}, {2, 2}});
  MRSend<void>(leaf.get(), MR_SELECTOR("scrollPoint:"), DXPoint{3, 4});
  const DXRect visible = MRSend<DXRect>(leaf.get(), MR_SELECTOR("visibleRect"));
  EXPECT_EQ(visible.size.width, 7);
  EXPECT_EQ(visible.size.height, 8);

  Ref<ScrollCatcher> scroller = MRMake<ScrollCatcher>();
  Ref<LVLayer> middle = LVLayer::layer();
  scroller->addSublayer(middle.get());
  // Takes the leaf out of its first tree; there are now two levels between it and the layer that
  // answers, so the requests must climb past `middle`.
  middle->addSublayer(leaf.get());
  MRSend<void>(leaf.get(), MR_SELECTOR("scrollRectToVisible:"), DXRect{{1, 1}, {2, 2}});
  MRSend<void>(leaf.get(), MR_SELECTOR("scrollPoint:"), DXPoint{3, 4});
  ASSERT_EQ(scroller->rects.size(), 1u);
  EXPECT_EQ(scroller->rects[0].size.width, 2);
  ASSERT_EQ(scroller->points.size(), 1u);
  EXPECT_EQ(scroller->points[0].y, 4);
  ASSERT_EQ(scroller->from.size(), 2u);
  // The sender stays the layer first asked, not the last one the request passed through.
  EXPECT_EQ(scroller->from[0], leaf.get());
  EXPECT_EQ(scroller->from[1], leaf.get());
  EXPECT_EQ(MRSend<DXRect>(leaf.get(), MR_SELECTOR("visibleRect")).size.height, 4);
}

}  // namespace
