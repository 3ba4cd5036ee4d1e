/*
 * Pins the exact text of the tree printer in its plain, short, detailed, trace and dot forms,
 * along with the kind names and the copy, set-black and walk helpers. Most tests build the same
 * four-node graph through the fixture and compare what was captured from stderr. Changing a value
 * in that graph therefore means changing the expected strings too.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "image/engine/format.h"
#include "image/engine/graph/builtin_kernels.h"
#include "image/engine/graph/tree.h"
#include "image/engine/nodes/sampler.h"
#include "tests/image/engine/engine_test_util.h"

using namespace engine_test;

namespace {

// The tree is created from the context, so context must stay declared first; the destructor frees
// them in the opposite order.
struct Printing : testing::Test {
  fe_context_struct *context = new_context();
  fe_tree_context_struct *tree = fe_tree_context_new(context, 0, nullptr);
  ~Printing() override {
    fe_tree_context_free(tree);
    fe_release(context);
  }
  std::string print(fe_tree_node_struct *root, uint32_t flags) {
    testing::internal::CaptureStderr();
    fe_tree_print(tree, root, flags);
    return testing::internal::GetCapturedStderr();
  }
  // APPLY _JXDecode over MATRIX over a wrapped leaf, with arguments.
  fe_tree_node_struct *graph() {
    // The wrap is applied to the matrix node, yet the expected text shows EDGE below MATRIX:
    // fe_tree_new_wrap moves the wrap beneath the colour matrix, next to the image.
    fe_tree_node_struct *leaf = fe_tree_node_new(tree, FE_TREE_IMAGE, nullptr);
    leaf->dod = DXRectMake(0, 0, 4, 2);
    leaf->format = FE_FORMAT_RGBA_8;
    // Three rows of four: three coefficients and then a bias. The printer separates them, giving
    // [1 2 3 4 5 6 7 8 9] and [0.5 0 -1].
    const float m[12] = {1, 2, 3, 0.5f, 4, 5, 6, 0, 7, 8, 9, -1};
    fe_tree_node_struct *matrix = fe_tree_new_matrix(tree, leaf, m);
    fe_tree_node_struct *wrapped = fe_tree_new_wrap(tree, matrix, FE_WRAP_PERIODIC);
    fe_tree_node_struct *apply = fe_tree_apply_1(tree, fe_kernel_builtin(FE_KERNEL_DECODE), wrapped);
    apply->u.apply.arguments[0] =
        fe_tree_sampler_new(tree, nullptr, nullptr, nullptr, nullptr, 3, FE_FILTER_LINEAR);
    apply->u.apply.arguments[1] = fe_tree_new_vector(tree, 1, 0.5f, 0, 2);
    apply->roi = DXRectMake(1, 1, 2, 1);
    apply->sequence = 4;
    return apply;
  }
};

}  // namespace

TEST_F(Printing, TextFormAndDetails) {
  fe_tree_node_struct *root = graph();
  // Each level of depth adds one space of indent. The (nil) is how glibc prints a null pointer
  // with %p.
  EXPECT_EQ(print(root, 0),
            "APPLY _JXDecode ROI [1,1 2x1] RGBA_14 #4\n"
            " MATRIX [1 2 3 4 5 6 7 8 9] [0.5 0 -1] RGBA_14\n"
            "  EDGE periodic [0,0 4x2] RGBA_8\n"
            "   IMAGE JXImage:(nil) DOD [0,0 4x2] RGBA_8\n");
  // The short form stops at the root line and drops its ROI.
  EXPECT_EQ(print(root, FE_PRINT_SHORT), "APPLY _JXDecode RGBA_14 #4\n");
  std::string details = print(root, FE_PRINT_DETAILS);
  EXPECT_NE(details.find("\n      sampler uid 3 filtering:linear\n      vec 1 0.5 0 2\n"), std::string::npos)
      << details;
  testing::internal::CaptureStderr();
  DXRect rect = DXRectMake(0, 0, 2, 1);
  fe_tree_print_trace(tree, root, &rect);
  char lead[64];
  // A trace line leads with the context's address and the rectangle passed in, not the root's ROI.
  snprintf(lead, sizeof lead, "%p: [0,0 2x1] ", static_cast<void *>(context));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string(lead) + "APPLY _JXDecode RGBA_14 #4\n");
}

TEST_F(Printing, DotForm) {
  fe_tree_node_struct *root = graph();
  // Dot output is switched on in the tree, not by the argument. It comes before the text form, and
  // still covers the whole graph with ROIs although the text is short.
  tree->print_flags |= FE_PRINT_DOT;
  std::string dot = print(root, FE_PRINT_SHORT);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(dot.rfind("digraph JX {\n edge [dir=back]\n", 0), 0u);
  EXPECT_NE(dot.find("[ style=filled, shape=box, color=\"LightGrey\", label=\"APPLY _JXDecode"), std::string::npos)
      << dot;
  EXPECT_NE(dot.find("\\nROI [1,1 2x1] RGBA_14 #4\\n\" ];\n"), std::string::npos) << dot;
  EXPECT_NE(dot.find("color=\"blueviolet\", fontcolor=\"LightGrey\""), std::string::npos) << dot;
  size_t close = dot.find("}\n");
  ASSERT_NE(close, std::string::npos);
  // Three edges, then the text form.
  int edges = 0;
  // The bound at the closing brace keeps the count inside the graph; four nodes in a chain give
  // three edges.
  for (size_t at = dot.find(" -> "); at != std::string::npos && at < close; at = dot.find(" -> ", at + 1)) edges++;
  EXPECT_EQ(edges, 3);
  EXPECT_EQ(dot.substr(close + 2), "APPLY _JXDecode RGBA_14 #4\n");
}

TEST_F(Printing, KindNames) {
  const char *names[] = {"IMAGE", "BLACK", "FILL", "PROMISE", "AFFINE", "EDGE", "COLOR",
                         "MATRIX", "CROP", "DIVX", "DIVY", "APPLY", "OVER", "SWITCH"};
  // The names are indexed by kind value, so a new kind needs its entry at the same position in
  // this array.
  for (int k = 0; k < FE_TREE_KIND_COUNT; k++) EXPECT_STREQ(fe_tree_kind_name(static_cast<uint8_t>(k)), names[k]);
  EXPECT_EQ(fe_tree_kind_name(14), nullptr);
}

TEST_F(Printing, NodeUtilities) {
  fe_tree_node_struct *root = graph();
  fe_tree_node_struct *copy = fe_tree_node_shallow_copy(tree, root);
  EXPECT_EQ(copy->kind, FE_TREE_APPLY);
  // The copy gets its own child array but shares the child nodes, whose use count rises from 1 to
  // 2.
  EXPECT_NE(copy->u.apply.children, root->u.apply.children);
  EXPECT_EQ(copy->u.apply.children[0], root->u.apply.children[0]);
  EXPECT_EQ(root->u.apply.children[0]->use_count, 2);
  EXPECT_EQ(copy->use_count, 1);
  fe_tree_node_set_black(copy);
  EXPECT_EQ(copy->kind, FE_TREE_BLACK);
  EXPECT_TRUE(DXRectIsNull(copy->dod));
  EXPECT_TRUE(DXRectIsNull(copy->roi));
  // Every node once per walk, inputs after their consumer.
  int visits = 0;
  // The copy is black now, which leaves root as the only consumer, so the count goes back to 1
  // before the walk.
  root->u.apply.children[0]->use_count = 1;
  fe_tree_node_walk(tree, root, &visits, [](fe_tree_context_struct *, fe_tree_node_struct *, void *v) -> void * {
    ++*static_cast<int *>(v);
    return v;
  }, nullptr);
  EXPECT_EQ(visits, 4);
}
