/*
 * Runs a context's drawing, blend, kernel, format and housekeeping calls against a fake back end
 * that writes down what reaches it. A test builds a context, makes its calls, then reads the
 * FakeLog tied to that context or the context's own fields, and releases the context at the end.
 * The log only grows, so the collection test empties its events before the steps whose order it
 * compares. That test is one long sequence in which later expectations rest on earlier steps.
 */
#include <gtest/gtest.h>

#include "image/engine/buffer/render_buffer.h"
#include "image/engine/context.h"
#include "image/engine/format.h"
#include "image/engine/texture/texture.h"
#include "image/engine/tiles/tiled_bitmap.h"
#include "platform/dizuzi/geometry.h"
#include "tests/image/engine/fake/fake_backend.h"

namespace {

TEST(ContextOps, RectBuildsOneQuadWithOneTextureSet) {
  fake_context_struct *context = fake_context_new();
  fe_context_rect(context, 1, 2, 11, 22, 0, 0.5f, 10, 20.5f);
  FakeLog &log = fake_log(context);
  ASSERT_EQ(log.quads.size(), 1u);
  // The call names two opposite corners, (1, 2) and (11, 22), then the texture coordinates at
  // those corners. The second vertex takes x and s from the second corner but y and t from the
  // first, giving (11, 2) with (10, 0.5). The vertices go round the edge, not row by row.
  const float expected[4][4] = {{1, 2, 0, 0.5f}, {11, 2, 10, 0.5f}, {11, 22, 10, 20.5f}, {1, 22, 0, 20.5f}};
  for (int i = 0; i < 4; i++) {
    const fe_vertex_struct &v = log.quads[0].vertices[i];
    EXPECT_EQ(v.position[0], expected[i][0]);
    EXPECT_EQ(v.position[1], expected[i][1]);
    EXPECT_EQ(v.position[2], 0);
    EXPECT_EQ(v.position[3], 1);
    EXPECT_EQ(v.n_texcoords, 1u);
    EXPECT_EQ(v.texcoord[0][0], expected[i][2]);
    EXPECT_EQ(v.texcoord[0][1], expected[i][3]);
    EXPECT_EQ(v.texcoord[0][3], 1);
  }
  fe_context_begin(context);
  fe_context_end(context);
  // The rectangle drawn earlier left its mark in the quad list alone, so the event list holds
  // exactly this pair.
  EXPECT_EQ(log.events, (std::vector<std::string>{"begin", "end"}));
  fe_release(context);
}

TEST(ContextOps, BlendWithoutABlendingBackEnd) {
  fake_context_struct *context = fake_context_new();
  // 7 is a mark: reading 0 afterwards shows that the call wrote the previous mode.
  int previous = 7;
  EXPECT_TRUE(fe_context_set_blend(context, 0, &previous));
  EXPECT_EQ(previous, 0);
  previous = 7;
  // A refused mode still reports the mode in force, and the refusal leaves that mode at 0. The
  // pointer for it may also be null, as in the next call.
  EXPECT_FALSE(fe_context_set_blend(context, 1, &previous));
  EXPECT_EQ(previous, 0);
  EXPECT_FALSE(fe_context_set_blend(context, 2, nullptr));
  EXPECT_FALSE(fe_context_update(context));
  EXPECT_EQ(fe_context_get_bitmap(context, nullptr, nullptr), 0);
  fe_release(context);
}

TEST(ContextOps, IdentityKernelRequest) {
  fake_context_struct *context = fake_context_new();
  EXPECT_TRUE(fe_context_load_id_kernel(context, FE_FORMAT_RGBA_14, 3, true, FE_FORMAT_BGRA_8, false));
  FakeLog &log = fake_log(context);
  ASSERT_EQ(log.kernel_samplers.size(), 1u);
  EXPECT_EQ(log.kernel_samplers[0].format, FE_FORMAT_RGBA_14);
  // The 3 sits above bit 0 and bit 0 is set, which makes 7.
  EXPECT_EQ(log.kernel_samplers[0].flags, (3 << 1) | 1);
  ASSERT_EQ(log.kernels.size(), 1u);
  EXPECT_EQ(log.kernels[0].sampler_14, 1u);
  EXPECT_EQ(log.kernels[0].sampler_opaque, 1u);
  EXPECT_EQ(log.kernels[0].result_flags, 0u);
  EXPECT_STREQ(context->current_kernel_name, "<identity>");
  fe_release(context);
}

TEST(ContextOps, PromotedFormatsFollowTheRaiseChain) {
  // The test keeps its own pointer to the log it hands over, because it changes the accepted
  // formats halfway through.
  FakeLog *log = new FakeLog;
  // One bit per format number. The one is 64 bits wide so that numbers of 32 and above can be
  // shifted too.
  log->buffer_formats = 1ull << FE_FORMAT_RGBA_F;
  fake_context_struct *context = fake_context_new(log);
  // The first format of the chain from "RGBA_H" that the back end takes.
  uint32_t expected = 22;
  // A raise that answers 0 ends the chain. If the chain does not pass through the accepted format,
  // the fallback 22 stands.
  for (uint32_t f = FE_FORMAT_RGBA_H; f != 0; f = fe_format_raise(f))
    if (f == FE_FORMAT_RGBA_F) expected = f;
  EXPECT_EQ(fe_context_promote_format(context, FE_FORMAT_RGBA_H), expected);
  EXPECT_EQ(fe_context_promote_format(context, FE_FORMAT_RGBA_F), FE_FORMAT_RGBA_F);
  EXPECT_EQ(fe_context_promote_format(context, 40), 22u);
  log->buffer_formats = 0;  // cached answers stay until a purge
  uint32_t cached = fe_context_promote_format(context, FE_FORMAT_RGBA_H);
  // The table is indexed by the format asked for, not by the answer.
  EXPECT_EQ(context->promoted_formats[FE_FORMAT_RGBA_H], cached);
  // Without this, an answer found under the old mask could be given again.
  fe_context_purge(context);
  EXPECT_EQ(fe_context_promote_format(context, FE_FORMAT_RGBA_H), 22u);  // nothing accepted: "BGRA_8"
  fe_release(context);
}

uint64_t g_fills;
// The tile's contents play no part here, so the bitmap is left as it came.
void count_fill(uint64_t, uint64_t, fe_bitmap_struct *, void *) { g_fills++; }

// Collection and purge: what each of them reaches, in the order of the
// back end's own operations.
TEST(ContextOps, CollectAndPurge) {
  fake_context_struct *context = fake_context_new();
  FakeLog &log = fake_log(context);

  // A texture in the cache, an idle tile in a tiled bitmap.
  fe_texture_cache_struct *cache = fe_context_texture_cache(context);
  ASSERT_NE(cache, nullptr);
  DXRect rect = DXRectMake(0, 0, 4, 4);
  const uint64_t key[2] = {1, 2};
  // The request only points at the key and the rectangle, so both must stay alive through the call
  // that uses it.
  fe_texture_request request = {key, nullptr, &rect, FE_FORMAT_BGRA_8, 1, 2, 3, 3, nullptr, 0};
  fe_texture_object_struct *object = nullptr;
  // The info pointer is the context passed next to the request. Drawing has to lie between setup
  // and finish, and the lambda captures nothing so that it converts to a plain function pointer.
  auto draw = [](void *info, uint32_t, fe_texture_stage_fn setup, fe_texture_stage_fn finish, fe_texture_struct *t) {
    auto *c = static_cast<fe_context_struct *>(info);
    setup(c, t);
    fe_context_rect(c, 0, 0, 4, 4, 0, 0, 0, 0);
    finish(c, t);
  };
  fe_texture_struct *texture = fe_texture_new(context, &request, context, draw, &object);
  ASSERT_NE(texture, nullptr);
  fe_texture_release(context, texture, object);
  // Giving the texture back does not remove its cache entry. The later steps need that entry to
  // tell a plain collection from a purging one.
  EXPECT_EQ(x_hash_table_size(cache->table), 1u);

  fe_tiled_bitmap_struct *tiled = fe_tiled_bitmap_new(64, 64, 0, 0, FE_FORMAT_BGRA_8, count_fill, nullptr, nullptr);
  fe_tile_handle handle;
  ASSERT_NE(fe_tiled_bitmap_ref(tiled, 0, 0, nullptr, nullptr, &handle), nullptr);
  auto *tile = static_cast<fe_tile_struct *>(handle.pointer);
  // After this the tile is idle and the test's pointer to it holds no reference. It stays readable
  // because the age only falls from 5 to 3 in this test.
  fe_tiled_bitmap_unref(handle);
  EXPECT_EQ(fe_tile_age(tile), 5);

  // After a render that is not the outermost: no collection of tiles, no
  // back-end collection.
  log.events.clear();
  fe_context_post_render_pass(context, false);
  EXPECT_EQ(fe_tile_age(tile), 5);
  EXPECT_TRUE(log.events.empty());

  // The outermost render collects: tiles age, the back end collects.
  fe_context_post_render_pass(context, true);
  EXPECT_EQ(fe_tile_age(tile), 4);
  EXPECT_EQ(log.events, (std::vector<std::string>{"texture_cache", "collect"}));
  EXPECT_EQ(x_hash_table_size(cache->table), 1u);

  // A purging collection empties the texture cache first.
  log.events.clear();
  fe_context_collect(context, true);
  // The extra first event comes from emptying the cache; the two of an ordinary collection follow.
  EXPECT_EQ(log.events, (std::vector<std::string>{"texture_cache", "texture_cache", "collect"}));
  EXPECT_EQ(x_hash_table_size(cache->table), 0u);
  // Purging does not age the tile faster: one step, from 4 to 3.
  EXPECT_EQ(fe_tile_age(tile), 3);

  // Purge: the back end's caches, the colour cache.
  log.events.clear();
  // leak() detaches the reference from its temporary, so the space outlives this statement while
  // it sits in the slot.
  context->color_cache[1].color_space = DXColorSpaceCreateDeviceRGB().leak();
  fe_context_purge(context);
  EXPECT_EQ(log.events, (std::vector<std::string>{"purge"}));
  EXPECT_EQ(context->color_cache[1].color_space, nullptr);
  fe_release(tiled);
  fe_release(context);
}

TEST(ContextOps, ContextListCopies) {
  fake_context_struct *a = fake_context_new();
  x_list *copy = fe_context_copy_context_list();
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->data, a);
  uint32_t count = fe_retain_count(a);
  // One reference is the test's own and one belongs to the copied list.
  EXPECT_GE(count, 2u);
  // The caller must give back the reference held for each context, and do so before the cells go,
  // since the cells are what leads to them.
  for (x_list *cell = copy; cell != nullptr; cell = cell->next) fe_release(static_cast<fe_object_struct *>(cell->data));
  x_list_free_(copy, nullptr);
  EXPECT_EQ(fe_retain_count(a), count - 1);
  fe_release(a);
}

}  // namespace
