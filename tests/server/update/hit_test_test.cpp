// Hit testing and point mapping on the prepared node tree: half-open
// bounds, rounded clipping, drawn parts only, front-most first, masks,
// points through 3D transforms, and mapping between nodes.

#include <gtest/gtest.h>

#include <cmath>

#include "helvin/LVRenderContext.h"
#include "helvin/LVTransform3DFunctions.h"
#include "server/update/hit_test.h"
#include "tests/server/update/update_test_support.h"

namespace {

using namespace update_test;

void *hit(Tree &tree, double x, double y, uint32_t flags = 0) {
  return LVRenderContextHitTest(reinterpret_cast<LVRenderContextRef>(tree.context.get()), x, y, flags);
}

TEST(HitTest, BoundsAreHalfOpenAndTheFrontMostSublayerWins) {
  Tree tree;
  tree.commit(2, {DXRectMake(10, 10, 40, 40), 0xFF0000FF, {}, nullptr});
  tree.commit(3, {DXRectMake(30, 30, 40, 40), 0x0000FFFF, {}, nullptr});
  tree.commit(1, {DXRectMake(0, 0, 100, 100), 0xFFFFFFFF, {2, 3}, nullptr});
  tree.set_root(1);
  Frame frame(tree.context.get());
  EXPECT_EQ(hit(tree, 40, 40), tree.layer(3));  // in both: the later sublayer is in front
  EXPECT_EQ(hit(tree, 15, 15), tree.layer(2));
  EXPECT_EQ(hit(tree, 50, 20), tree.layer(1));  // the right edge of 2 is outside it
  EXPECT_EQ(hit(tree, 99.9, 0), tree.layer(1));
  EXPECT_EQ(hit(tree, 100, 50), nullptr);
}

TEST(HitTest, RoundedClippingMissesItsCornersAndTheSublayersThere) {
  Tree tree;
  tree.commit(2, {DXRectMake(-10, -10, 60, 60), 0xFF0000FF, {}, nullptr});
  tree.commit(1, {DXRectMake(0, 0, 40, 40), 0, {2}, [](Layer *l) {
                    l->set_masks_to_bounds(true);
                    l->set_corner_radius(12);
                  }});
  tree.set_root(1);
  Frame frame(tree.context.get());
  EXPECT_EQ(hit(tree, 0.5, 0.5), nullptr);
  EXPECT_EQ(hit(tree, 20, 20), tree.layer(2));
  EXPECT_EQ(hit(tree, 20, 0.5), tree.layer(2));
}

TEST(HitTest, OnlyDrawnPartsCountWithTheirFlag) {
  Tree tree;
  tree.commit(1, {DXRectMake(0, 0, 40, 40), 0, {}, [](Layer *l) {
                    l->set_border_width(4);
                    l->set_border_color(0x000000FF);
                  }});
  tree.set_root(1);
  Frame frame(tree.context.get());
  EXPECT_EQ(hit(tree, 20, 20), tree.layer(1));
  EXPECT_EQ(hit(tree, 20, 20, kHitTestDrawnParts), nullptr);
  EXPECT_EQ(hit(tree, 2, 20, kHitTestDrawnParts), tree.layer(1));
}

TEST(HitTest, HiddenLayersHaveNoNodeToHit) {
  Tree tree;
  tree.commit(2, {DXRectMake(10, 10, 20, 20), 0xFF0000FF, {}, [](Layer *l) { l->set_hidden(true); }});
  tree.commit(1, {DXRectMake(0, 0, 100, 100), 0xFFFFFFFF, {2}, nullptr});
  tree.set_root(1);
  Frame frame(tree.context.get());
  // Pass two dropped the hidden layer's node: the tree as drawn has none.
  EXPECT_EQ(hit(tree, 15, 15), tree.layer(1));
  EXPECT_EQ(hit(tree, 15, 15, kHitTestHidden), tree.layer(1));
}

TEST(HitTest, PointsAreMappedThroughThreeDTransforms) {
  Tree tree;
  // Turned 60 degrees about its vertical centre line: it shows half as
  // wide, from x = 25 to 75.
  LVTransform3D t = LVTransform3DMakeRotation(M_PI / 3, 0, 1, 0);
  tree.commit(2, {DXRectMake(0, 0, 100, 100), 0xFF0000FF, {}, [&](Layer *l) {
                    l->set_transform(transform_vector(t).get());
                  }});
  tree.commit(1, {DXRectMake(0, 0, 200, 200), 0xFFFFFFFF, {2}, nullptr});
  tree.set_root(1);
  Frame frame(tree.context.get());
  EXPECT_EQ(hit(tree, 30, 50), tree.layer(2));
  EXPECT_EQ(hit(tree, 74, 50), tree.layer(2));
  EXPECT_EQ(hit(tree, 20, 50), tree.layer(1));
  EXPECT_EQ(hit(tree, 80, 50), tree.layer(1));
}

TEST(HitTest, MappingBetweenNodesRoundTrips) {
  Tree tree;
  LVTransform3D t = LVTransform3DMakeRotation(0.3, 0, 0, 1);
  tree.commit(3, {DXRectMake(5, 7, 10, 10), 0x00FF00FF, {}, nullptr});
  tree.commit(2, {DXRectMake(20, 30, 50, 50), 0xFF0000FF, {3}, [&](Layer *l) {
                    l->set_transform(transform_vector(t).get());
                  }});
  tree.commit(1, {DXRectMake(0, 0, 200, 200), 0xFFFFFFFF, {2}, nullptr});
  tree.set_root(1);
  Frame frame(tree.context.get());
  LayerNode *root = frame.root();
  LayerNode *mid = children(root).at(0);
  LayerNode *leaf = children(mid).at(0);
  DXPoint p[2] = {{1, 2}, {8, 3}};
  MapPoints m{2, p};
  m.map(leaf, leaf);
  EXPECT_EQ(p[0].x, 1);
  m.map(leaf, mid);
  EXPECT_NEAR(p[0].x, 6, 1e-9);  // the leaf sits at (5, 7) in the middle layer
  EXPECT_NEAR(p[0].y, 9, 1e-9);
  m.map(mid, root);
  m.map(root, leaf);
  EXPECT_NEAR(p[0].x, 1, 1e-9);
  EXPECT_NEAR(p[0].y, 2, 1e-9);
  EXPECT_NEAR(p[1].x, 8, 1e-9);
  EXPECT_NEAR(p[1].y, 3, 1e-9);
}

}  // namespace
