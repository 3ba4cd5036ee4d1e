// The demo's scene (`make demo`: a translucent rounded panel with a border
// and a shadow over a pale root, a badge drawn by its delegate on the
// panel) drawn four ways: renderInContext: on this thread, and one frame
// update of the committed tree drawn by the server's 2D-graphics renderer,
// the software rasteriser and the OpenGL back end. Where the four may
// differ and where they must agree is stated region by region.
//
// The three ways of drawing a shadow:
// - renderInContext: sets the shadow and the opacity before it begins the
//   layer's transparency group; ending the group draws the group's shadow
//   and then the group, both at the opacity, so the shadow shows through
//   the translucent panel;
// - the compositor draws the shadow inside the layer's offscreen group,
//   under the layer, and applies the opacity to the group: the opaque
//   panel covers its own shadow within the group, so through the panel
//   only the root shows;
// - the 2D-graphics renderer draws no shadows.

#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "layer/commit/context.h"
#include "layer/tree/layer.h"
#include "platform/dizuzi/bitmap_context.h"
#include "platform/dizuzi/color.h"
#include "platform/dizuzi/geometry.h"
#include "platform/runtime/class.h"
#include "platform/runtime/message.h"
#include "tests/compositor/scene_renderers.h"
#include "tests/layer/commit/commit_walk_support.h"
#include "tests/layer/layer_test_support.h"

namespace {

using scene_renderers::Picture;

constexpr int kWidth = 320, kHeight = 240;

// The badge's delegate: a ringed disc.
class DemoBadge : public MRObject {
  MR_DECLARE_CLASS(DemoBadge, MRObject)
};

void drawBadge(MRObject*, MRSelector, MRObject* layer, DXContext* context) {
  const DXRect b = static_cast<LVLayer*>(layer)->bounds();
  DXContextSetRGBFillColor(context, 1, 0.8, 0.1, 1);
  DXContextFillEllipseInRect(context, b);
  DXContextSetRGBStrokeColor(context, 0.5, 0.2, 0, 1);
  DXContextSetLineWidth(context, 3);
  DXContextStrokeEllipseInRect(context, DXRectInset(b, 6, 6));
}

}  // namespace

MR_DEFINE_CLASS(DemoBadge, MRObject,
                [](MRClass* cls) { cls->addMethod(MR_SELECTOR("drawLayer:inContext:"), &drawBadge); })

namespace {

struct Scene {
  Ref<LVLayer> root, panel, badge;
  Ref<DemoBadge> drawer;
};

// The demo's layers, as examples/demo.cpp builds them.
Scene makeScene() {
  Scene s{LVLayer::layer(), LVLayer::layer(), LVLayer::layer(), MRMake<DemoBadge>()};
  s.root->setBounds({{0, 0}, {kWidth, kHeight}});
  s.root->setPosition({kWidth / 2.0, kHeight / 2.0});
  s.root->setBackgroundColor(DXColorCreateGenericRGB(0.95, 0.95, 0.9, 1).get());
  s.panel->setBounds({{0, 0}, {200, 100}});
  s.panel->setPosition({110, 70});
  s.panel->setOpacity(0.75f);
  s.panel->setBackgroundColor(DXColorCreateGenericRGB(0.2, 0.4, 0.8, 1).get());
  s.panel->setCornerRadius(12);
  s.panel->setBorderWidth(3);
  s.panel->setBorderColor(DXColorCreateGenericRGB(0.1, 0.2, 0.5, 1).get());
  s.panel->setShadowOpacity(0.6f);
  s.panel->setShadowOffset({4, -4});
  s.panel->setShadowRadius(3);
  s.panel->setShadowColor(DXColorCreateGenericRGB(0, 0, 0, 1).get());
  s.badge->setBounds({{0, 0}, {40, 40}});
  s.badge->setPosition({190, 10});
  s.badge->setDelegate(s.drawer.get());
  s.badge->setNeedsDisplay();
  s.root->addSublayer(s.panel.get());
  s.panel->addSublayer(s.badge.get());
  return s;
}

Picture renderInContextPicture(LVLayer* root) {
  Picture p(size_t(kWidth) * kHeight, 0);
  Ref<DXColorSpace> space = DXColorSpaceCreateDeviceRGB();
  DXContextRef c = DXBitmapContextCreate(p.data(), kWidth, kHeight, 8, kWidth * 4, space.get(),
                                         kDXBitmapByteOrder32Little | kDXImageAlphaPremultipliedFirst);
  root->renderInContext(c);
  DXContextFlush(c);
  DXContextRelease(c);
  return p;
}

void writePicture(Picture p, const std::string& path) {
  cairo_surface_t* s = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(p.data()),
                                                           CAIRO_FORMAT_ARGB32, kWidth, kHeight, kWidth * 4);
  cairo_surface_write_to_png(s, path.c_str());
  cairo_surface_destroy(s);
}

