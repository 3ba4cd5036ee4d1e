/*
 * Runs the renderer's bookkeeping against a back end that draws nothing and counts what it makes
 * and frees. Surfaces, cache items and buffers are created by hand, then aged by passing separate
 * updates to collect or dropped by purge, and the counters show when each is let go. Later cases
 * give a two-square shape to the update-shape step and look at whether it turned into its bounding
 * box. The order of collects matters, because the expected counts build up through a test.
 */
#include <gtest/gtest.h>

#include <memory>

#include "compositor/recording/recording_context.h"
#include "helvin/LVRenderOGL.h"
#include "render/context/collect.h"
#include "compositor/pass/update_shape.h"
#include "server/update/update.h"
#include "toolkit/shape.h"

namespace LV::OGL {
namespace {

// A recording renderer whose surfaces are plain records.
struct Pooling : RecordingContext {
  Surface *create_surface(LV::Bounds const *) override {
    made++;
    auto *s = new Surface;
    // The fixed size makes the cache's byte count predictable: 64 x 64 x 4 = 16384, whatever
    // bounds are passed.
    s->width = s->height = 64;
    s->use_count = 1;
    return s;
  }
  Surface *create_null_surface() override { return create_surface(nullptr); }
  void finalize_surface(Surface *s) override {
    finalized++;
    delete s;
  }
  Buffer *allocate_buffer(unsigned long i, unsigned long v) override {
    auto *b = new Buffer;
    // Keeps the sizes as requested by create_buffer, so a test can see how it rounded them.
    b->index_bytes = i;
    b->vertex_bytes = v;
    return b;
  }
  void finalize_buffer(Buffer *b) override {
    buffers_freed++;
    delete b;
  }
  int made = 0, finalized = 0, buffers_freed = 0;
};

// Each call builds a separate update, which collect counts as a new one; passing the same object
// twice ages nothing.
std::unique_ptr<LV::Render::Update> update() {
  return std::make_unique<LV::Render::Update>(nullptr, 0, 0.0, nullptr, 0, LV::Bounds{0, 0, 10, 10});
}

LVRenderOGLRef make_pooling(void *, void *) {
  // The handle is read back as a Context pointer, so the cast to the base has to come before the
  // reinterpret_cast.
  return reinterpret_cast<LVRenderOGLRef>(static_cast<Context *>(new Pooling));
}
LVRenderOGLRef make_nothing(void *, void *) { return nullptr; }

TEST(Context, NewSetsFeatureFlagsAndDestroyFreesAnUnusedRenderer) {
  LVRenderOGLCallbacks const ok{&make_pooling}, fails{&make_nothing};
  EXPECT_EQ(LVRenderOGLNew(&fails, nullptr, 0x8), nullptr);
  uint32_t const global = LVRenderGetGlobalFeatureFlags();
  // The global flags are merged in when the renderer is made: 0x40 | 0x8 = 0x48. They are
  // process-wide, so the old value is put back below for the other tests.
  LVRenderSetGlobalFeatureFlags(0x40);
  LVRenderOGLRef r = LVRenderOGLNew(&ok, nullptr, 0x8);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(LVRenderOGLGetFeatureFlags(r), 0x48u);
  LVRenderSetGlobalFeatureFlags(global);
  EXPECT_FALSE(LVRenderSoftwareSetDestination(r, nullptr, 0, 0, nullptr, 0, 0, 0, 0, 0));
  int token = 0;
  LVRenderOGLSetGLContext(r, &token);
  EXPECT_EQ(LVRenderOGLGetGLContext(r), &token);
  LVRenderOGLDestroy(r);
  LVRenderOGLDestroy(nullptr);
}

TEST(Context, PooledSurfacesCountDownAndCollectRunsOncePerUpdate) {
  Pooling c;
  Surface *s = c.create_surface(nullptr);
  c.release_surface(s);
  EXPECT_EQ(c.surface_pool_, s);
  // Release sets the count to 4, and each new update takes one off: 3 after u, 1 after the loop,
  // and w frees the surface.
  EXPECT_EQ(s->use_count, 4);
  auto u = update();
  c.collect(u.get());
  c.collect(u.get());  // the same update: nothing
  EXPECT_EQ(s->use_count, 3);
  for (int i = 0; i < 2; i++) {
    auto v = update();
    c.collect(v.get());
  }
  EXPECT_EQ(s->volatility, 0);  // the base leaves volatility to the back end
  EXPECT_EQ(c.finalized, 0);
  auto w = update();
  c.collect(w.get());
  EXPECT_EQ(c.finalized, 1);
  EXPECT_EQ(c.surface_pool_, nullptr);

  c.retain_null_surface();
  c.purge();  // without an update the null surface goes too
  EXPECT_EQ(c.finalized, 2);
}

TEST(Context, SurfaceCacheKeysAgeAndLimit) {
  Pooling c;
  // Key 0 means no caching: no item is returned and none is added to the list.
  EXPECT_EQ(c.cache_fetch(0), nullptr);
  EXPECT_EQ(c.cache_oldest_, nullptr);
  auto u = update();
  c.update_seed_ = u->seed;
  CacheItem *a = c.cache_fetch(7);
  c.cache_write(a, c.create_surface(nullptr));
  EXPECT_EQ(c.cache_bytes(), 64u * 64 * 4);
  EXPECT_EQ(c.cache_fetch(7), a);
  EXPECT_TRUE(c.cache_validate(a));
  c.collect(u.get());
  EXPECT_EQ(c.cache_oldest_, a);
  c.cache_limit_ = 0;  // over the limit: dropped at the next collect
  auto v = update();
  c.collect(v.get());
  EXPECT_EQ(c.cache_oldest_, nullptr);
  EXPECT_EQ(c.cache_bytes(), 0u);
  c.purge();
}

TEST(Context, FreeBuffersAreReusedThenFreed) {
  Pooling c;
  EXPECT_EQ(c.create_buffer(0, 0), nullptr);
  Buffer *b = c.create_buffer(100, 100);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->index_bytes, 1024u);
  EXPECT_EQ(b->vertex_bytes, 4096u);
  c.delete_buffer(b);
  EXPECT_EQ(c.create_buffer(1024, 4096), b);  // reused
  // 2000 index bytes exceed the 1024 that b holds, so b could not serve this request.
  Buffer *big = c.create_buffer(2000, 10);  // none large enough: a new one
  EXPECT_NE(big, b);
  c.delete_buffer(b);
  c.delete_buffer(big);
  c.purge();
  EXPECT_EQ(c.buffers_freed, 2);
}

}  // namespace
}  // namespace LV::OGL

