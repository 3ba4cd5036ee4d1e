/*
 * Exercises a render buffer from creation through rendering to use as a texture, on a fake context
 * whose log records activations and texture loads. fe_buffer_begin() pushes a buffer on the
 * context's stack and marks it busy, and fe_buffer_end() pops it and activates whatever is below.
 * The CPU bitmap appears on demand, and textures made from it are kept with the buffer until the
 * next rendering makes them stale. Each begin that succeeds is paired with an end on the same
 * context, innermost buffer first.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "image/engine/bitmap_ops.h"
#include "image/engine/buffer/render_buffer.h"
#include "image/engine/format.h"
#include "image/engine/tiles/tiled_bitmap.h"
#include "platform/dizuzi/geometry.h"
#include "tests/image/engine/fake/fake_backend.h"

namespace {

class RenderBuffer : public ::testing::Test {
 protected:
  void SetUp() override {
    context = fake_context_new();
    // The fractional rectangle spans x 10.5 to 40.5 and y 20 to 60.2. Grown outward to whole
    // pixels it becomes 10 to 41 and 20 to 61, hence the size 31 x 41 expected of the new buffer.
    DXRect rect = DXRectMake(10.5, 20, 30, 40.2);
    buffer = fe_buffer_new(FE_FORMAT_BGRA_8, &rect);
  }
  void TearDown() override {
    fe_release(buffer);
    fe_release(context);
  }
  FakeLog &log() { return fake_log(context); }
  fake_context_struct *context;
  fe_buffer_struct *buffer;
};

TEST_F(RenderBuffer, NewBufferIsIntegralAndEmpty) {
  DXRect bounds = fe_buffer_bounds(buffer);
  EXPECT_EQ(bounds.origin.x, 10);
  EXPECT_EQ(bounds.origin.y, 20);
  EXPECT_EQ(bounds.size.width, 31);
  EXPECT_EQ(bounds.size.height, 41);
  EXPECT_EQ(fe_buffer_format(buffer), FE_FORMAT_BGRA_8);
  EXPECT_EQ(fe_buffer_bytes(buffer), 0u);  // no copy yet
  EXPECT_TRUE(fe_buffer_set_volatile(buffer, false));
  EXPECT_FALSE(fe_buffer_set_volatile(buffer, true));
  fe_buffer_invalidate(buffer, true);  // discarding forgets the count
  EXPECT_EQ(fe_buffer_bytes(buffer), 0u);
  ASSERT_NE(fe_buffer_get_bitmap(buffer), nullptr);
  // Fetching the bitmap is what gives the buffer memory, and from then on its byte count is the
  // data_size of that bitmap.
  EXPECT_EQ(fe_buffer_bytes(buffer), buffer->bitmap->bitmap->data_size);
  EXPECT_GT(fe_buffer_bytes(buffer), 0u);
}

TEST_F(RenderBuffer, StackAndActivation) {
  EXPECT_TRUE(fe_buffer_begin(context, buffer, 0, 2, false, FE_BUFFER_MODE_CLEAR));
  EXPECT_EQ(buffer->target, 1);  // target 0 stores 1
  EXPECT_EQ(buffer->wrap, 2);
  EXPECT_EQ(context->current_buffer, buffer);
  EXPECT_NE(buffer->flags & FE_BUFFER_BUSY, 0);
  EXPECT_NE(buffer->flags & FE_BUFFER_BITMAP_CURRENT, 0);
  ASSERT_NE(buffer->bitmap, nullptr);

  DXRect rect = DXRectMake(0, 0, 8, 8);
  fe_buffer_struct *inner = fe_buffer_new(FE_FORMAT_BGRA_8, &rect);
  // Beginning a second buffer while the first is active nests it: inner becomes current and its
  // below link points at the outer one, which stays busy.
  EXPECT_TRUE(fe_buffer_begin(context, inner, 3, 1, true, 0));
  EXPECT_TRUE(fe_buffer_flipped_p(inner));
  EXPECT_EQ(inner->below, buffer);
  fe_buffer_end(context, inner);
  EXPECT_EQ(context->current_buffer, buffer);
  fe_buffer_end(context, buffer);
  EXPECT_EQ(context->current_buffer, nullptr);
  EXPECT_EQ(buffer->flags & FE_BUFFER_BUSY, 0);
  // begin, begin, end (reactivates the outer), end (the destination).
  EXPECT_EQ(log().activations, (std::vector<fe_buffer_struct *>{buffer, inner, buffer, nullptr}));
  fe_release(inner);
}

TEST_F(RenderBuffer, ClearPendingWinsOverPreserve) {
  // The pending clear is consumed by the next begin, even one that asks to preserve, so the flag
  // is gone afterwards and the bitmap is marked cleared.
  fe_buffer_clear(buffer);
  EXPECT_TRUE(fe_buffer_begin(context, buffer, 1, 2, false, FE_BUFFER_MODE_PRESERVE));
  EXPECT_EQ(buffer->flags & FE_BUFFER_CLEAR_PENDING, 0);
  EXPECT_NE(buffer->bitmap->bitmap->flags & FE_BITMAP_CLEARED, 0);  // activated with clear
  fe_buffer_end(context, buffer);
}

// A begin on a busy buffer normally waits for its end. On the thread that holds the buffer that
// wait could never finish, so the call has to fail at once and leave the stack alone.
TEST_F(RenderBuffer, SameThreadBeginningTwiceGetsAnError) {
  ASSERT_TRUE(fe_buffer_begin(context, buffer, 1, 2, false, 0));
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(fe_buffer_begin(context, buffer, 1, 2, false, 0));
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("already being rendered by this thread"), std::string::npos) << err;
  EXPECT_EQ(context->current_buffer, buffer);
  EXPECT_EQ(buffer->below, nullptr);  // the stack is unchanged
  fe_buffer_end(context, buffer);
}

TEST_F(RenderBuffer, AnotherThreadWaitsUntilTheEnd) {
  ASSERT_TRUE(fe_buffer_begin(context, buffer, 1, 2, false, 0));
  fake_context_struct *other = fake_context_new();
  std::atomic<bool> began{false};
  std::atomic<bool> ended{false};
  // No atomic is needed here, as the main thread reads it only after join().
  bool saw_end = false;
  std::thread thread([&] {
    EXPECT_TRUE(fe_buffer_begin(other, buffer, 1, 2, false, 0));
    saw_end = ended.load();
    began = true;
    fe_buffer_end(other, buffer);
  });
  // The other thread is blocked: give it every chance to run.
  for (int i = 0; i < 1000 && !began; i++) std::this_thread::yield();
  EXPECT_FALSE(began.load());
  // This has to be set before the end, which lets the other thread go on. In the reverse order
  // that thread could load the old false and the test would fail now and then.
  ended = true;
  fe_buffer_end(context, buffer);
  thread.join();
  EXPECT_TRUE(began.load());
  EXPECT_TRUE(saw_end);
  fe_release(other);
}

TEST_F(RenderBuffer, TexturesAreKeptUntilTheBufferChanges) {
  EXPECT_EQ(fe_buffer_texture(context, buffer, 1, 2, 3), nullptr);  // nothing rendered yet
  ASSERT_TRUE(fe_buffer_begin(context, buffer, 1, 2, false, FE_BUFFER_MODE_CLEAR));
  fe_buffer_end(context, buffer);

  fe_texture_object_struct *a = fe_buffer_texture(context, buffer, 1, 2, 3);
  ASSERT_NE(a, nullptr);
  fe_texture_object_struct *b = fe_buffer_texture(context, buffer, 1, 2, 3);
  EXPECT_EQ(a, b);
  EXPECT_EQ(fe_retain_count(a), 3u);  // two callers and the list
  EXPECT_EQ(log().loads, 1);
  EXPECT_TRUE(fe_buffer_has_texture_p(buffer, a));
  fe_buffer_struct *found = fe_buffer_texture_inverse(a);
  EXPECT_EQ(found, buffer);
  // fe_buffer_texture_inverse() hands back a reference of its own, which the caller must release.
  fe_release(found);
  // Changing one of the sampling arguments gives a separate texture, kept beside the first. The
  // buffer's list now holds two.
  fe_texture_object_struct *other_mode = fe_buffer_texture(context, buffer, 1, 3, 3);
  EXPECT_NE(other_mode, a);
  fe_release(other_mode);
  EXPECT_EQ(a->source, buffer->bitmap);  // loaded from the buffer's own bitmap

  // Rendering again moves the old textures to the invalid list.
  int32_t invalid = fe_buffer_invalid_texture_count();
  ASSERT_TRUE(fe_buffer_begin(context, buffer, 1, 2, false, 0));
  fe_buffer_end(context, buffer);
  EXPECT_FALSE(fe_buffer_has_texture_p(buffer, a));
  // Both a and other_mode move over. The caller has already released the latter, but the list
  // still held it.
  EXPECT_EQ(fe_buffer_invalid_texture_count(), invalid + 2);
  fe_texture_object_struct *c = fe_buffer_texture(context, buffer, 1, 2, 3);
  EXPECT_NE(c, a);
  // The context releases what waits for it on the invalid list.
  fe_context_update_buffers(context, false);
  EXPECT_EQ(fe_buffer_invalid_texture_count(), invalid);
  // Of the three references the list's one is gone, which leaves those of the two callers.
  EXPECT_EQ(fe_retain_count(a), 2u);
  fe_release(a);
  fe_release(b);
  // With all, the textures kept by buffers go too.
  fe_context_update_buffers(context, true);
  EXPECT_FALSE(fe_buffer_has_texture_p(buffer, c));
  EXPECT_EQ(fe_retain_count(c), 1u);
  fe_release(c);
}

TEST_F(RenderBuffer, FlippedBufferIsSampledUpright) {
  log().fill = 0xAABBCCDD;
  ASSERT_TRUE(fe_buffer_begin(context, buffer, 1, 2, true, FE_BUFFER_MODE_CLEAR));
  // Draw only the first row of the buffer.
  fe_context_rect(context, 10, 20, 41, 21, 0, 0, 0, 0);
  fe_buffer_end(context, buffer);
  fe_texture_object_struct *texture = fe_buffer_texture(context, buffer, 1, 2, 3);
  ASSERT_NE(texture, nullptr);
  ASSERT_NE(texture->source, buffer->bitmap);  // a wrapper over a flipped description
  auto *wrapper = static_cast<fe_tiled_bitmap_struct *>(texture->source);
  EXPECT_TRUE(fe_bitmap_flipped_p(wrapper->bitmap));
  // The buffer is 41 rows high, so row 0 in memory is row 40 when read through the flipped
  // description.
  EXPECT_EQ(fake_pixel(wrapper->bitmap, 0, 40), 0xAABBCCDDu);  // the first row in memory comes last
  EXPECT_EQ(fake_pixel(wrapper->bitmap, 0, 0), 0u);
  fe_release(texture);
}

TEST_F(RenderBuffer, EndingTheOnlyBufferActivatesTheDestination) {
  ASSERT_TRUE(fe_buffer_begin(context, buffer, 1, 2, false, 0));
  fe_buffer_end(context, buffer);
  ASSERT_EQ(log().activations.size(), 2u);
  EXPECT_EQ(log().activations[1], nullptr);
  // With no buffer on the stack, activating again picks the destination, logged as null.
  fe_buffer_activate(context, 0);
  EXPECT_EQ(log().activations.back(), nullptr);
}

}  // namespace
