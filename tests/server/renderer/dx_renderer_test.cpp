// The 2D-graphics renderer on trees built in a render context: hidden
// layers with their sublayers, image contents through contentsRect, group
// opacity, and the feature flags.

#include <gtest/gtest.h>

#include <vector>

#include "helvin/LVRenderContext.h"
#include "helvin/LVRenderDX.h"
#include "platform/dizuzi/bitmap_context.h"
#include "platform/dizuzi/color_space.h"
#include "render/images/image.h"
#include "render/images/pixel_format.h"
#include "tests/server/update/update_test_support.h"

namespace {

using namespace update_test;

constexpr uint32_t kBGRA = kDXBitmapByteOrder32Little | kDXImageAlphaPremultipliedFirst;

struct Canvas {
  size_t w, h;
  std::vector<uint8_t> pixels;
  Ref<DXColorSpace> space = DXColorSpaceCreateDeviceRGB();
  DXContextRef c;
  Canvas(size_t width, size_t height) : w(width), h(height), pixels(width * height * 4) {
    c = DXBitmapContextCreate(pixels.data(), w, h, 8, w * 4, space.get(), kBGRA);
  }
  ~Canvas() { DXContextRelease(c); }
  // B, G, R, A of pixel (x, y), y from the bottom.
  const uint8_t *at(size_t x, size_t y) {
    DXContextFlush(c);
    return &pixels[((h - 1 - y) * w + x) * 4];
  }
  void draw(Tree &tree) {
    Frame frame(tree.context.get(), 0, DXRectMake(0, 0, double(w), double(h)));
    LVRenderDXRef r = LVRenderDXNew(7);
    EXPECT_EQ(LVRenderDXGetFeatureFlags(r), 7u);
    LVRenderDXSetFeatureFlags(r, 0);
    LVRenderDXPurge(r);
    LVRenderDXCollect(r);
    tree.context->lock();
    LVRenderDXRender(r, frame.ref, c);
    tree.context->unlock();
    LVRenderDXDestroy(r);
  }
};

TEST(RenderDX, HiddenLayersDrawNeitherThemselvesNorTheirSublayers) {
  Tree tree;
  tree.commit(3, {DXRectMake(0, 0, 10, 10), 0x00FF00FF, {}, nullptr});
  tree.commit(2, {DXRectMake(0, 0, 10, 10), 0x0000FFFF, {3}, [](Layer *l) { l->set_hidden(true); }});
  tree.commit(1, {DXRectMake(0, 0, 20, 20), 0xFF0000FF, {2}, nullptr});
  tree.set_root(1);
  Canvas k(20, 20);
  k.draw(tree);
  EXPECT_EQ(k.at(2, 2)[2], 255);
  EXPECT_EQ(k.at(2, 2)[1], 0);
  LVRenderDXDestroy(nullptr);
}

TEST(RenderDX, AGroupAtHalfOpacityKeepsOverlappingSublayersApart) {
  Tree tree;
  tree.commit(2, {DXRectMake(0, 0, 12, 10), 0xFF0000FF, {}, nullptr});
  tree.commit(3, {DXRectMake(8, 0, 12, 10), 0x0000FFFF, {}, nullptr});
  tree.commit(1, {DXRectMake(0, 0, 20, 10), 0, {2, 3}, [](Layer *l) { l->set_opacity(0.5f); }});
  tree.set_root(1);
  Canvas k(20, 10);
  k.draw(tree);
  const uint8_t *overlap = k.at(10, 5);
  EXPECT_NEAR(overlap[3], 128, 1);
  EXPECT_NEAR(overlap[0], 128, 1);
  EXPECT_EQ(overlap[2], 0);
}

TEST(RenderDX, ContentsRectShowsPartOfTheImageStretched) {
  // Two pixels: red on the left, blue on the right (BGRA bytes).
  static uint8_t pixels[64] = {0, 0, 255, 255, 255, 0, 0, 255};
  Ref<Image> image = Image::new_image(kFormatBGRA8888, 2, 1, 1, nullptr, pixels,
                                      std::vector<size_t>{64}.data(), nullptr, nullptr);
  ASSERT_TRUE(image);
  const double right_half[4] = {0.5, 0, 0.5, 1};
  Tree tree;
  tree.commit(1, {DXRectMake(0, 0, 20, 10), 0, {}, [&](Layer *l) {
                    l->set_contents(image.get());
                    l->set_contents_rect(Vector::new_vector(4, right_half).get());
                  }});
  tree.set_root(1);
  Canvas k(20, 10);
  k.draw(tree);
  // The right (blue) pixel fills the layer; only the left edge blends in
  // some of its red neighbour through interpolation.
  for (size_t x : {size_t(10), size_t(15), size_t(19)}) {
    EXPECT_GE(k.at(x, 5)[0], 250) << x;
    EXPECT_LE(k.at(x, 5)[2], 5) << x;
  }
  EXPECT_GT(k.at(1, 5)[0], k.at(1, 5)[2]);
}

}  // namespace

namespace {

TEST(RenderDX, ContentsMagnifiedWithTheNearestFilterAreNotInterpolated) {
  // Two pixels: red on the left, blue on the right (BGRA bytes).
  static uint8_t pixels[8] = {0, 0, 255, 255, 255, 0, 0, 255};
  for (uint8_t filter : {uint8_t(kImageFilterNearest), uint8_t(kImageFilterLinear)}) {
    Ref<Image> image = Image::new_image(kFormatBGRA8888, 2, 1, 1, nullptr, pixels, std::vector<size_t>{8}.data(),
                                        nullptr, nullptr);
    ASSERT_TRUE(image);
    Tree tree;
    tree.commit(1, {DXRectMake(0, 0, 20, 10), 0, {}, [&](Layer *l) {
                      l->set_contents(image.get());
                      l->set_magnification_filter(filter);
                    }});
    tree.set_root(1);
    Canvas k(20, 10);
    k.draw(tree);
    // Next to the middle: all red and all blue only without interpolation.
    bool const nearest = filter == kImageFilterNearest;
    EXPECT_EQ(k.at(8, 5)[2] == 255 && k.at(8, 5)[0] == 0, nearest) << int(filter);
    EXPECT_EQ(k.at(11, 5)[0] == 255 && k.at(11, 5)[2] == 0, nearest) << int(filter);
  }
}

}  // namespace
