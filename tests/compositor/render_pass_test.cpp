#include <gtest/gtest.h>

#include "compositor/context/context.h"
#include "compositor_fixture.h"
#include "helvin/LVRenderOGL.h"
#include "server/update/update.h"
#include "toolkit/link.h"

namespace LV::OGL {
namespace {

// An update of a layer with a translucent background in front of an
// opaque one, through the C entry point.
TEST(RenderPass, DrawsTheUpdatesLayersBackToFrontAndCollects) {
  LV::Render::Update u(nullptr, 0, 1.0, nullptr, 0, LV::Bounds{0, 0, 100, 100});
  u.set_shape(DXRect{{0, 0}, {100, 100}});
  Ref<LV::Render::Layer> front = test::make_layer(DXRect{{0, 0}, {40, 40}});
  front->set_background_color(0x00ff0080);
  Ref<LV::Render::Layer> back = test::make_layer(DXRect{{0, 0}, {100, 100}});
  back->set_background_color(0xff0000ff);
  x_link_insert_before(&u.nodes, &test::make_node(front.get())->link);
  x_link_insert_before(&u.nodes, &test::make_node(back.get())->link);
  test::SurfaceRecordingContext c;
  LVRenderOGLRender(reinterpret_cast<LVRenderOGLRef>(static_cast<Context *>(&c)),
                    reinterpret_cast<LVRenderUpdateRef>(&u));
  ASSERT_EQ(c.draws.size(), 2u);
  EXPECT_EQ(c.draws[0].state.color, 0xff0000ffu);  // the back one, opaque red
  EXPECT_FALSE(c.draws[0].state.blending());
  EXPECT_EQ(c.draws[1].state.color, 0x8000ff00u);  // then the translucent green
  EXPECT_TRUE(c.draws[1].state.blending());
  // Nothing of the frame is left behind.
  EXPECT_EQ(c.heap_, nullptr);
  EXPECT_EQ(c.gstate(), nullptr);
  EXPECT_EQ(c.update_, nullptr);
}

TEST(RenderPass, EmptyDirtyAreaDrawsNothing) {
  LV::Render::Update u(nullptr, 0, 1.0, nullptr, 0, LV::Bounds{0, 0, 100, 100});
  Ref<LV::Render::Layer> layer = test::make_layer(DXRect{{0, 0}, {40, 40}});
  layer->set_background_color(0xff0000ff);
  x_link_insert_before(&u.nodes, &test::make_node(layer.get())->link);
  test::SurfaceRecordingContext c;
  c.render(&u);
  EXPECT_TRUE(c.draws.empty());
}

}  // namespace
}  // namespace LV::OGL
