/*
 * Trees of a few nodes are drawn through fe_tree_render_tree or fe_tree_render_unary on a fake
 * back end, and the tests then read what was recorded: quads, events, binds, blend modes and
 * pixels. Apart from the first test, which starts from an image and fe_image_get_bitmap, nodes are
 * made by hand, so each test sets the regions and formats it depends on before it renders.
 * Callback counts go through a Calls record handed over as the callbacks' data. Tests that check
 * pixels mostly go through drawn(), which renders into a bitmap in memory and returns its
 * contents.
 */
#include "image/engine/graph/render.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "image/engine/bitmap.h"
#include "image/engine/bitmap_ops.h"
#include "image/engine/counters.h"
#include "image/engine/nodes/image_render.h"
#include "image/engine/texture/texture_request.h"
#include "image/engine/tiles/tiled_bitmap.h"
#include "tests/image/engine/fake/fake_backend.h"
#include "tests/image/engine/graph/graph_test_util.h"

namespace {

using namespace graph_test;

// Counts kept by the two callbacks below. A render gets its address as the data argument, so one
// record must outlive the whole render, and a test can tell "called once" from "called per quad or
// per half".
struct Calls {
  int setups = 0;
  int finishes = 0;
};
void count_setup(fe_context_struct *, void *data, uint32_t) { static_cast<Calls *>(data)->setups++; }
void count_finish(fe_context_struct *, void *data) { static_cast<Calls *>(data)->finishes++; }

// A graph on a context of its own, so the log starts empty for each instance and quad counts can
// be compared exactly. log() returns a reference into the context: it sees later draws too, and
// must not be used after the graph is gone.
struct FakeGraph : Graph {
  FakeGraph() : Graph(fake_context_new()) {}
  FakeLog &log() { return fake_log(context); }
  // Prepared for a region of interest, as a draw prepares it.
  fe_tree_node_struct *prepare(fe_tree_node_struct *root, DXRect roi) {
    return fe_tree_prepare_tree_(tree, root, nullptr, FE_FORMAT_BGRA_8, true, &roi);
  }
};

TEST(Render, ImageDrawRunsEndToEndOnTheFakeBackEnd) {
  fake_context_struct *context = fake_context_new();
  Held<fe_image_struct> image(fake_pixel_image(5, 3));
  // Filled with 7, a value no image pixel has (they all carry alpha 0xFF), so a pixel the draw
  // missed shows up. A row is 5 pixels of 4 bytes, hence the 20 below.
  std::vector<uint32_t> memory(5 * 3, 7);
  fe_bitmap_struct bitmap{};
  ASSERT_TRUE(fe_bitmap_init_with_data(&bitmap, memory.data(), 20, 0, 5, 3, 1, FE_FORMAT_BGRA_8));
  DXAffineTransform identity = DXAffineTransformIdentity;
  // The counter is shared by all contexts and may already have been raised by other tests, so only
  // its growth across the draw is checked.
  const uint32_t passes = fe_pass_counter.load();
  fe_image_get_bitmap(context, image.get(), nullptr, &bitmap, 0, 0, &identity);
  FakeLog &log = fake_log(context);
  EXPECT_FALSE(log.quads.empty());
  EXPECT_GT(fe_pass_counter.load(), passes);
  // For example, pixel (4, 2) must be 0xFF000000 + 2 × 256 + 4 = 0xFF000204, found at index 2 × 5
  // + 4 = 14.
  EXPECT_EQ(context->render_depth, 0);
  // Every pixel of the image reached the bitmap where it belongs.
  for (uint32_t y = 0; y < 3; y++)
    for (uint32_t x = 0; x < 5; x++) EXPECT_EQ(memory[y * 5 + x], 0xFF000000u + y * 256 + x) << x << "," << y;
  fe_release(context);
}

// A black root still runs setup and finish once each, so that a destination can be prepared and
// completed even though no quad is drawn. Compare the next test, where neither is called.
TEST(Render, BlackRootCallsTheCallbacksAndDrawsNothing) {
  FakeGraph g;
  fe_tree_node_struct *black = fe_tree_node_new(g.tree, FE_TREE_BLACK, nullptr);
  black->roi = DXRectMake(0, 0, 4, 4);
  Calls calls;
  fe_tree_render_tree(g.tree, black, nullptr, count_setup, count_finish, &calls);
  EXPECT_EQ(calls.setups, 1);
  EXPECT_EQ(calls.finishes, 1);
  EXPECT_TRUE(g.log().quads.empty());
  EXPECT_EQ(g.context->render_depth, 0);
}

TEST(Render, CropMissingTheClipCallsNothing) {
  FakeGraph g;
  fe_tree_node_struct *crop = g.crop(g.image(8, 8), DXRectMake(0, 0, 2, 2));
  crop->roi = DXRectMake(0, 0, 8, 8);
  // With a null region the shape is just its rectangle. This one covers 5 to 7 on both axes:
  // inside the node's region of 8 × 8 but clear of the crop, which ends at 2, so it is the crop's
  // own rectangle that leaves nothing to draw.
  fe_shape clip{nullptr, DXRectMake(5, 5, 2, 2), 0};
  Calls calls;
  fe_tree_render_tree(g.tree, crop, &clip, count_setup, count_finish, &calls);
  EXPECT_EQ(calls.setups, 0);
  EXPECT_EQ(calls.finishes, 0);
  EXPECT_TRUE(g.log().quads.empty());
}

// Pixel-exact translations are folded into the quad positions; others make
// the AFFINE node the source of a texture.
TEST(Render, UnaryPathFoldsPixelExactAffines) {
  struct Case {
    DXAffineTransform t;
    bool folded;
  };
  // The accepted fraction is tested on both sides of a whole pixel: 3.005 folds and 3.02 does not,
  // and 2.995 does not either, although it lies as near to 3 as 3.005. The fifth case is a quarter
  // turn, (x, y) to (8 - y, x), which maps whole pixels to whole pixels and puts the 8 × 8 image
  // back over 0 to 8. A scale by 2 does not map pixels one to one.
  const Case cases[] = {
      {DXAffineTransformMakeTranslation(3, 4), true},
      {DXAffineTransformMakeTranslation(3.005, 0), true},
      {DXAffineTransformMakeTranslation(3.02, 0), false},
      {DXAffineTransformMakeTranslation(2.995, 0), false},
      {DXAffineTransformMake(0, 1, -1, 0, 8, 0), true},
      {DXAffineTransformMakeScale(2, 2), false},
  };
  for (const Case &c : cases) {
    FakeGraph g;
    Held<fe_image_struct> pixels(fake_pixel_image(8, 8));
    fe_tree_node_struct *image = fe_tree_new_image(g.tree, pixels.get(), nullptr);
    image->roi = DXRectMake(0, 0, 8, 8);
    fe_tree_node_struct *affine = g.affine(image, c.t);
    // The region and the clip both run from -20 to 40, beyond the image under every case's
    // transform, so neither cuts the folded quad. Their corner at -20 is also what identifies an
    // unfolded draw below.
    affine->roi = DXRectMake(-20, -20, 60, 60);
    fe_shape clip{nullptr, DXRectMake(-20, -20, 60, 60), 0};
    fe_tree_render_tree(g.tree, affine, &clip, nullptr, nullptr, nullptr);
    FakeLog &log = g.log();
    ASSERT_FALSE(log.quads.empty()) << c.t.tx;
    // An unfolded node may first be drawn into a texture, which adds quads before the final one,
    // so only the last quad is compared in both cases.
    const FakeQuad &last = log.quads.back();
    if (c.folded) {
      // One quad over the image, moved by the transform; the image's own
      // texture is sampled.
      DXPoint corner = DXPointApplyAffineTransform(DXPointMake(0, 0), c.t);
      // The fraction is kept, not rounded away: for 3.005 the corner is expected at 3.005, and for
      // the quarter turn (0, 0) goes to (8, 0).
      EXPECT_FLOAT_EQ(last.vertices[0].position[0], static_cast<float>(corner.x)) << c.t.tx;
      EXPECT_FLOAT_EQ(last.vertices[0].position[1], static_cast<float>(corner.y)) << c.t.tx;
      EXPECT_EQ(log.quads.size(), 1u) << c.t.tx;
      EXPECT_EQ(last.target, nullptr) << c.t.tx;
    } else {
      // The AFFINE node is the source: drawn over its own region within
      // the clip, its transform in the sampling or in a texture of its own.
      EXPECT_FLOAT_EQ(last.vertices[0].position[0], -20) << c.t.tx;
    }
  }
}

TEST(Render, AbortStopsTheRectanglesButEndIsCalled) {
  FakeGraph g;
  fe_tree_node_struct *image = g.image(8, 8);
  image->roi = DXRectMake(0, 0, 8, 8);
  g.context->abort_flag = 1;
  // Called directly because an outermost fe_tree_render_tree clears the flag before it draws, as
  // the end of this test shows, and the abort would go unseen.
  fe_tree_render_unary(g.tree, image, nullptr, nullptr, nullptr, nullptr);
  FakeLog &log = g.log();
  EXPECT_TRUE(log.quads.empty());
  ASSERT_GE(log.events.size(), 2u);
  int begins = 0, ends = 0;
  for (const std::string &e : log.events) {
    // Each comparison adds 0 or 1. One begin must be matched by one end even when nothing is drawn
    // between them, or the back end would be left inside an open pass.
    begins += e == "begin";
    ends += e == "end";
  }
  EXPECT_EQ(begins, 1);
  EXPECT_EQ(ends, 1);
  // The next outermost render clears the flag.
  fe_tree_render_tree(g.tree, image, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(g.context->abort_flag, 0u);
  EXPECT_FALSE(log.quads.empty());
}

// The first half gets the odd pixel: a width of 7 from 10 is cut at 14 into 4 and 3. With overlap
// each half reaches one pixel past the cut, so the first runs from 10 to 15 and the second from 13
// to 17. Cutting on y splits the height instead, 5 into 3 and 2, and the second result may be null
// when it is not wanted.
TEST(Render, DivRectsHalves) {
  DXRect first, second;
  const DXRect r = DXRectMake(10, 2, 7, 5);
  fe_tree_div_rects(FE_TREE_DIVX, &r, false, &first, &second);
  expect_rect(first, 10, 2, 4, 5);
  expect_rect(second, 14, 2, 3, 5);
  fe_tree_div_rects(FE_TREE_DIVX, &r, true, &first, &second);
  expect_rect(first, 10, 2, 5, 5);
  expect_rect(second, 13, 2, 4, 5);
  fe_tree_div_rects(FE_TREE_DIVY, &r, false, &first, nullptr);
  expect_rect(first, 10, 2, 7, 3);
}

TEST(Render, DivxDrawsEachHalfWithItsChild) {
  FakeGraph g;
  fe_tree_node_struct *div = fe_tree_node_new(g.tree, FE_TREE_DIVX, nullptr);
  div->roi = DXRectMake(0, 0, 101, 4);
  div->format = FE_FORMAT_BGRA_8;
  // Both children cover 200 pixels, more than the division itself, so the widths checked below can
  // only come from the halves and not from the children's regions.
  fe_tree_node_struct *a = g.image(200, 4), *b = g.image(200, 4);
  a->roi = b->roi = DXRectMake(0, 0, 200, 4);
  div->u.div.first = a;
  div->u.div.second = b;
  Calls calls;
  fe_tree_render_tree(g.tree, div, nullptr, count_setup, count_finish, &calls);
  EXPECT_EQ(calls.setups, 1);
  EXPECT_EQ(calls.finishes, 1);
  FakeLog &log = g.log();
  // One quad per half, with 101 split into 51 and 50. Vertices 0 and 2 are opposite corners, so
  // their difference in x is the quad's width. The halves meet at 51 without overlap, and the
  // callbacks run once for the division as a whole.
  ASSERT_EQ(log.quads.size(), 2u);
  EXPECT_FLOAT_EQ(log.quads[0].vertices[2].position[0] - log.quads[0].vertices[0].position[0], 51);
  EXPECT_FLOAT_EQ(log.quads[1].vertices[0].position[0], 51);
  EXPECT_FLOAT_EQ(log.quads[1].vertices[2].position[0] - log.quads[1].vertices[0].position[0], 50);
}

// Without blending, OVER is drawn as a chain of source-over applications;
// FILL as the fill kernel with its colour.
TEST(Render, OverWithoutBlendingAndFillRunAsKernels) {
  FakeGraph g;
  Held<fe_image_struct> a(fake_pixel_image(4, 4)), b(fake_pixel_image(4, 4));
  fe_tree_node_struct *na = fe_tree_new_image(g.tree, a.get(), nullptr);
  fe_tree_node_struct *nb = fe_tree_new_image(g.tree, b.get(), nullptr);
  na->roi = nb->roi = DXRectMake(0, 0, 4, 4);
  fe_tree_node_struct *over = g.over({na, nb});
  over->roi = DXRectMake(0, 0, 4, 4);
  over->format = FE_FORMAT_BGRA_8;
  Calls calls;
  // Blending is left off in the log here. Two children need one application, since the bottom one
  // is simply the input that the top one is laid over; a chain of n children would need n - 1.
  fe_tree_render_tree(g.tree, over, nullptr, count_setup, count_finish, &calls);
  EXPECT_EQ(calls.setups, 1);
  EXPECT_EQ(calls.finishes, 1);
  ASSERT_EQ(g.log().kernels.size(), 1u);  // one source-over application
  ASSERT_EQ(g.log().quads.size(), 1u);

  // The node is given the plain pointer, so this reference keeps the colour alive until the fill
  // has been drawn.
  Ref<DXColor> red = DXColorCreateGenericRGB(1, 0, 0, 1);
  fe_tree_node_struct *fill = fe_tree_node_new(g.tree, FE_TREE_FILL, nullptr);
  fill->roi = DXRectMake(0, 0, 2, 2);
  // The fill has no bounds of its own, so the 2 × 2 region is what limits the quad.
  fill->dod = DXRectInfinite;
  fill->u.fill.color = red.get();
  fe_tree_render_tree(g.tree, fill, nullptr, nullptr, nullptr, nullptr);
  // The node is rewritten in place as a kernel application, so its fill fields must not be read
  // after the render. The totals below include the OVER drawn before: one more kernel and one more
  // quad.
  EXPECT_EQ(fill->kind, FE_TREE_APPLY);
  EXPECT_EQ(g.log().kernels.size(), 2u);
  EXPECT_EQ(g.log().quads.size(), 2u);
}

// Draws the node into a bitmap over the rectangle (rows bottom-up in engine
// y, as the bitmap destination copies them) and returns its pixels.
std::vector<uint32_t> drawn(FakeGraph &g, fe_tree_node_struct *node, DXRect rect) {
  // The size is truncated to whole pixels, so the rectangle must have a whole, non-negative size.
  // Pixel (x, y) is then returned at (y - origin.y) × w + (x - origin.x).
  const auto w = static_cast<size_t>(rect.size.width), h = static_cast<size_t>(rect.size.height);
  std::vector<uint32_t> memory(w * h, 0);
  fe_bitmap_struct bitmap{};
  // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a function
  // that returns one.
  EXPECT_TRUE(fe_bitmap_init_with_data(&bitmap, memory.data(), static_cast<int64_t>(w * 4), 0, w, h, 1,
                                       FE_FORMAT_BGRA_8));
  // Setup and finish both get this record as their data. Its rectangle places the bitmap in engine
  // space and must match the clip, or pixels would land at the wrong offsets.
  fe_bitmap_render_record record{rect, &bitmap, nullptr};
  fe_shape clip{nullptr, rect, 0};
  fe_tree_render_tree(g.tree, node, &clip, fe_context_bitmap_setup, fe_context_bitmap_finish, &record);
  return memory;
}

// Clamped and periodic edges are drawn as quads around the edge rectangle.
TEST(Render, EdgesExtendTheirInputByTheirWrapMode) {
  // Mode 2 repeats the nearest edge pixel and mode 3 repeats the whole input.
  for (uint32_t wrap : {2u, 3u}) {
    FakeGraph g;
    Held<fe_image_struct> pixels(fake_pixel_image(4, 4));
    fe_tree_node_struct *image = fe_tree_new_image(g.tree, pixels.get(), nullptr);
    image->roi = DXRectMake(0, 0, 4, 4);
    fe_tree_node_struct *edge = fe_tree_node_new(g.tree, FE_TREE_EDGE, image);
    edge->format = FE_FORMAT_BGRA_8;
    edge->u.edge.input = image;
    edge->u.edge.wrap_mode = wrap;
    edge->u.edge.rect = DXRectMake(0, 0, 4, 4);
    edge->dod = DXRectInfinite;
    // Reaches past the 4 × 4 input on all four sides and over its corners: x from -3 to 6 and y
    // from -2 to 6.
    edge->roi = DXRectMake(-3, -2, 10, 9);
    const std::vector<uint32_t> pixels_drawn = drawn(g, edge, edge->roi);
    for (int y = -2; y < 7; y++) {
      for (int x = -3; x < 7; x++) {
        // The remainder of a negative number is negative in C++, hence the added 4. At x = -3 the
        // periodic source is (-3 + 4) % 4 = 1, where the clamped one is 0.
        const int sx = wrap == 2 ? std::clamp(x, 0, 3) : (x % 4 + 4) % 4;
        const int sy = wrap == 2 ? std::clamp(y, 0, 3) : (y % 4 + 4) % 4;
        // The offsets undo the region's origin: (-3, -2) is element 0, and (6, 6) is 8 × 10 + 9 =
        // 89, the last of 90.
        EXPECT_EQ(pixels_drawn[static_cast<size_t>((y + 2) * 10 + (x + 3))],
                  0xFF000000u + static_cast<uint32_t>(sy * 256 + sx))
            << "wrap " << wrap << " at " << x << "," << y;
      }
    }
  }
}

// With blending, OVER draws its children bottom first and blends the ones
// that are not opaque over what is there.
TEST(Render, BlendedOverCompositesBottomFirst) {
  FakeGraph g;
  // Must be set before the render, which chooses between blending and kernels by it.
  g.log().with_blending = true;
  Held<fe_image_struct> top(fake_pixel_image(4, 4, 0x80000000u)), bottom(fake_pixel_image(4, 4, 0xFF400000u));
  fe_tree_node_struct *nt = fe_tree_new_image(g.tree, top.get(), nullptr);
  fe_tree_node_struct *nb = fe_tree_new_image(g.tree, bottom.get(), nullptr);
  nt->roi = nb->roi = DXRectMake(0, 0, 4, 4);
  fe_tree_node_struct *over = g.over({nt, nb});
  over->roi = DXRectMake(0, 0, 4, 4);
  over->format = FE_FORMAT_BGRA_8;
  const std::vector<uint32_t> pixels = drawn(g, over, over->roi);
  ASSERT_FALSE(g.log().blend_modes.empty());
  // The opaque bottom image needs no blending, so the first mode recorded belongs to the
  // half-transparent top one.
  EXPECT_EQ(g.log().blend_modes.front(), 1);
  EXPECT_EQ(g.log().blend, 0) << "the blend mode goes back to what it was";
  // Colours are premultiplied, so the top is added whole and the bottom is weighted by 127/255,
  // what the top's alpha of 0x80 leaves. Adding 127 before dividing by 255 rounds to nearest. At
  // (2, 3) blue is 2 + 381 / 255 = 3 and green is 3 + 508 / 255 = 4, giving 0xFF200403.
  for (uint32_t y = 0; y < 4; y++) {
    for (uint32_t x = 0; x < 4; x++) {
      // Blue x and green y from the top at half alpha over a red 0x40 below:
      // red 0x40 × 127/255 rounds to 0x20; alpha 0x80 + 0xFF × 127/255.
      const uint32_t expected = 0xFF000000u | (0x20u << 16) | (y + (y * 127 + 127) / 255) << 8 |
                                (x + (x * 127 + 127) / 255);
      EXPECT_EQ(pixels[y * 4 + x], expected) << x << "," << y;
    }
  }
}

// An image that comes in two 4 × 4 tiles side by side, pixel (x, y) being
// 0xFF000000 + y × 256 + x over the whole image.
struct tiled_image_struct : fe_image_struct {
  // Owned by the image: one reference each, given up in the finalizer.
  fe_tiled_bitmap_struct *tiles[2];
  int maps;  // tile-map requests
};
void tiled_image_finalize(fe_object_struct *object) {
  auto *image = static_cast<tiled_image_struct *>(object);
  for (fe_tiled_bitmap_struct *tile : image->tiles) fe_release(tile);
}
bool tiled_image_tilable(fe_context_struct *, fe_image_struct *, int) { return true; }
// Calls the routine once for each tile that meets the shape, with the tile's rectangle in the
// image's space. The texture is released as soon as the routine returns, so the routine has it
// only for the length of the call.
void tiled_image_tile_map(fe_context_struct *context, fe_image_struct *object, const fe_shape *shape, int target,
                          int filter, fe_texture_tile_fn routine, void *info) {
  auto *image = static_cast<tiled_image_struct *>(object);
  image->maps++;
  // A shape with a region is not examined further: every tile is handed out, which may be more
  // than needed but never too few.
  const DXRect wanted = shape->region != nullptr ? DXRectInfinite : shape->rect;
  for (int i = 0; i < 2; i++) {
    const DXRect rect = DXRectMake(4.0 * i, 0, 4, 4);
    if (!DXRectIntersectsRect(rect, wanted)) continue;
    fe_texture_object_struct *texture = fake_texture_new(context, image->tiles[i], 4, 4, target, 1, filter,
                                                         FE_FORMAT_BGRA_8);
    routine(texture, info, &rect);
    fe_release(texture);
  }
}
// The class is zeroed first, so operations not set here stay null. The instance size has to be
// that of tiled_image_struct, or the tiles and the counter would lie beyond the allocated object.
const fe_image_class_struct kTiledImageClass = [] {
  fe_image_class_struct klass = {};
  klass.base = {"test-tiled-image", sizeof(fe_image_class_struct), sizeof(tiled_image_struct), tiled_image_finalize,
                nullptr, nullptr, fe_image_hash, 0, nullptr};
  klass.texture_tilable_p = tiled_image_tilable;
  // The slot has a general function type. The pointer must be cast back to the tile-map signature
  // before it is called, so the parameters above have to agree with what the caller passes.
  klass.texture_tile_map = reinterpret_cast<fe_image_gl_op_fn>(tiled_image_tile_map);
  return klass;
}();
FE_DEFINE_TYPE_ID(tiled_image_type_id, kTiledImageClass.base, fe_image_type_id())

tiled_image_struct *tiled_image() {
  auto *image = static_cast<tiled_image_struct *>(fe_new(tiled_image_type_id()));
  image->extent = DXRectMake(0, 0, 8, 4);
  image->format = FE_FORMAT_BGRA_8;
  for (int i = 0; i < 2; i++) {
    fe_bitmap_struct bitmap{};
    fe_bitmap_init(&bitmap, 4, 4, 1, FE_FORMAT_BGRA_8);
    fe_bitmap_ensure_data(&bitmap);
    // Values count across the whole image, not within the tile: the first pixel of tile 1 is
    // 0xFF000004, so swapped tiles can be told apart.
    for (uint32_t y = 0; y < 4; y++)
      for (uint32_t x = 0; x < 4; x++) fake_set_pixel(&bitmap, x, y, 0xFF000000u + y * 256 + x + 4u * i);
    image->tiles[i] = fe_tiled_bitmap_new_with_bitmap(&bitmap, fe_tiled_bitmap_free_bitmap, nullptr);
  }
  return image;
}

// A kernel over a tiled input is drawn once per tile, over the tile's
// rectangle, with the tile bound to the input's unit. (The fake back end
// samples each tile from its first texel at the quad's position, so only
// the tile at the origin can be checked pixel by pixel.)
TEST(Render, KernelOverATiledInputDrawsTileByTile) {
  FakeGraph g;
  Held<tiled_image_struct> image(tiled_image());
  fe_tree_node_struct *input = fe_tree_new_image(g.tree, image.get(), nullptr);
  input->roi = DXRectMake(0, 0, 8, 4);
  Kernel tint(kTint);
  fe_tree_node_struct *apply = g.apply(tint.get(), {input});
  apply->format = FE_FORMAT_BGRA_8;
  apply->roi = DXRectMake(0, 0, 8, 4);
  apply->dod = DXRectMake(0, 0, 8, 4);
  const std::vector<uint32_t> pixels = drawn(g, apply, apply->roi);
  // A single request serves both tiles, because the map walks them itself.
  EXPECT_EQ(image->maps, 1);
  // Keeps the quads that have a target, the kernel's own draws, and leaves out those that go on to
  // the destination. The pointers refer into the log, so nothing may be drawn while they are in
  // use.
  std::vector<const FakeQuad *> into_buffer;
  for (const FakeQuad &quad : g.log().quads)
    if (quad.target != nullptr) into_buffer.push_back(&quad);
  ASSERT_EQ(into_buffer.size(), 2u);
  for (size_t i = 0; i < 2; i++) {
    // Tile 0 must span 0 to 4 and tile 1 must span 4 to 8 in x, in that order.
    EXPECT_FLOAT_EQ(into_buffer[i]->vertices[0].position[0], 4.0f * static_cast<float>(i));
    EXPECT_FLOAT_EQ(into_buffer[i]->vertices[2].position[0], 4.0f * static_cast<float>(i + 1));
  }
  int tile_binds = 0;
  for (const auto &bind : g.log().binds)
    if (bind.second == 0) tile_binds++;
  // A lower bound, because other draws, such as the one into the bitmap, may bind the same unit.
  EXPECT_GE(tile_binds, 2);
  for (uint32_t y = 0; y < 4; y++)
    for (uint32_t x = 0; x < 4; x++) EXPECT_EQ(pixels[y * 8 + x], 0xFF000000u + y * 256 + x) << x << "," << y;
}

}  // namespace
