// Frame-update nodes: freeing deep trees without recursion, copies and
// cuts, shared ancestors and the packed-colour product.

#include <gtest/gtest.h>

#include "render/layers/layer.h"
#include "render/layers/layer_node.h"

namespace {

using namespace LV::Render;

TEST(LayerNode, AVeryDeepTreeIsFreedWithoutRecursion) {
  LayerNode *root = LayerNode::new_node();
  LayerNode *tip = root;
  for (int i = 0; i < 200000; ++i) {
    LayerNode *child = LayerNode::new_node();
    // The parent pointer is a plain back link. The sublayer list takes over the child's first
    // reference, so the test releases the root alone.
    child->parent = tip;
    tip->push_front(child);
    tip = child;
  }
  root->unref();  // would overflow the stack if freed recursively
}

TEST(LayerNode, CopiesAndCutsKeepTheTreeAndAddPlanes) {
  Ref<Layer> layer = Layer::new_layer();
  LayerNode *parent = LayerNode::new_node();
  LayerNode *node = LayerNode::new_node();
  // The node keeps a counted pointer, so the reference is taken by hand and given back when the
  // node is freed.
  node->layer = static_cast<Layer *>(layer->ref());
  node->parent = parent;
  parent->push_front(node);
  LayerNode *child = LayerNode::new_node();
  child->parent = node;
  node->push_front(child);
  const double plane[4] = {1, 0, 0, -5};
  // The node keeps the side of x = 5 that the plane describes, and the copy gets the negated
  // plane, (-1, 0, 0, 5), for the other side.
  LayerNode *other = node->split_node(plane);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(node->clip_plane_count(), 1u);
  EXPECT_EQ(other->clip_plane_count(), 1u);
  EXPECT_EQ(other->clip_planes->plane[0], -1);
  EXPECT_EQ(node->clip_planes->plane[3], -5);
  EXPECT_TRUE(other->flags & LayerNode::kDepthStale);
  EXPECT_EQ(other->layer, layer.get());
  EXPECT_EQ(other->parent, parent);
  EXPECT_EQ(other->handle, nullptr);
  ASSERT_TRUE(other->has_sublayers());
  // Sublayers are copied too, so the halves don't share child nodes.
  EXPECT_NE(LayerNode::from_link(other->sublayers.next), child);
  node->clip_node(plane);
  EXPECT_EQ(node->clip_plane_count(), 2u);
  EXPECT_EQ(node->shared_ancestor(child), node);
  EXPECT_EQ(child->shared_ancestor(other), parent);
  EXPECT_EQ(child->shared_ancestor(nullptr), nullptr);
  other->unref();
  parent->unref();
  // Back to the test's own reference: the node and its copy have both released theirs.
  EXPECT_EQ(layer->refcount(), 1u);
}

TEST(LayerNode, PackedColoursMultiplyByteByByte) {
  // Bytes are treated as fractions of 255: 0x80 * 0x80 / 255 is about 64, or 0x40, and 0xFF leaves
  // the other factor as it is.
  EXPECT_EQ(mul_8888(0x80FF0000, 0x80808080), 0x40800000u);
  EXPECT_EQ(mul_8888(0x12345678, 0xFFFFFFFF), 0x12345678u);
  EXPECT_EQ(mul_8888(0xFFFFFFFF, 0x12345678), 0x12345678u);
}

}  // namespace
