/*
 * Checks the passes that rewrite a finished image tree: switch pruning, downsampling of strong
 * reductions, moving transforms below crops and kernels, turning colour matrices into kernels, and
 * folding redundant nodes. The tests build a small tree in a Graph, run a pass and read the result
 * through node pointers kept from building. That works because expansion, refactoring and
 * simplification overwrite nodes in place, so a node's kind changes while its address stays. A
 * pruned switch is instead read from the returned root or through its parents.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "image/engine/nodes/switch_image.h"
#include "platform/dizuzi/color.h"
#include "tests/image/engine/graph/graph_test_util.h"

using namespace graph_test;

namespace {

// A switch of a GPU-only and a CPU-only alternative (sizes 4 and 8).
struct GpuCpuSwitch {
  Held<fe_image_struct> gpu{buffer_image(4, 4)}, cpu{buffer_image(8, 8)};
  Held<fe_switch_struct> sw{fe_switch_new()};
  GpuCpuSwitch() {
    fe_switch_add_image(sw.get(), gpu.get(), FE_SWITCH_GPU_ONLY);
    fe_switch_add_image(sw.get(), cpu.get(), FE_SWITCH_CPU_ONLY);
  }
};

// One switch is pruned in two contexts: without options the CPU-only 8 by 8 image wins, with
// version 5 the GPU-only 4 by 4 one. The first pruning must leave the switch itself intact for the
// second.
TEST(SwitchPruning, ChoosesTheAlternativeForTheContext) {
  GpuCpuSwitch s;
  {
    Graph g;
    fe_tree_node_struct *node = fe_tree_new_switch(g.tree, s.sw.get(), nullptr);
    fe_tree_node_struct *root = fe_tree_prune_switch_nodes(g.tree, node);
    ASSERT_EQ(root->kind, FE_TREE_IMAGE);
    EXPECT_EQ(root->u.image.image, s.cpu.get());
  }
  Options options;
  options.add("version", number(5));
  Graph old(options.get());
  fe_tree_node_struct *root = fe_tree_prune_switch_nodes(old.tree, fe_tree_new_switch(old.tree, s.sw.get(), nullptr));
  EXPECT_EQ(root->u.image.image, s.gpu.get());
}

TEST(SwitchPruning, SharedSwitchIsResolvedOnceForBothConsumers) {
  GpuCpuSwitch s;
  Graph g;
  fe_tree_node_struct *sw = fe_tree_new_switch(g.tree, s.sw.get(), nullptr);
  // The two crops made next both read this node, and the count has to say so before pruning
  // starts.
  sw->use_count = 2;
  fe_tree_node_struct *root = g.over({g.crop(sw, DXRectMake(0, 0, 2, 2)), g.crop(sw, DXRectMake(2, 2, 2, 2))});
  EXPECT_EQ(fe_tree_prune_switch_nodes(g.tree, root), root);
  fe_tree_node_struct *a = root->u.over.children[0]->u.crop.input, *b = root->u.over.children[1]->u.crop.input;
  // Comparing addresses matters: two separate replacements would show the same image but lose the
  // sharing.
  EXPECT_EQ(a, b);
  ASSERT_EQ(a->kind, FE_TREE_IMAGE);
  EXPECT_EQ(a->u.image.image, s.cpu.get());
  fe_tree_expand(g.tree, root);
  EXPECT_EQ(a->use_count, 2);
}

// A switch without alternatives has no child to choose: it shows nothing.
TEST(SwitchPruning, EmptySwitchBecomesBlack) {
  Held<fe_switch_struct> empty(fe_switch_new());
  Graph g;
  fe_tree_node_struct *sw = fe_tree_new_switch(g.tree, empty.get(), nullptr);
  sw->use_count = 2;
  fe_tree_node_struct *root = g.over({sw, g.crop(sw, DXRectMake(0, 0, 2, 2))});
  fe_tree_prune_switch_nodes(g.tree, root);
  EXPECT_EQ(root->u.over.children[0]->kind, FE_TREE_BLACK);
  EXPECT_EQ(root->u.over.children[1]->u.crop.input->kind, FE_TREE_BLACK);
  EXPECT_EQ(fe_tree_prune_switch_nodes(g.tree, fe_tree_new_switch(g.tree, empty.get(), nullptr))->kind,
            FE_TREE_BLACK);
}

struct DownsampleCase {
  const char *mode;
  double scale;
  size_t size;
  std::vector<double> factors;  // of the steps from the top down
};

class Downsampling : public testing::TestWithParam<DownsampleCase> {};

// Walks from the affine root towards the image, one kernel node for each expected factor. For
// "fast" at 0.1 the steps multiply to 0.5 * 0.25 = 0.125, leaving 0.1 / 0.125 = 0.8 to the root.
TEST_P(Downsampling, BuildsThePyramid) {
  const DownsampleCase &c = GetParam();
  Options options;
  options.add("downsampling_mode", text(c.mode));
  Graph g(options.get());
  fe_tree_node_struct *image = g.image(c.size, c.size * 3 / 4);
  fe_tree_node_struct *root = g.affine(image, DXAffineTransformMakeScale(c.scale, c.scale));
  fe_tree_expand(g.tree, root);
  ASSERT_EQ(root->kind, FE_TREE_AFFINE);
  double total = 1;
  fe_tree_node_struct *at = root->u.affine.input;
  for (double f : c.factors) {
    ASSERT_STREQ(kernel_name(at), "_JXDownsample");
    const float *scale = static_cast<const float *>(at->u.apply.arguments[1]);
    // The argument maps output back to input, so a halving is stored as 2 and its reciprocal is
    // the factor.
    EXPECT_NEAR(1 / scale[0], f, 0.01);
    auto *sampler = static_cast<fe_tree_sampler_struct *>(at->u.apply.arguments[0]);
    EXPECT_EQ(sampler->filter_mode, 2);
    // The product is later held to 1e-9 although it comes from floats: a width of 1000 divides
    // evenly down to 125, so the stored 2 and 4 are exact. A row with an uneven width would need a
    // looser check.
    total *= 1 / scale[0];
    at = at->u.apply.children[0];
  }
  EXPECT_EQ(at, image);
  // The remaining scale times the steps is the original.
  EXPECT_NEAR(root->u.affine.transform.a * total, c.scale, 1e-9);
  // Rows without steps are left out because "fastest" leaves the whole 0.3 to the root.
  if (!c.factors.empty()) {
    EXPECT_GE(root->u.affine.transform.a, 0.5);
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, Downsampling,
                         testing::Values(DownsampleCase{"fast", 0.3, 1000, {0.5}},
                                         DownsampleCase{"fast", 0.1, 1000, {0.5, 0.25}},
                                         DownsampleCase{"good", 0.1, 1000, {0.5, 0.5, 0.5}},
                                         DownsampleCase{"fastest", 0.3, 400, {}},
                                         DownsampleCase{"fast", 0.6, 1000, {}}));

// A plain TEST can share this name because the parameterized cases run as Modes/Downsampling. Half
// of 301 is 150.5, so the step settles on 150 pixels, a factor of about 0.4983, and the root makes
// up the difference with 0.3 * 301 / 150 = 0.602.
TEST(Downsampling, FactorIsAdjustedToWholePixelsAndTheRegionShrinks) {
  Graph g;
  fe_tree_node_struct *image = g.image(301, 301);
  fe_tree_node_struct *root = g.affine(image, DXAffineTransformMakeScale(0.3, 0.3));
  fe_tree_expand(g.tree, root);
  fe_tree_node_struct *step = root->u.affine.input;
  ASSERT_STREQ(kernel_name(step), "_JXDownsample");
  const float *scale = static_cast<const float *>(step->u.apply.arguments[1]);
  EXPECT_FLOAT_EQ(1 / scale[0], static_cast<float>(150.0 / 301));
  EXPECT_NEAR(step->dod.size.width, 150, 1e-9);
  EXPECT_NEAR(step->dod.size.height, 150, 1e-9);
  EXPECT_NEAR(root->u.affine.transform.a, 0.3 * 301 / 150, 1e-9);
  // The sampler asks for the rectangle scaled back up, grown by 1.
  auto *sampler = static_cast<fe_tree_sampler_struct *>(step->u.apply.arguments[0]);
  DXRect out, in = DXRectMake(10, 10, 15, 15);
  // For x the result is 10 * 301 / 150 - 1, about 19.07. The width gains 2, one for each side:
  // 30.1 + 2 = 32.1.
  sampler->roi_fn(&out, nullptr, nullptr, 0, sampler->roi_data, &in);
  EXPECT_NEAR(out.origin.x, 10 * 301.0 / 150 - 1, 1e-4);
  EXPECT_NEAR(out.size.width, 15 * 301.0 / 150 + 2, 1e-4);
}

TEST(Downsampling, MalformedMatrixIsLoggedAndLeft) {
  Graph g;
  fe_tree_node_struct *image = g.image(10, 10);
  // The 0.1 in y is small enough to ask for steps, yet the NaN has to keep any from being
  // inserted.
  fe_tree_node_struct *root = g.affine(image, DXAffineTransformMake(NAN, 0, 0, 0.1, 0, 0));
  testing::internal::CaptureStderr();
  fe_tree_expand(g.tree, root);
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("Rizod: detected malformed affine matrix:\n"), std::string::npos);
  EXPECT_EQ(root->u.affine.input, image);
}

TEST(TransformRefactoring, WholePixelTranslationMovesBelowACrop) {
  Graph g;
  fe_tree_node_struct *image = g.image(20, 20);
  // The crop rectangle lies in output space, so it moves when the translation goes below it: (2,
  // 2) plus (3, 4) gives (5, 6), with the size kept.
  fe_tree_node_struct *root = g.affine(g.crop(image, DXRectMake(2, 2, 10, 10)), DXAffineTransformMakeTranslation(3, 4));
  EXPECT_TRUE(fe_tree_refactor_transforms(g.tree, root));
  ASSERT_EQ(root->kind, FE_TREE_CROP);
  expect_rect(root->u.crop.rect, 5, 6, 10, 10);
  ASSERT_EQ(root->u.crop.input->kind, FE_TREE_AFFINE);
  EXPECT_EQ(root->u.crop.input->u.affine.input, image);
  EXPECT_DOUBLE_EQ(root->u.crop.input->u.affine.transform.tx, 3);

  // A shift of 3.5 would put the crop's left edge at 5.5, between pixels, so the order stays as
  // built.
  fe_tree_node_struct *half = g.affine(g.crop(image, DXRectMake(2, 2, 10, 10)),
                                       DXAffineTransformMakeTranslation(3.5, 4));
  fe_tree_refactor_transforms(g.tree, half);
  EXPECT_EQ(half->kind, FE_TREE_AFFINE);
  EXPECT_EQ(half->u.affine.input->kind, FE_TREE_CROP);
}

TEST(TransformRefactoring, RotationGoesBelowAPointSampledKernelButEnlargementsStay) {
  Kernel tint(kTint);
  Graph g;
  fe_tree_node_struct *image = g.image(20, 20);
  // Below the kernel this scale would make it run on 40 by 40 pixels instead of 20 by 20.
  fe_tree_node_struct *big = g.affine(g.apply(tint.get(), {image}), DXAffineTransformMakeScale(2, 2));
  fe_tree_refactor_transforms(g.tree, big);
  EXPECT_EQ(big->kind, FE_TREE_AFFINE);

  DXAffineTransform rotation = DXAffineTransformMakeRotation(0.5);
  fe_tree_node_struct *image2 = g.image(20, 20);
  fe_tree_node_struct *root = g.affine(g.apply(tint.get(), {image2}), rotation);
  EXPECT_TRUE(fe_tree_refactor_transforms(g.tree, root));
  ASSERT_EQ(root->kind, FE_TREE_APPLY);
  EXPECT_EQ(root->u.apply.kernel, tint.get());
  // The kernel node keeps the rotation as its ctm while the new child applies it to the image; the
  // exact comparison requires the matrix to be copied without arithmetic.
  ASSERT_NE(root->ctm, nullptr);
  EXPECT_TRUE(DXAffineTransformEqualToTransform(*root->ctm, rotation));
  fe_tree_node_struct *child = root->u.apply.children[0];
  ASSERT_EQ(child->kind, FE_TREE_AFFINE);
  EXPECT_EQ(child->u.affine.input, image2);

  // A linear sampler keeps the transform above the kernel.
  fe_tree_node_struct *linear = g.affine(g.apply(tint.get(), {g.image(20, 20)}, 2), rotation);
  fe_tree_refactor_transforms(g.tree, linear);
  EXPECT_EQ(linear->kind, FE_TREE_AFFINE);
}

TEST(TransformRefactoring, TransformOfAFillBecomesItsTransformation) {
  Graph g;
  Ref<DXColor> red = DXColorCreateGenericRGB(1, 0, 0, 1);
  fe_tree_node_struct *fill = fe_tree_node_new(g.tree, FE_TREE_FILL, nullptr);
  fill->u.fill.color = red.get();
  // A fill has no input to push the rotation into, so the affine node itself becomes the fill and
  // takes over the colour pointer.
  fe_tree_node_struct *root = g.affine(fill, DXAffineTransformMakeRotation(1));
  fe_tree_refactor_transforms(g.tree, root);
  ASSERT_EQ(root->kind, FE_TREE_FILL);
  EXPECT_EQ(root->u.fill.color, red.get());
  ASSERT_NE(root->ctm, nullptr);
}

// Each matrix has three rows of four with the bias last. Diagonal entries alone, mixing without
// bias, and a bias each select a different kernel.
TEST(Expansion, ColourMatricesBecomeKernelsByShape) {
  Graph g;
  const float diagonal[12] = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0};
  const float mixed[12] = {1, 0.5f, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  const float biased[12] = {1, 0, 0, 0.25f, 0, 1, 0, 0, 0, 0, 1, 0};
  fe_tree_node_struct *a = fe_tree_new_matrix(g.tree, g.image(4, 4), diagonal);
  fe_tree_node_struct *b = fe_tree_new_matrix(g.tree, g.image(4, 4), mixed);
  fe_tree_node_struct *c = fe_tree_new_matrix(g.tree, g.image(4, 4), biased);
  fe_tree_node_struct *root = g.over({a, b, c});
  fe_tree_expand(g.tree, root);
  EXPECT_STREQ(kernel_name(a), "_JXMatrixDiagonal");
  const float *d = static_cast<const float *>(a->u.apply.arguments[1]);
  EXPECT_FLOAT_EQ(d[0], 2);
  EXPECT_FLOAT_EQ(d[1], 3);
  EXPECT_FLOAT_EQ(d[2], 4);
  EXPECT_STREQ(kernel_name(b), "_JXMatrixNobias");
  // This kernel takes the matrix by columns: argument 2 starts with matrix[1], and argument 4 of
  // the biased one below with matrix[3].
  EXPECT_FLOAT_EQ(static_cast<const float *>(b->u.apply.arguments[2])[0], 0.5f);
  EXPECT_STREQ(kernel_name(c), "_JXMatrixTranspose");
  EXPECT_FLOAT_EQ(static_cast<const float *>(c->u.apply.arguments[4])[0], 0.25f);
  EXPECT_EQ(a->u.apply.children[0]->kind, FE_TREE_IMAGE);
}

TEST(NodeSimplification, OverNodesCollapseAndFlatten) {
  Graph g;
  fe_tree_node_struct *image = g.image(4, 4);
  fe_tree_node_struct *single = g.over({image});
  fe_tree_node_simplify(g.tree, single);
  EXPECT_EQ(single->kind, FE_TREE_IMAGE);
  EXPECT_EQ(single->u.image.image, image->u.image.image);

  fe_tree_node_struct *x = g.image(1, 1), *y = g.image(2, 2), *z = g.image(3, 3);
  // Three levels flatten into one list. The innermost over has a single child and may end as a
  // copy of z, so its address is not compared.
  fe_tree_node_struct *nested = g.over({x, g.over({y, g.over({z})})});
  fe_tree_node_simplify(g.tree, nested);
  ASSERT_EQ(nested->kind, FE_TREE_OVER);
  ASSERT_EQ(nested->u.over.count, 3);
  EXPECT_EQ(nested->u.over.children[0], x);
  EXPECT_EQ(nested->u.over.children[1], y);

  fe_tree_node_struct *none = g.over({});
  fe_tree_node_simplify(g.tree, none);
  EXPECT_EQ(none->kind, FE_TREE_BLACK);
}

TEST(NodeSimplification, AdjacentTransformsAndCropsFold) {
  Graph g;
  fe_tree_node_struct *image = g.image(8, 8);
  fe_tree_node_struct *inner = g.affine(image, DXAffineTransformMakeTranslation(2, 0));
  fe_tree_node_struct *outer = g.affine(inner, DXAffineTransformMakeTranslation(-2, 0));
  fe_tree_node_simplify(g.tree, outer);
  EXPECT_EQ(outer->kind, FE_TREE_IMAGE);  // the identity remains

  // On each axis the rectangles cover 0 to 6 and 2 to 8, and their common part is 2 to 6, hence 4
  // by 4 at (2, 2).
  fe_tree_node_struct *crops = g.crop(g.crop(image, DXRectMake(0, 0, 6, 6)), DXRectMake(2, 2, 6, 6));
  fe_tree_node_simplify(g.tree, crops);
  expect_rect(crops->u.crop.rect, 2, 2, 4, 4);
  EXPECT_EQ(crops->u.crop.input, image);

  // With merging disabled nothing is rewritten.
  Options options;
  options.add("disable_merging", number(1));
  Graph off(options.get());
  fe_tree_node_struct *kept = off.over({off.image(2, 2)});
  fe_tree_node_simplify(off.tree, kept);
  EXPECT_EQ(kept->kind, FE_TREE_OVER);
}

TEST(Expansion, UseCountsEqualReferences) {
  Graph g;
  fe_tree_node_struct *image = g.image(4, 4);
  // The wrong 7 shows that expansion counts afresh: two crops and the direct entry make 3, while
  // the root gets 1 although no node refers to it.
  image->use_count = 7;
  fe_tree_node_struct *root = g.over({g.crop(image, DXRectMake(0, 0, 2, 2)), g.crop(image, DXRectMake(2, 0, 2, 2)),
                                      image});
  fe_tree_expand(g.tree, root);
  EXPECT_EQ(image->use_count, 3);
  EXPECT_EQ(root->use_count, 1);
}

}  // namespace
