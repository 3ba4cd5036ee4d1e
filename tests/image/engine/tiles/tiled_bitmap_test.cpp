/*
 * Exercises bitmaps split into tiles that are allocated and filled on first reference. A reference
 * returns the tile's bitmap and a handle, and the handle is given back with fe_tiled_bitmap_unref;
 * idle memory turns volatile and may be emptied. Collections age idle tiles out of their bitmap
 * into a cache shared between tiled bitmaps, and later free them. That cache and the byte count
 * are process-wide, so the fixture resets both before each test. The last tests cover allocation
 * failure and races between release, finalisation and collection.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "image/engine/bitmap_ops.h"
#include "image/engine/format.h"
#include "image/engine/tiles/tiled_bitmap.h"
#include "platform/libsystem/page_memory.h"

namespace {

struct Fills {
  int count = 0;
  uint64_t x = 0, y = 0;
  uint32_t value = 0x11223344;
};

void fill(uint64_t x, uint64_t y, fe_bitmap_struct *tile, void *info) {
  auto *fills = static_cast<Fills *>(info);
  fills->count++;
  fills->x = x;
  fills->y = y;
  // One pixel is enough to recognise the fill; x and y are the tile's origin in the bitmap, not a
  // tile index.
  auto *row = static_cast<uint32_t *>(tile->data);
  row[0] = fills->value;
}

class TiledBitmap : public ::testing::Test {
 protected:
  void SetUp() override {
    // The collection may itself move idle tiles into the cache, so the purge has to come second.
    fe_tiled_bitmap_collect();  // the count restarts at 0
    fe_tiled_bitmap_purge();
  }
  void TearDown() override { fe_tiled_bitmap_purge(); }
  Fills fills;
};

TEST_F(TiledBitmap, TileGeometry) {
  fe_tiled_bitmap_struct *tiled = fe_tiled_bitmap_new(1000, 600, 512, 512, FE_FORMAT_BGRA_8, fill, nullptr, &fills);
  EXPECT_EQ(tiled->tiles_across, 2u);
  uint64_t tx = 1, ty = 1;
  fe_tile_handle handle;
  // Pixel (700, 550) lies in column 1, row 1 of 512-pixel tiles, so its key is 1 * 2 + 1 = 3. The
  // edge tile shrinks to 1000 - 512 = 488 by 600 - 512 = 88 pixels. Its 488 * 4 = 1952 bytes a row
  // are padded to 1984, times 88 gives 174592, and the allocation rounds up to 3 * 65536 = 196608.
  fe_bitmap_struct *bitmap = fe_tiled_bitmap_ref(tiled, 700, 550, &tx, &ty, &handle);
  ASSERT_NE(bitmap, nullptr);
  ASSERT_EQ(handle.kind, fe_tile_handle::TILE);
  auto *tile = static_cast<fe_tile_struct *>(handle.pointer);
  EXPECT_EQ(x_hash_table_lookup(tiled->tiles, reinterpret_cast<void *>(3), nullptr), tile);
  EXPECT_EQ(tx, 512u);
  EXPECT_EQ(ty, 512u);
  EXPECT_EQ(bitmap->width, 488u);
  EXPECT_EQ(bitmap->height, 88u);
  EXPECT_EQ(bitmap->rowbytes, 1984);
  EXPECT_EQ(bitmap->imagebytes, 174592);
  EXPECT_EQ(tile->alloc_size, 196608u);
  EXPECT_EQ(fe_tiled_bitmap_data_since_gc(), 196608u);
  EXPECT_EQ(fills.count, 1);
  EXPECT_EQ(fills.x, 512u);
  EXPECT_EQ(fills.y, 512u);
  fe_tiled_bitmap_unref(handle);
  fe_release(tiled);
}

TEST_F(TiledBitmap, SharedReferencesFillOnceAndGoVolatile) {
  fe_tiled_bitmap_struct *tiled = fe_tiled_bitmap_new(100, 100, 64, 64, FE_FORMAT_BGRA_8, fill, nullptr, &fills);
  fe_tile_handle a, b;
  fe_bitmap_struct *first = fe_tiled_bitmap_ref(tiled, 1, 1, nullptr, nullptr, &a);
  // (1, 1) and (63, 63) share the 64-pixel tile at the origin, so this adds a use and no fill.
  fe_bitmap_struct *second = fe_tiled_bitmap_ref(tiled, 63, 63, nullptr, nullptr, &b);
  EXPECT_EQ(first, second);
  EXPECT_EQ(fills.count, 1);
  auto *tile = static_cast<fe_tile_struct *>(a.pointer);
  EXPECT_EQ(fe_tile_use_count(tile), 2u);
  fe_tiled_bitmap_unref(a);
  // One user is left, so the memory must not turn volatile yet.
  EXPECT_EQ(first->flags & FE_BITMAP_VOLATILE, 0);
  fe_tiled_bitmap_unref(b);
  EXPECT_EQ(fe_tile_use_count(tile), 0u);
  EXPECT_NE(first->flags & FE_BITMAP_VOLATILE, 0);

  // Taken again while its memory survived: no new fill.
  first = fe_tiled_bitmap_ref(tiled, 0, 0, nullptr, nullptr, &a);
  EXPECT_EQ(fills.count, 1);
  EXPECT_EQ(static_cast<uint32_t *>(first->data)[0], 0x11223344u);
  fe_tiled_bitmap_unref(a);

  // The system empties idle memory: the next reference fills the tile again.
  sys::page_empty_volatile();
  // A new value, so that the check below cannot be met by the old content.
  fills.value = 0x55667788;
  first = fe_tiled_bitmap_ref(tiled, 0, 0, nullptr, nullptr, &a);
  EXPECT_EQ(fills.count, 2);
  EXPECT_EQ(static_cast<uint32_t *>(first->data)[0], 0x55667788u);
  fe_tiled_bitmap_unref(a);
  fe_release(tiled);
}

TEST_F(TiledBitmap, ZeroTileSizeMeansOneTile) {
  fe_tiled_bitmap_struct *tiled = fe_tiled_bitmap_new(300, 200, 0, 0, FE_FORMAT_BGRA_8, fill, nullptr, &fills);
  EXPECT_EQ(tiled->tile_width, 300u);
  EXPECT_EQ(tiled->tile_height, 200u);
  fe_tile_handle a, b;
  // Opposite corners give the same tile, since it is as large as the bitmap.
  EXPECT_EQ(fe_tiled_bitmap_ref(tiled, 0, 0, nullptr, nullptr, &a), fe_tiled_bitmap_ref(tiled, 299, 199, nullptr, nullptr, &b));
  fe_tiled_bitmap_unref(a);
  fe_tiled_bitmap_unref(b);
  fe_release(tiled);
}

int g_freed;
void count_free(void *) { g_freed++; }

TEST_F(TiledBitmap, SingleBitmapKind) {
  fe_bitmap_struct bitmap = {};
  ASSERT_TRUE(fe_bitmap_init(&bitmap, 20, 10, 1, FE_FORMAT_BGRA_8));
  fe_tiled_bitmap_struct *tiled = fe_tiled_bitmap_new_with_bitmap(&bitmap, fe_tiled_bitmap_free_bitmap, nullptr);
  EXPECT_EQ(tiled->info, &tiled->embedded);  // its memory goes with the object
  EXPECT_EQ(fe_tiled_bitmap_width(tiled), 20u);
  EXPECT_EQ(fe_tiled_bitmap_height(tiled), 10u);
  EXPECT_EQ(fe_tiled_bitmap_format(tiled), FE_FORMAT_BGRA_8);
  EXPECT_EQ(fe_tiled_bitmap_provider(tiled, nullptr), nullptr);
  uint64_t tx = 9, ty = 9;
  fe_tile_handle handle;
  EXPECT_EQ(fe_tiled_bitmap_ref(tiled, 15, 7, &tx, &ty, &handle), tiled->bitmap);
  EXPECT_EQ(handle.kind, fe_tile_handle::BITMAP);
  EXPECT_EQ(tx, 0u);
  EXPECT_EQ(ty, 0u);
  // The reference retains the tiled bitmap itself, as there is no separate tile to count.
  EXPECT_EQ(fe_retain_count(tiled), 2u);
  fe_tiled_bitmap_unref(handle);
  EXPECT_EQ(fe_retain_count(tiled), 1u);
  fe_release(tiled);

  g_freed = 0;
  int info;
  fe_tiled_bitmap_struct *other = fe_tiled_bitmap_new_with_bitmap(&bitmap, count_free, &info);
  EXPECT_EQ(other->info, &info);
  fe_release(other);
  EXPECT_EQ(g_freed, 1);
}

TEST_F(TiledBitmap, IdleTilesAgeIntoTheCacheAndOut) {
  fe_tiled_bitmap_struct *tiled = fe_tiled_bitmap_new(64, 64, 0, 0, FE_FORMAT_BGRA_8, fill, nullptr, &fills);
  fe_tile_handle handle;
  fe_tiled_bitmap_ref(tiled, 0, 0, nullptr, nullptr, &handle);
  auto *tile = static_cast<fe_tile_struct *>(handle.pointer);
  fe_tiled_bitmap_unref(handle);
  for (int i = 1; i <= 4; i++) {
    fe_tiled_bitmap_collect();
    // An idle tile starts at 5 and loses one in each collection, so after four it has 1 left and
    // is still in its bitmap's table.
    EXPECT_EQ(fe_tile_age(tile), 5 - i);
    EXPECT_EQ(x_hash_table_size(tiled->tiles), 1u) << i;
  }
  fe_tiled_bitmap_collect();  // the fifth: into the cache, where it loses one
  EXPECT_EQ(x_hash_table_size(tiled->tiles), 0u);
  EXPECT_EQ(fe_tiled_bitmap_cached_tiles(), 1u);
  EXPECT_EQ(fe_tile_age(tile), 2);
  EXPECT_EQ(fe_tiled_bitmap_data_since_gc(), 65536u);  // only what this collection moved
  // The tile holds 2 now, survives two more collections and is freed by the next one.
  fe_tiled_bitmap_collect();
  fe_tiled_bitmap_collect();
  EXPECT_EQ(fe_tiled_bitmap_cached_tiles(), 1u);
  fe_tiled_bitmap_collect();  // the eighth frees it
  EXPECT_EQ(fe_tiled_bitmap_cached_tiles(), 0u);
  fe_release(tiled);
}

TEST_F(TiledBitmap, CachedTilesAreReusedByOtherBitmaps) {
  fe_tiled_bitmap_struct *a = fe_tiled_bitmap_new(64, 64, 0, 0, FE_FORMAT_BGRA_8, fill, nullptr, &fills);
  fe_tile_handle handle;
  fe_tiled_bitmap_ref(a, 0, 0, nullptr, nullptr, &handle);
  auto *tile = static_cast<fe_tile_struct *>(handle.pointer);
  fe_tiled_bitmap_unref(handle);
  fe_release(a);  // an idle tile goes to the cache with its bitmap
  EXPECT_EQ(fe_tiled_bitmap_cached_tiles(), 1u);

  // Another size and format of the same allocated size takes it.
  Fills other;
  fe_tiled_bitmap_struct *b = fe_tiled_bitmap_new(40, 100, 0, 0, FE_FORMAT_RGBA_8, fill, nullptr, &other);
  // Both need 65536 bytes once rounded up: 64 * 64 * 4 is 16384, and 40 by 100 pixels come to
  // 16000 before padding. The tile is filled again because its content belonged to another bitmap.
  fe_bitmap_struct *bitmap = fe_tiled_bitmap_ref(b, 0, 0, nullptr, nullptr, &handle);
  EXPECT_EQ(handle.pointer, tile);
  EXPECT_EQ(bitmap->width, 40u);
  EXPECT_EQ(bitmap->height, 100u);
  EXPECT_EQ(bitmap->format, FE_FORMAT_RGBA_8);
  EXPECT_EQ(other.count, 1);
  EXPECT_EQ(fe_tiled_bitmap_cached_tiles(), 0u);
  fe_tiled_bitmap_unref(handle);
  fe_release(b);
}

TEST_F(TiledBitmap, ATileInUseOutlivesItsBitmap) {
  fe_tiled_bitmap_struct *tiled = fe_tiled_bitmap_new(64, 64, 0, 0, FE_FORMAT_BGRA_8, fill, nullptr, &fills);
  fe_tile_handle handle;
  fe_bitmap_struct *bitmap = fe_tiled_bitmap_ref(tiled, 0, 0, nullptr, nullptr, &handle);
  auto *tile = static_cast<fe_tile_struct *>(handle.pointer);
  // Finalising detaches a tile that is in use: its owner becomes null, and the last user's release
  // sends it to the cache.
  fe_release(tiled);
  EXPECT_EQ(tile->owner, nullptr);
  EXPECT_EQ(fe_tiled_bitmap_cached_tiles(), 0u);  // not by the finalisation
  static_cast<uint32_t *>(bitmap->data)[1] = 7;    // still the user's to read and write
  fe_tiled_bitmap_unref(handle);
  EXPECT_EQ(fe_tiled_bitmap_cached_tiles(), 1u);  // by the last release
  fe_tiled_bitmap_unref(fe_tile_handle{});        // an empty handle is ignored
}

TEST_F(TiledBitmap, SixtyFourMebibytesTriggerACollection) {
  // An idle tile that a collection will age.
  fe_tiled_bitmap_struct *small = fe_tiled_bitmap_new(64, 64, 0, 0, FE_FORMAT_BGRA_8, fill, nullptr, &fills);
  fe_tile_handle handle;
  fe_tiled_bitmap_ref(small, 0, 0, nullptr, nullptr, &handle);
  auto *idle = static_cast<fe_tile_struct *>(handle.pointer);
  fe_tiled_bitmap_unref(handle);
  EXPECT_EQ(fe_tile_age(idle), 5);

  // One tile of 8192 x 2048 "BGRA_8" pixels (rows padded to 32832 bytes)
  // brings the count over 64 MiB: its reference ends with a collection.
  Fills none;
  fe_tiled_bitmap_struct *large = fe_tiled_bitmap_new(8192, 2048, 0, 0, FE_FORMAT_BGRA_8, nullptr, nullptr, &none);
  // 2048 rows of 32832 bytes make 67239936, just over 67108864, which is 64 MiB.
  ASSERT_NE(fe_tiled_bitmap_ref(large, 0, 0, nullptr, nullptr, &handle), nullptr);
  EXPECT_LT(fe_tiled_bitmap_data_since_gc(), FE_TILED_BITMAP_GC_BYTES);
  EXPECT_EQ(fe_tiled_bitmap_data_since_gc(), 0u);  // nothing moved to the cache
  EXPECT_EQ(fe_tile_age(idle), 4);
  // The collection ages the tile being referenced too, even though it is in use.
  EXPECT_EQ(fe_tile_age(static_cast<fe_tile_struct *>(handle.pointer)), 4);
  fe_tiled_bitmap_unref(handle);
  fe_release(large);
  fe_release(small);
}

TEST_F(TiledBitmap, MemoryFailureIsLoggedToStandardError) {
  // 4M x 4M pixels: no system gives a tile of 64 TiB.
  fe_tiled_bitmap_struct *huge =
      fe_tiled_bitmap_new(1ull << 22, 1ull << 22, 0, 0, FE_FORMAT_BGRA_8, fill, nullptr, &fills);
  fe_tile_handle handle = {fe_tile_handle::NONE, nullptr};
  uint64_t tx = 77;
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  fe_bitmap_struct *bitmap = fe_tiled_bitmap_ref(huge, 0, 0, &tx, nullptr, &handle);
  std::string err = ::testing::internal::GetCapturedStderr();
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(bitmap, nullptr);
  EXPECT_EQ(tx, 77u);  // no output written
  EXPECT_EQ(handle.kind, fe_tile_handle::NONE);
  EXPECT_NE(err.find("fe_tiled_bitmap_new_tile failed to alloc"), std::string::npos) << err;
  // The newline keeps this from matching the message above, so two separate messages are required.
  EXPECT_NE(err.find("fe_tiled_bitmap_new_tile failed\n"), std::string::npos) << err;
  EXPECT_EQ(out, "");
  EXPECT_EQ(fills.count, 0);
  fe_release(huge);
}

}  // namespace

namespace {

// Giving a tile back races with the finalisation of its bitmap and with
// collections: the tile must reach the shared cache exactly once.
TEST_F(TiledBitmap, ReleaseRacingFinalisationCachesTheTileOnce) {
  constexpr int kRounds = 200;
  for (int round = 0; round < kRounds; round++) {
    fe_tiled_bitmap_struct *tiled = fe_tiled_bitmap_new(64, 64, 32, 32, FE_FORMAT_BGRA_8, fill, nullptr, &fills);
    fe_tile_handle handles[4];
    // All four handles refer to the one tile at the origin, so only the last of the four unrefs
    // makes it idle. The fills are over before any thread starts, so fills is not shared between
    // them.
    for (int i = 0; i < 4; i++) fe_tiled_bitmap_ref(tiled, 0, 0, nullptr, nullptr, &handles[i]);
    std::thread users([&] {
      for (fe_tile_handle &h : handles) fe_tiled_bitmap_unref(h);
    });
    std::thread collector([] { fe_tiled_bitmap_collect(); });
    // Three threads now compete: the last user may release before or after the owner is gone. In
    // the first order the tile is cached by the finalisation, in the other by the release.
    fe_release(tiled);
    users.join();
    collector.join();
    // A single collection is too little to age the tile out of the cache, so one cached tile is
    // expected in each order.
    EXPECT_EQ(fe_tiled_bitmap_cached_tiles(), 1u) << round;
    fe_tiled_bitmap_purge();
  }
}

}  // namespace
