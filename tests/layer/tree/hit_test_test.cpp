// Hit testing through frames, masks, hidden and transparent layers,
// double-sidedness and depth sorting.
#include <gtest/gtest.h>

#include <cmath>

#include "helvin/LVTransform3DFunctions.h"
#include "layer/transaction/transaction_class.h"
#include "layer/tree/layer.h"
#include "platform/runtime/autorelease_pool.h"
#include "platform/runtime/exception.h"
#include "tests/layer/layer_test_support.h"

namespace {

// A 100 x 100 root at the origin with two overlapping 40 x 40 sublayers,
// a at (10, 10) and b at (30, 30) (frames), and c at (90, 90) reaching
// outside the root.
class HitTest : public LayerTest {
 protected:
  void SetUp() override {
    LayerTest::SetUp();
    LVTransaction::begin();
    root->setFrame({{0, 0}, {100, 100}});
    for (LVLayer* l : {a.get(), b.get(), c.get()}) root->addSublayer(l);
    a->setFrame({{10, 10}, {40, 40}});
    b->setFrame({{30, 30}, {40, 40}});
    c->setFrame({{90, 90}, {40, 40}});
  }
  void TearDown() override {
    LVTransaction::commit();
    LayerTest::TearDown();
  }
  Ref<LVLayer> root = LVLayer::layer();
  Ref<LVLayer> a = LVLayer::layer();
  Ref<LVLayer> b = LVLayer::layer();
  Ref<LVLayer> c = LVLayer::layer();
};

TEST_F(HitTest, FrontMostInArrayOrderAndOutsideTheSuperlayer) {
  struct Case {
    DXPoint p;
    LVLayer* expected;
  } cases[] = {
      {{15, 15}, a.get()}, {{40, 40}, b.get()}, {{65, 65}, b.get()},
      {{5, 5}, root.get()}, {{120, 120}, c.get()}, {{200, 5}, nullptr},
  };
  for (const Case& k : cases) EXPECT_EQ(root->hitTest(k.p), k.expected) << k.p.x << "," << k.p.y;
  root->setMasksToBounds(true);
  EXPECT_EQ(root->hitTest({120, 120}), nullptr);
  EXPECT_TRUE(root->containsPoint({99, 99}));
  EXPECT_FALSE(root->containsPoint({101, 99}));
}

TEST_F(HitTest, HiddenAndTransparentLayersAreSkipped) {
  b->setOpacity(0);
  EXPECT_EQ(root->hitTest({40, 40}), a.get());
  root->setHidden(true);
  EXPECT_EQ(root->hitTest({40, 40}), nullptr);
}

TEST_F(HitTest, AMaskLimitsTheHits) {
  Ref<LVLayer> mask = LVLayer::layer();
  mask->setFrame({{0, 0}, {20, 20}});
  root->setMask(mask.get());
  EXPECT_EQ(root->hitTest({15, 15}), a.get());
  EXPECT_EQ(root->hitTest({40, 40}), nullptr);
}

TEST_F(HitTest, ALayerSeenFromBehindIsHitOnlyWhenDoubleSided) {
  a->setTransform(LVTransform3DMakeRotation(M_PI, 0, 1, 0));
  a->setDoubleSided(false);
  EXPECT_EQ(root->hitTest({15, 15}), root.get());
  a->setDoubleSided(true);
  EXPECT_EQ(root->hitTest({15, 15}), a.get());
}

TEST_F(HitTest, SortedSublayersPickTheNearestUnderPerspective) {
  LVTransform3D perspective = LVTransform3DIdentity;
  perspective.m34 = -1.0 / 500;
  root->setSublayerTransform(perspective);
  root->setSortsSublayers(true);
  // Flat depths tie: the later one wins.
  EXPECT_EQ(root->hitTest({40, 40}), b.get());
  // a brought nearer to the viewer wins.
  a->setZPosition(50);
  EXPECT_EQ(root->hitTest({40, 40}), a.get());
}

TEST_F(HitTest, ACopyAtATimeCannotBeHitTested) {
  // Without animations the copy at a time is the layer itself; a made-up
  // copy flag stands for one.
  Ref<LVLayer> copy = LVLayer::layer();
  LVLayerSetFlags(copy.get(), kLVLayerFlagCopyMask);
  EXPECT_THROW(copy->hitTest({1, 1}), MRException);
  LVLayerClearFlags(copy.get(), kLVLayerFlagCopyMask);
}

}  // namespace
