// The render side's image provider: creation from the stream (and what it
// refuses), invalidation, resizing, tiles, requests, fades and signals, at
// given media times.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "helvin/LVMediaTime.h"
#include "render/context/context.h"
#include "render/images/image.h"
#include "render/images/image_provider.h"
#include "render/images/pixel_format.h"

namespace {

using namespace LV::Render;

// Drives an image provider stored in a local context and checks which tiles it serves, asks for
// and drops. Tiles go in through static calls that name the context and id, and copy_subtexture
// reads them back for a frame whose seed and time the test chooses. That read can also queue a
// request for a missing or stale tile, so request_count tells current tiles from stale ones.
// Signals land in a file-wide vector because the callback is a plain function; SetUp empties it
// before each test.
struct Signal {
  uint64_t id;
  uint32_t seed;
};
std::vector<Signal> signals;
void record_signal(uint64_t id, uint32_t seed) { signals.push_back({id, seed}); }

class RenderImageProvider : public ::testing::Test {
 protected:
  void SetUp() override {
    signals.clear();
    set_provider_deliver_signal(record_signal);
    context = Ref<Context>::adopt(new Context);
  }
  void TearDown() override {
    // The context goes before the callback, so a signal raised during its destruction would still
    // have a receiver.
    context->destroy();
    set_provider_deliver_signal(nullptr);
  }
  // Looks the provider up after creating it, so a refused creation comes back as null. The pointer
  // holds no reference and is good only while the context keeps the object. Id 5 is the one the
  // tests name in their static calls.
  ImageProvider *make(int32_t w, int32_t h, int32_t tile = 256, int32_t levels = 1, int32_t offset = 0,
                      float fade = 0, uint64_t id = 5) {
    ImageProvider::create(context.get(), id, w, h, tile, tile, levels, offset, fade);
    Object *o = context->lookup_object(id, kTypeImageProvider);
    return o ? static_cast<ImageProvider *>(o) : nullptr;
  }
  Ref<Image> tile_image(uint32_t side = 4) {
    std::vector<size_t> rows = {format_rowbytes(kFormatBGRA8888, side)};
    void *pixels = calloc(1, rows[0] * side);
    return Image::new_image(kFormatBGRA8888, side, side, 1, nullptr, pixels, rows.data(),
                            [](void *p, void *) { free(p); }, nullptr);
  }
  FrameInfo frame(uint32_t seed, double time) {
    FrameInfo f;
    f.seed = seed;
    f.time = time;
    return f;
  }
  Ref<Context> context;
};

TEST_F(RenderImageProvider, CreationCapsAndRefuses) {
  ImageProvider *p = make(1000, 600, 256, 20, 2);
  ASSERT_TRUE(p);
  // Level 0 is 1000 << 2 = 4000 wide. Since 2048 <= 4000 < 4096, halving leaves at least one pixel
  // up to level 11, so the 20 levels asked for are capped at 12.
  EXPECT_EQ(p->level_count(), 12);
  EXPECT_EQ(p->lod_width(0), 4000u);
  EXPECT_EQ(p->lod_width(2), 1000u);
  EXPECT_EQ(p->lod_width(12), 0u);
  // In the two offset cases the level count exceeds the offset, so the size of the shift decides:
  // 1 << 20 shifted by 12 is 2^32, although each number alone fits.
  struct Bad {
    const char *name;
    int32_t w, h, tile, levels, offset;
  } const bad[] = {{"tile side 0", 100, 100, 0, 1, 0},
                   {"image side 0", 0, 100, 256, 1, 0},
                   {"offset past 31 bits", 100, 100, 256, 40, 32},
                   {"finest level past 31 bits", 1 << 20, 100, 256, 20, 12},
                   {"negative levels", 100, 100, 256, -1, 0}};
  uint64_t id = 100;
  for (const Bad &b : bad) {
    SCOPED_TRACE(b.name);
    // A fresh id per case keeps the lookup from finding a provider made earlier.
    EXPECT_FALSE(make(b.w, b.h, b.tile, b.levels, b.offset, 0, ++id));
  }
  for (float fade : {-1.0f, NAN, INFINITY}) EXPECT_EQ(make(10, 10, 4, 1, 0, fade, ++id)->fade_duration(), 0);
}

TEST_F(RenderImageProvider, InvalidationReachesEveryLevelThatShowsTheRect) {
  // Offset 1 makes the levels 4096, 2048, 1024 and 512 pixels wide. The invalidated corner lies in
  // tile (0,0) at each of them: its 10 visible pixels are 20 at level 0 and 2.5 at level 3.
  ImageProvider *p = make(2048, 2048, 256, 4, 1);
  ASSERT_TRUE(p);
  // Tiles (0,0) and (3,3) at each level; seed 0 makes them current.
  for (int32_t level = 0; level < 4; level++)
    for (int32_t t : {0, 3}) ImageProvider::set_subimage(context.get(), 5, level, t, t, tile_image(), 0, 0);
  ImageProvider::invalidate(context.get(), 5, -10, -10, 20, 20);
  // Every tile showing pixels (0..9, 0..9) is stale: it is served and
  // requested again; the others are not.
  const FrameInfo f = frame(1, 1);
  for (int32_t level = 0; level < 4; level++) {
    const size_t before = p->request_count();
    EXPECT_TRUE(p->copy_subtexture(&f, level, 0, 0, 0, nullptr, nullptr));
    EXPECT_EQ(p->request_count(), before + 1) << "level " << level;
    p->copy_subtexture(&f, level, 3, 3, 0, nullptr, nullptr);
    EXPECT_EQ(p->request_count(), before + 1) << "level " << level;
  }
  // Requests come coarsest first.
  int32_t level = -1, x, y;
  uint32_t seed;
  ASSERT_TRUE(ImageProvider::needed_subimage(context.get(), 5, &level, &x, &y, &seed));
  // The requests were queued from level 0 up, so getting level 3 first shows that arrival does not
  // set the order.
  EXPECT_EQ(level, 3);
}

TEST_F(RenderImageProvider, GrowingExposesTwoStrips) {
  ImageProvider *p = make(1000, 1000, 100, 1, 0);
  // Covers the 12 by 11 tiles of the later 1200 by 1100 size; the first size needs only 10 by 10.
  for (int32_t x = 0; x < 12; x++)
    for (int32_t y = 0; y < 11; y++) ImageProvider::set_subimage(context.get(), 5, 0, x, y, tile_image(), 0, 0);
  ImageProvider::set_image_size(context.get(), 5, 1200, 1100);
  EXPECT_EQ(p->width(), 1200u);
  const FrameInfo f = frame(1, 1);
  // Tile (10, 0) lies in (1000, 0, 200, 1100), (0, 10) in (0, 1000, 1200, 100), (5, 5) in neither.
  p->copy_subtexture(&f, 0, 5, 5, 0, nullptr, nullptr);
  EXPECT_EQ(p->request_count(), 0u);
  p->copy_subtexture(&f, 0, 10, 0, 0, nullptr, nullptr);
  p->copy_subtexture(&f, 0, 0, 10, 0, nullptr, nullptr);
  EXPECT_EQ(p->request_count(), 2u);
}

TEST_F(RenderImageProvider, FadesAtMediaTimes) {
  ImageProvider *p = make(512, 512, 256, 1, 0, 0.5f);
  const double now = LVCurrentMediaTime();
  // The tile that fades arrives last, so the fade end is its own.
  ImageProvider::set_subimage(context.get(), 5, 0, 1, 0, tile_image(), ImageProvider::kSubimageNoFade, 0);
  ImageProvider::set_subimage(context.get(), 5, 0, 0, 0, tile_image(), 0, 0);
  EXPECT_GE(p->fade_end(), now + 0.5);
  double fade = -1;
  // A quarter second before the end of a half second fade gives 1 - 0.25 / 0.5 = 0.5.
  const FrameInfo f = frame(1, p->fade_end() - 0.25);
  ASSERT_TRUE(p->copy_subtexture(&f, 0, 0, 0, 0, &fade, nullptr));
  EXPECT_NEAR(fade, 0.5, 1e-6);
  p->copy_subtexture(&f, 0, 1, 0, 0, &fade, nullptr);
  EXPECT_EQ(fade, 1);
}

TEST_F(RenderImageProvider, RequestsSignalsAndStaleSeeds) {
  ImageProvider *p = make(1024, 1024, 256, 1, 0);
  const FrameInfo f1 = frame(1, 1);
  EXPECT_FALSE(p->copy_subtexture(&f1, 0, 1, 1, 0, nullptr, nullptr));
  EXPECT_FALSE(p->copy_subtexture(&f1, 0, 1, 1, 0, nullptr, nullptr));
  EXPECT_EQ(p->request_count(), 1u);  // the second asks again in place
  EXPECT_FALSE(p->copy_subtexture(&f1, 0, 2, 1, 1, nullptr, nullptr));  // no request wanted
  EXPECT_EQ(p->request_count(), 1u);
  ASSERT_EQ(signals.size(), 1u);  // a local context signals directly, once per seed
  EXPECT_EQ(signals[0].id, 5u);

  // A tile stored with an older explicit seed after an invalidation stays
  // stale; seed 0 makes it current.
  ImageProvider::set_subimage(context.get(), 5, 0, 1, 1, tile_image(), 0, 0);
  EXPECT_EQ(p->request_count(), 0u);
  ImageProvider::invalidate(context.get(), 5, 0, 0, 1024, 1024);
  ImageProvider::invalidate(context.get(), 5, 0, 0, 1024, 1024);
  ImageProvider::set_subimage(context.get(), 5, 0, 1, 1, tile_image(), 0, 1);
  const FrameInfo f2 = frame(2, 2);
  uint32_t seed = 0;
  // A stale tile is still served, with its own seed reported, while a request for a newer one is
  // queued.
  EXPECT_TRUE(p->copy_subtexture(&f2, 0, 1, 1, 0, nullptr, &seed));
  EXPECT_EQ(seed, 1u);
  EXPECT_EQ(p->request_count(), 1u);

  // Requests five or more updates old go with the next tile.
  const FrameInfo f9 = frame(9, 9);
  // Asks for no tile, but brings the provider to seed 9. The open request dates from seed 2, 7
  // updates back, and the tile stored next is a different one, so only age can remove it.
  p->copy_subtexture(&f9, 0, 3, 3, 1, nullptr, nullptr);
  ImageProvider::set_subimage(context.get(), 5, 0, 0, 0, tile_image(), 0, 0);
  EXPECT_EQ(p->request_count(), 0u);
  // Tiles larger than the tile size, and levels out of range, are refused.
  ImageProvider::set_subimage(context.get(), 5, 0, 2, 2, tile_image(300), 0, 0);
  ImageProvider::set_subimage(context.get(), 5, 4, 0, 0, tile_image(), 0, 0);
  EXPECT_FALSE(p->copy_subtexture(&f9, 0, 2, 2, 1, nullptr, nullptr));
}

TEST_F(RenderImageProvider, CollectionKeepsRecentTilesAndFreesIdleOnes) {
  ImageProvider *p = make(1024, 1024, 256, 1, 0);
  ImageProvider::set_subimage(context.get(), 5, 0, 0, 0, tile_image(), 0, 0);
  const double now = LVCurrentMediaTime();
  ImageProvider::collect(now + 1, false);
  // The frame's time stays at now, so reading the tile does not count as a later use. It survives
  // a collection 1 second on but not one 700 seconds on.
  const FrameInfo f = frame(1, now);
  EXPECT_TRUE(p->copy_subtexture(&f, 0, 0, 0, 1, nullptr, nullptr));
  ImageProvider::collect(now + 700, false);
  EXPECT_FALSE(p->copy_subtexture(&f, 0, 0, 0, 1, nullptr, nullptr));
}

}  // namespace