namespace LV::OGL {
namespace {

TEST(UpdateShape, OnlyCheapShapesBecomeTheirBox) {
  // Two squares: box area against shape area.
  struct Case {
    // United with the square 0, 0, 10, 10. In the overlapping case the shape covers 100 + 100 - 25
    // = 175 and its box 15 x 15 = 225, under the limit of 350.
    LV::Bounds second;
    uint32_t flags;
    bool boxed;
  } const cases[] = {
      {{10, 10, 10, 10}, 0, false},   // box 20 x 20, exactly twice the area: kept
      {{5, 5, 10, 10}, 0, true},      // overlapping: less than twice, boxed
      {{20, 20, 10, 10}, 0, false},   // far apart: kept
      {{20, 20, 10, 10}, 0x10, true}, // rectangular clipping boxes every shape
  };
  for (auto const &k : cases) {
    RecordingContext c;
    c.set_feature_flags(k.flags);
    LV::Render::Update u(nullptr, 0, 0.0, nullptr, 0, LV::Bounds{0, 0, 100, 100});
    LV::Shape a(LV::Bounds{0, 0, 10, 10});
    LV::Shape *s = a.Union(k.second);
    u.set_shape(s);
    // The update holds its own reference by now, so the one returned by Union is dropped here.
    s->unref();
    LVRenderOGLPrepareUpdateShape(reinterpret_cast<LVRenderOGLRef>(static_cast<Context *>(&c)),
                                  reinterpret_cast<LVRenderUpdateRef>(&u));
    EXPECT_EQ(u.shape->is_rect(), k.boxed) << k.second.x;
  }
  // One rectangle is left alone.
  RecordingContext c;
  LV::Render::Update u(nullptr, 0, 0.0, nullptr, 0, LV::Bounds{0, 0, 100, 100});
  LV::Shape r(LV::Bounds{0, 0, 10, 10});
  u.set_shape(&r);
  LV::Shape const *before = u.shape;
  prepare_update_shape(c, &u);
  // Compares pointers, so even an equal copy would fail.
  EXPECT_EQ(u.shape, before);
}

}  // namespace
}  // namespace LV::OGL
