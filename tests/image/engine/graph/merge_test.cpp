#include <gtest/gtest.h>

#include <cstring>

#include "image/compiler/ir/program_limits.h"
#include "image/engine/kernel_table.h"
#include "image/engine/graph/render.h"
#include "tests/image/engine/fake/fake_backend.h"
#include "tests/image/engine/graph/graph_test_util.h"

using namespace graph_test;

namespace {

const char *const kBlend =
    "##kernel blend\n"
    "##params sampler#0:a sampler#1:b\n"
    "##attributes position_invariant\n"
    "##direct_texunits 0x3\n"
    "!!ARBfp1.0\n"
    "TEMP r0, r1;\n"
    "TEX r0, fragment.texcoord[0], texture[0], RECT;\n"
    "TEX r1, fragment.texcoord[0], texture[1], RECT;\n"
    "ADD result.color, r0, r1;\n"
    "END\n";

const char *const kSealed =
    "##kernel sealed\n"
    "##params sampler#0:src\n"
    "##attributes position_invariant no_merge_result\n"
    "##direct_texunits 0x1\n"
    "!!ARBfp1.0\n"
    "TEX result.color, fragment.texcoord[0], texture[0], RECT;\n"
    "END\n";

FakeLog *merging_log() {
  auto *log = new FakeLog;
  log->with_kernel_table = true;
  return log;
}

struct Chain {
  fe_tree_node_struct *image, *inner, *outer;
};

// tint over tint over a 10 x 10 image, regions of interest set.
Chain tint_chain(Graph &g, fe_kernel_struct *tint, fe_kernel_struct *inner_kernel = nullptr) {
  Chain c;
  c.image = g.image(10, 10);
  c.inner = g.apply(inner_kernel != nullptr ? inner_kernel : tint, {c.image});
  c.outer = g.apply(tint, {c.inner});
  DXRect r = DXRectMake(0, 0, 10, 10);
  EXPECT_TRUE(fe_tree_node_set_ROI(g.tree, c.outer, &r));
  fe_tree_expand(g.tree, c.outer);  // use counts
  return c;
}

fe_kernel_table_struct *table_of(Graph &g) { return fake_log(g.context).kernel_table; }

TEST(KernelMerging, AdjacentKernelsBecomeOneProgramAndTheConcatenationIsKept) {
  Kernel tint(kTint);
  Graph g(fake_context_new(merging_log()));
  fe_kernel_struct *merged = nullptr;
  for (int draw = 0; draw < 2; draw++) {
    Chain c = tint_chain(g, tint.get());
    fe_tree_merge_kernels(g.tree, c.outer);
    ASSERT_EQ(c.outer->kind, FE_TREE_APPLY);
    ASSERT_EQ(c.outer->u.apply.count, 1);
    EXPECT_EQ(c.outer->u.apply.children[0], c.image);
    EXPECT_STREQ(kernel_name(c.outer), "(tint tint)");
    EXPECT_EQ(c.outer->u.apply.kernel->n_params, 3);
    EXPECT_EQ(fe_kernel_table_count(table_of(g)), 1);
    if (draw == 0) merged = c.outer->u.apply.kernel;
    EXPECT_EQ(c.outer->u.apply.kernel, merged);
  }
  // Tested on the back end once, then taken from the table.
  EXPECT_EQ(fake_log(g.context).kernels.size(), 1u);
}

// The key goes with either of its kernels.
TEST(KernelMerging, KeysGoWithTheirKernels) {
  Graph g(fake_context_new(merging_log()));
  {
    Kernel tint(kTint);
    Chain c = tint_chain(g, tint.get());
    fe_tree_merge_kernels(g.tree, c.outer);
    EXPECT_EQ(fe_kernel_table_count(table_of(g)), 1);
  }
  EXPECT_EQ(fe_kernel_table_count(table_of(g)), 0);
}

// A purge empties the table; kernels that die later do not reach it.
TEST(KernelMerging, PurgeEmptiesTheTable) {
  Graph g(fake_context_new(merging_log()));
  {
    Kernel tint(kTint);
    Chain c = tint_chain(g, tint.get());
    fe_tree_merge_kernels(g.tree, c.outer);
    EXPECT_EQ(fe_kernel_table_count(table_of(g)), 1);
    fe_kernel_table_purge(table_of(g));
    EXPECT_EQ(fe_kernel_table_count(table_of(g)), 0);
  }
  EXPECT_EQ(fe_kernel_table_count(table_of(g)), 0);
}

TEST(KernelMerging, SharedResultsAndRefusedConcatenationsStaySeparate) {
  Kernel tint(kTint);
  {
    Graph g(fake_context_new(merging_log()));
    Chain c = tint_chain(g, tint.get());
    c.inner->use_count = 2;
    fe_tree_merge_kernels(g.tree, c.outer);
    EXPECT_EQ(c.outer->u.apply.children[0], c.inner);
  }
  {
    // Past the program limits (two sets of locals where one fits).
    auto *log = merging_log();
    log->program_limits.assign(SL_LIMIT_COUNT, 1000);
    log->program_limits[SL_LIMIT_LOCALS] = 1;
    Graph g(fake_context_new(log));
    Chain c = tint_chain(g, tint.get());
    fe_tree_merge_kernels(g.tree, c.outer);
    EXPECT_EQ(c.outer->u.apply.kernel, tint.get());
    EXPECT_EQ(c.outer->u.apply.children[0], c.inner);
  }
  {
    // The back end cannot run it: a new pair is not remembered.
    auto *log = merging_log();
    log->accept_kernels = false;
    Graph g(fake_context_new(log));
    Chain c = tint_chain(g, tint.get());
    fe_tree_merge_kernels(g.tree, c.outer);
    EXPECT_EQ(c.outer->u.apply.children[0], c.inner);
    EXPECT_EQ(fe_kernel_table_count(table_of(g)), 0);
  }
  {
    Kernel sealed(kSealed);
    Graph g(fake_context_new(merging_log()));
    Chain c = tint_chain(g, tint.get(), sealed.get());
    fe_tree_merge_kernels(g.tree, c.outer);
    EXPECT_EQ(c.outer->u.apply.children[0], c.inner);
  }
  {
    // A linear sampler reads between pixels: no merge.
    Graph g(fake_context_new(merging_log()));
    Chain c = tint_chain(g, tint.get());
    static_cast<fe_tree_sampler_struct *>(c.outer->u.apply.arguments[0])->filter_mode = 2;
    fe_tree_merge_kernels(g.tree, c.outer);
    EXPECT_EQ(c.outer->u.apply.children[0], c.inner);
  }
}

// tint reads its input only at the output position, shift beside it.
const char *const kShift =
    "##kernel shift\n"
    "##params sampler#0:src\n"
    "##attributes position_invariant\n"
    "!!ARBfp1.0\n"
    "TEMP r0;\n"
    "ADD r0, fragment.texcoord[0], {1, 0, 0, 0};\n"
    "TEX result.color, r0, texture[0], RECT;\n"
    "END\n";

// A nearest sampler read at the output position reads the centres of its
// texels, where the merged program computes the input: merged, as a point
// sampler is. Read elsewhere, through a move, or under a transform that
// scales the output, it would read other points: kept apart.
TEST(KernelMerging, NearestSamplerReadAtTheOutputPositionMerges) {
  Kernel tint(kTint), shift(kShift);
  const DXAffineTransform moved = DXAffineTransformMakeTranslation(2, 0);
  const DXAffineTransform scaled = DXAffineTransformMakeScale(2, 2);
  const struct {
    const char *name;
    fe_kernel_struct *outer;
    const DXAffineTransform *between;  // an affine step before the outer kernel
    const DXAffineTransform *ctm;      // both nodes' current transformation
    bool merged;
  } cases[] = {
      {"read at the output", tint.get(), nullptr, nullptr, true},
      {"under a whole-pixel move", tint.get(), nullptr, &moved, true},
      {"read one pixel over", shift.get(), nullptr, nullptr, false},
      {"through an affine step", tint.get(), &moved, nullptr, false},
      {"under a scale", tint.get(), nullptr, &scaled, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Graph g(fake_context_new(merging_log()));
    fe_tree_node_struct *image = g.image(10, 10);
    fe_tree_node_struct *inner = g.apply(tint.get(), {image});
    fe_tree_node_struct *input = c.between != nullptr ? g.affine(inner, *c.between) : inner;
    fe_tree_node_struct *outer = g.apply(c.outer, {input}, 3);
    outer->dod = input->dod;
    if (c.ctm != nullptr) {
      auto *ctm = static_cast<DXAffineTransform *>(fe_tree_alloc(g.tree, sizeof(DXAffineTransform)));
      *ctm = *c.ctm;
      outer->ctm = inner->ctm = ctm;
    }
    DXRect r = DXRectMake(0, 0, 10, 10);
    ASSERT_TRUE(fe_tree_node_set_ROI(g.tree, outer, &r));
    fe_tree_expand(g.tree, outer);
    fe_tree_merge_kernels(g.tree, outer);
    ASSERT_EQ(outer->kind, FE_TREE_APPLY);
    EXPECT_EQ(outer->u.apply.children[0] == image, c.merged) << kernel_name(outer);
  }
}

// A running result read at the output position joins the program that reads
// it only while the program's texture reads stay within the coordinates the
// back end hoists (when it names a number), one of them the output position:
// past them every read costs more than the intermediate image.
TEST(KernelMerging, NearestMergesKeepWithinTheHoistedCoordinates) {
  Kernel tint(kTint), blend(kBlend);
  const struct {
    uint8_t hoisted;
    bool merged;
  } cases[] = {{0, true}, {3, true}, {2, false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << "hoisted " << int(c.hoisted));
    FakeLog *log = merging_log();
    log->hoist_texcoords = c.hoisted;
    Graph g(fake_context_new(log));
    fe_tree_node_struct *image = g.image(10, 10);
    fe_tree_node_struct *inner = g.apply(tint.get(), {image});
    // blend reads the running result and the image: two reads, one of
    // them the result's, which the merged program replaces by tint's one.
    fe_tree_node_struct *outer = g.apply(blend.get(), {inner, g.image(10, 10)}, 3);
    DXRect r = DXRectMake(0, 0, 10, 10);
    ASSERT_TRUE(fe_tree_node_set_ROI(g.tree, outer, &r));
    fe_tree_expand(g.tree, outer);
    fe_tree_merge_kernels(g.tree, outer);
    EXPECT_EQ(outer->u.apply.children[0] != inner, c.merged) << kernel_name(outer);
  }
}

TEST(KernelMerging, MergesThroughAnAffineStep) {
  Kernel tint(kTint);
  Graph g(fake_context_new(merging_log()));
  fe_tree_node_struct *image = g.image(10, 10);
  fe_tree_node_struct *inner = g.apply(tint.get(), {image});
  fe_tree_node_struct *moved = g.affine(inner, DXAffineTransformMakeTranslation(0.5, 0));
  fe_tree_node_struct *outer = g.apply(tint.get(), {moved});
  outer->dod = moved->dod;
  DXRect r = DXRectMake(0, 0, 10, 10);
  ASSERT_TRUE(fe_tree_node_set_ROI(g.tree, outer, &r));
  fe_tree_expand(g.tree, outer);
  fe_tree_merge_kernels(g.tree, outer);
  ASSERT_EQ(outer->kind, FE_TREE_APPLY);
  EXPECT_STREQ(kernel_name(outer), "(tint (_JXAffine tint))");
  ASSERT_EQ(outer->u.apply.count, 1);
  EXPECT_EQ(outer->u.apply.children[0], image);
}

TEST(KernelMerging, SpecialKindsComeBackWhenNotMerged) {
  Graph g(fake_context_new(merging_log()));
  fe_tree_node_struct *image = g.image(10, 10);
  fe_tree_node_struct *black = fe_tree_node_new(g.tree, FE_TREE_BLACK, nullptr);
  fe_tree_node_struct *over = g.over({black, image});
  DXAffineTransform t = DXAffineTransformMake(2, 0, 0, 2, 1, 3);
  fe_tree_node_struct *root = g.affine(over, t);
  fe_tree_merge_kernels(g.tree, root);
  ASSERT_EQ(root->kind, FE_TREE_AFFINE);
  EXPECT_EQ(black->kind, FE_TREE_BLACK);
  EXPECT_NEAR(root->u.affine.transform.a, 2, 1e-6);
  EXPECT_NEAR(root->u.affine.transform.ty, 3, 1e-6);
  EXPECT_EQ(root->u.affine.input, over);
  ASSERT_EQ(over->kind, FE_TREE_OVER);
  EXPECT_EQ(over->u.over.count, 2);
}

TEST(KernelMerging, AffineExpansionGivesTheInverseRows) {
  Graph g;
  fe_tree_node_struct *node = g.affine(g.image(4, 4), DXAffineTransformConcat(DXAffineTransformMakeScale(2, 2),
                                                                             DXAffineTransformMakeTranslation(4, 6)));
  fe_tree_expand_affine(g.tree, node);
  ASSERT_STREQ(kernel_name(node), "_JXAffine");
  const float *x = static_cast<const float *>(node->u.apply.arguments[1]);
  const float *y = static_cast<const float *>(node->u.apply.arguments[2]);
  EXPECT_FLOAT_EQ(x[0], 0.5f);
  EXPECT_FLOAT_EQ(x[3], -2);
  EXPECT_FLOAT_EQ(y[1], 0.5f);
  EXPECT_FLOAT_EQ(y[3], -3);
}

// Through the whole preparation: merged unless the context disables it.
TEST(KernelMerging, PreparationMergesUnlessDisabled) {
  Kernel tint(kTint);
  for (bool disabled : {false, true}) {
    fake_context_struct *context = fake_context_new(merging_log());
    if (disabled) context->flags |= FE_CONTEXT_DISABLE_MERGING;
    Graph g(context);
    fe_tree_node_struct *image = g.image(10, 10);
    fe_tree_node_struct *root = g.apply(tint.get(), {g.apply(tint.get(), {image})});
    DXRect r = DXRectMake(0, 0, 10, 10);
    fe_tree_node_struct *prepared = fe_tree_prepare_tree_(g.tree, root, nullptr, FE_FORMAT_RGBA_8, true, &r);
    ASSERT_EQ(prepared, root);
    EXPECT_EQ(root->u.apply.children[0] == image, !disabled);
    EXPECT_EQ(root->clear_state, 2);
    EXPECT_EQ(root->format, FE_FORMAT_RGBA_8);
  }
}

TEST(Reordering, CheaperInputsRenderFirstAndNodesAreNumbered) {
  Kernel blend(kBlend);
  Graph g;
  fe_tree_node_struct *big = g.image(10, 10), *small = g.image(1, 1);
  fe_tree_node_struct *root = g.apply(blend.get(), {big, small});
  DXRect r = DXRectMake(0, 0, 10, 10);
  ASSERT_TRUE(fe_tree_node_set_ROI(g.tree, root, &r));
  fe_tree_reorder(g.tree, root);
  ASSERT_NE(root->u.apply.order, nullptr);
  EXPECT_EQ(root->u.apply.order[0], 1);
  EXPECT_EQ(root->u.apply.order[1], 0);
  EXPECT_EQ(small->sequence, 1);
  EXPECT_EQ(big->sequence, 2);
  EXPECT_EQ(root->sequence, 3);
  // Peak: the root's 400 bytes with both inputs.
  EXPECT_FLOAT_EQ(root->cost, 400 + 4 + 400);
}

TEST(Reordering, HalvesOfADivisionRenderTheCostlierFirst) {
  auto *log = new FakeLog;
  log->max_size = 2048;
  Graph g(fake_context_new(log));
  fe_tree_node_struct *image = g.image(4, 4);
  image->dod = DXRectMake(0, 0, 3000, 100);
  fe_tree_node_struct *root = g.crop(image, DXRectMake(0, 0, 3000, 100));
  DXRect r = DXRectMake(0, 0, 3000, 100);
  ASSERT_TRUE(fe_tree_node_set_ROI(g.tree, root, &r));
  ASSERT_EQ(root->kind, FE_TREE_DIVX);
  fe_tree_reorder(g.tree, root);
  EXPECT_GT(root->sequence, root->u.div.first->sequence);
  EXPECT_GT(root->sequence, root->u.div.second->sequence);
  EXPECT_GT(root->cost, 0);
}

}  // namespace
