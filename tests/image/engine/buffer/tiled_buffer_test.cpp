/*
 * Checks a large buffer that is split into a grid of tiles small enough for the context's size
 * limit. fe_tiled_buffer_foreach() settles the grid for the context it is given and calls back for
 * the tiles that meet a rectangle, and fe_tiled_buffer_ref() then takes a rectangle back out as
 * one buffer. The callbacks either record the visits or paint position-coded pixels, which lets
 * the later tests trace copied content to its origin.
 */
#include <gtest/gtest.h>

#include <vector>

#include "image/engine/bitmap_ops.h"
#include "image/engine/buffer/render_buffer.h"
#include "image/engine/buffer/tiled_buffer.h"
#include "image/engine/format.h"
#include "image/engine/tiles/tiled_bitmap.h"
#include "platform/dizuzi/geometry.h"
#include "tests/image/engine/fake/fake_backend.h"

namespace {

struct Visit {
  // Borrowed from the grid: the tests compare this pointer but do not release it.
  fe_buffer_struct *tile;
  // True when the tile was made by the very call that visits it.
  bool first;
};

void record(fe_context_struct *, fe_buffer_struct *tile, bool first, void *info) {
  static_cast<std::vector<Visit> *>(info)->push_back({tile, first});
}

// Renders a tile: every pixel gets the value y * 1000 + x of its position in
// working space, so any copy of it tells where its pixels came from.
void paint(fe_context_struct *context, fe_buffer_struct *tile, bool, void *) {
  const DXRect b = fe_buffer_bounds(tile);
  ASSERT_TRUE(fe_buffer_begin(context, tile, 1, 2, false, FE_BUFFER_MODE_CLEAR));
  for (double y = b.origin.y; y < b.origin.y + b.size.height; y++) {
    for (double x = b.origin.x; x < b.origin.x + b.size.width; x++) {
      // The fill is set anew before each one-pixel rectangle. Position (169, 207) gets 207169, and
      // values stay distinct as long as x is below 1000.
      fake_log(context).fill = static_cast<uint32_t>(y) * 1000u + static_cast<uint32_t>(x);
      fe_context_rect(context, static_cast<float>(x), static_cast<float>(y), static_cast<float>(x + 1),
                      static_cast<float>(y + 1), 0, 0, 0, 0);
    }
  }
  fe_buffer_end(context, tile);
}

fake_context_struct *context_with_limit(double max_size) {
  FakeLog *log = new FakeLog;
  log->max_size = max_size;
  return fake_context_new(log);
}

TEST(TiledBuffer, TileSizeFitsTheTextureLimit) {
  fake_context_struct *context = context_with_limit(2048);
  DXRect bounds = DXRectMake(0, 0, 3000, 1000);
  fe_tiled_buffer_struct *tiled = fe_tiled_buffer_new(FE_FORMAT_BGRA_8, &bounds);
  EXPECT_EQ(fe_tiled_buffer_format(tiled), FE_FORMAT_BGRA_8);
  std::vector<Visit> visits;
  fe_tiled_buffer_foreach(context, tiled, record, &visits, &bounds);
  // Read after the walk, since the size depends on the limit of the context, which
  // fe_tiled_buffer_new() is not given. 3000 exceeds 2048 and is halved to 1500, while 1000
  // already fits.
  EXPECT_EQ(tiled->tile_width, 1500);
  EXPECT_EQ(tiled->tile_height, 1000);
  EXPECT_EQ(tiled->tiles_across, 2u);
  EXPECT_EQ(tiled->tiles_down, 1u);
  ASSERT_EQ(visits.size(), 2u);
  EXPECT_TRUE(visits[0].first);
  EXPECT_TRUE(DXRectEqualToRect(fe_buffer_bounds(visits[1].tile), DXRectMake(1500, 0, 1500, 1000)));

  // Again: the same buffers, not made by this call; only the tiles met.
  visits.clear();
  // x 2000 to 2010 lies wholly in the second tile, which spans 1500 to 3000.
  DXRect right = DXRectMake(2000, 10, 10, 10);
  fe_tiled_buffer_foreach(context, tiled, record, &visits, &right);
  ASSERT_EQ(visits.size(), 1u);
  EXPECT_FALSE(visits[0].first);
  EXPECT_EQ(visits[0].tile, tiled->tiles[1]);
  fe_release(tiled);
  fe_release(context);
}

// Each step halves the longer side and rounds up, and it stops once both sides are at most 32, so
// a limit that nothing meets still ends in a usable grid.
TEST(TiledBuffer, AContextThatAcceptsNothingShrinksTilesToThirtyTwo) {
  fake_context_struct *context = context_with_limit(0);
  DXRect bounds = DXRectMake(0, 0, 100, 70);
  fe_tiled_buffer_struct *tiled = fe_tiled_buffer_new(FE_FORMAT_BGRA_8, &bounds);
  std::vector<Visit> visits;
  fe_tiled_buffer_foreach(context, tiled, record, &visits, &bounds);
  // 100 x 70 -> 50 x 70 -> 50 x 35 -> 25 x 35 -> 25 x 18.
  EXPECT_EQ(tiled->tile_width, 25);
  EXPECT_EQ(tiled->tile_height, 18);
  EXPECT_EQ(tiled->tiles_across, 4u);
  EXPECT_EQ(tiled->tiles_down, 4u);
  EXPECT_EQ(visits.size(), 16u);
  // Four rows of 18 would reach 72, but the bounds end at 70, so the last row starts at 54 and is
  // cut to 16.
  EXPECT_TRUE(DXRectEqualToRect(fe_buffer_bounds(tiled->tiles[15]), DXRectMake(75, 54, 25, 16)));
  fe_release(tiled);
  fe_release(context);
}

TEST(TiledBuffer, TakingRectanglesBack) {
  fake_context_struct *context = context_with_limit(64);
  DXRect bounds = DXRectMake(100, 200, 128, 64);
  fe_tiled_buffer_struct *tiled = fe_tiled_buffer_new(FE_FORMAT_BGRA_8, &bounds);
  // Rectangles passed to fe_tiled_buffer_ref() count from the buffer's own corner, here (100, 200)
  // in working space, and are overwritten with the area that the returned buffer covers.
  DXRect rect = DXRectMake(1, 1, 2, 2);
  EXPECT_EQ(fe_tiled_buffer_ref(context, tiled, &rect, 1, 2), nullptr);  // no tiles yet
  fe_tiled_buffer_foreach(context, tiled, paint, nullptr, &bounds);
  ASSERT_EQ(tiled->tiles_across, 2u);

  // Inside one tile: that tile's buffer, with the tile's whole rectangle.
  rect = DXRectMake(70, 5, 10, 10);
  fe_buffer_struct *one = fe_tiled_buffer_ref(context, tiled, &rect, 1, 2);
  EXPECT_EQ(one, tiled->tiles[1]);
  EXPECT_TRUE(DXRectEqualToRect(rect, DXRectMake(64, 0, 64, 64)));
  // The caller owns a reference even when the result is an existing tile.
  fe_release(one);

  // Across two tiles: a new buffer of exactly the rectangle, with both
  // tiles' content.
  rect = DXRectMake(60, 5, 10, 3);
  fe_buffer_struct *both = fe_tiled_buffer_ref(context, tiled, &rect, 1, 2);
  ASSERT_NE(both, nullptr);
  EXPECT_NE(both, tiled->tiles[0]);
  EXPECT_TRUE(DXRectEqualToRect(rect, DXRectMake(60, 5, 10, 3)));
  EXPECT_TRUE(DXRectEqualToRect(fe_buffer_bounds(both), DXRectMake(160, 205, 10, 3)));
  fe_bitmap_struct *pixels = fe_buffer_get_bitmap(both);
  ASSERT_NE(pixels, nullptr);
  // Pixel (0, 0) sits at (60, 5) in the buffer, thus (160, 205) in working space, and comes from
  // the first tile. Pixel (9, 2) sits at x 69, past the seam at 64, and so proves the second tile
  // was copied too.
  EXPECT_EQ(fake_pixel(pixels, 0, 0), 205u * 1000 + 160);
  EXPECT_EQ(fake_pixel(pixels, 9, 2), 207u * 1000 + 169);
  fe_release(both);
  fe_release(tiled);
  fe_release(context);
}

TEST(TiledBuffer, RebuildingTheGridCarriesTheContentAcross) {
  fake_context_struct *wide = context_with_limit(64);
  DXRect bounds = DXRectMake(0, 0, 128, 64);
  fe_tiled_buffer_struct *tiled = fe_tiled_buffer_new(FE_FORMAT_BGRA_8, &bounds);
  fe_tiled_buffer_foreach(wide, tiled, paint, nullptr, &bounds);
  ASSERT_EQ(tiled->tile_count, 2u);

  // A context with half the limit rebuilds the grid with 32 x 32 tiles.
  fake_context_struct *narrow = context_with_limit(32);
  std::vector<Visit> visits;
  // The callback here only records and paints nothing, so the pixels checked below can come only
  // from the old grid.
  fe_tiled_buffer_foreach(narrow, tiled, record, &visits, &bounds);
  EXPECT_EQ(tiled->tile_width, 32);
  EXPECT_EQ(tiled->tile_height, 32);
  ASSERT_EQ(tiled->tile_count, 8u);
  ASSERT_EQ(visits.size(), 8u);
  for (const Visit &v : visits) EXPECT_FALSE(v.first);  // made while copying
  for (uint32_t i = 0; i < 8; i++) {
    fe_buffer_struct *tile = tiled->tiles[i];
    const DXRect b = fe_buffer_bounds(tile);
    fe_bitmap_struct *pixels = fe_buffer_get_bitmap(tile);
    ASSERT_NE(pixels, nullptr);
    // The corners are enough to show a shifted or flipped copy. In the tile at (32, 32) they run
    // from 32032 to 63063.
    for (uint64_t y : {0, 31})
      for (uint64_t x : {0, 31})
        EXPECT_EQ(fake_pixel(pixels, x, y), static_cast<uint32_t>((b.origin.y + y) * 1000 + b.origin.x + x))
            << "tile " << i << " at " << x << "," << y;
  }
  fe_release(tiled);
  fe_release(narrow);
  fe_release(wide);
}

}  // namespace
