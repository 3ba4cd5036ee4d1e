/*
 * A request set on the root of a small graph is passed down to its inputs, and the tests check the
 * region that each node ends up with. They also check how the graph is rewritten on the way:
 * inputs copied, oversized nodes split, deferred nodes realised and unneeded ones turned black.
 * Most tests go through set_roi, whose false result means that the request could not be met. Only
 * geometry is examined and nothing is drawn, so a node may claim a far larger extent than its
 * image has. The last test covers the topological ordering alone.
 */
#include <gtest/gtest.h>

#include "platform/dizuzi/color.h"
#include "platform/razador/value.h"
#include "tests/image/engine/fake/fake_backend.h"
#include "tests/image/engine/graph/graph_test_util.h"

using namespace graph_test;

namespace {

// Reads its sampler around the output position: the region of interest
// comes from the sampler's function.
const char *const kSpread =
    "##kernel spread\n"
    "##params sampler#0:src\n"
    "##sampler_matrix 0 0\n"
    "!!ARBfp1.0\n"
    "TEMP r0;\n"
    "DPH r0.x, fragment.texcoord[0], program.local[0];\n"
    "DPH r0.y, fragment.texcoord[0], program.local[1];\n"
    "TEX result.color, r0, texture[0], RECT;\n"
    "END\n";

// The rectangle same_rect was last called with. It is shared by the whole file and overwritten by
// each call, so it has to be read straight after the request that set it.
DXRect g_asked;
// Asks for the same 3000 × 3000 whatever the output rectangle is, so cutting the output into
// halves never makes the input request smaller.
void whole_input(DXRect *result, MRObject *, void *, uint32_t, const void *, const DXRect *) {
  *result = DXRectMake(0, 0, 3000, 3000);
}
void same_rect(DXRect *result, MRObject *, void *, uint32_t, const void *, const DXRect *rect) {
  g_asked = *rect;
  *result = *rect;
}

// Takes the rectangle by value so that tests can pass a temporary where the engine wants a
// pointer.
bool set_roi(Graph &g, fe_tree_node_struct *root, DXRect r) {
  return fe_tree_node_set_ROI(g.tree, root, &r);
}

// The request spans 0.5 to 10.5, which touches pixels 0 to 10, so the input is asked for 0 to 11.
// Rounding to nearest could lose the partly covered pixels at the edges.
TEST(RegionOfInterest, RequestsAreRoundedOutwardToWholePixels) {
  Graph g;
  fe_tree_node_struct *image = g.image(20, 20);
  fe_tree_node_struct *root = g.crop(image, DXRectMake(0, 0, 20, 20));
  ASSERT_TRUE(set_roi(g, root, DXRectMake(0.5, 0.5, 10, 10)));
  expect_rect(root->roi, 0.5, 0.5, 10, 10);  // the root keeps the request
  expect_rect(image->roi, 0, 0, 11, 11);
}

TEST(RegionOfInterest, FarApartConsumersGetCopiesOfTheirInput) {
  Graph g;
  fe_tree_node_struct *image = g.image(2000, 10);
  // Set by hand to match the two crops that read the image, since no expansion has counted the
  // uses here.
  image->use_count = 2;
  fe_tree_node_struct *a = g.crop(image, DXRectMake(0, 0, 10, 10)), *b = g.crop(image, DXRectMake(1000, 0, 10, 10));
  fe_tree_node_struct *root = g.over({a, b});
  ASSERT_TRUE(set_roi(g, root, DXRectMake(0, 0, 1010, 10)));
  fe_tree_node_struct *ia = a->u.crop.input, *ib = b->u.crop.input;
  // One region for both would be 1010 pixels wide to serve two strips of 10. The node is copied
  // instead, while both copies still refer to the same image, and the use count of 2 becomes 1 on
  // each.
  ASSERT_NE(ia, ib);
  EXPECT_EQ(ia->u.image.image, ib->u.image.image);
  expect_rect(ia->roi, 0, 0, 10, 10);
  expect_rect(ib->roi, 1000, 0, 10, 10);
  EXPECT_EQ(ia->use_count, 1);
  EXPECT_EQ(ib->use_count, 1);

  // Overlapping requests stay on one node.
  fe_tree_node_struct *shared = g.image(200, 100);
  // These requests share 90 of their 100 columns, so a single region from 0 to 110 costs little
  // more than either one.
  fe_tree_node_struct *c = g.crop(shared, DXRectMake(0, 0, 100, 100)), *d = g.crop(shared, DXRectMake(10, 0, 100, 100));
  fe_tree_node_struct *both = g.over({c, d});
  ASSERT_TRUE(set_roi(g, both, DXRectMake(0, 0, 110, 100)));
  EXPECT_EQ(c->u.crop.input, d->u.crop.input);
  expect_rect(shared->roi, 0, 0, 110, 100);
}

TEST(RegionOfInterest, OversizedRootSplitsIntoOverlappingHalves) {
  auto *log = new FakeLog;
  log->max_size = 2048;
  Graph g(fake_context_new(log));
  fe_tree_node_struct *image = g.image(4, 4);
  // The extent is raised past the limit of 2048 without making a large image.
  image->dod = DXRectMake(0, 0, 3000, 100);
  fe_tree_node_struct *root = g.crop(image, DXRectMake(0, 0, 3000, 100));
  ASSERT_TRUE(set_roi(g, root, DXRectMake(0, 0, 3000, 100)));
  ASSERT_EQ(root->kind, FE_TREE_DIVX);
  // The cut is at 1500 and each half reaches one pixel past it, so they cover 0 to 1501 and 1499
  // to 3000 and share two columns.
  expect_rect(root->u.div.first->roi, 0, 0, 1501, 100);
  expect_rect(root->u.div.second->roi, 1499, 0, 1501, 100);
  EXPECT_EQ(root->u.div.first->kind, FE_TREE_CROP);
  // Every node of the graph fits the limit.
  fe_tree_node_walk(g.tree, root, nullptr, nullptr, [](fe_tree_context_struct *, fe_tree_node_struct *n, void *v) {
    // Division nodes are exempt: the root keeps its full width of 3000, and it is the halves below
    // it that must fit.
    if (n->kind != FE_TREE_DIVX) {
      EXPECT_LE(n->roi.size.width, 2048) << fe_tree_kind_name(n->kind);
    }
    return v;
  });
}

TEST(RegionOfInterest, SplittingANarrowKernelFails) {
  Kernel spread(kSpread);
  Graph g;
  fe_tree_node_struct *image = g.image(4, 4);
  image->dod = DXRectMake(0, 0, 3000, 3000);
  fe_tree_node_struct *root = g.apply(spread.get(), {image});
  // The output is only 30 pixels square, so it is the input's request that is too large, and no
  // division of the output can reduce it.
  root->dod = DXRectMake(0, 0, 30, 30);
  static_cast<fe_tree_sampler_struct *>(root->u.apply.arguments[0])->roi_fn = whole_input;
  // Captures do not nest: each one has to be ended by GetCapturedStderr before the next begins.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(set_roi(g, root, DXRectMake(0, 0, 30, 30)));
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("Rizod: ROI is not tilable:\n"), std::string::npos) << log;
}

