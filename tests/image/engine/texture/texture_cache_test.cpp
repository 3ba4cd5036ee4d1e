/*
 * Drives the texture cache through a fake back end, with a callback that draws one quad and counts
 * how often content is really rendered. A request carries a key, a rectangle and a priority; the
 * returned texture and its back-end object go back together through fe_texture_release, after
 * which the cache may keep the texture on a queue level for the next request. The tests read the
 * cache's table, queues and byte totals directly. Both level schemes are covered, as are
 * invalidation, purging, aborted, nested and concurrent rendering, and partial copies.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "image/engine/buffer/render_buffer.h"
#include "image/engine/counters.h"
#include "image/engine/format.h"
#include "image/engine/image.h"
#include "image/engine/texture/texture.h"
#include "image/engine/texture_cache.h"
#include "image/engine/tiles/tiled_bitmap.h"
#include "platform/dizuzi/geometry.h"
#include "tests/image/engine/fake/fake_backend.h"

namespace {

// Rendered content: the callback draws one quad into the texture's buffer.
struct Renders {
  fe_context_struct *context;
  int count = 0;
};

void draw(void *info, uint32_t, fe_texture_stage_fn setup, fe_texture_stage_fn finish, fe_texture_struct *texture) {
  auto *renders = static_cast<Renders *>(info);
  // The count goes up before setup, so a render that is aborted still adds one.
  renders->count++;
  setup(renders->context, texture);
  const DXRect &r = texture->rect;
  fe_context_rect(renders->context, static_cast<float>(r.origin.x), static_cast<float>(r.origin.y),
                  static_cast<float>(r.origin.x + r.size.width), static_cast<float>(r.origin.y + r.size.height), 0, 0,
                  0, 0);
  finish(renders->context, texture);
}

class TextureCache : public ::testing::Test {
 public:
  // Each test chooses its scheme here. The settings go into the log before the context is created
  // from it, and the cache is fetched from that context, so calling make() again replaces context,
  // renders.context and cache together.
  void make(bool new_scheme, bool reuse_across_wrap = false) {
    FakeLog *log = new FakeLog;
    log->cache_new_scheme = new_scheme;
    log->cache_reuse_across_wrap = reuse_across_wrap;
    context = fake_context_new(log);
    renders.context = context;
    cache = fe_context_texture_cache(context);
  }
  // Only the context held last is released here; a test that calls make() twice has to release the
  // first one itself.
  void TearDown() override { fe_release(context); }

  // Requests rendered content; the back-end texture is kept in `object`.
  fe_texture_struct *request(uint64_t key, DXRect rect, uint32_t wrap = 2, float priority = 0,
                             x_list *dependencies = nullptr, fe_image_struct *image = nullptr) {
    const uint64_t words[2] = {key, 0};
    fe_texture_request r = {words, image, &rect, FE_FORMAT_BGRA_8, 1, wrap, 3, priority, dependencies, 0};
    // object is overwritten on each call, so a test that holds two textures together must save the
    // first object before asking again.
    return fe_texture_new(context, &r, &renders, draw, &object);
  }

  fake_context_struct *context = nullptr;
  fe_texture_cache_struct *cache = nullptr;
  fe_texture_object_struct *object = nullptr;
  Renders renders;
};

TEST_F(TextureCache, FoundAgainByKeyAndRectangle) {
  make(true);
  fe_texture_struct *texture = request(1, DXRectMake(0, 0, 100, 100), 1);
  ASSERT_NE(texture, nullptr);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(renders.count, 1);
  EXPECT_EQ(fe_texture_format(texture), FE_FORMAT_BGRA_8);
  fe_texture_release(context, texture, object);

  // Wrap black: a stored rectangle that contains the request answers it.
  fe_texture_struct *inner = request(1, DXRectMake(10, 10, 50, 50), 1);
  EXPECT_EQ(inner, texture);
  EXPECT_EQ(renders.count, 1);
  EXPECT_EQ(cache->hits, 1u);
  fe_texture_release(context, inner, object);
  // Another key does not.
  fe_texture_struct *other = request(2, DXRectMake(10, 10, 50, 50), 1);
  EXPECT_NE(other, texture);
  fe_texture_release(context, other, object);
}

TEST_F(TextureCache, ClampNeedsTheSameRectangleUnlessWrapModesShare) {
  make(true);
  fe_texture_struct *texture = request(1, DXRectMake(0, 0, 100, 100), 2);
  fe_texture_release(context, texture, object);
  // With wrap 2 the stored rectangle is not enough even though it covers the request, since the
  // rectangles have to be equal.
  fe_texture_struct *inner = request(1, DXRectMake(10, 10, 50, 50), 2);
  EXPECT_NE(inner, texture);
  fe_texture_release(context, inner, object);
  fe_release(context);

  make(true, true);
  texture = request(1, DXRectMake(0, 0, 100, 100), 2);
  fe_texture_release(context, texture, object);
  inner = request(1, DXRectMake(10, 10, 50, 50), 3);
  EXPECT_EQ(inner, texture);
  fe_texture_release(context, inner, object);
}

TEST_F(TextureCache, FormatMattersOnlyWithoutAnImage) {
  fe_texture_struct stored = {};
  stored.key_a = 5;
  stored.wrap = 2;
  stored.rect = DXRectMake(0, 0, 10, 10);
  stored.format = FE_FORMAT_BGRA_8;
  fe_texture_struct probe = stored;
  probe.format = FE_FORMAT_RGBA_F;
  EXPECT_NE(texture_compare(&stored, &probe), 0);
  fe_image_struct image = {};
  // Only stored gets the image; probe was copied earlier and still has none. An image on the first
  // argument is enough for texture_compare to ignore the format, while the version below still
  // counts.
  stored.image = &image;
  EXPECT_EQ(texture_compare(&stored, &probe), 0);
  probe.version = 9;
  EXPECT_NE(texture_compare(&stored, &probe), 0);
  EXPECT_EQ(texture_hash(&stored), 5u);
}

TEST_F(TextureCache, SettingKeepsNegativeArguments) {
  make(true);
  // The arguments are, in order, max_bytes, second_limit, max_count, level0_count and
  // reuse_threshold. A negative one leaves its field alone, so 16777216 bytes (16 MiB), a
  // max_count of 128 and the threshold of 1 remain from construction.
  fe_texture_cache_set(cache, -1, 100, -1, 5, -1);
  EXPECT_EQ(cache->max_bytes, 16777216u);
  EXPECT_EQ(cache->second_limit, 100u);
  EXPECT_EQ(cache->max_count, 128u);
  EXPECT_EQ(cache->level0_count, 5u);
  EXPECT_EQ(cache->reuse_threshold, 1);

  // A new maximum takes effect at the next trim.
  fe_texture_struct *texture = request(1, DXRectMake(0, 0, 64, 64));
  fe_texture_release(context, texture, object);
  EXPECT_EQ(x_hash_table_size(cache->table), 1u);
  // One byte is below the size of any texture, so the next trim has to drop the 64 by 64 one; the
  // setter itself evicts nothing.
  fe_texture_cache_set(cache, 1, -1, -1, -1, -1);
  EXPECT_EQ(x_hash_table_size(cache->table), 1u);
  fe_texture_cache_trim(cache);
  EXPECT_EQ(x_hash_table_size(cache->table), 0u);
  EXPECT_EQ(cache->total_bytes, 0u);
}

TEST_F(TextureCache, NewSchemePriorities) {
  make(true);
  // The priority is cut to a whole number, 20, and the level is capped at 15; releasing then takes
  // one off and moves the bytes to level_bytes[14].
  fe_texture_struct *texture = request(1, DXRectMake(0, 0, 16, 16), 2, 20.7f);
  EXPECT_EQ(texture->priority, 20);
  EXPECT_EQ(texture->level, 15);
  fe_texture_release(context, texture, object);
  EXPECT_EQ(texture->level, 14);
  EXPECT_EQ(cache->total_bytes, cache->level_bytes[14]);
  EXPECT_GT(cache->total_bytes, 0u);
  // Requested again it climbs back to its priority.
  texture = request(1, DXRectMake(0, 0, 16, 16), 2, 20);
  // The hit leaves the level at 14 and the release lowers it again, so the texture goes 15, 14,
  // 14, 13 without a second render.
  EXPECT_EQ(texture->level, 14);
  EXPECT_EQ(renders.count, 1);
  fe_texture_release(context, texture, object);
  EXPECT_EQ(texture->level, 13);
  EXPECT_NE(texture->buffer->bitmap->bitmap->flags & FE_BITMAP_VOLATILE, 0);  // idle content is purgeable
}

TEST_F(TextureCache, NewSchemeEvictsLowestLevelsOldestFirst) {
  make(true);
  fe_texture_struct *low = request(1, DXRectMake(0, 0, 64, 64), 2, 2);
  fe_texture_release(context, low, object);  // level 1
  fe_texture_struct *high = request(2, DXRectMake(0, 0, 64, 64), 2, 6);
  fe_texture_release(context, high, object);  // level 5
  fe_texture_struct *old = request(3, DXRectMake(0, 0, 64, 64), 2, 2);
  fe_texture_release(context, old, object);  // level 1, newer than the first
  const uint64_t one = cache->total_bytes / 3;
  fe_texture_cache_set(cache, static_cast<int64_t>(2 * one), -1, -1, -1, -1);
  fe_texture_cache_trim(cache);
  const uint64_t keys[2] = {1, 0};
  // The table is searched with a probe because an evicted texture's pointer may no longer be
  // valid. The fields have to match what request() stored, including the context's current
  // version, or a lookup would miss a texture that is still there.
  fe_texture_struct probe = {};
  probe.key_a = keys[0];
  probe.rect = DXRectMake(0, 0, 64, 64);
  probe.target = 1;
  probe.wrap = 2;
  probe.version = static_cast<uint8_t>(context->version);
  probe.format = FE_FORMAT_BGRA_8;
  EXPECT_EQ(x_hash_table_lookup(cache->table, &probe, nullptr), nullptr);  // the oldest of level 1 went
  probe.key_a = 3;
  EXPECT_NE(x_hash_table_lookup(cache->table, &probe, nullptr), nullptr);
  probe.key_a = 2;
  EXPECT_NE(x_hash_table_lookup(cache->table, &probe, nullptr), nullptr);
}

TEST_F(TextureCache, PreviousSchemeLevelZeroHoldsFewerThanItsCount) {
  make(false);
  cache->reuse_threshold = 1000;  // every release goes to level 0
  for (uint64_t key = 1; key <= 40; key++) {
    fe_texture_struct *texture = request(key, DXRectMake(0, 0, 4, 4));
    fe_texture_release(context, texture, object);
  }
  EXPECT_EQ(x_queue_size(cache->queues[0]), 31u);
  EXPECT_EQ(cache->total_bytes, 0u);  // level 0 is not counted
}

TEST_F(TextureCache, PreviousSchemeAgesLevelsByTheRenderCounter) {
  make(false);
  // Used in two renders, often enough to keep a priority: it climbs to
  // priority + previous level + 1 (one render since its last release).
  fe_texture_struct *texture = nullptr;
  fe_render_counter.store(100);
  for (int i = 0; i < 2; i++) {
    fe_render_counter++;
    texture = request(1, DXRectMake(0, 0, 8, 8), 2, 3);
    fe_texture_release(context, texture, object);
  }
  EXPECT_EQ(texture->level, 3);
  EXPECT_EQ(renders.count, 2);  // level 0 after the first release dropped the content
  // The render counter is the clock: four renders later it may stay, five
  // renders later the next trim moves it down a level.
  const uint32_t stamp = texture->render_stamp;
  fe_render_counter.store(stamp + 4);
  fe_texture_cache_trim(cache);
  EXPECT_EQ(texture->level, 3);
  fe_render_counter.store(stamp + 5);
  fe_texture_cache_trim(cache);
  EXPECT_EQ(texture->level, 2);
  // Level 2 keeps it for 16 renders.
  fe_render_counter.store(stamp + 16);
  fe_texture_cache_trim(cache);
  EXPECT_EQ(texture->level, 2);
  fe_render_counter.store(stamp + 17);
  fe_texture_cache_trim(cache);
  EXPECT_EQ(texture->level, 1);
  // Below level 1 it loses its content.
  fe_render_counter.store(stamp + 65);
  fe_texture_cache_trim(cache);
  EXPECT_EQ(texture->level, 0);
  EXPECT_EQ(texture->buffer, nullptr);
  // Put back because the counter outlives this context and other tests share it.
  fe_render_counter.store(0);
}

TEST_F(TextureCache, InvalidationByDependency) {
  make(true);
  x_list *dependencies = nullptr;
  dependencies = x_list_append_(dependencies, reinterpret_cast<void *>(uintptr_t{0x2000}), nullptr);
  dependencies = x_list_append_(dependencies, reinterpret_cast<void *>(uintptr_t{0x3000}), nullptr);
  fe_texture_struct *texture = request(1, DXRectMake(0, 0, 8, 8), 2, 3, dependencies);
  // The caller's list is gone before the invalidation, so the later match cannot rely on it.
  x_list_free_(dependencies, nullptr);
  fe_texture_release(context, texture, object);
  ASSERT_EQ(x_hash_table_size(cache->table), 1u);

  x_list *images = x_list_prepend_(nullptr, reinterpret_cast<void *>(uintptr_t{0x1000}), nullptr);
  fe_texture_cache_inval(cache, images);  // smaller than every dependency
  EXPECT_EQ(x_hash_table_size(cache->table), 1u);
  // This lies between the two dependencies, 0x2000 and 0x3000, and equals neither, so the texture
  // stays; 0x3000 then matches the second one.
  images->data = reinterpret_cast<void *>(uintptr_t{0x2800});
  fe_texture_cache_inval(cache, images);
  EXPECT_EQ(x_hash_table_size(cache->table), 1u);
  images->data = reinterpret_cast<void *>(uintptr_t{0x3000});
  fe_texture_cache_inval(cache, images);
  EXPECT_EQ(x_hash_table_size(cache->table), 0u);
  EXPECT_EQ(cache->total_bytes, 0u);
  x_list_free_(images, nullptr);

  // Finalised images reach the cache through the context's collection.
  texture = request(2, DXRectMake(0, 0, 8, 8), 2, 3, x_list_prepend_(nullptr, reinterpret_cast<void *>(uintptr_t{0x4000}), nullptr));
  fe_texture_release(context, texture, object);
  fe_context_image_finalized(reinterpret_cast<fe_image_struct *>(uintptr_t{0x4000}));
  fe_context_pre_render(context);
  EXPECT_EQ(x_hash_table_size(cache->table), 0u);
}

TEST_F(TextureCache, PurgeEmptiesEverything) {
  make(true);
  for (uint64_t key = 1; key <= 3; key++) {
    fe_texture_struct *texture = request(key, DXRectMake(0, 0, 8, 8), 2, static_cast<float>(key));
    fe_texture_release(context, texture, object);
  }
  fe_texture_cache_purge(cache);
  EXPECT_EQ(x_hash_table_size(cache->table), 0u);
  EXPECT_EQ(cache->total_bytes, 0u);
  // A purge leaves null pointers in place of the queues, not empty queues, so code that reads them
  // has to allow for null.
  for (x_queue *queue : cache->queues) EXPECT_EQ(queue, nullptr);
}

TEST_F(TextureCache, AbortedRenderIsLost) {
  make(true);
  // With the flag up the callback still runs, but its result is given up: the texture comes back
  // marked lost, with the null texture as its object, at level 0 in spite of its priority of 5.
  context->abort_flag = 1;
  fe_texture_struct *texture = request(1, DXRectMake(0, 0, 8, 8), 2, 5);
  ASSERT_NE(texture, nullptr);
  EXPECT_NE(texture->state & FE_TEXTURE_LOST, 0);
  EXPECT_EQ(object, fake_log(context).null_texture);
  EXPECT_EQ(texture->level, 0);
  fe_texture_release(context, texture, object);
  context->abort_flag = 0;
  texture = request(1, DXRectMake(0, 0, 8, 8), 2, 5);  // rendered again
  EXPECT_EQ(renders.count, 2);
  EXPECT_EQ(texture->state & FE_TEXTURE_LOST, 0);
  fe_texture_release(context, texture, object);
}

// A render callback that asks for the texture it is rendering.
struct Reentrant {
  // Gives the callback its way to the context, since a lambda that has to turn into a plain
  // function pointer cannot capture anything.
  TextureCache *test;
  fe_texture_struct *inner = nullptr;
  int calls = 0;
};

TEST_F(TextureCache, RequestingTheTextureBeingRenderedFailsInsteadOfWaiting) {
  make(true);
  static Reentrant state;
  // A static keeps its values when the test is repeated in one process, so inner and calls are
  // reset here.
  state = Reentrant{this};
  auto render = [](void *info, uint32_t, fe_texture_stage_fn setup, fe_texture_stage_fn finish,
                   fe_texture_struct *texture) {
    auto *s = static_cast<Reentrant *>(info);
    s->calls++;
    fe_context_struct *c = s->test->renders.context;
    setup(c, texture);
    // Same key, rectangle, format and wrap as the outer request, so the inner one meets the
    // texture that is still being rendered. Waiting for it here would never end, because the
    // thread that has to finish it is this one.
    const uint64_t words[2] = {7, 0};
    DXRect rect = texture->rect;
    fe_texture_request r = {words, nullptr, &rect, FE_FORMAT_BGRA_8, 1, 2, 3, 0, nullptr, 0};
    fe_texture_object_struct *o = nullptr;
    s->inner = fe_texture_new(c, &r, nullptr, nullptr, &o);
    finish(c, texture);
  };
  const uint64_t words[2] = {7, 0};
  DXRect rect = DXRectMake(0, 0, 8, 8);
  fe_texture_request r = {words, nullptr, &rect, FE_FORMAT_BGRA_8, 1, 2, 3, 0, nullptr, 0};
  ::testing::internal::CaptureStderr();
  fe_texture_struct *texture = fe_texture_new(context, &r, &state, render, &object);
  std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(state.calls, 1);
  EXPECT_EQ(state.inner, nullptr);
  EXPECT_NE(err.find("while this thread renders it"), std::string::npos) << err;
  EXPECT_EQ(texture->retain_count, 1u);  // the failed request holds nothing
  fe_texture_release(context, texture, object);
}

// Another thread asking for a texture while it renders waits for the
// content instead of rendering it a second time.
TEST_F(TextureCache, AnotherThreadWaitsForTheRendering) {
  make(true);
  static fe_texture_struct *other_result;
  static fe_texture_object_struct *other_object;
  static std::thread *other;
  other_result = nullptr;
  auto render = [](void *info, uint32_t format, fe_texture_stage_fn setup, fe_texture_stage_fn finish,
                   fe_texture_struct *texture) {
    auto *test = static_cast<TextureCache *>(info);
    other = new std::thread([test] {
      const uint64_t words[2] = {9, 0};
      DXRect rect = DXRectMake(0, 0, 8, 8);
      fe_texture_request r = {words, nullptr, &rect, FE_FORMAT_BGRA_8, 1, 2, 3, 0, nullptr, 0};
      // The thread writes to its own object, because the fixture's is being filled by the outer
      // request. It also passes the shared renders, so a second rendering would show up as a count
      // of 2.
      other_result = fe_texture_new(test->context, &r, &test->renders, draw, &other_object);
    });
    // The yields give the other thread time to reach the wait but do not guarantee it. If it comes
    // late it finds the finished texture, so the expectations hold in both orders.
    for (int i = 0; i < 1000; i++) std::this_thread::yield();
    draw(&test->renders, format, setup, finish, texture);
  };
  const uint64_t words[2] = {9, 0};
  DXRect rect = DXRectMake(0, 0, 8, 8);
  fe_texture_request r = {words, nullptr, &rect, FE_FORMAT_BGRA_8, 1, 2, 3, 0, nullptr, 0};
  fe_texture_struct *texture = fe_texture_new(context, &r, this, render, &object);
  other->join();
  delete other;
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(other_result, texture);
  EXPECT_EQ(renders.count, 1);
  fe_texture_release(context, other_result, other_object);
  fe_texture_release(context, texture, object);
}

TEST_F(TextureCache, WithoutACacheTexturesAreOneOff) {
  FakeLog *log = new FakeLog;
  log->with_cache = false;
  context = fake_context_new(log);
  renders.context = context;
  fe_texture_struct *a = request(1, DXRectMake(0, 0, 8, 8));
  fe_texture_object_struct *a_object = object;
  fe_texture_struct *b = request(1, DXRectMake(0, 0, 8, 8));
  fe_texture_object_struct *b_object = object;
  ASSERT_NE(a, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(renders.count, 2);
  EXPECT_EQ(a->cache, nullptr);
  fe_texture_release(context, b, b_object);
  fe_texture_release(context, a, a_object);
}

TEST_F(TextureCache, TextureMatrix) {
  fe_texture_struct texture = {};
  // The rectangle spans x from 10 to 110 and y from 20 to 70. Flipped, y counts down from the far
  // edge: 70 maps to 0 and 20 to 50.
  texture.rect = DXRectMake(10, 20, 100, 50);
  texture.flags = FE_TEXTURE_FLIPPED;
  DXAffineTransform m;
  fe_texture_texture_matrix(&m, &texture, nullptr, nullptr, DXAffineTransformMake(1, 0, 0, 1, 0, 0));
  DXPoint p = DXPointApplyAffineTransform(DXPointMake(10, 70), m);
  EXPECT_DOUBLE_EQ(p.x, 0);
  EXPECT_DOUBLE_EQ(p.y, 0);
  p = DXPointApplyAffineTransform(DXPointMake(10, 20), m);
  EXPECT_DOUBLE_EQ(p.y, 50);

  // Not flipped, with a one-pixel border.
  texture.flags = 0;
  fe_texture_object_struct object = {};
  // The border moves the content in by one pixel, so the rectangle's origin (10, 20) lands on (1,
  // 1), not (0, 0).
  object.flags = FE_TEXTURE_OBJECT_BORDER;
  fe_texture_texture_matrix(&m, &texture, &object, nullptr, DXAffineTransformMake(1, 0, 0, 1, 0, 0));
  p = DXPointApplyAffineTransform(DXPointMake(10, 20), m);
  EXPECT_DOUBLE_EQ(p.x, 1);
  EXPECT_DOUBLE_EQ(p.y, 1);

  texture.rect = DXRectMake(0, 0, 0, 0);
  fe_texture_texture_matrix(&m, &texture, &object, nullptr, DXAffineTransformMake(2, 0, 0, 2, 0, 0));
  EXPECT_TRUE(DXAffineTransformIsIdentity(m));
}

TEST_F(TextureCache, CopyOfAPart) {
  make(true);
  fake_log(context).fill = 0x01020304;
  fe_texture_struct *texture = request(1, DXRectMake(0, 0, 16, 16), 2, 4);
  ASSERT_NE(texture, nullptr);
  fe_texture_object_struct *source = object;

  fe_texture_object_struct *out = nullptr;
  DXRect empty = DXRectMake(3, 3, 0, 0);
  // An empty rectangle means no part is cut out: the same texture comes back with an extra
  // reference, and out holds one too, so both are released.
  fe_texture_struct *same = fe_texture_copy(context, texture, source, 3, &out, &empty);
  EXPECT_EQ(same, texture);
  EXPECT_EQ(fe_retain_count(texture), 3u);  // the caller's, the queue's and this one
  fe_release(same);
  fe_release(out);

  DXRect part = DXRectMake(4, 4, 8, 8);
  fe_texture_struct *copy = fe_texture_copy(context, texture, source, 3, &out, &part);
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(out, nullptr);
  EXPECT_TRUE(DXRectEqualToRect(copy->rect, part));
  EXPECT_EQ(copy->key_a, 1u);
  ASSERT_NE(copy->buffer, nullptr);
  EXPECT_EQ(fake_pixel(copy->buffer->bitmap->bitmap, 0, 0), 0x01020304u);  // drawn from the source texture
  const FakeQuad &quad = fake_log(context).quads.back();
  EXPECT_EQ(quad.vertices[0].position[0], 4);
  // The source starts at (0, 0), so texture coordinates equal positions: the part runs from 4 to 4
  // + 8 = 12.
  EXPECT_EQ(quad.vertices[0].texcoord[0][0], 4);
  EXPECT_EQ(quad.vertices[2].texcoord[0][1], 12);
  fe_texture_release(context, copy, out);
  fe_texture_release(context, texture, source);
}

}  // namespace
