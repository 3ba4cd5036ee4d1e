/*
 * Checks the functions that build tree nodes and the shortcuts they take while building: folding a
 * new node into its input, returning the input unchanged, or answering with black. The Tree helper
 * owns a context and a tree made from it, and its leaves are bare image nodes with a size and a
 * format. Comparing pointers therefore tells whether a node was added or folded away. Two tests
 * repeat their steps with disable_merging set, where both nodes stay. The rest covers marks,
 * source lists, format promotion and built-in kernels.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "image/engine/format.h"
#include "image/engine/graph/builtin_kernels.h"
#include "image/engine/graph/tree.h"
#include "image/engine/nodes/sampler.h"
#include "tests/image/engine/engine_test_util.h"

using namespace engine_test;

namespace {

// A tree context over its own heap, with a context of the test class.
struct Tree {
  fe_context_struct *context;
  fe_tree_context_struct *tree;
  explicit Tree(fe_params_struct *options = nullptr) {
    context = new_context(options);
    tree = fe_tree_context_new(context, 0, nullptr);
  }
  ~Tree() {
    fe_tree_context_free(tree);
    fe_release(context);
  }
  // The format is set to RGBA_8 because a new node without a template starts as BGRA_8; a builder
  // that fails to pass on its input's format then shows up.
  fe_tree_node_struct *leaf(double w, double h) {
    fe_tree_node_struct *node = fe_tree_node_new(tree, FE_TREE_IMAGE, nullptr);
    node->dod = DXRectMake(0, 0, w, h);
    node->format = FE_FORMAT_RGBA_8;
    return node;
  }
};

}  // namespace

// Two trees live side by side to show that their seeds differ. A node made from a template takes
// over its format and domain but starts with cleared flags, so each builder has to set opacity
// itself.
TEST(TreeContext, SeedsMarksAndNodes) {
  Tree a, b;
  EXPECT_NE(a.tree->seed, 0u);
  EXPECT_NE(a.tree->seed, b.tree->seed);
  EXPECT_EQ(a.tree->version, 7u);
  uint32_t mark = fe_tree_context_new_mark(a.tree);
  EXPECT_EQ(fe_tree_context_new_mark(a.tree), mark + 1);
  fe_tree_node_struct *black = fe_tree_node_new(a.tree, FE_TREE_BLACK, nullptr);
  EXPECT_TRUE(DXRectIsNull(black->dod));
  EXPECT_TRUE(DXRectIsInfinite(black->roi));
  EXPECT_EQ(black->format, FE_FORMAT_BGRA_8);
  EXPECT_EQ(black->use_count, 1);
  fe_tree_node_struct *leaf = a.leaf(5, 5);
  leaf->flags = FE_TREE_OPAQUE;
  fe_tree_node_struct *copy = fe_tree_node_new(a.tree, FE_TREE_CROP, leaf);
  EXPECT_EQ(copy->format, FE_FORMAT_RGBA_8);
  EXPECT_TRUE(DXRectEqualToRect(copy->dod, leaf->dod));
  EXPECT_EQ(copy->flags, 0);
  // Engine objects marked on the tree are released with it.
  Held<fe_image_struct> image(buffer_image(1, 1));
  // The tree takes over one reference, so the test adds it first. Marking must not retain again:
  // the count stays at 2, one for the holder and one for the tree, which outlives the holder here.
  fe_retain(image.get());
  fe_tree_context_mark(a.tree, image.get());
  EXPECT_EQ(fe_retain_count(image.get()), 2u);
}

TEST(TreeBuild, AffineFolding) {
  Tree t;
  fe_tree_node_struct *leaf = t.leaf(100, 100);
  DXAffineTransform identity = DXAffineTransformIdentity;
  EXPECT_EQ(fe_tree_new_affine(t.tree, leaf, &identity), leaf);
  DXAffineTransform singular = DXAffineTransformMake(1e-7, 0, 0, 1, 0, 0);
  EXPECT_EQ(fe_tree_new_affine(t.tree, leaf, &singular)->kind, FE_TREE_BLACK);
  DXAffineTransform scale = DXAffineTransformMakeScale(2, 2);
  fe_tree_node_struct *once = fe_tree_new_affine(t.tree, leaf, &scale);
  ASSERT_EQ(once->kind, FE_TREE_AFFINE);
  EXPECT_EQ(once->format, FE_FORMAT_RGBA_8);
  DXAffineTransform shift = DXAffineTransformMakeTranslation(3, 0);
  // The new transform is applied after the old one, so the shift is not doubled: scale 2 then
  // shift 3 gives a = 2 and tx = 3, where the other order would give 6.
  fe_tree_node_struct *twice = fe_tree_new_affine(t.tree, once, &shift);
  ASSERT_EQ(twice->kind, FE_TREE_AFFINE);
  EXPECT_EQ(twice->u.affine.input, leaf);
  EXPECT_DOUBLE_EQ(twice->u.affine.transform.a, 2);
  EXPECT_DOUBLE_EQ(twice->u.affine.transform.tx, 3);
  // Version 7 snaps: a product near the identity adds no node at all.
  DXAffineTransform nearly = DXAffineTransformMakeScale(0.50001, 0.5);
  EXPECT_EQ(fe_tree_new_affine(t.tree, once, &nearly), leaf);
  DXAffineTransform near_whole = DXAffineTransformMakeTranslation(4.99995, -2.00003);
  fe_tree_node_struct *snapped = fe_tree_new_affine(t.tree, once, &near_whole);
  EXPECT_DOUBLE_EQ(snapped->u.affine.transform.tx, 5);
  EXPECT_DOUBLE_EQ(snapped->u.affine.transform.ty, -2);
  // Snapping needs both offsets near a whole number; 0.5 is not, so 4.99995 stays as it is.
  DXAffineTransform half_off = DXAffineTransformMakeTranslation(4.99995, 0.5);
  EXPECT_DOUBLE_EQ(fe_tree_new_affine(t.tree, once, &half_off)->u.affine.transform.tx, 4.99995);
  // Without merging both stay.
  Options options;
  options.add("disable_merging", number(1));
  Tree plain(options.get());
  fe_tree_node_struct *l = plain.leaf(10, 10);
  fe_tree_node_struct *first = fe_tree_new_affine(plain.tree, l, &scale);
  EXPECT_EQ(fe_tree_new_affine(plain.tree, first, &shift)->u.affine.input, first);
}

TEST(TreeBuild, AffineDomains) {
  Tree t;
  // At 30 degrees the large leaf gets a region besides its bounding box, the small one only the
  // box. For 300 by 300, x starts at -300 * 0.5 = -150 and the height is 300 * 1.366 = 409.8,
  // rounded up to 410.
  DXAffineTransform rotate30 = DXAffineTransformMakeRotation(M_PI / 6);
  fe_tree_node_struct *big = fe_tree_new_affine(t.tree, t.leaf(1000, 1000), &rotate30);
  EXPECT_NE(big->domain_region, nullptr);
  EXPECT_TRUE(DXRectEqualToRect(big->dod, bounds(big->domain_region)));
  fe_tree_node_struct *small = fe_tree_new_affine(t.tree, t.leaf(300, 300), &rotate30);
  EXPECT_EQ(small->domain_region, nullptr);
  EXPECT_DOUBLE_EQ(small->dod.origin.x, std::floor(-300 * 0.5));
  EXPECT_DOUBLE_EQ(small->dod.size.height, std::ceil(300 * (0.5 + std::sqrt(3) / 2)));
  // Opaque through whole-pixel maps only.
  fe_tree_node_struct *opaque = t.leaf(10, 10);
  opaque->flags |= FE_TREE_OPAQUE;
  DXAffineTransform shift = DXAffineTransformMakeTranslation(2, 3), half = DXAffineTransformMakeTranslation(0.5, 0);
  EXPECT_TRUE(fe_tree_new_affine(t.tree, opaque, &shift)->flags & FE_TREE_OPAQUE);
  EXPECT_FALSE(fe_tree_new_affine(t.tree, opaque, &half)->flags & FE_TREE_OPAQUE);
  EXPECT_FALSE(fe_tree_new_affine(t.tree, opaque, &rotate30)->flags & FE_TREE_OPAQUE);
}

TEST(TreeBuild, ColourConversionsCancel) {
  Ref<DXColorSpace> a = DXColorSpaceCreateDeviceRGB();
  Ref<DXColorSpace> b = DXColorSpaceCreateDisplayRGB();
  Ref<DXColorSpace> c = DXColorSpaceCreateWithName(kDXColorSpaceGenericRGB);
  // If the two spaces were equal the conversion would add no node and the checks below would mean
  // nothing.
  ASSERT_FALSE(DXColorSpaceEqualToColorSpace(a.get(), b.get()));
  Tree t;
  fe_tree_node_struct *leaf = t.leaf(10, 10);
  EXPECT_EQ(fe_tree_new_color(t.tree, leaf, a.get(), a.get()), leaf);
  EXPECT_EQ(fe_tree_new_color(t.tree, leaf, nullptr, a.get()), leaf);
  fe_tree_node_struct *ab = fe_tree_new_color(t.tree, leaf, a.get(), b.get());
  ASSERT_EQ(ab->kind, FE_TREE_COLOR);
  EXPECT_EQ(ab->format, fe_format_max(FE_FORMAT_RGBA_8, t.context->working_format));
  // Converting back to the first space cancels out and yields the leaf; going on to c gives a
  // single a to c node. Both start from ab, which building must therefore leave unchanged.
  EXPECT_EQ(fe_tree_new_color(t.tree, ab, b.get(), a.get()), leaf);
  fe_tree_node_struct *ac = fe_tree_new_color(t.tree, ab, b.get(), c.get());
  EXPECT_EQ(ac->u.color.input, leaf);
  EXPECT_EQ(ac->u.color.source, a.get());
  Options options;
  options.add("disable_merging", number(1));
  Tree plain(options.get());
  fe_tree_node_struct *l = plain.leaf(10, 10);
  fe_tree_node_struct *there = fe_tree_new_color(plain.tree, l, a.get(), b.get());
  fe_tree_node_struct *back = fe_tree_new_color(plain.tree, there, b.get(), a.get());
  EXPECT_EQ(back->kind, FE_TREE_COLOR);
  EXPECT_EQ(back->u.color.input, there);
}

TEST(TreeBuild, EdgeGoesBelowPixelwiseNodes) {
  Tree t;
  fe_tree_node_struct *leaf = t.leaf(50, 40);
  const float m[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0.5f};
  fe_tree_node_struct *matrix = fe_tree_new_matrix(t.tree, leaf, m);
  // The matrix works on each pixel alone, so clamping before or after it gives the same result.
  // The edge node is slipped in below, and the matrix node is changed in place: same address, new
  // input, infinite domain.
  fe_tree_node_struct *wrapped = fe_tree_new_wrap(t.tree, matrix, FE_WRAP_CLAMP);
  EXPECT_EQ(wrapped, matrix);
  EXPECT_TRUE(DXRectIsInfinite(matrix->dod));
  EXPECT_TRUE(matrix->flags & FE_TREE_DETACHED);
  fe_tree_node_struct *edge = matrix->u.matrix.input;
  ASSERT_EQ(edge->kind, FE_TREE_EDGE);
  EXPECT_EQ(edge->u.edge.input, leaf);
  EXPECT_EQ(edge->u.edge.wrap_mode, 2u);
  EXPECT_TRUE(DXRectEqualToRect(edge->u.edge.rect, DXRectMake(0, 0, 50, 40)));
  EXPECT_TRUE(DXRectIsInfinite(edge->dod));
  // Directly over a leaf; none over an infinite domain or for black.
  fe_tree_node_struct *other = t.leaf(5, 5);
  EXPECT_EQ(fe_tree_new_wrap(t.tree, other, FE_WRAP_PERIODIC)->kind, FE_TREE_EDGE);
  EXPECT_EQ(fe_tree_new_wrap(t.tree, other, FE_WRAP_BLACK), other);
  fe_tree_node_struct *fill = fe_tree_node_new(t.tree, FE_TREE_FILL, nullptr);
  EXPECT_EQ(fe_tree_new_wrap(t.tree, fill, FE_WRAP_PERIODIC), fill);
  // A shared pixel-wise node is not changed: the edge goes above it.
  fe_tree_node_struct *shared = fe_tree_new_matrix(t.tree, t.leaf(5, 5), m);
  // Changing a node with two users in place would give the other one an infinite domain as well.
  shared->use_count = 2;
  fe_tree_node_struct *above = fe_tree_new_wrap(t.tree, shared, FE_WRAP_CLAMP);
  EXPECT_EQ(above->kind, FE_TREE_EDGE);
  EXPECT_EQ(above->u.edge.input, shared);
}

TEST(TreeBuild, MatricesComposeAndSourceOver) {
  Tree t;
  const float twice[12] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0};
  const float bias[12] = {1, 0, 0, 0.25f, 0, 1, 0, 0, 0, 0, 1, 0};
  fe_tree_node_struct *leaf = t.leaf(10, 10);
  // The doubling is done first and the bias second, so 0.25 is not doubled. The direct concat
  // below applies its second argument before its third, which gives 2 * (x + 0.25) and a bias of
  // 0.5.
  fe_tree_node_struct *m = fe_tree_new_matrix(t.tree, fe_tree_new_matrix(t.tree, leaf, twice), bias);
  EXPECT_EQ(m->u.matrix.input, leaf);
  EXPECT_FLOAT_EQ(m->u.matrix.matrix[0], 2);
  EXPECT_FLOAT_EQ(m->u.matrix.matrix[3], 0.25f);
  float composed[12];
  fe_tree_matrix_concat(composed, bias, twice);  // bias first, then doubling
  EXPECT_FLOAT_EQ(composed[3], 0.5f);
  const float identity[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  fe_tree_matrix_concat(composed, identity, bias);
  for (int i = 0; i < 12; i++) EXPECT_FLOAT_EQ(composed[i], bias[i]);

  fe_tree_node_struct *a = t.leaf(10, 10);
  fe_tree_node_struct *b = t.leaf(10, 10);
  b->dod = DXRectMake(20, 0, 10, 10);
  b->format = FE_FORMAT_RGBA_16;
  fe_tree_node_struct *nodes[2] = {a, b};
  // The children are stored in reverse of the list. The bounds run from 0 to 30 in x, gap
  // included; with the last argument true the two separate rectangles are also kept as a region.
  fe_tree_node_struct *over = fe_tree_new_sover(t.tree, 2, nodes, false);
  EXPECT_EQ(over->u.over.children[0], b);
  EXPECT_EQ(over->u.over.children[1], a);
  EXPECT_EQ(over->format, FE_FORMAT_RGBA_16);
  EXPECT_TRUE(DXRectEqualToRect(over->dod, DXRectMake(0, 0, 30, 10)));
  EXPECT_EQ(over->domain_region, nullptr);
  fe_tree_node_struct *exact = fe_tree_new_sover(t.tree, 2, nodes, true);
  ASSERT_NE(exact->domain_region, nullptr);
  EXPECT_EQ(rect_count(exact->domain_region), 2);
}

TEST(TreeBuild, CropRegions) {
  Tree t;
  fe_tree_node_struct *leaf = t.leaf(100, 100);
  Region one(DXSNewRegionWithRect(10, 10, 20, 20));
  fe_tree_node_struct *crop = fe_tree_new_crop_region(t.tree, leaf, one.r);
  ASSERT_EQ(crop->kind, FE_TREE_CROP);
  EXPECT_TRUE(DXRectEqualToRect(crop->u.crop.rect, DXRectMake(10, 10, 20, 20)));
  EXPECT_TRUE(DXRectEqualToRect(crop->dod, crop->u.crop.rect));
  DXSRegionRef joined = nullptr;
  DXRect far = DXRectMake(50, 10, 5, 20);
  // The second rectangle spans the same rows but starts at 50, while the first ends at 30, so the
  // union stays two rectangles and needs an over of two crops.
  DXSUnionRegionWithRect(one.r, &far, &joined);
  Region two(joined);
  fe_tree_node_struct *over = fe_tree_new_crop_region(t.tree, leaf, two.r);
  ASSERT_EQ(over->kind, FE_TREE_OVER);
  ASSERT_EQ(over->u.over.count, 2);
  EXPECT_EQ(over->u.over.children[1]->kind, FE_TREE_CROP);
  Region empty(DXSNewEmptyRegion());
  EXPECT_EQ(fe_tree_new_crop_region(t.tree, leaf, empty.r)->kind, FE_TREE_BLACK);
  // Before version 5 a crop is the crop kernel.
  t.tree->version = 4;
  fe_tree_node_struct *kernel = fe_tree_new_crop_region(t.tree, leaf, two.r);
  ASSERT_EQ(kernel->kind, FE_TREE_APPLY);
  EXPECT_EQ(kernel->u.apply.kernel, fe_kernel_builtin(FE_KERNEL_CROP));
  // The four numbers describe only the bounds of both rectangles, x 10 to 55 and y 10 to 30. Lower
  // edges are negated, and each value gets 0.5 added: -10 + 0.5 = -9.5 and 55 + 0.5 = 55.5.
  const float *v = static_cast<const float *>(kernel->u.apply.arguments[1]);
  EXPECT_FLOAT_EQ(v[0], -9.5f);
  EXPECT_FLOAT_EQ(v[1], 55.5f);
  EXPECT_FLOAT_EQ(v[2], -9.5f);
  EXPECT_FLOAT_EQ(v[3], 30.5f);
}

TEST(TreeBuild, SourceListsMerge) {
  Tree t;
  // Only the addresses are used; the integers are never set or read. Array order makes the
  // addresses ascend, and both input lists follow it. Item 2 is in both and must come out once.
  int items[6];
  auto list = [&](std::initializer_list<int> indexes) {
    x_list *l = nullptr;
    for (int i : indexes) l = x_list_append_(l, &items[i], t.tree->list_pool);
    return l;
  };
  x_list *merged = merge_lists_(list({0, 2, 4}), list({1, 2, 5}), t.tree->list_pool);
  std::vector<void *> values;
  for (x_list *c = merged; c != nullptr; c = c->next) values.push_back(c->data);
  EXPECT_EQ(values, (std::vector<void *>{&items[0], &items[1], &items[2], &items[4], &items[5]}));
  EXPECT_EQ(merge_lists_(nullptr, nullptr, t.tree->list_pool), nullptr);
}

TEST(TreeBuild, FormatsAndBuiltins) {
  Tree t;
  EXPECT_EQ(fe_context_promote_format(t.context, 40), FE_FORMAT_BGRA_8);
  // A context without a back end takes no format: everything climbs to BGRA_8.
  EXPECT_EQ(fe_context_promote_format(t.context, FE_FORMAT_RGBA_16), FE_FORMAT_BGRA_8);
  EXPECT_EQ(t.context->promoted_formats[FE_FORMAT_RGBA_16], FE_FORMAT_BGRA_8);
  EXPECT_EQ(fe_kernel_builtin(15), nullptr);
  EXPECT_EQ(fe_kernel_builtin(-1), nullptr);
  fe_tree_node_struct *leaf = t.leaf(4, 4);
  leaf->flags |= FE_TREE_OPAQUE;
  // Premultiplying by an alpha of 1 changes nothing, so opacity survives; the decode kernel does
  // not carry the flag over.
  fe_tree_node_struct *premultiplied = fe_tree_apply_1(t.tree, fe_kernel_builtin(FE_KERNEL_PREMULTIPLY), leaf);
  EXPECT_TRUE(premultiplied->flags & FE_TREE_OPAQUE);
  EXPECT_EQ(premultiplied->u.apply.count, 1);
  EXPECT_EQ(premultiplied->u.apply.children[0], leaf);
  EXPECT_EQ(premultiplied->u.apply.arguments[0], nullptr);
  EXPECT_FALSE(fe_tree_apply_1(t.tree, fe_kernel_builtin(FE_KERNEL_DECODE), leaf)->flags & FE_TREE_OPAQUE);
}