TEST(RegionOfInterest, ClampedEdgeAsksForTheNearestStrip) {
  // Beyond the edge, only the nearest row or column is needed, and at least one pixel is always
  // asked for. Asking for x from 200 to 210 of a 100-pixel image gives column 99 alone while y
  // keeps its 50 to 60; past a corner a single pixel is left. A request that straddles the edge is
  // cut to the part inside, so 90 to 110 becomes 90 to 100.
  struct Case {
    DXRect asked;
    DXRect expected;
  } cases[] = {
      {DXRectMake(200, 50, 10, 10), DXRectMake(99, 50, 1, 10)},
      {DXRectMake(200, 200, 10, 10), DXRectMake(99, 99, 1, 1)},
      {DXRectMake(-30, -40, 10, 10), DXRectMake(0, 0, 1, 1)},
      {DXRectMake(90, 95, 20, 20), DXRectMake(90, 95, 10, 5)},
  };
  for (const Case &c : cases) {
    Graph g;
    fe_tree_node_struct *image = g.image(100, 100);
    fe_tree_node_struct *edge = fe_tree_new_wrap(g.tree, image, 2);
    ASSERT_EQ(edge->kind, FE_TREE_EDGE);
    fe_tree_node_struct *root = g.crop(edge, c.asked);
    ASSERT_TRUE(set_roi(g, root, c.asked));
    const DXRect &e = c.expected;
    expect_rect(image->roi, e.origin.x, e.origin.y, e.size.width, e.size.height);
  }
}

