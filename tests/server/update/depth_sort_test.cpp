// Depth sorting of 3D sublayers: flat lists keep their order, nearer
// layers move to the front, crossing layers are cut and their pieces
// alternate, layers behind the viewer leave, and a sort of many crossing
// layers stops cutting at its limit.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "helvin/LVTransform3DFunctions.h"
#include "render/layers/layer.h"
#include "server/update/depth_sort.h"
#include "tests/server/update/update_test_support.h"

namespace {

using namespace update_test;

// A parent node whose sublayers (front-most first) are 100 × 100 layers
// placed by the given transforms (null: the z offset alone).
struct Scene {
  LayerNode *parent = LayerNode::new_node();
  std::vector<Ref<Layer>> layers;
  Scene() { parent->layer = Layer::new_layer().leak(); }
  ~Scene() { parent->unref(); }
  Layer *add(const LVTransform3D *t, double z = 0) {
    Ref<Layer> layer = Layer::new_layer();
    layer->set_bounds(DXRectMake(0, 0, 100, 100));
    LayerNode *node = LayerNode::new_node();
    node->layer = layer.get()->ref() ? layer.get() : nullptr;
    node->parent = parent;
    if (t) node->set_frame_transform(t);
    node->frame_offset[2] = z;
    parent->push_back(node);
    layers.push_back(layer);
    return layer.get();
  }
  std::vector<Layer *> sorted() {
    parent->flags |= LayerNode::kSortSublayers;
    depth_sort_sublayers(parent);
    std::vector<Layer *> out;
    for (LayerNode *n : children(parent)) out.push_back(n->layer);
    return out;
  }
};

// A rotation about the vertical line x = 50.
LVTransform3D turned(double angle) {
  LVTransform3D t = LVTransform3DMakeTranslation(-50, 0, 0);
  t = LVTransform3DConcat(t, LVTransform3DMakeRotation(angle, 0, 1, 0));
  return LVTransform3DConcat(t, LVTransform3DMakeTranslation(50, 0, 0));
}

TEST(DepthSort, FlatListsKeepTheirOrder) {
  Scene s;
  Layer *a = s.add(nullptr), *b = s.add(nullptr), *c = s.add(nullptr);
  EXPECT_EQ(s.sorted(), (std::vector<Layer *>{a, b, c}));
  EXPECT_EQ(last_depth_sort_cuts(), 0u);
}

TEST(DepthSort, TheNearerLayerMovesToTheFront) {
  Scene s;
  Layer *listed_front = s.add(nullptr, 0), *nearer = s.add(nullptr, 10);
  EXPECT_EQ(s.sorted(), (std::vector<Layer *>{nearer, listed_front}));
}

TEST(DepthSort, AFrameUpdateOrdersSublayersByTheirZPosition) {
  Tree tree;
  tree.commit(2, {DXRectMake(0, 0, 50, 50), 0xFF0000FF, {}, [](Layer *l) { l->set_z_position(10); }});
  tree.commit(3, {DXRectMake(20, 20, 50, 50), 0x0000FFFF, {}, nullptr});
  tree.commit(1, {DXRectMake(0, 0, 100, 100), 0xFFFFFFFF, {2, 3}, nullptr});
  tree.set_root(1);
  Frame frame(tree.context.get());
  // By the array 3 is in front; by depth 2 is.
  const auto kids = children(frame.root());
  ASSERT_EQ(kids.size(), 2u);
  EXPECT_EQ(kids[0]->layer, tree.layer(2));
  EXPECT_EQ(kids[1]->layer, tree.layer(3));
}

TEST(DepthSort, WithoutSortingTheArrayOrderStays) {
  Scene s;
  s.parent->layer->set_sorts_sublayers(false);
  Layer *a = s.add(nullptr, 0), *b = s.add(nullptr, 10);
  EXPECT_EQ(s.sorted(), (std::vector<Layer *>{a, b}));
}

TEST(DepthSort, LayersBehindTheViewerLeave) {
  Scene s;
  LVTransform3D behind = LVTransform3DIdentity;
  behind.m44 = -1;
  Layer *kept = s.add(nullptr, 0);
  s.add(&behind);
  s.add(nullptr, 5);
  const auto out = s.sorted();
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[1], kept);
}

TEST(DepthSort, CrossingLayersAreCutAndTheirPiecesAlternate) {
  Scene s;
  Layer *flat = s.add(nullptr);
  const LVTransform3D t = turned(M_PI / 4);
  Layer *tilted = s.add(&t);
  const auto out = s.sorted();
  EXPECT_EQ(last_depth_sort_cuts(), 1u);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0], tilted);
  EXPECT_EQ(out[1], flat);
  EXPECT_EQ(out[2], tilted);
  // The front piece is the one in front of the flat layer.
  const auto nodes = children(s.parent);
  update_z_range(nodes[0]);
  update_z_range(nodes[2]);
  EXPECT_GE(nodes[0]->min_z, -0.01f);
  EXPECT_LE(nodes[2]->max_z, 0.01f);
}

TEST(DepthSort, AnEdgeOnLayerIsOrderedWithoutTrouble) {
  Scene s;
  const LVTransform3D edge = turned(M_PI / 2);
  s.add(nullptr);
  s.add(&edge);
  const auto out = s.sorted();
  EXPECT_GE(out.size(), 1u);
  EXPECT_LE(out.size(), 3u);
}

TEST(DepthSort, CutsOfOneSortAreLimited) {
  Scene s;
  const int count = 40;
  std::vector<LVTransform3D> fan(count);
  for (int i = 0; i < count; ++i) {
    fan[i] = turned(M_PI * (i + 0.5) / count);
    s.add(&fan[i]);
  }
  const auto out = s.sorted();
  EXPECT_LE(last_depth_sort_cuts(), kMaxDepthSortCuts);
  EXPECT_LE(out.size(), size_t(count) + kMaxDepthSortCuts);
  EXPECT_GE(out.size(), size_t(count) / 2);
}

}  // namespace
