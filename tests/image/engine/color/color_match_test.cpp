/*
 * Checks which nodes a colour conversion in the image graph turns into. A COLOR node between two
 * spaces is expanded into curve, gamma and matrix nodes when the curves have a parametric form, or
 * else into a lookup in a cube table, and the tests read the result from the outermost node
 * inwards. Cubes are cached per pair of spaces in state shared by the whole process, so the
 * fixture empties it before each test and direct cache calls are made under tree_color_mutex().
 * The last tests cover merging and the plain gamma kernels.
 */
#include <gtest/gtest.h>
#include <lcms2.h>

#include <cmath>
#include <vector>

#include "image/engine/color/color_cache.h"
#include "image/engine/color/color_kernels.h"
#include "image/engine/kernel_table.h"
#include "tests/image/engine/fake/fake_backend.h"
#include "tests/image/engine/graph/graph_test_util.h"
#include "tests/icc_test_profiles.h"

using namespace graph_test;

namespace {

Ref<DXColorSpace> named(const char *name) { return DXColorSpaceCreateWithName(name); }

// An RGB space whose curves are tables (no parametric form).
Ref<DXColorSpace> table_space() { return test::rgb_space_with_table(test::kSRGBPrimaries, 1.7); }

// The COLOR node from source to destination over a small image, expanded.
fe_tree_node_struct *expanded(Graph &g, DXColorSpace *source, DXColorSpace *destination) {
  // Expansion rewrites this node in place, so the pointer returned stays valid while its kind
  // changes, for instance to a kernel node or a plain image.
  fe_tree_node_struct *color = fe_tree_new_color(g.tree, g.image(4, 4), source, destination);
  EXPECT_EQ(color->kind, FE_TREE_COLOR);
  fe_tree_expand_color(g.tree, color);
  return color;
}

// Images come before vectors in the argument list, so the first vector is argument 1 of a kernel
// with one image and argument 2 of the cube kernel, which has two.
const float *vector_arg(const fe_tree_node_struct *node, int i) {
  return static_cast<const float *>(node->u.apply.arguments[i]);
}

class ColorMatching : public testing::Test {
 protected:
  // Entries left by an earlier test would upset the counts and evictions checked here.
  void SetUp() override {
    std::lock_guard<std::mutex> lock(tree_color_mutex());
    fe_color_caches_purge();
  }
};

TEST_F(ColorMatching, KernelsAreChosenByCurveShape) {
  Graph g;
  Ref<DXColorSpace> linear = named(kDXColorSpaceGenericRGBLinear);
  // sRGB: a linear segment below a break point.
  fe_tree_node_struct *srgb = expanded(g, named(kDXColorSpaceSRGB).get(), linear.get());
  EXPECT_STREQ(kernel_name(srgb), "_JXColorCurve3");
  EXPECT_NEAR(vector_arg(srgb, 1)[0], 2.4, 1e-5);
  EXPECT_NEAR(vector_arg(srgb, 5)[1], 0.04045, 1e-5);  // d
  // Only the transfer curve differs between the two spaces, so the image feeds the curve directly.
  EXPECT_EQ(srgb->u.apply.children[0]->kind, FE_TREE_IMAGE);  // the matrix is the identity
  // A pure gamma.
  fe_tree_node_struct *gamma = expanded(g, named(kDXColorSpaceGenericRGB).get(), linear.get());
  EXPECT_STREQ(kernel_name(gamma), "_JXColorGamma");
  EXPECT_NEAR(vector_arg(gamma, 1)[2], 1.8, 1e-5);
  // Back from linear: the general inverse curve.
  fe_tree_node_struct *back = expanded(g, linear.get(), named(kDXColorSpaceSRGB).get());
  EXPECT_STREQ(kernel_name(back), "_JXColorCurve4");
  // Linear into a gamma space of other primaries: a matrix, then the curve.
  const double white[3] = {0.9642, 1, 0.8249}, g2[3] = {2, 2, 2};
  const double wide[9] = {0.7, 0.3, 0.0, 0.2, 0.7, 0.1, 0.1, 0.0, 0.7};
  Ref<DXColorSpace> other = DXColorSpaceCreateCalibratedRGB(white, nullptr, g2, wide);
  fe_tree_node_struct *mixed = expanded(g, linear.get(), other.get());
  EXPECT_STREQ(kernel_name(mixed), "_JXColorGamma");
  // Encoding into a gamma-2 space needs the inverse exponent, 1 / 2.
  EXPECT_NEAR(vector_arg(mixed, 1)[0], 0.5, 1e-5);
  // The matrix is the child and therefore runs first, on linear values, before the curve encodes
  // them.
  EXPECT_EQ(mixed->u.apply.children[0]->kind, FE_TREE_MATRIX);
  // Equal spaces are dropped when the graph is built.
  fe_tree_node_struct *image = g.image(2, 2);
  // The constructor returns the image itself, so no node is left to expand.
  EXPECT_EQ(fe_tree_new_color(g.tree, image, linear.get(), named(kDXColorSpaceGenericRGBLinear).get()), image);
}

TEST_F(ColorMatching, DeviceGreyIsMatchedAsDeviceRGBAndOtherSpacesAreLeft) {
  Graph g;
  Ref<DXColorSpace> linear = named(kDXColorSpaceGenericRGBLinear);
  fe_tree_node_struct *grey = expanded(g, DXColorSpaceCreateDeviceGray().get(), linear.get());
  EXPECT_STREQ(kernel_name(grey), "_JXColorCurve3");
  // Generic grey gets no conversion: the expanded node is simply the image.
  fe_tree_node_struct *generic_grey = expanded(g, named(kDXColorSpaceGenericGray).get(), linear.get());
  EXPECT_EQ(generic_grey->kind, FE_TREE_IMAGE);
}

TEST_F(ColorMatching, TableProfilesUseTheCubeBetweenGammaSteps) {
  Graph g;
  Ref<DXColorSpace> tabled = table_space();
  ASSERT_TRUE(tabled);
  fe_tree_node_struct *top = expanded(g, tabled.get(), fe_default_working_color_space());
  // Into the working space the cube is indexed by gamma-2 values.
  ASSERT_STREQ(kernel_name(top), "_JXGamma2_0");
  // The cube is the child, so it runs first and the gamma step is applied to what it returns. Its
  // own input is the image itself, with no step between.
  fe_tree_node_struct *cube = top->u.apply.children[0];
  ASSERT_STREQ(kernel_name(cube), "_JXColorCube");
  ASSERT_EQ(cube->u.apply.count, 2);
  fe_tree_node_struct *table = cube->u.apply.children[1];
  ASSERT_EQ(table->kind, FE_TREE_IMAGE);
  EXPECT_EQ(table->clear_state, 2);
  EXPECT_TRUE(table->flags & FE_TREE_INFINITE_ROI);
  // 64 planes of 64 x 64 stacked downwards. The scale and offset below take 0 to the centre of the
  // first texel, 0.5 / 64, and 1 to that of the last, 63.5 / 64.
  expect_rect(table->dod, 0, 0, 64, 64 * 64);
  EXPECT_FLOAT_EQ(vector_arg(cube, 2)[0], 63.0f / 64);
  EXPECT_FLOAT_EQ(vector_arg(cube, 2)[1], 0.5f / 64);
  EXPECT_EQ(cube->u.apply.children[0]->kind, FE_TREE_IMAGE);
}

TEST_F(ColorMatching, CubeSizeOptionAndParametricOff) {
  Options options;
  // sRGB would get a parametric curve by default. Turning that off forces the cube, here with 8
  // entries a side.
  options.add("parametric_color_matching", number(0)).add("color_cube_size", number(8));
  Graph g(options.get());
  Ref<DXColorSpace> srgb = named(kDXColorSpaceSRGB);
  fe_tree_node_struct *top = expanded(g, srgb.get(), fe_default_working_color_space());
  ASSERT_STREQ(kernel_name(top), "_JXColorCube");  // no gamma steps around it
  EXPECT_DOUBLE_EQ(top->u.apply.children[1]->dod.size.width, 8);
  // The size is read from the context at each expansion, so a change affects later nodes and
  // leaves the earlier one with its table of 8.
  g.context->color_cube_size = 16;
  fe_tree_node_struct *bigger = expanded(g, srgb.get(), fe_default_working_color_space());
  EXPECT_DOUBLE_EQ(bigger->u.apply.children[1]->dod.size.width, 16);
  std::lock_guard<std::mutex> lock(tree_color_mutex());
  fe_color_xform *entry = fe_color_xform_lookup(srgb.get(), fe_default_working_color_space(), g.tree->version);
  EXPECT_NE(fe_color_xform_find(entry, 8), nullptr);
  EXPECT_NE(fe_color_xform_find(entry, 16), nullptr);
  // Both table sizes hang on one entry, because entries are made per pair of spaces and not per
  // size.
  EXPECT_EQ(fe_color_xform_count(), 1);
}

TEST_F(ColorMatching, NinthPairEvictsTheOldest) {
  Graph g;
  const double white[3] = {0.9642, 1, 0.8249};
  std::vector<Ref<DXColorSpace>> spaces;
  for (int i = 0; i < 9; i++) {
    // Gammas from 1.5 to 2.3 make nine different sources, and so nine different pairs with the one
    // destination.
    const double gamma[3] = {1.5 + 0.1 * i, 1.5 + 0.1 * i, 1.5 + 0.1 * i};
    spaces.push_back(DXColorSpaceCreateCalibratedRGB(white, nullptr, gamma, nullptr));
    expanded(g, spaces.back().get(), fe_default_working_color_space());
    // The guard ends with each pass of the loop. The mutex is not recursive, so it must be free
    // before this thread locks it again.
    std::lock_guard<std::mutex> lock(tree_color_mutex());
    EXPECT_EQ(fe_color_xform_count(), std::min(i + 1, 8));
  }
  // The first pair was dropped: looking it up makes a new, empty entry.
  std::lock_guard<std::mutex> lock(tree_color_mutex());
  // A lookup that misses adds an entry, so the sign of eviction is that the entry is empty, not
  // that it is absent.
  fe_color_xform *first = fe_color_xform_lookup(spaces[0].get(), fe_default_working_color_space(), g.tree->version);
  EXPECT_EQ(fe_color_xform_find(first, 0), nullptr);
}

// sRGB into a gamma-1.8 space: the decoding curve and the encoding gamma
// fall on the same channels, so they are two nodes, which merging makes one.
TEST_F(ColorMatching, TwoCurvesInARowMergeIntoOneProgram) {
  auto *log = new FakeLog;
  log->with_kernel_table = true;
  Graph g(fake_context_new(log));
  fe_tree_node_struct *image = g.image(8, 8);
  Ref<DXColorSpace> srgb = named(kDXColorSpaceSRGB), generic = named(kDXColorSpaceGenericRGB);
  fe_tree_node_struct *color = fe_tree_new_color(g.tree, image, srgb.get(), generic.get());
  fe_tree_expand(g.tree, color);
  ASSERT_STREQ(kernel_name(color), "_JXColorGamma");
  // The outer node encodes with 1 / 1.8, about 0.556, and its child decodes sRGB.
  EXPECT_NEAR(vector_arg(color, 1)[0], 1 / 1.8, 1e-5);
  ASSERT_STREQ(kernel_name(color->u.apply.children[0]), "_JXColorCurve3");
  DXRect r = DXRectMake(0, 0, 8, 8);
  // The region of interest is set before merging, on the expanded nodes.
  ASSERT_TRUE(fe_tree_node_set_ROI(g.tree, color, &r));
  fe_tree_merge_kernels(g.tree, color);
  EXPECT_STREQ(kernel_name(color), "(_JXColorGamma _JXColorCurve3)");
  ASSERT_EQ(color->u.apply.count, 1);
  EXPECT_EQ(color->u.apply.children[0], image);
  // Seven parameters in all: the image, the gamma vector and the five vectors of the curve. The
  // merged name lists the outer kernel first.
  EXPECT_EQ(color->u.apply.kernel->n_params, 1 + 1 + 5);
}

TEST(ColorKernels, GammaKernelsAndTheirNodes) {
  for (int i = 0; i < FE_COLOR_KERNEL_COUNT; i++) EXPECT_NE(fe_color_kernel(i), nullptr) << i;
  // Exponents close to 2 and 0.5 get the special kernels. 0.005 off still counts as close, and
  // 0.02 off does not.
  EXPECT_STREQ(fe_kernel_name(fe_kernel_gamma(2.005f)), "_JXGamma2_0");
  EXPECT_STREQ(fe_kernel_name(fe_kernel_gamma(0.495f)), "_JXGamma0_5");
  EXPECT_STREQ(fe_kernel_name(fe_kernel_gamma(2.02f)), "_JXGamma");
  Graph g;
  fe_tree_node_struct *image = g.image(2, 2);
  // A gamma of 1 changes nothing, so no node is made.
  EXPECT_EQ(tree_new_gamma(g.tree, image, 0, 1.0f), image);
  fe_tree_node_struct *node = tree_new_gamma(g.tree, image, FE_FORMAT_RGBA_F, 2.2f);
  EXPECT_STREQ(kernel_name(node), "_JXGamma");
  EXPECT_EQ(node->format, FE_FORMAT_RGBA_F);
  EXPECT_FLOAT_EQ(vector_arg(node, 1)[3], 2.2f);
  EXPECT_EQ(DXColorSpaceGetModel(generic_rgb_2_0()), kDXColorSpaceModelRGB);
}

}  // namespace
