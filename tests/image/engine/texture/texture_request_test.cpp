/*
 * Tests how textures are obtained from images, tiled bitmaps and render buffers, and how a shape
 * is covered with tiles. A test image class and a buffer provider are plugged into the engine with
 * recording callbacks, so the tests can see when an operation is reached and with which rectangle.
 * Requests that cannot be met end in the fake back end's null texture or a null pointer. Textures,
 * images and bitmaps that a test obtains are released by that test.
 */
#include <gtest/gtest.h>

#include <vector>

#include "image/engine/bitmap_ops.h"
#include "image/engine/buffer/render_buffer.h"
#include "image/engine/format.h"
#include "image/engine/image.h"
#include "image/engine/texture/texture.h"
#include "image/engine/texture/texture_request.h"
#include "image/engine/tiles/tiled_bitmap.h"
#include "platform/dizuzi/geometry.h"
#include "tests/image/engine/fake/fake_backend.h"

namespace {

// An image kind whose texture operations record their calls.
struct Calls {
  int texture_refs = 0;
  std::vector<DXRect> tiles;
};
// image_texture_ref has no user data to count in, so it counts here; SetUp clears the record to
// keep tests apart.
Calls g_calls;

fe_texture_object_struct *image_texture_ref(fe_context_struct *context, fe_image_struct *, DXRect *rect, int target,
                                            int wrap, int filter, void **) {
  g_calls.texture_refs++;
  // The size follows the rectangle passed in, so the texture's width shows whether the engine
  // clipped it first.
  return fake_texture_new(context, nullptr, static_cast<uint32_t>(rect->size.width),
                          static_cast<uint32_t>(rect->size.height), target, wrap, filter, FE_FORMAT_RGBA_8);
}

bool image_tilable(fe_context_struct *, fe_image_struct *, int) { return true; }

// Two tiles side by side over the shape's part of the image.
void image_tile_map(fe_context_struct *context, fe_image_struct *image, const fe_shape *shape, int, int,
                    fe_texture_tile_fn routine, void *info) {
  // A region shape's own rectangle is not used, so the whole extent is tiled for it; this is why
  // the region test sees the same two tiles as a full shape.
  DXRect area = shape->region != nullptr ? image->extent : shape->rect;
  const double half = area.size.width / 2;
  const DXRect left = DXRectMake(area.origin.x, area.origin.y, half, area.size.height);
  const DXRect right = DXRectMake(area.origin.x + half, area.origin.y, half, area.size.height);
  for (const DXRect &r : {left, right}) {
    fe_texture_object_struct *tile = fake_texture_new(context, nullptr, 1, 1, 1, 1, 1, FE_FORMAT_RGBA_8);
    routine(tile, info, &r);
    // The tile lives only for the call unless the routine retains it.
    fe_release(tile);
  }
}

const fe_image_class_struct kTestImageClass = [] {
  fe_image_class_struct klass = {};
  klass.base = {"fe-image-test", sizeof(fe_image_class_struct), sizeof(fe_image_struct), nullptr, nullptr, nullptr,
                nullptr,         0,                              nullptr};
  klass.texture_ref = image_texture_ref;
  klass.texture_tilable_p = image_tilable;
  // texture_tile_map is stored under a general function type. The inner static_cast makes the
  // compiler check image_tile_map's signature before the outer cast gives up that check.
  klass.texture_tile_map = reinterpret_cast<fe_image_gl_op_fn>(
      static_cast<fe_image_texture_tile_map_fn>(image_tile_map));
  return klass;
}();
FE_DEFINE_TYPE_ID(test_image_type_id, kTestImageClass.base, fe_image_type_id())

fe_image_struct *test_image(DXRect extent) {
  auto *image = static_cast<fe_image_struct *>(fe_new(test_image_type_id()));
  image->extent = extent;
  image->format = FE_FORMAT_RGBA_8;
  return image;
}

class TextureRequests : public ::testing::Test {
 protected:
  void SetUp() override {
    g_calls = Calls{};
    context = fake_context_new();
  }
  void TearDown() override { fe_release(context); }
  fake_context_struct *context;
};

TEST_F(TextureRequests, ImageRectangleOutsideTheExtent) {
  fe_image_struct *image = test_image(DXRectMake(0, 0, 100, 100));
  DXRect rect = DXRectMake(200, 200, 10, 10);
  // A non-null start value makes it visible that the handle is cleared.
  void *handle = &rect;
  fe_texture_object_struct *texture = fe_image_texture_ref(context, image, &rect, 1, 2, 3, &handle);
  EXPECT_EQ(texture, fake_log(context).null_texture);
  EXPECT_TRUE(DXRectIsEmpty(rect));
  EXPECT_EQ(handle, nullptr);
  EXPECT_EQ(g_calls.texture_refs, 0);
  fe_release(texture);

  // Clipped to the extent of 0 to 100, x from 90 to 110 shrinks to a width of 10 and y from -10 to
  // 20 becomes 0 to 20.
  rect = DXRectMake(90, -10, 20, 30);
  texture = fe_image_texture_ref(context, image, &rect, 1, 2, 3, nullptr);
  EXPECT_TRUE(DXRectEqualToRect(rect, DXRectMake(90, 0, 10, 20)));
  EXPECT_EQ(texture->width, 10u);
  EXPECT_EQ(g_calls.texture_refs, 1);
  fe_release(texture);
  EXPECT_TRUE(fe_image_texture_tilable_p(context, image, 1));
  fe_release(image);
}

TEST_F(TextureRequests, CompileOnlyContextGetsTheNullTexture) {
  fe_bitmap_struct bitmap = {};
  ASSERT_TRUE(fe_bitmap_init(&bitmap, 4, 4, 1, FE_FORMAT_BGRA_8));
  fe_tiled_bitmap_struct *tiled = fe_tiled_bitmap_new_with_bitmap(&bitmap, fe_tiled_bitmap_free_bitmap, nullptr);
  DXRect rect = DXRectMake(0, 0, 4, 4);
  context->flags |= FE_CONTEXT_COMPILE_ONLY;
  void *handle = &rect;
  fe_texture_object_struct *texture = fe_context_texture_load(context, tiled, &rect, 1, 2, 3, &handle);
  EXPECT_EQ(texture, fake_log(context).null_texture);
  EXPECT_EQ(handle, &rect);  // not written
  EXPECT_EQ(fake_log(context).loads, 0);
  fe_release(texture);
  context->flags &= ~FE_CONTEXT_COMPILE_ONLY;
  texture = fe_context_texture_load(context, tiled, &rect, 1, 2, 3, &handle);
  EXPECT_EQ(handle, nullptr);
  EXPECT_EQ(fake_log(context).loads, 1);
  EXPECT_EQ(texture->source, tiled);
  fe_release(texture);
  fe_release(tiled);
}

// A provider that hands over a render buffer of its own.
struct BufferProvider {
  // Has to stay the first member: provide_buffer casts the provider's address back to the whole
  // struct.
  fe_bitmap_provider_struct provider;
  fe_buffer_struct *buffer;
  int calls;
};

void *provide_buffer(fe_bitmap_provider_struct *provider, fe_bitmap_struct *, void *, void *) {
  auto *owner = reinterpret_cast<BufferProvider *>(provider);
  owner->calls++;
  // The retain pays for the reference the engine receives; the test's own reference is released at
  // its end.
  return fe_retain(owner->buffer);
}

TEST_F(TextureRequests, ProviderBuffersAreUsedDirectly) {
  DXRect rect = DXRectMake(0, 0, 8, 8);
  BufferProvider owner = {{}, fe_buffer_new(FE_FORMAT_BGRA_8, &rect), 0};
  owner.provider.buffer = provide_buffer;
  // A begin and end pair runs on the buffer first; the load below must then return the buffer's
  // own texture and not a copy.
  ASSERT_TRUE(fe_buffer_begin(context, owner.buffer, 1, 2, false, FE_BUFFER_MODE_CLEAR));
  fe_buffer_end(context, owner.buffer);

  fe_bitmap_struct bitmap = {};
  fe_bitmap_init_with_provider(&bitmap, &owner.provider, 8, 8, 1, FE_FORMAT_BGRA_8);
  fe_tiled_bitmap_struct *tiled = fe_tiled_bitmap_new_with_bitmap(&bitmap, nullptr, nullptr);
  EXPECT_FALSE(fe_context_texture_tilable_p(context, tiled, 1));
  fe_texture_object_struct *texture = fe_context_texture_load(context, tiled, &rect, 1, 2, 3, nullptr);
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(owner.calls, 1);
  EXPECT_TRUE(fe_buffer_has_texture_p(owner.buffer, texture));  // the buffer's own texture
  EXPECT_TRUE(fe_texture_is_buffer_p(context, texture, owner.buffer));
  EXPECT_FALSE(fe_texture_is_buffer_p(context, texture, nullptr));  // the fake has no test of its own
  EXPECT_FALSE(fe_texture_is_buffer_p(context, nullptr, nullptr));
  fe_release(texture);
  fe_release(tiled);
  fe_release(owner.buffer);
}

TEST_F(TextureRequests, MissingOperationsGiveTheFallbacks) {
  DXRect rect = DXRectMake(0, 0, 8, 8);
  // Null is the ordinary answer for an operation that is not there, so callers have to check for
  // it.
  EXPECT_EQ(fe_context_texture_plexa(context, nullptr, 1, 2, 3, 8, 8), nullptr);
  EXPECT_EQ(fe_context_texture_wrap(context, 5, FE_FORMAT_BGRA_8, 1, 2, 3, &rect), nullptr);
  fe_tiled_bitmap_struct *tiled = fe_tiled_bitmap_new(8, 8, 0, 0, FE_FORMAT_BGRA_8, nullptr, nullptr, nullptr);
  EXPECT_FALSE(fe_context_texture_tilable_p(context, tiled, 1));
  fe_release(tiled);
}

void collect_tile(fe_texture_object_struct *texture, void *info, const DXRect *rect) {
  auto *tiles = static_cast<std::vector<std::pair<fe_texture_object_struct *, DXRect>> *>(info);
  // The pointer is kept without a retain, and image_tile_map releases its tiles at once, so the
  // tests compare these pointers but must not follow them.
  tiles->emplace_back(texture, *rect);
}

TEST_F(TextureRequests, TileMapCoversTheShapeBeyondTheImage) {
  fe_image_struct *image = test_image(DXRectMake(0, 0, 100, 50));
  fe_texture_struct texture = {};
  texture.image = image;
  texture.target = 1;
  // The shape runs to x = 200 and the image ends at 100, so a 100 by 50 piece is left over.
  fe_shape shape = {nullptr, DXRectMake(0, 0, 200, 50), 0};
  std::vector<std::pair<fe_texture_object_struct *, DXRect>> tiles;
  fe_texture_tile_map(context, &texture, &shape, 3, collect_tile, &tiles);
  ASSERT_EQ(tiles.size(), 3u);
  // The image's two tiles over its own extent, then the null texture for the rest.
  EXPECT_TRUE(DXRectEqualToRect(tiles[0].second, DXRectMake(0, 0, 50, 50)));
  EXPECT_TRUE(DXRectEqualToRect(tiles[1].second, DXRectMake(50, 0, 50, 50)));
  EXPECT_EQ(tiles[2].first, fake_log(context).null_texture);
  EXPECT_TRUE(DXRectEqualToRect(tiles[2].second, DXRectMake(100, 0, 100, 50)));

  // A shape inside the image needs no null tiles.
  tiles.clear();
  shape.rect = DXRectMake(10, 10, 20, 20);
  fe_texture_tile_map(context, &texture, &shape, 3, collect_tile, &tiles);
  EXPECT_EQ(tiles.size(), 2u);

  // A region shape is restricted by region intersection, its region not owned.
  tiles.clear();
  // The region covers x from 50 to 150 and the image 0 to 100. image_tile_map still gives two
  // tiles over the whole extent, and the null texture covers what is left, 100 to 150.
  DXSRegionRef region = DXSNewRegionWithRect(50, 0, 100, 50);
  fe_shape region_shape = {region, DXRectMake(0, 0, 0, 0), FE_SHAPE_OWNS_REGION};
  fe_shape copy;
  // The copy borrows the region and drops the owning flag, so the region is released once, by the
  // test.
  fe_shape_init_with_shape(&copy, &region_shape);
  EXPECT_EQ(copy.region, region);
  EXPECT_EQ(copy.flags & FE_SHAPE_OWNS_REGION, 0);
  fe_texture_tile_map(context, &texture, &region_shape, 3, collect_tile, &tiles);
  ASSERT_EQ(tiles.size(), 3u);
  EXPECT_TRUE(DXRectEqualToRect(tiles[2].second, DXRectMake(100, 0, 50, 50)));
  DXSReleaseRegion(region);
  fe_release(image);
}

}  // namespace
