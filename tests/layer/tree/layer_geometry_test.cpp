// Frames, frame transforms and conversions between layers.

#include <cmath>

#include <gtest/gtest.h>

#include "helvin/LVTransform3DFunctions.h"
#include "layer/tree/layer.h"
#include "layer/tree/layer_geometry.h"
#include "layer/transaction/transaction.h"
#include "tests/layer/layer_test_support.h"

namespace {

using LayerGeometryTest = LayerTest;

// Compares with a small tolerance, since frames are computed from position, anchor and transform
// and may be off by rounding.
void expectRect(DXRect r, double x, double y, double w, double h) {
  EXPECT_NEAR(r.origin.x, x, 1e-9);
  EXPECT_NEAR(r.origin.y, y, 1e-9);
  EXPECT_NEAR(r.size.width, w, 1e-9);
  EXPECT_NEAR(r.size.height, h, 1e-9);
}

// The frame is derived: origin = position - anchor * size. With the anchor at 0.5 the first one is
// 50 - 50 = 0 and 25 - 25 = 0. Setting a frame solves for the position, 10 + 0.5 * 20 = 20. Moving
// the anchor to 0 leaves the position alone, so the frame's origin jumps to 20.
TEST_F(LayerGeometryTest, FrameFromPositionBoundsAndAnchor) {
  Ref<LVLayer> layer = LVLayer::layer();
  layer->setBounds(DXRect{{0, 0}, {100, 50}});
  layer->setPosition(DXPoint{50, 25});
  expectRect(layer->frame(), 0, 0, 100, 50);
  layer->setFrame(DXRect{{10, 10}, {20, 20}});
  EXPECT_EQ(layer->position().x, 20.0);
  EXPECT_EQ(layer->position().y, 20.0);
  expectRect(layer->bounds(), 0, 0, 20, 20);
  layer->setAnchorPoint(DXPoint{0, 0});
  expectRect(layer->frame(), 20, 20, 20, 20);
}

// A negative size is turned into a positive one with the origin moved: x 10 with width -4 becomes
// x 6 with width 4, and y 0 with height -5 becomes y -5 with height 5.
TEST_F(LayerGeometryTest, NegativeSizesAreStandardised) {
  Ref<LVLayer> layer = LVLayer::layer();
  layer->setFrame(DXRect{{10, 0}, {-4, 6}});
  expectRect(layer->frame(), 6, 0, 4, 6);
  layer->setBounds(DXRect{{0, 0}, {5, -5}});
  expectRect(layer->bounds(), 0, -5, 5, 5);
}

// Under a quarter turn width and height change places, so a frame of 40 x 20 has to be stored as
// bounds of 20 x 40 to read back the same.
TEST_F(LayerGeometryTest, SetFrameUnderARotation) {
  Ref<LVLayer> layer = LVLayer::layer();
  layer->setTransform(LVTransform3DMakeRotation(M_PI / 2, 0, 0, 1));
  layer->setFrame(DXRect{{0, 0}, {40, 20}});
  EXPECT_NEAR(layer->bounds().size.width, 20, 1e-9);
  EXPECT_NEAR(layer->bounds().size.height, 40, 1e-9);
  expectRect(layer->frame(), 0, 0, 40, 20);
}

TEST_F(LayerGeometryTest, AffineTransformOfAPerspectiveIsTheIdentity) {
  Ref<LVLayer> layer = LVLayer::layer();
  DXAffineTransform m = layer->affineTransform();
  EXPECT_EQ(m.a, 1.0);
  layer->setAffineTransform(DXAffineTransform{2, 0, 0, 3, 4, 5});
  m = layer->affineTransform();
  EXPECT_EQ(m.d, 3.0);
  EXPECT_EQ(m.tx, 4.0);
  LVTransform3D p = LVTransform3DIdentity;
  // m34 is the perspective term and has no place in a 2D affine transform, so the getter answers
  // with the identity.
  p.m34 = -1.0 / 500;
  layer->setTransform(p);
  m = layer->affineTransform();
  EXPECT_EQ(m.a, 1.0);
  EXPECT_EQ(m.d, 1.0);
  EXPECT_EQ(m.tx, 0.0);
}

// The tree mixes a quarter turn, a flipped geometry and a bounds origin other than zero, so a step
// left out or applied in the wrong order on either way would show.
TEST_F(LayerGeometryTest, PointConversionsAreInverseInAffineTrees) {
  Ref<LVLayer> root = LVLayer::layer(), a = LVLayer::layer(), b = LVLayer::layer();
  root->addSublayer(a.get());
  root->addSublayer(b.get());
  a->setFrame(DXRect{{10, 20}, {100, 100}});
  a->setAffineTransform(DXAffineTransform{0, 1, -1, 0, 0, 0});
  b->setFrame(DXRect{{-5, 7}, {30, 40}});
  b->setGeometryFlipped(true);
  b->setBounds(DXRect{{3, 4}, {30, 40}});
  DXPoint p{12.5, -3};
  DXPoint q = a->convertPoint_toLayer(p, b.get());
  DXPoint back = a->convertPoint_fromLayer(q, b.get());
  EXPECT_NEAR(back.x, p.x, 1e-9);
  EXPECT_NEAR(back.y, p.y, 1e-9);
  // Going by way of the root must agree with the direct conversion between the two siblings.
  DXPoint viaRoot = b->convertPoint_fromLayer(a->convertPoint_toLayer(p, root.get()), root.get());
  EXPECT_NEAR(viaRoot.x, q.x, 1e-9);
  EXPECT_NEAR(viaRoot.y, q.y, 1e-9);
  DXRect r = root->convertRect_fromLayer(DXRect{{0, 0}, {30, 40}}, b.get());
  EXPECT_NEAR(r.size.width, 30, 1e-9);
  EXPECT_NEAR(r.size.height, 40, 1e-9);
}

TEST_F(LayerGeometryTest, SublayerFrameTransformIncludesTheSuperlayersPerspective) {
  Ref<LVLayer> parent = LVLayer::layer(), child = LVLayer::layer();
  parent->addSublayer(child.get());
  parent->setBounds(DXRect{{0, 0}, {200, 200}});
  LVTransform3D p = LVTransform3DIdentity;
  // The viewer is 500 away, so a child at z 100 is enlarged by 500 / (500 - 100) = 1.25 around the
  // parent's anchor at (100, 100). Its corner at 0 lands at 100 - 100 * 1.25 = -25, which is why
  // both coordinates are negative below.
  p.m34 = -1.0 / 500;
  parent->setSublayerTransform(p);
  child->setFrame(DXRect{{0, 0}, {50, 50}});
  child->setZPosition(100);
  LV::Transaction* t = LV::Transaction::ensure();
  LVTransform3D m;
  // The frame transform is read for a given transaction, and both reads are made under its lock.
  // The last argument decides whether the superlayer's part is left out.
  t->lock();
  LVLayerFrameTransform(child.get(), t, &m, false);
  LVTransform3D skipped;
  LVLayerFrameTransform(child.get(), t, &skipped, true);
  t->unlock();
  EXPECT_NE(m.m34, 0.0);
  EXPECT_EQ(skipped.m34, 0.0);
  // The child's corner, pushed toward the viewer, projects away from the
  // parent's anchor.
  DXPoint corner = child->convertPoint_toLayer(DXPoint{0, 0}, parent.get());
  EXPECT_LT(corner.x, 0);
  EXPECT_LT(corner.y, 0);
  DXPoint back = child->convertPoint_fromLayer(corner, parent.get());
  // The way back divides by the perspective, hence the wider tolerance.
  EXPECT_NEAR(back.x, 0, 1e-6);
  EXPECT_NEAR(back.y, 0, 1e-6);
}

TEST_F(LayerGeometryTest, NilLayerIsTheSpaceAroundTheRoot) {
  Ref<LVLayer> root = LVLayer::layer(), child = LVLayer::layer();
  root->addSublayer(child.get());
  root->setFrame(DXRect{{100, 200}, {50, 50}});
  child->setFrame(DXRect{{5, 6}, {10, 10}});
  // Offsets add up through the tree: 1 + 5 + 100 = 106 and 1 + 6 + 200 = 207.
  DXPoint p = child->convertPoint_toLayer(DXPoint{1, 1}, nullptr);
  EXPECT_NEAR(p.x, 106, 1e-9);
  EXPECT_NEAR(p.y, 207, 1e-9);
  DXPoint q = child->convertPoint_fromLayer(DXPoint{106, 207}, nullptr);
  EXPECT_NEAR(q.x, 1, 1e-9);
  EXPECT_NEAR(q.y, 1, 1e-9);
  // Covers only the step from the child to its superlayer, so the root's 100 and 200 do not
  // appear.
  DXAffineTransform m = LVLayerFrameAffineTransform(child.get());
  EXPECT_EQ(m.tx, 5.0);
  EXPECT_EQ(m.ty, 6.0);
}

// With default timing the conversion is the identity, also between layers that share no tree and
// for a null layer.
TEST_F(LayerGeometryTest, TimesMapUnchangedWithoutLayerTimings) {
  Ref<LVLayer> a = LVLayer::layer(), b = LVLayer::layer();
  EXPECT_EQ(a->convertTime_toLayer(3.5, b.get()), 3.5);
  EXPECT_EQ(a->convertTime_fromLayer(2.0, nullptr), 2.0);
}

}  // namespace
