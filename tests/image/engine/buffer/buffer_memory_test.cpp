#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "image/engine/bitmap_ops.h"
#include "image/engine/buffer/buffer_memory.h"
#include "image/engine/buffer/render_buffer.h"
#include "image/engine/format.h"
#include "image/engine/page_cache.h"
#include "image/engine/tiles/tiled_bitmap.h"
#include "platform/dizuzi/geometry.h"
#include "tests/image/engine/fake/fake_backend.h"

namespace {

class BufferMemory : public ::testing::Test {
 protected:
  void SetUp() override { fe_vm_purge(); }
  void TearDown() override {
    if (swapped) fe_buffer_memory_swap_bounds(&saved_bytes, &saved_blocks);
    fe_vm_purge();
  }

  static fe_buffer_struct *buffer(double width, double height) {
    DXRect rect = DXRectMake(0, 0, width, height);
    return fe_buffer_new(FE_FORMAT_BGRA_8, &rect);
  }
  // The first byte of the buffer's CPU bitmap, made on demand.
  static uintptr_t memory(fe_buffer_struct *b) {
    fe_bitmap_struct *bitmap = fe_buffer_get_bitmap(b);
    return bitmap ? reinterpret_cast<uintptr_t>(bitmap->data) : 0;
  }
  static uint32_t listed() {
    uint64_t bytes;
    uint32_t blocks;
    fe_buffer_memory_state(&bytes, &blocks);
    return blocks;
  }
  void bound(uint64_t bytes, uint32_t blocks) {
    ASSERT_FALSE(swapped);
    saved_bytes = bytes;
    saved_blocks = blocks;
    fe_buffer_memory_swap_bounds(&saved_bytes, &saved_blocks);
    swapped = true;
  }

  bool swapped = false;
  uint64_t saved_bytes = 0;
  uint32_t saved_blocks = 0;
};

// A gone buffer's block serves the next buffer of about its size, as the
// page cache would serve it.
TEST_F(BufferMemory, GoneBufferServesTheNextOfAboutItsSize) {
  const struct {
    double width, height;  // of the second buffer; the first is 64 x 64 (16 KiB)
    bool reused;
  } cases[] = {
      {64, 64, true},
      {60, 64, true},   // 15 KiB rounds up to the block
      {64, 80, false},  // 20 KiB does not fit
      {32, 32, false},  // 4 KiB would waste three quarters of it
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    fe_vm_purge();
    fe_buffer_struct *first = buffer(64, 64);
    const uintptr_t was = memory(first);
    ASSERT_NE(was, 0u);
    fe_release(first);
    EXPECT_EQ(listed(), 1u);
    // Blocks passing through the page cache meanwhile leave it alone.
    for (int i = 0; i < 5; i++) {
      size_t size = 1;
      fe_vm_free(fe_vm_new(&size, nullptr), size);
    }
    fe_buffer_struct *second = buffer(c.width, c.height);
    EXPECT_EQ(memory(second) == was, c.reused);
    EXPECT_EQ(listed(), c.reused ? 0u : 1u);
    fe_release(second);
  }
}

// A new buffer reads transparent black whatever its memory held before,
// however it is first activated.
TEST_F(BufferMemory, NewBufferReadsTransparentWhateverItsMemoryHeld) {
  fake_context_struct *context = fake_context_new();
  const struct {
    const char *name;
    int begin_mode;  // -1: the bitmap fetched without activation
  } cases[] = {{"fetched", -1}, {"begun preserving", FE_BUFFER_MODE_PRESERVE}, {"begun plainly", 0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    fe_buffer_struct *first = buffer(64, 64);
    fe_bitmap_struct *old = fe_buffer_get_bitmap(first);
    ASSERT_NE(old, nullptr);
    std::memset(old->data, 0xFF, static_cast<size_t>(old->rowbytes) * old->height);
    fe_bitmap_mark_dirty(old);
    fe_release(first);

    fe_buffer_struct *second = buffer(64, 64);
    if (c.begin_mode >= 0) {
      ASSERT_TRUE(fe_buffer_begin(context, second, 1, 0, false, static_cast<uint32_t>(c.begin_mode)));
      fe_buffer_end(context, second);
    }
    fe_bitmap_struct *b = fe_buffer_get_bitmap(second);
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(fe_bitmap_ensure_data(b));
    const auto *bytes = static_cast<const uint8_t *>(b->data);
    size_t nonzero = 0;
    for (uint64_t y = 0; y < b->height; y++)
      for (uint64_t x = 0; x < 4 * b->width; x++) nonzero += bytes[y * static_cast<uint64_t>(b->rowbytes) + x] != 0;
    EXPECT_EQ(nonzero, 0u);
    fe_release(second);
  }
  fe_release(context);
}

TEST_F(BufferMemory, ListKeepsWithinItsBoundsAndEmptiesOnPurge) {
  const size_t block = fe_vm_block_size(64 * 64 * 4);
  fe_buffer_struct *made[3];
  uintptr_t at[3];
  for (int i = 0; i < 3; i++) {
    made[i] = buffer(64, 64);
    at[i] = memory(made[i]);
  }
  bound(uint64_t(1) << 30, 2);
  for (fe_buffer_struct *b : made) fe_release(b);
  uint64_t bytes;
  uint32_t blocks;
  fe_buffer_memory_state(&bytes, &blocks);
  EXPECT_EQ(blocks, 2u);
  EXPECT_EQ(bytes, 2 * block);
  // The oldest block went; of two equal ones the older is taken first.
  fe_buffer_struct *again = buffer(64, 64);
  EXPECT_EQ(memory(again), at[1]);
  fe_release(again);

  // A byte budget under two blocks keeps one.
  uint64_t budget = block + block / 2;
  uint32_t most = 16;
  fe_buffer_memory_swap_bounds(&budget, &most);
  fe_buffer_memory_state(&bytes, &blocks);
  EXPECT_EQ(blocks, 1u);
  EXPECT_LE(bytes, block + block / 2);
  // A block beyond the budget is not kept at all.
  fe_buffer_struct *large = buffer(64, 128);
  ASSERT_NE(memory(large), 0u);
  fe_release(large);
  fe_buffer_memory_state(&bytes, &blocks);
  EXPECT_EQ(blocks, 1u);

  fe_vm_purge();
  fe_buffer_memory_state(&bytes, &blocks);
  EXPECT_EQ(blocks, 0u);
  EXPECT_EQ(bytes, 0u);
}

}  // namespace
