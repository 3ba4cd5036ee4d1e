// Backing stores: what an update redraws and copies forward, the buffers
// it swaps and keeps, mip levels, volatility, the collection's timetable
// (with the clock passed in), and the bitmap-context cache.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/dizuzi/bitmap_context.h"
#include "platform/dizuzi/geometry.h"
#include "platform/razador/string.h"
#include "render/images/pixel_format.h"
#include "server/backing_store/backing_store.h"
#include "server/backing_store/bitmap_context_cache.h"

namespace {

using LV::Render::Shmem;
using LV::Render::ShmemBitmap;

// What a draw callback saw and drew: each call fills its clip with the
// colour (BGRA bytes as premultiplied components).
struct Painter {
  int calls = 0;
  double rgb[3] = {1, 0, 0};
  std::vector<DXRect> clips;
  std::vector<DXAffineTransform> transforms;
  static void draw(DXContextRef c, void *info) {
    auto *p = static_cast<Painter *>(info);
    ++p->calls;
    p->clips.push_back(DXContextGetClipBoundingBox(c));
    p->transforms.push_back(DXContextGetCTM(c));
    DXContextSetRGBFillColor(c, p->rgb[0], p->rgb[1], p->rgb[2], 1);
    DXContextFillRect(c, DXRectMake(-1000, -1000, 3000, 3000));
  }
};

// Bytes of pixel (x, y), y counted from the bottom, of level 0 of the front.
const uint8_t *front_pixel(LVBackingStore *s, uint32_t x, uint32_t y) {
  ShmemBitmap *b = s->front->bitmap();
  return b->lod_data(0) + size_t(b->height - 1 - y) * b->lod_rowbytes(0) + size_t(x) * 4;
}

// 'R', 'B' or '.' for each pixel, top row first.
std::string picture(LVBackingStore *s) {
  ShmemBitmap *b = s->front->bitmap();
  std::string out;
  for (uint32_t y = b->height; y-- > 0;) {
    for (uint32_t x = 0; x < b->width; ++x) {
      const uint8_t *p = front_pixel(s, x, y);
      out += p[2] == 255 ? 'R' : p[0] == 255 ? 'B' : p[1] == 255 ? 'G' : '.';
    }
    out += '\n';
  }
  return out;
}

class BackingStore : public testing::Test {
 protected:
  void TearDown() override {
    LV::Render::set_purgeable_control(nullptr);
    LVBackingStoreSetHooks(nullptr);
  }
};

TEST_F(BackingStore, IsAnObjectOfItsOwnTypeWithItsDescription) {
  Ref<LVBackingStore> s = LVBackingStoreCreate();
  ASSERT_TRUE(s);
  EXPECT_TRUE(LVBackingStoreIsBackingStore(s.get()));
  EXPECT_FALSE(LVBackingStoreIsBackingStore(MRMake<MRObject>().get()));
  EXPECT_EQ(s->bqTypeID(), LVBackingStoreGetTypeID());
  char expected[64];
  std::snprintf(expected, sizeof expected, "<LVBackingStore %p>", static_cast<void *>(s.get()));
  EXPECT_STREQ(s->description()->UTF8String(), expected);
  const size_t count = LVBackingStoreCount();
  { Ref<LVBackingStore> other = LVBackingStoreCreate(); EXPECT_EQ(LVBackingStoreCount(), count + 1); }
  EXPECT_EQ(LVBackingStoreCount(), count);
}

TEST_F(BackingStore, MipLevelsHalveBothSidesDownToEight) {
  EXPECT_EQ(LVBackingStoreLevelCount(100, 20, true), 5u);
  EXPECT_EQ(LVBackingStoreLevelCount(64, 64, true), 4u);
  EXPECT_EQ(LVBackingStoreLevelCount(8, 8, true), 1u);
  EXPECT_EQ(LVBackingStoreLevelCount(100, 20, false), 1u);
  Ref<LVBackingStore> s = LVBackingStoreCreate();
  LVBackingStoreInvalidate(s.get(), nullptr);
  Painter p;
  LVBackingStoreUpdate(s.get(), 100, 20, kLVBackingStoreMipmap, &Painter::draw, &p);
  const ShmemBitmap *b = s->front->bitmap();
  ASSERT_EQ(b->levels, 5u);
  const uint32_t sizes[5][2] = {{100, 20}, {50, 10}, {25, 5}, {12, 2}, {6, 1}};
  for (uint32_t i = 0; i < 5; ++i) {
    EXPECT_EQ(b->lod_width(i), sizes[i][0]);
    EXPECT_EQ(b->lod_height(i), sizes[i][1]);
  }
  // Each level is drawn, its transform scaled to the level.
  EXPECT_EQ(p.calls, 5);
  EXPECT_DOUBLE_EQ(p.transforms[1].a, 0.5);
  EXPECT_DOUBLE_EQ(p.transforms[3].a, 0.12);
  // With derived levels the callback runs once.
  Painter q;
  LVBackingStoreInvalidate(s.get(), nullptr);
  LVBackingStoreUpdate(s.get(), 100, 20, kLVBackingStoreMipmap | kLVBackingStoreDeriveLevels, &Painter::draw, &q);
  EXPECT_EQ(q.calls, 1);
  const ShmemBitmap *d = s->front->bitmap();
  EXPECT_EQ(d->lod_data(4)[2], 255);  // red reached the smallest level
}

TEST_F(BackingStore, UpdatesDrawOnlyWhatWasInvalidated) {
  Ref<LVBackingStore> s = LVBackingStoreCreate();
  Painter p;
  // Never invalidated: nothing to draw, no buffer.
  LVBackingStoreUpdate(s.get(), 6, 4, 0, &Painter::draw, &p);
  EXPECT_EQ(p.calls, 0);
  EXPECT_FALSE(s->front);
  LVBackingStoreInvalidate(s.get(), nullptr);
  LVBackingStoreUpdate(s.get(), 6, 4, 0, &Painter::draw, &p);
  EXPECT_EQ(p.calls, 1);
  EXPECT_TRUE(DXRectEqualToRect(p.clips[0], DXRectMake(0, 0, 6, 4)));
  EXPECT_EQ(picture(s.get()), "RRRRRR\nRRRRRR\nRRRRRR\nRRRRRR\n");
  // Up to date: a second update draws nothing.
  LVBackingStoreUpdate(s.get(), 6, 4, 0, &Painter::draw, &p);
  EXPECT_EQ(p.calls, 1);
  EXPECT_EQ(LVBackingStoreCopyUpdateRegion(s.get()), nullptr);  // a full update

  // A rectangle: only it is redrawn, the rest comes from the front.
  p.rgb[0] = 0, p.rgb[2] = 1;
  const DXRect r{{1, 1}, {2, 2}};
  LVBackingStoreInvalidate(s.get(), &r);
  LVBackingStoreUpdate(s.get(), 6, 4, 0, &Painter::draw, &p);
  EXPECT_EQ(p.calls, 2);
  EXPECT_TRUE(DXRectEqualToRect(p.clips[1], r));
  EXPECT_EQ(picture(s.get()), "RRRRRR\nRBBRRR\nRBBRRR\nRRRRRR\n");
  DXSRegionRef region = LVBackingStoreCopyUpdateRegion(s.get());
  ASSERT_TRUE(region);
  EXPECT_TRUE(DXSRectInRegion(region, &r));

  // The next partial update draws into the older buffer: what the last one
  // redrew is copied forward, so nothing is lost.
  p.rgb[1] = 1, p.rgb[2] = 0;
  const DXRect g{{4, 0}, {2, 1}};
  LVBackingStoreInvalidate(s.get(), &g);
  LVBackingStoreUpdate(s.get(), 6, 4, kLVBackingStoreClear, &Painter::draw, &p);
  EXPECT_EQ(picture(s.get()), "RRRRRR\nRBBRRR\nRBBRRR\nRRRRGG\n");
  // The copy of the earlier region is the caller's.
  EXPECT_TRUE(DXSRectInRegion(region, &r));
  DXSReleaseRegion(region);

  // The whole rectangle through a rectangle is a full update: no clip.
  const DXRect all{{0, 0}, {6, 4}};
  LVBackingStoreInvalidate(s.get(), &all);
  LVBackingStoreUpdate(s.get(), 6, 4, 0, &Painter::draw, &p);
  EXPECT_TRUE(DXRectEqualToRect(p.clips.back(), all));
  EXPECT_EQ(LVBackingStoreCopyUpdateRegion(s.get()), nullptr);
  // An empty rectangle leaves nothing to draw.
  const int calls = p.calls;
  const DXRect empty{{2, 2}, {0, 0}};
  LVBackingStoreInvalidate(s.get(), &empty);
  LVBackingStoreUpdate(s.get(), 6, 4, 0, &Painter::draw, &p);
  EXPECT_EQ(p.calls, calls);
}

TEST_F(BackingStore, BuffersSwapAndAThirdLivesWhileTheRenderSideHoldsOne) {
  Ref<LVBackingStore> s = LVBackingStoreCreate();
  Painter p;
  const DXRect r{{0, 0}, {1, 1}};
  LVBackingStoreInvalidate(s.get(), nullptr);
  LVBackingStoreUpdate(s.get(), 4, 4, 0, &Painter::draw, &p);
  Shmem *a = s->front.get();
  EXPECT_FALSE(s->back);
  LVBackingStoreInvalidate(s.get(), &r);
  LVBackingStoreUpdate(s.get(), 4, 4, 0, &Painter::draw, &p);
  Shmem *b = s->front.get();
  EXPECT_NE(a, b);
  EXPECT_EQ(s->back.get(), a);
  // Nobody holds the back buffer: it is drawn into again.
  LVBackingStoreInvalidate(s.get(), &r);
  LVBackingStoreUpdate(s.get(), 4, 4, 0, &Painter::draw, &p);
  EXPECT_EQ(s->front.get(), a);
  EXPECT_EQ(s->back.get(), b);
  // The render side holds the front (an image over it) across the next
  // update: that buffer is then the back and cannot be reused.
  Ref<LV::Render::Image> held(LVBackingStoreGetRenderImage(s.get()));
  ASSERT_TRUE(held);
  EXPECT_EQ(a->bitmap()->use_count.load(), 1u);
  EXPECT_TRUE(LVBackingStoreGetDXImage(s.get()));
  LVBackingStoreInvalidate(s.get(), &r);
  LVBackingStoreUpdate(s.get(), 4, 4, 0, &Painter::draw, &p);
  EXPECT_EQ(s->front.get(), b);
  LVBackingStoreInvalidate(s.get(), &r);
  LVBackingStoreUpdate(s.get(), 4, 4, 0, &Painter::draw, &p);
  Shmem *c = s->front.get();
  EXPECT_NE(c, a);
  EXPECT_NE(c, b);
  EXPECT_EQ(s->back.get(), b);
  // The held buffer lives on with its image, pixels intact.
  EXPECT_EQ(held->shmem(), a);
  EXPECT_EQ(held->data(0)[2], 255);
  EXPECT_EQ(picture(s.get()), "RRRR\nRRRR\nRRRR\nRRRR\n");
}

TEST_F(BackingStore, AnUpdateFromItsOwnDrawCallbackReturns) {
  Ref<LVBackingStore> s = LVBackingStoreCreate();
  struct Nested {
    LVBackingStore *store;
    int calls = 0;
  } n{s.get()};
  LVBackingStoreInvalidate(s.get(), nullptr);
  LVBackingStoreUpdate(
      s.get(), 2, 2, 0,
      [](DXContextRef, void *info) {
        auto *m = static_cast<Nested *>(info);
        ++m->calls;
        LVBackingStoreInvalidate(m->store, nullptr);
        LVBackingStoreUpdate(m->store, 2, 2, 0, [](DXContextRef, void *) {}, nullptr);
      },
      &n);
  EXPECT_EQ(n.calls, 1);
}

// A kernel that purges volatile memory on request.
bool g_discard = false;
bool purgeable(void *, size_t, bool, bool *was_discarded) {
  *was_discarded = g_discard;
  return true;
}

TEST_F(BackingStore, VolatilityAndPurgedPixels) {
  LV::Render::set_purgeable_control(&purgeable);
  Ref<LVBackingStore> s = LVBackingStoreCreate();
  Painter p;
  EXPECT_TRUE(LVBackingStoreSetVolatile(s.get(), false));  // unchanged: true
  LVBackingStoreInvalidate(s.get(), nullptr);
  LVBackingStoreUpdate(s.get(), 4, 4, 0, &Painter::draw, &p);
  ASSERT_TRUE(LVBackingStoreGetRenderImage(s.get()));
  EXPECT_TRUE(LVBackingStoreSetVolatile(s.get(), true));
  EXPECT_TRUE(LVBackingStoreIsVolatile(s.get()));
  EXPECT_FALSE(LVBackingStoreGetRenderImage(s.get()));
  EXPECT_TRUE(LVBackingStoreSetVolatile(s.get(), true));
  // The collection makes the idle front purgeable.
  LVBackingStoreCollect(100);
  LVBackingStoreCollect(100.4);
  EXPECT_TRUE(s->front->is_volatile());
  // Purged meanwhile: leaving the volatile state drops the front.
  g_discard = true;
  EXPECT_FALSE(LVBackingStoreSetVolatile(s.get(), false));
  g_discard = false;
  EXPECT_FALSE(s->front);
  // A volatile store's next update redraws everything.
  const DXRect r{{0, 0}, {1, 1}};
  LVBackingStoreUpdate(s.get(), 4, 4, 0, &Painter::draw, &p);
  LVBackingStoreSetVolatile(s.get(), true);
  LVBackingStoreInvalidate(s.get(), &r);
  LVBackingStoreUpdate(s.get(), 4, 4, 0, &Painter::draw, &p);
  EXPECT_TRUE(DXRectEqualToRect(p.clips.back(), DXRectMake(0, 0, 4, 4)));
  EXPECT_FALSE(LVBackingStoreIsVolatile(s.get()));
}

struct Scheduled {
  int calls = 0;
  double time = 0;
  void (*function)(double, void *) = nullptr;
  int volatile_commands = 0;
};
Scheduled g_scheduled;

void schedule(void (*function)(double, void *), double time, void *) {
  ++g_scheduled.calls;
  g_scheduled.time = time;
  g_scheduled.function = function;
}

// The timer firing: its callback clears the pending flag.
void fire() {
  if (g_scheduled.function) g_scheduled.function(g_scheduled.time, nullptr);
  g_scheduled.function = nullptr;
}

TEST_F(BackingStore, TheCollectionAgesBuffersOnItsTimetable) {
  LV::Render::set_purgeable_control(&purgeable);
  g_scheduled = Scheduled{};
  const LVBackingStoreHooks hooks{&schedule, [](Shmem *) { ++g_scheduled.volatile_commands; }};
  LVBackingStoreSetHooks(&hooks);
  Ref<LVBackingStore> s = LVBackingStoreCreate();
  Painter p;
  const DXRect r{{0, 0}, {1, 1}};
  LVBackingStoreInvalidate(s.get(), nullptr);
  LVBackingStoreUpdate(s.get(), 4, 4, 0, &Painter::draw, &p);
  LVBackingStoreInvalidate(s.get(), &r);
  LVBackingStoreUpdate(s.get(), 4, 4, 0, &Painter::draw, &p);
  ASSERT_TRUE(s->back);
  // The first collection after an update starts the clock: last used at
  // t - 0.2 it asks again at the later of t + 0.15 and t + 0.5.
  LVBackingStoreCollect(50);
  fire();
  LVBackingStoreCollect(50.2);
  EXPECT_TRUE(LVBackingStoreCallbackPending());
  EXPECT_DOUBLE_EQ(g_scheduled.time, 50.7);
  fire();
  EXPECT_FALSE(LVBackingStoreCallbackPending());
  // Past 0.35 s the back buffer becomes purgeable; the next time is 10 s
  // after the last use. A block never sent queues no command.
  LVBackingStoreCollect(50.4);
  EXPECT_TRUE(s->back->is_volatile());
  EXPECT_DOUBLE_EQ(g_scheduled.time, 60);
  EXPECT_EQ(g_scheduled.volatile_commands, 0);
  fire();
  EXPECT_TRUE(s->back);
  // Past 10 s it is deleted, and nothing more is scheduled.
  const int calls = g_scheduled.calls;
  LVBackingStoreCollect(60.1);
  EXPECT_FALSE(s->back);
  EXPECT_TRUE(s->front);
  EXPECT_EQ(g_scheduled.calls, calls);
}

TEST_F(BackingStore, ABackBufferHeldByTheRenderSideIsRevisitedSixTimes) {
  g_scheduled = Scheduled{};
  const LVBackingStoreHooks hooks{&schedule, nullptr};
  LVBackingStoreSetHooks(&hooks);
  Ref<LVBackingStore> s = LVBackingStoreCreate();
  Painter p;
  const DXRect r{{0, 0}, {1, 1}};
  LVBackingStoreInvalidate(s.get(), nullptr);
  LVBackingStoreUpdate(s.get(), 4, 4, 0, &Painter::draw, &p);
  Ref<LV::Render::Image> held(LVBackingStoreGetRenderImage(s.get()));
  LVBackingStoreInvalidate(s.get(), &r);
  LVBackingStoreUpdate(s.get(), 4, 4, 0, &Painter::draw, &p);
  ASSERT_EQ(s->back->bitmap()->use_count.load(), 1u);
  LVBackingStoreCollect(200);  // starts the clock
  fire();
  int revisits = 0;
  for (int i = 1; i <= 10; ++i) {
    const int before = g_scheduled.calls;
    LVBackingStoreCollect(200 + 20 * i);
    if (g_scheduled.calls > before) {
      ++revisits;
      EXPECT_DOUBLE_EQ(g_scheduled.time, 200 + 20 * i + 0.5);
    }
    fire();
  }
  EXPECT_EQ(revisits, 6);
  EXPECT_TRUE(s->back);  // still held, so still there
  held = nullptr;
  LVBackingStoreCollect(500);
  EXPECT_FALSE(s->back);
}

TEST_F(BackingStore, ANewColourSpaceRedrawsEverythingInIt) {
  Ref<LVBackingStore> s = LVBackingStoreCreate();
  Painter p;
  LVBackingStoreInvalidate(s.get(), nullptr);
  LVBackingStoreUpdate(s.get(), 4, 4, 0, &Painter::draw, &p);
  Ref<DXColorSpace> same = DXColorSpaceCreateDisplayRGB();
  EXPECT_FALSE(LVBackingStoreSetColorSpace(s.get(), same.get()));  // equal: no change
  Ref<DXColorSpace> linear = DXColorSpaceCreateWithName(kDXColorSpaceGenericRGBLinear);
  EXPECT_TRUE(LVBackingStoreSetColorSpace(s.get(), linear.get()));
  EXPECT_EQ(LVBackingStoreGetColorSpace(s.get()), linear.get());
  LVBackingStoreUpdate(s.get(), 4, 4, 0, &Painter::draw, &p);
  EXPECT_EQ(p.calls, 2);
  EXPECT_TRUE(DXRectEqualToRect(p.clips.back(), DXRectMake(0, 0, 4, 4)));
  EXPECT_EQ(s->front_space.get(), linear.get());
  EXPECT_TRUE(DXColorSpaceEqualToColorSpace(LVBackingStoreGetRenderImage(s.get())->color_space(), linear.get()));
}

TEST_F(BackingStore, CachedContextsAreReusedPerLayoutAndSpace) {
  std::vector<uint8_t> a(64 * 4), b(64 * 4);
  DXColorSpace *space = DXColorSpaceCreateDeviceRGB().leak();
  DXContextRef first = LVGetCachedDXBitmapContext(a.data(), 4, 4, LV::Render::kFormatBGRA8888, 64, space);
  ASSERT_TRUE(first);
  DXContextTranslateCTM(first, 1, 1);
  LVReleaseCachedDXBitmapContext(first);
  const size_t count = LVCachedDXBitmapContextCount();
  DXContextRef again = LVGetCachedDXBitmapContext(b.data(), 4, 4, LV::Render::kFormatBGRA8888, 64, space);
  EXPECT_EQ(again, first);
  EXPECT_TRUE(DXAffineTransformIsIdentity(DXContextGetCTM(again)));  // the state was reset
  EXPECT_EQ(DXBitmapContextGetData(again), b.data());
  // In use: a second request makes another.
  DXContextRef other = LVGetCachedDXBitmapContext(a.data(), 4, 4, LV::Render::kFormatBGRA8888, 64, space);
  EXPECT_NE(other, again);
  EXPECT_EQ(LVCachedDXBitmapContextCount(), count + 1);
  LVReleaseCachedDXBitmapContext(other);
  LVReleaseCachedDXBitmapContext(again);
  space->release();
}

}  // namespace