// Regions of the picture, in rows from the top. The panel covers x 10 to
// 210 and rows 120 to 220; its shadow is the panel moved by (4, 4) on the
// picture (right and down), blurred with a deviation of 3 pixels.
struct Box {
  int x0, y0, x1, y1;
  bool contains(int x, int y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};
constexpr Box kPanel{10, 120, 210, 220};
constexpr Box kBadge{176, 186, 224, 234};  // the badge and its drawn edge
// Beyond this no shadow reaches: the shadow of the panel and of the badge
// that sticks out of it, grown by 4 deviations.
constexpr Box kShadowReach{0, 108, 240, 240};
// Under the panel, away from its edges and border, where the shadow lies
// at its full strength.
constexpr Box kShadowedPanel{26, 136, 200, 212};

enum Region { kAway, kRim, kUnderPanel, kEdges };

Region regionOf(int x, int y) {
  const Box grown{kPanel.x0 - 2, kPanel.y0 - 2, kPanel.x1 + 2, kPanel.y1 + 2};
  if (kBadge.contains(x, y)) return kEdges;
  if (kShadowedPanel.contains(x, y)) return kUnderPanel;
  if (grown.contains(x, y)) return kEdges;  // the panel's edges, border and corners, the shadow's fade under them
  if (kShadowReach.contains(x, y)) return kRim;
  return kAway;
}

struct Counts {
  int beyond[4] = {0, 0, 0, 0};
  int worst[4] = {0, 0, 0, 0};
};

// Pixels of each region further apart than the tolerance, and the worst.
Counts compare(const Picture& a, const Picture& b, int tolerance) {
  Counts c;
  for (int y = 0; y < kHeight; y++)
    for (int x = 0; x < kWidth; x++) {
      const size_t i = size_t(y) * kWidth + size_t(x);
      const int d = scene_renderers::difference(a[i], b[i]);
      const Region r = regionOf(x, y);
      c.worst[r] = std::max(c.worst[r], d);
      c.beyond[r] += d > tolerance;
    }
  return c;
}

int channel(uint32_t p, int shift) { return int((p >> shift) & 0xFF); }

class DemoSceneRenderers : public LayerTest {};

TEST_F(DemoSceneRenderers, EachRendererDrawsTheShadowAsItsOwnRulesSay) {
  auto* context = new LV::Context;
  ASSERT_TRUE(context->connect_local());
  Scene scene = makeScene();
  LVTransaction::begin();
  context->set_layer(scene.root.get());
  commit_test::commitAll();
  const Picture drawn = renderInContextPicture(scene.root.get());
  Ref<LV::Render::Context> render = context->retain_render_ctx();
  ASSERT_TRUE(render);
  const Picture dx = scene_renderers::draw_dx(render.get(), kWidth, kHeight);
  const Picture sw = scene_renderers::draw_software(render.get(), kWidth, kHeight);
  const Picture gl = scene_renderers::draw_opengl(render.get(), kWidth, kHeight);
  context->invalidate();
  context->unref();
  ASSERT_EQ(dx.size(), drawn.size());
  ASSERT_EQ(sw.size(), drawn.size());
  if (const char* folder = std::getenv("HELVIN_WRITE_PICTURES")) {
    writePicture(drawn, std::string(folder) + "/demo-scene-render-in-context.png");
    writePicture(dx, std::string(folder) + "/demo-scene-2d-renderer.png");
    writePicture(sw, std::string(folder) + "/demo-scene-software.png");
    if (!gl.empty()) writePicture(gl, std::string(folder) + "/demo-scene-opengl.png");
  }

  // Away from the panel and its shadow all four draw the root's plain
  // colour: only rounding apart (the colour is matched once by the 2D
  // library, once by the compositor's packed colour words).
  for (const Picture* p : {&dx, &sw}) {
    const Counts c = compare(drawn, *p, 2);
    EXPECT_EQ(c.beyond[kAway], 0) << "worst " << c.worst[kAway];
  }

  // The two compositor back ends follow one set of rules for shadows and
  // groups: the plain areas, the panel included, no more than rounding
  // (2 levels) apart. They blur differently: the software rasteriser
  // convolves with a tent filter into a surface of its source's size, so
  // its shadow stops at that surface's edge (below and right of the
  // badge, which sticks out of the panel), while the OpenGL back end runs
  // a Gaussian cascade into surfaces padded by twice the radius. Their
  // fades: at most 96 pixels (of about 6,000 in the rim) more than 12
  // levels apart, none more than 40.
  if (!gl.empty()) {
    const Counts c = compare(sw, gl, 2);
    EXPECT_EQ(c.beyond[kAway], 0) << "worst " << c.worst[kAway];
    EXPECT_EQ(c.beyond[kUnderPanel], 0) << "worst " << c.worst[kUnderPanel];
    const Counts fade = compare(sw, gl, 12);
    EXPECT_LE(fade.beyond[kRim], 96);
    EXPECT_LE(fade.worst[kRim], 40);
  }

  // The 2D-graphics renderer draws no shadow: beside the panel, where the
  // shadow falls, it shows the root unchanged while the compositor shows
  // the shadow (at its opacity 0.6 times the panel's 0.75, darker by more
  // than 24 levels where it is full). Under the panel the compositor's
  // group hides the shadow, so there the two agree within rounding.
  {
    const Counts c = compare(dx, sw, 2);
    EXPECT_EQ(c.beyond[kUnderPanel], 0) << "worst " << c.worst[kUnderPanel];
    const size_t beside = size_t(223) * kWidth + 100;  // under the panel's bottom edge, in the shadow
    EXPECT_LE(scene_renderers::difference(dx[beside], drawn[kWidth * 2 + 2]), 2);
    EXPECT_GT(scene_renderers::difference(dx[beside], sw[beside]), 24);
  }

  // renderInContext: shows the shadow through the panel: under the panel
  // its picture is darker than the compositor's by the root's colour times
  // the shadow's alpha there (0.6 x 0.75) times what the panel lets
  // through (1 - 0.75), within 3 levels per colour channel.
  {
    const uint32_t root = drawn[size_t(2) * kWidth + 2];
    for (int y = kShadowedPanel.y0; y < kShadowedPanel.y1; y += 7)
      for (int x = kShadowedPanel.x0; x < kShadowedPanel.x1; x += 7) {
        if (regionOf(x, y) != kUnderPanel) continue;
        const size_t i = size_t(y) * kWidth + size_t(x);
        for (int shift : {0, 8, 16}) {
          const double expected = channel(root, shift) * 0.6 * 0.75 * 0.25;
          EXPECT_NEAR(channel(sw[i], shift) - channel(drawn[i], shift), expected, 3)
              << "at " << x << ", " << y << " channel " << shift / 8;
          EXPECT_NEAR(channel(dx[i], shift) - channel(drawn[i], shift), expected, 3)
              << "at " << x << ", " << y << " channel " << shift / 8;
        }
      }
    // Beside the panel both draw the same shadow at the same strength
    // (0.6 x 0.75). The 2D library's Gaussian and the OpenGL back end's
    // agree within 8 levels; the software rasteriser's tent filter and
    // its cut at its surface's edge (above) leave at most 96 pixels more
    // than 16 levels from the 2D library's, none more than 40.
    const Counts c = compare(drawn, sw, 16);
    EXPECT_LE(c.beyond[kRim], 96);
    EXPECT_LE(c.worst[kRim], 40);
    if (!gl.empty()) {
      const Counts g = compare(drawn, gl, 8);
      EXPECT_EQ(g.beyond[kRim], 0) << "worst " << g.worst[kRim];
    }
  }
}

}  // namespace