TEST(RegionOfInterest, RegionFunctionsAndFilterGrowth) {
  Kernel spread(kSpread);
  for (uint8_t filter : {uint8_t{2}, uint8_t{3}}) {
    Graph g;
    fe_tree_node_struct *image = g.image(100, 100);
    fe_tree_node_struct *root = g.apply(spread.get(), {image});
    // A promise's "roi_callback" is a pointer value of the function.
    Ref<MRValue> function = MRValue::valueWithPointer(reinterpret_cast<const void *>(&same_rect));
    // Replaces the sampler that apply made, so that the region function and the filter mode under
    // test are the ones used.
    root->u.apply.arguments[0] = fe_tree_sampler_new(g.tree, function.get(), nullptr, nullptr, nullptr, 0, filter);
    ASSERT_TRUE(set_roi(g, root, DXRectMake(10, 10, 20, 20)));
    // The function sees the rectangle as requested in both modes. The growth is applied to its
    // result: mode 2 adds a pixel on every side, turning 10 to 30 into 9 to 31, and mode 3 adds
    // none.
    expect_rect(g_asked, 10, 10, 20, 20);
    if (filter == 2) {
      expect_rect(image->roi, 9, 9, 22, 22);
    } else {
      expect_rect(image->roi, 10, 10, 20, 20);
    }
  }
}

TEST(RegionOfInterest, NodesWithoutRequestsTurnBlack) {
  Graph g;
  fe_tree_node_struct *kept = g.crop(g.image(10, 10), DXRectMake(0, 0, 10, 10));
  fe_tree_node_struct *image = g.image(600, 600);
  // Lies at 500 to 510, clear of the request of 0 to 10. No request reaches this crop or its
  // image, so both turn black, and OVER drops the black child, going from two children to one.
  fe_tree_node_struct *away = g.crop(image, DXRectMake(500, 500, 10, 10));
  fe_tree_node_struct *root = g.over({kept, away});
  ASSERT_TRUE(set_roi(g, root, DXRectMake(0, 0, 10, 10)));
  EXPECT_EQ(away->kind, FE_TREE_BLACK);
  EXPECT_EQ(image->kind, FE_TREE_BLACK);
  ASSERT_EQ(root->u.over.count, 1);
  EXPECT_EQ(root->u.over.children[0], kept);
}

// Regions from huge or non-finite extents are never converted to integers:
// they become the infinite rectangle, which cannot be cut into textures.
TEST(RegionOfInterest, HugeExtentsAreClampedAndRefused) {
  Graph g;
  Ref<DXColor> red = DXColorCreateGenericRGB(1, 0, 0, 1);
  fe_tree_node_struct *fill = fe_tree_node_new(g.tree, FE_TREE_FILL, nullptr);
  fill->format = FE_FORMAT_RGBA_8;
  fill->u.fill.color = red.get();
  // Mapping 10 pixels back through this scale gives a width of 10 / 1e-100 = 1e101, still finite
  // but far beyond any integer type.
  fe_tree_node_struct *root = g.affine(fill, DXAffineTransformMakeScale(1e-100, 1e-100));
  root->dod = DXRectMake(0, 0, 10, 10);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(set_roi(g, root, DXRectMake(0, 0, 10, 10)));
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(DXRectIsInfinite(fill->roi));
  EXPECT_NE(log.find("not tilable"), std::string::npos);

  // Here the request itself is huge. Both the crop and the node's extent are infinite, so neither
  // cuts it down before the size is checked.
  Graph h;
  fe_tree_node_struct *image = h.image(10, 10);
  fe_tree_node_struct *top = h.crop(image, DXRectInfinite);
  top->dod = DXRectInfinite;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(set_roi(h, top, DXRectMake(-1e200, 0, 1e300, 10)));
  testing::internal::GetCapturedStderr();
}

