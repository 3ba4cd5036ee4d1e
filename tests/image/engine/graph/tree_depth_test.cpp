#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "image/engine/format.h"
#include "image/engine/graph/tree.h"
#include "tests/image/engine/engine_test_util.h"

using namespace engine_test;

namespace {

struct Chain {
  fe_context_struct *context = new_context(nullptr);
  fe_tree_context_struct *tree = fe_tree_context_new(context, 0, nullptr);
  std::vector<fe_tree_node_struct *> nodes;  // nodes[0] on top, each cropping the next

  explicit Chain(int length) {
    fe_tree_node_struct *below = fe_tree_node_new(tree, FE_TREE_IMAGE, nullptr);
    nodes.push_back(below);
    for (int i = 1; i < length; i++) {
      fe_tree_node_struct *crop = fe_tree_node_new(tree, FE_TREE_CROP, nullptr);
      crop->u.crop.input = below;
      nodes.push_back(crop);
      below = crop;
    }
    std::reverse(nodes.begin(), nodes.end());
  }
  ~Chain() {
    fe_tree_context_free(tree);
    fe_release(context);
  }
  // An OVER node of the children, first on top.
  fe_tree_node_struct *over(std::vector<fe_tree_node_struct *> children) {
    fe_tree_node_struct *node = fe_tree_node_new(tree, FE_TREE_OVER, nullptr);
    node->u.over.count = static_cast<int32_t>(children.size());
    node->u.over.children =
        static_cast<fe_tree_node_struct **>(fe_tree_alloc(tree, sizeof(fe_tree_node_struct *) * children.size()));
    for (size_t i = 0; i < children.size(); i++) node->u.over.children[i] = children[i];
    return node;
  }
};

}  // namespace

// The longest path counts, also when the walk meets its lower part first
// through a shorter one.
TEST(TreeDepth, LongestPathAgainstTheLimit) {
  Chain chain(100);
  EXPECT_TRUE(fe_tree_depth_within(chain.tree, chain.nodes[0], 100));
  EXPECT_FALSE(fe_tree_depth_within(chain.tree, chain.nodes[0], 99));
  fe_tree_node_struct *root = chain.over({chain.nodes[50], chain.nodes[0]});
  EXPECT_TRUE(fe_tree_depth_within(chain.tree, root, 101));
  EXPECT_FALSE(fe_tree_depth_within(chain.tree, root, 100));
  EXPECT_TRUE(fe_tree_depth_within(chain.tree, nullptr, 0));
}

// A million nodes deep: measured by a loop, not a recursion.
TEST(TreeDepth, ChainsOfAnyLength) {
  Chain chain(1000000);
  EXPECT_FALSE(fe_tree_depth_within(chain.tree, chain.nodes[0], FE_TREE_MAX_DEPTH));
  EXPECT_TRUE(fe_tree_depth_within(chain.tree, chain.nodes[0], 1000000));
}
