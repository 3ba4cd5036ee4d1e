// Drawing layer trees into 2D-graphics contexts: a small tree against a
// reference picture, the context's state afterwards, hidden layers,
// opacity groups, rounded clipping, nine-part contents and a backing store
// that was purged while volatile.

#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "layer/display/layer_display.h"
#include "layer/tree/layer.h"
#include "layer/transaction/transaction.h"
#include "platform/dizuzi/bitmap_context.h"
#include "platform/dizuzi/color.h"
#include "platform/dizuzi/geometry.h"
#include "platform/razador/string.h"
#include "render/coding/shmem.h"
#include "server/backing_store/backing_store.h"
#include "tests/layer/display/display_test_support.h"
#include "tests/layer/display/render_tree.h"
#include "tests/layer/layer_test_support.h"

namespace {

using render_tree::rgba;

using display_test::PaintDelegate;

// Bytes lie in memory as B, G, R, A, so index 2 of a pixel is red and index 3 is alpha in the
// checks below.
constexpr uint32_t kBGRA = kDXBitmapByteOrder32Little | kDXImageAlphaPremultipliedFirst;

// A premultiplied BGRA canvas drawn into through a context.
struct Canvas {
  size_t w, h;
  std::vector<uint8_t> pixels;
  Ref<DXColorSpace> space = DXColorSpaceCreateDeviceRGB();
  DXContextRef c;
  // The vector is zeroed, so a canvas starts fully clear and untouched pixels keep alpha 0.
  Canvas(size_t width, size_t height) : w(width), h(height), pixels(width * height * 4) {
    c = DXBitmapContextCreate(pixels.data(), w, h, 8, w * 4, space.get(), kBGRA);
  }
  ~Canvas() { DXContextRelease(c); }
  // B, G, R, A of pixel (x, y), y from the bottom.
  const uint8_t* at(size_t x, size_t y) {
    // Flushed first so that drawing still pending reaches the pixels before they are read.
    DXContextFlush(c);
    // Memory holds the top row first: on a canvas 40 high, y = 0 is row 39 and y = 39 is row 0.
    // The pointer leads into the canvas's own pixels and must not outlive it.
    return &pixels[((h - 1 - y) * w + x) * 4];
  }
};

class RenderInContext : public LayerTest {};

std::string dataPath(const char* name) { return std::string(HELVIN_TEST_DATA) + "/" + name; }

TEST_F(RenderInContext, ASmallTreeMatchesItsReferencePicture) {
  Canvas k(64, 64);
  ASSERT_TRUE(k.c);
  render_tree::Tree tree = render_tree::make();
  tree.root->renderInContext(k.c);
  DXContextFlush(k.c);
  const std::string path = dataPath("render_in_context.png");
  cairo_surface_t* drawn =
      cairo_image_surface_create_for_data(k.pixels.data(), CAIRO_FORMAT_ARGB32, 64, 64, int(k.w * 4));
  // With the variable set, the new picture replaces the reference before it is loaded below, so
  // that run compares the drawing with what it has just written.
  if (std::getenv("HELVIN_WRITE_REFERENCE")) cairo_surface_write_to_png(drawn, path.c_str());
  cairo_surface_destroy(drawn);
  cairo_surface_t* reference = cairo_image_surface_create_from_png(path.c_str());
  ASSERT_EQ(cairo_surface_status(reference), CAIRO_STATUS_SUCCESS) << path;
  ASSERT_EQ(cairo_image_surface_get_width(reference), 64);
  ASSERT_EQ(cairo_image_surface_get_height(reference), 64);
  const uint8_t* ref = cairo_image_surface_get_data(reference);
  // Cairo chooses the row length of a loaded picture, so the reference is indexed by its stride
  // and the canvas by 64 * 4.
  const int stride = cairo_image_surface_get_stride(reference);
  // Antialiased edges may differ a little between builds of the drawing
  // library; everything else must match.
  int differing = 0, worst = 0;
  for (size_t y = 0; y < 64; ++y)
    for (size_t x = 0; x < 64 * 4; ++x) {
      const int d = std::abs(int(ref[y * size_t(stride) + x]) - int(k.pixels[y * 64 * 4 + x]));
      worst = std::max(worst, d);
      // Counted per channel byte; differences up to 3 are let through.
      if (d > 3) ++differing;
    }
  cairo_surface_destroy(reference);
  EXPECT_LE(differing, 40);
  EXPECT_LE(worst, 48);
}

TEST_F(RenderInContext, TheContextStateIsTheSameAfterwards) {
  Canvas k(64, 64);
  // Each value set here differs from a fresh context's, so a drawing that reset the state instead
  // of restoring it would be noticed. The translation comes before the clip, which is therefore
  // placed in the moved coordinates.
  DXContextTranslateCTM(k.c, 3, 4);
  DXContextClipToRect(k.c, DXRectMake(0, 0, 50, 50));
  DXContextSetAlpha(k.c, 0.75);
  DXContextSetRGBFillColor(k.c, 0.1, 0.2, 0.3, 0.4);
  DXContextSetLineWidth(k.c, 5);
  const DXAffineTransform ctm = DXContextGetCTM(k.c);
  const DXRect clip = DXContextGetClipBoundingBox(k.c);
  render_tree::Tree tree = render_tree::make();
  tree.root->renderInContext(k.c);
  EXPECT_TRUE(DXAffineTransformEqualToTransform(DXContextGetCTM(k.c), ctm));
  EXPECT_TRUE(DXRectEqualToRect(DXContextGetClipBoundingBox(k.c), clip));
  EXPECT_EQ(DXContextGetAlpha(k.c), 0.75);
  EXPECT_EQ(DXContextGetLineWidth(k.c), 5);
  double fill[4];
  DXContextGetFillColorComponents(k.c, fill);
  // Blue and alpha, the last two of the four components set above.
  EXPECT_DOUBLE_EQ(fill[2], 0.3);
  EXPECT_DOUBLE_EQ(fill[3], 0.4);
  EXPECT_TRUE(DXContextIsPathEmpty(k.c));
}

TEST_F(RenderInContext, HiddenLayersDrawNothingTheirSublayersIncluded) {
  Canvas k(20, 20);
  Ref<LVLayer> root = LVLayer::layer();
  root->setBounds(DXRectMake(0, 0, 20, 20));
  root->setBackgroundColor(rgba(1, 0, 0).get());
  Ref<LVLayer> sub = LVLayer::layer();
  sub->setFrame(DXRectMake(0, 0, 10, 10));
  sub->setBackgroundColor(rgba(0, 0, 1).get());
  root->addSublayer(sub.get());
  root->setHidden(true);
  root->renderInContext(k.c);
  // The whole canvas must stay clear, which also lets the second half of the test draw into the
  // same canvas.
  for (size_t y = 0; y < 20; ++y)
    for (size_t x = 0; x < 20; ++x) ASSERT_EQ(k.at(x, y)[3], 0);
  root->setHidden(false);
  sub->setHidden(true);
  root->renderInContext(k.c);
  // The point (2, 2) lies inside the sublayer's 10 × 10 frame, where blue would have covered the
  // red if it had been drawn.
  EXPECT_EQ(k.at(2, 2)[2], 255);  // red: the hidden sublayer is not over it
}

TEST_F(RenderInContext, AnOpacityGroupKeepsOverlappingSublayersApart) {
  Canvas k(20, 10);
  Ref<LVLayer> root = LVLayer::layer();
  root->setBounds(DXRectMake(0, 0, 20, 10));
  // The root has no background of its own, so its opacity shows only through the sublayers. Red
  // covers x 0 to 12 and blue 8 to 20, which overlap from 8 to 12.
  root->setOpacity(0.5f);
  Ref<LVLayer> red = LVLayer::layer();
  red->setFrame(DXRectMake(0, 0, 12, 10));
  red->setBackgroundColor(rgba(1, 0, 0).get());
  Ref<LVLayer> blue = LVLayer::layer();
  blue->setFrame(DXRectMake(8, 0, 12, 10));
  blue->setBackgroundColor(rgba(0, 0, 1).get());
  root->addSublayer(red.get());
  root->addSublayer(blue.get());
  root->renderInContext(k.c);
  const uint8_t* overlap = k.at(10, 5);
  // Half of 255 is 127.5, stored as 128. If each sublayer were faded by itself, the overlap would
  // have an alpha near 191 and some 64 of red left under the blue.
  EXPECT_EQ(overlap[3], 128);
  EXPECT_EQ(overlap[0], 128);  // blue only: red does not show through
  EXPECT_EQ(overlap[2], 0);
  EXPECT_EQ(k.at(2, 5)[2], 128);
}

TEST_F(RenderInContext, RoundedMasksClipTheSublayers) {
  Canvas k(40, 40);
  Ref<LVLayer> root = LVLayer::layer();
  root->setBounds(DXRectMake(0, 0, 40, 40));
  root->setMasksToBounds(true);
  root->setCornerRadius(12);
  Ref<LVLayer> sub = LVLayer::layer();
  // Reaches 10 points past the root on each side, so the edges seen in the result come from the
  // root's mask alone.
  sub->setFrame(DXRectMake(-10, -10, 60, 60));
  sub->setBackgroundColor(rgba(0, 1, 0).get());
  root->addSublayer(sub.get());
  root->renderInContext(k.c);
  // The centre of the corner pixel is 11.5 points in both directions from the arc's centre at (12,
  // 12), a distance of about 16.3 and so outside the radius of 12. Pixel (20, 0) is on the
  // straight part of the edge, between 12 and 28, and is filled completely.
  EXPECT_EQ(k.at(0, 0)[3], 0);
  EXPECT_EQ(k.at(39, 39)[3], 0);
  EXPECT_EQ(k.at(20, 0)[1], 255);
  EXPECT_EQ(k.at(20, 20)[1], 255);
  EXPECT_EQ(k.at(1, 20)[1], 255);
}

TEST_F(RenderInContext, NinePartContentsKeepTheirBorderAndStretchTheCentre) {
  // A 3 × 3 image: red border, blue centre.
  std::vector<uint8_t> bytes(3 * 3 * 4);
  // Index 4 is the middle of the nine cells. Green is left at 0 from the vector's initialisation.
  for (size_t i = 0; i < 9; ++i) {
    const bool centre = i == 4;
    bytes[i * 4 + 0] = centre ? 255 : 0;
    bytes[i * 4 + 2] = centre ? 0 : 255;
    bytes[i * 4 + 3] = 255;
  }
  // No release callback is given, so the vector keeps the bytes; declared first, it also outlives
  // the provider and the image.
  Ref<DXDataProvider> provider = DXDataProviderCreateWithData(nullptr, bytes.data(), bytes.size(), nullptr);
  Ref<DXColorSpace> rgb = DXColorSpaceCreateDeviceRGB();
  // Not interpolated, so that the cells show as whole colours.
  Ref<DXImage> image = DXImageCreate(3, 3, 8, 32, 12, rgb.get(), kBGRA, provider.get(), nullptr, false,
                                     kDXRenderingIntentDefault);
  ASSERT_TRUE(image);
  Ref<LVLayer> layer = LVLayer::layer();
  layer->setBounds(DXRectMake(0, 0, 30, 30));
  layer->setContents(image.get());
  // Given as fractions of the image: a third of 3 pixels is the single middle cell, which leaves a
  // border one pixel wide.
  layer->setContentsCenter(DXRectMake(1.0 / 3, 1.0 / 3, 1.0 / 3, 1.0 / 3));
  Canvas k(30, 30);
  layer->renderInContext(k.c);
  // The outermost pixels must be red and their neighbours, 1 and 28, already blue: the border
  // keeps its width of one while the centre stretches from 1 to 28 points.
  for (size_t i : {size_t(0), size_t(29)}) {
    EXPECT_EQ(k.at(i, 15)[2], 255) << i;
    EXPECT_EQ(k.at(15, i)[2], 255) << i;
  }
  for (size_t i : {size_t(1), size_t(15), size_t(28)}) {
    EXPECT_EQ(k.at(i, 15)[0], 255) << i;
    EXPECT_EQ(k.at(15, i)[0], 255) << i;
  }
  // Without a centre the image is simply stretched: the border grows.
  Ref<LVLayer> plain = LVLayer::layer();
  plain->setBounds(DXRectMake(0, 0, 30, 30));
  plain->setContents(image.get());
  Canvas p(30, 30);
  plain->renderInContext(p.c);
  // Each cell is now 10 points wide, so x = 5 falls in the red left column, where the layer with a
  // centre showed blue.
  EXPECT_EQ(p.at(5, 15)[2], 255);
}

// A kernel that has purged everything made volatile.
bool purged(void*, size_t, bool, bool* was_discarded) {
  *was_discarded = true;
  return true;
}

TEST_F(RenderInContext, ABackingStorePurgedWhileVolatileIsRedrawnFirst) {
  Ref<PaintDelegate> delegate = MRMake<PaintDelegate>();
  Ref<LVLayer> layer = LVLayer::layer();
  layer->setBounds(DXRectMake(0, 0, 40, 40));
  layer->setDelegate(delegate.get());
  // Makes the backing store and accounts for the first of the two drawings expected at the end.
  layer->display();
  auto* store = dynamic_cast<LVBackingStore*>(layer->contents());
  ASSERT_TRUE(store);
  LV::Render::set_purgeable_control(&purged);
  LVBackingStoreSetVolatile(store, true);
  LVBackingStoreCollect(1000);
  LVBackingStoreCollect(1001);  // the idle front becomes purgeable
  // Confirms the setup: the test is about a front buffer that is volatile when the drawing begins.
  ASSERT_TRUE(store->front->is_volatile());
  Canvas k(40, 40);
  layer->renderInContext(k.c);
  // The control belongs to no layer or store, so it is taken out here rather than left for later
  // tests.
  LV::Render::set_purgeable_control(nullptr);
  // One drawing came from display() and the second from renderInContext, which found the contents
  // gone.
  EXPECT_EQ(delegate->draws, 2);
  // The delegate's default rectangle covers far more than the layer and its default colour is red,
  // so the centre is red once redrawn.
  EXPECT_EQ(k.at(20, 20)[2], 255);
  EXPECT_TRUE(LVBackingStoreIsVolatile(store));  // volatile again, as it was
}

}  // namespace