// What realise was asked for and what it made. The promise holds a pointer to this record, so it
// has to outlive the request.
struct Promised {
  fe_tree_node_struct *made = nullptr;
  DXRect asked = DXRectNull;
  int calls = 0;
};

// Copies the rectangle, because the pointer is only known to be good during the call. The fill
// gets no colour, which is enough here because it is never drawn.
fe_tree_node_struct *realise(fe_tree_context_struct *tree, const DXRect *roi, void *argument) {
  auto *p = static_cast<Promised *>(argument);
  p->calls++;
  p->asked = *roi;
  fe_tree_node_struct *fill = fe_tree_node_new(tree, FE_TREE_FILL, nullptr);
  fill->format = FE_FORMAT_RGBA_8;
  p->made = fill;
  return fill;
}

TEST(RegionOfInterest, DeferredNodesAreRealisedForTheirRegion) {
  Graph g;
  Promised promised;
  fe_tree_node_struct *promise = fe_tree_node_new(g.tree, FE_TREE_PROMISE, nullptr);
  promise->u.promise.function = realise;
  promise->u.promise.argument = &promised;
  fe_tree_node_struct *root = g.crop(promise, DXRectMake(0, 0, 8, 6));
  ASSERT_TRUE(set_roi(g, root, DXRectMake(0, 0, 8, 6)));
  EXPECT_EQ(promised.calls, 1);
  expect_rect(promised.asked, 0, 0, 8, 6);
  // The consumer is rewired to the node that was made, and that node gets the region. The promise
  // itself is left black, so a pointer kept to it no longer leads to the content.
  ASSERT_EQ(root->u.crop.input, promised.made);
  expect_rect(promised.made->roi, 0, 0, 8, 6);
  EXPECT_EQ(promise->kind, FE_TREE_BLACK);

  // Nothing made: the consumer sees black.
  Graph h;
  // No function is given, so there is nothing to realise. The request still succeeds.
  fe_tree_node_struct *empty = fe_tree_node_new(h.tree, FE_TREE_PROMISE, nullptr);
  fe_tree_node_struct *top = h.crop(empty, DXRectMake(0, 0, 4, 4));
  ASSERT_TRUE(set_roi(h, top, DXRectMake(0, 0, 4, 4)));
  EXPECT_EQ(empty->kind, FE_TREE_BLACK);
}

TEST(RegionOfInterest, TopologicalOrderPutsConsumersFirst) {
  Graph g;
  fe_tree_node_struct *image = g.image(4, 4);
  fe_tree_node_struct *a = g.crop(image, DXRectMake(0, 0, 2, 2));
  // The image is read by the root directly and again through the crop. It may come only after both
  // consumers, so that all requests on it are known when its turn comes.
  fe_tree_node_struct *root = g.over({a, image});
  fe_tree_topo_order(g.tree, root);
  std::vector<fe_tree_node_struct *> chain;
  // The order is threaded through the nodes' next pointers. A length of 3 shows that the shared
  // image is listed once.
  for (fe_tree_node_struct *n = root; n != nullptr; n = n->next) chain.push_back(n);
  ASSERT_EQ(chain.size(), 3u);
  EXPECT_EQ(chain[0], root);
  EXPECT_EQ(chain[2], image);
}

}  // namespace
