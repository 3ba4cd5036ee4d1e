// Bounds of no size: a render layer whose bounds have a negative (or zero,
// or not-a-number) width or height draws nothing of its own, and a clip
// to such bounds leaves nothing of its sublayers, in every renderer of the
// server. The layer model standardises bounds when they are set, so only
// a render tree from another process carries such sizes.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "render/images/image.h"
#include "render/images/pixel_format.h"
#include "tests/compositor/scene_renderers.h"
#include "tests/server/update/update_test_support.h"

namespace {

using namespace update_test;
using scene_renderers::Picture;

constexpr int kSize = 128;

// An opaque 4 x 4 image.
Ref<Image> contents_image() {
  static uint32_t texels[16];
  for (uint32_t &t : texels) t = 0xFF808080u;
  const size_t rowbytes = 16;
  return Image::new_image(kFormatBGRA8888, 4, 4, 1, nullptr, texels, &rowbytes, nullptr, nullptr);
}

int drawn(const Picture &p) {
  int n = 0;
  for (uint32_t v : p) n += v != 0;
  return n;
}

TEST(NegativeBounds, EveryRendererDrawsTheSameForBoundsOfNoSize) {
  struct Case {
    const char *what;
    DXRect bounds;
    bool masks;
    bool sublayer;  // a 20 x 20 sublayer around the layer's origin
    bool contents;  // an image as contents, stretched over the bounds
    int pixels;     // what every renderer draws
  };
  const Case cases[] = {
      {"negative width and height", DXRectMake(0, 0, -100, -1e9), false, false, false, 0},
      {"negative width", DXRectMake(0, 0, -100, 50), false, false, false, 0},
      {"negative width, with contents", DXRectMake(0, 0, -100, 50), false, false, true, 0},
      {"not-a-number height", DXRectMake(0, 0, 100, NAN), false, false, false, 0},
      {"negative, with a sublayer", DXRectMake(0, 0, -100, -100), false, true, false, 400},
      {"negative, clipping its sublayer", DXRectMake(0, 0, -100, -100), true, true, false, 0},
      // The standardised form of the first case: a column 100 wide.
      {"standardised", DXRectMake(-100, -1e9, 100, 1e9), false, false, false, 100 * kSize},
      {"positive, with contents", DXRectMake(0, 0, 100, 50), false, false, true, 100 * 50},
  };
  Ref<Image> image = contents_image();
  ASSERT_TRUE(image);
  for (const Case &k : cases) {
    Tree tree;
    tree.commit(3, {DXRectMake(-10, -10, 20, 20), 0x00FF00FF, {}, nullptr});
    std::vector<uint64_t> sublayers;
    if (k.sublayer) sublayers.push_back(3);
    tree.commit(2, {DXRectMake(0, 0, 10, 10), k.contents ? 0u : 0xFF0000FFu, sublayers, [&](Layer *l) {
                      if (k.contents) l->set_contents(image.get());
                      l->set_bounds(k.bounds);
                      l->set_position(DXPoint{64, 64});
                      l->set_masks_to_bounds(k.masks);
                      if (!k.contents) {
                        l->set_border_width(2);
                        l->set_border_color(0x0000FFFF);
                      }
                    }});
    tree.commit(1, {DXRectMake(0, 0, kSize, kSize), 0, {2}, nullptr});
    tree.set_root(1);
    EXPECT_EQ(drawn(scene_renderers::draw_dx(tree.context.get(), kSize, kSize)), k.pixels)
        << k.what << ", 2D-graphics renderer";
    EXPECT_EQ(drawn(scene_renderers::draw_software(tree.context.get(), kSize, kSize)), k.pixels)
        << k.what << ", software rasteriser";
    const Picture gl = scene_renderers::draw_opengl(tree.context.get(), kSize, kSize);
    if (!gl.empty()) {
      EXPECT_EQ(drawn(gl), k.pixels) << k.what << ", OpenGL back end";
    }
  }
}

}  // namespace
