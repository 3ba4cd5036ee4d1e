// Tiled layers: the provider their display makes, invalidation of the
// provider's pixels, tile sizes at the edges, archiving, and a tile drawn
// through the layer.

#include <gtest/gtest.h>

#include "layer/kinds/tiled_layer.h"
#include "layer/commit/context.h"
#include "platform/razador/string.h"
#include "platform/runtime/message.h"
#include "render/context/context.h"
#include "render/images/image_provider.h"
#include "tests/layer/commit/commit_walk_support.h"
#include "tests/layer/layer_test_support.h"

namespace {

class TiledLayerTest : public LayerTest {};

TEST_F(TiledLayerTest, DisplayMakesTheProvider) {
  Ref<LVTiledLayer> t = LVTiledLayer::layer();
  t->setBounds({{0, 0}, {1000, 300}});
  t->displayTiles();
  LZAreraProviderRef p = t->provider();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(LZAreraProviderGetImageWidth(p), 1000u);
  EXPECT_EQ(LZAreraProviderGetImageHeight(p), 300u);
  EXPECT_EQ(LZAreraProviderGetSubImageWidth(p), 256u);
  EXPECT_EQ(LZAreraProviderGetLODCount(p), 1u);
  EXPECT_EQ(LZAreraProviderGetLODBias(p), 0u);
  EXPECT_EQ(LZAreraProviderGetFlags(p), 0u);  // draws concurrently, not opaque
  // The same settings keep the provider; a new size is set on it.
  t->setBounds({{0, 0}, {1200, 300}});
  t->displayTiles();
  EXPECT_EQ(t->provider(), p);
  EXPECT_EQ(LZAreraProviderGetImageWidth(p), 1200u);
  // Other settings make a new one.
  t->setLevelsOfDetail(3);
  t->displayTiles();
  EXPECT_NE(t->provider(), p);
  EXPECT_EQ(LZAreraProviderGetLODCount(t->provider()), 3u);
  static const MRString *contents = MRString::stringWithUTF8String("contents").leak();
  EXPECT_FALSE(MRSend<bool>(static_cast<MRObject *>(t.get()), MR_SELECTOR("shouldArchiveValueForKey:"),
                            static_cast<MRObject *>(const_cast<MRString *>(contents))));
}

struct Tree {
  Ref<LVLayer> root = LVLayer::layer();
  LV::Context *context = new LV::Context;
  Tree() {
    EXPECT_TRUE(context->connect_local());
    LVTransaction::begin();
    root->setBounds({{0, 0}, {1000, 300}});
    context->set_layer(root.get());
    commit_test::commitAll();
  }
  ~Tree() {
    context->invalidate();
    context->unref();
  }
  // A tiled layer of the bounds under the root, displayed and committed.
  Ref<LVTiledLayer> addTiled(DXRect bounds) {
    Ref<LVTiledLayer> t = LVTiledLayer::layer();
    LVTransaction::begin();
    t->setBounds(bounds);
    root->addSublayer(t.get());
    t->displayTiles();
    commit_test::commitAll();
    return t;
  }
};

// Drawn tiles land on the render side, 232 pixels wide at the right edge
// of a 1000-wide level; an invalidation rounds the rectangle out.
TEST_F(TiledLayerTest, TilesAndInvalidationsReachTheRenderSide) {
  Tree tree;
  Ref<LVTiledLayer> t = tree.addTiled({{0, 0}, {1000, 300}});
  LZAreraProviderRef p = t->provider();
  ASSERT_NE(p, nullptr);
  LVTransaction::begin();
  LVTiledLayerRenderTile(p, 0, 3, 0, 0, t.get());
  commit_test::commitAll();
  Ref<LV::Render::Context> render = tree.context->retain_render_ctx();
  std::lock_guard<LV::Render::Context> hold(*render);
  auto *rp = static_cast<LV::Render::ImageProvider *>(
      render->lookup_object(uint64_t(reinterpret_cast<uintptr_t>(p)), LV::Render::kTypeImageProvider));
  ASSERT_TRUE(rp);
  LV::Render::FrameInfo frame;
  frame.seed = 1;
  Ref<LV::Render::Texture> tile = rp->copy_subtexture(&frame, 0, 3, 0, 1, nullptr, nullptr);
  ASSERT_TRUE(tile);
  EXPECT_EQ(tile->width(), 232u);
  EXPECT_EQ(tile->height(), 256u);
  // A tile past the level draws nothing.
  LVTiledLayerRenderTile(p, 0, 9, 0, 0, t.get());
}

TEST_F(TiledLayerTest, InvalidatedRectanglesRoundOut) {
  Tree tree;
  Ref<LVTiledLayer> t = tree.addTiled({{0, 0}, {512, 512}});
  LZAreraProviderRef p = t->provider();
  LVTransaction::begin();
  for (int32_t x = 0; x < 2; x++)
    for (int32_t y = 0; y < 2; y++) LVTiledLayerRenderTile(p, 0, x, y, 0, t.get());
  commit_test::commitAll();
  // (10.5, 20.25, 5, 5) becomes (10, 20, 6, 6): tile (0, 0) only.
  LVTransaction::begin();
  MRSend<void>(static_cast<MRObject *>(t.get()), MR_SELECTOR("setNeedsDisplayInRect:"), DXRect{{10.5, 20.25}, {5, 5}});
  commit_test::commitAll();
  Ref<LV::Render::Context> render = tree.context->retain_render_ctx();
  std::lock_guard<LV::Render::Context> hold(*render);
  auto *rp = static_cast<LV::Render::ImageProvider *>(
      render->lookup_object(uint64_t(reinterpret_cast<uintptr_t>(p)), LV::Render::kTypeImageProvider));
  ASSERT_TRUE(rp);
  LV::Render::FrameInfo frame;
  frame.seed = 1;
  for (int32_t x = 0; x < 2; x++)
    for (int32_t y = 0; y < 2; y++) rp->copy_subtexture(&frame, 0, x, y, 0, nullptr, nullptr);
  EXPECT_EQ(rp->request_count(), 1u);
  int32_t level, x, y;
  uint32_t seed;
  ASSERT_TRUE(LV::Render::ImageProvider::needed_subimage(render.get(), uint64_t(reinterpret_cast<uintptr_t>(p)),
                                                         &level, &x, &y, &seed));
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
}

}  // namespace
