/*
 * Checks the arena, which serves small requests by advancing a cursor through a block, and the
 * pool, which hands out items of one size from chunks. The arena tests compare cursor, left and
 * blocks before and after a request to tell whether it came from the current block or got its own.
 * The pool tests follow free_list and chunks in the same way. A pool can also live in an arena,
 * and then its memory goes only with x_heap_free.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "toolkit/heap.h"
#include "toolkit/pool.h"

// A size of 0 selects 16384 bytes, and 100 is raised to 512.
TEST(Heap, BlockSizes) {
  x_heap *h = x_heap_new(0);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->block_size, 16384u);
  x_heap_free(h);
  h = x_heap_new(100);
  EXPECT_EQ(h->block_size, 512u);
  x_heap_free(h);
}

TEST(Heap, RequestSizes) {
  struct Case {
    size_t request;
    size_t taken;
  };
  // A request takes the next multiple of 8 strictly above it, (n + 8) & ~7: 7 takes 8, 8 takes 16,
  // and even 0 takes 8, so it gets an address of its own.
  for (Case c : {Case{8, 16}, Case{7, 8}, Case{0, 8}, Case{15, 16}, Case{2040, 2048}}) {
    x_heap *h = x_heap_new(0);
    char *before = h->cursor;
    size_t left = h->left;
    char *p = static_cast<char *>(x_heap_malloc(h, c.request));
    EXPECT_EQ(p, before) << c.request;
    EXPECT_EQ(h->cursor - before, ptrdiff_t(c.taken)) << c.request;
    EXPECT_EQ(left - h->left, c.taken) << c.request;
    x_heap_free(h);
  }
}

TEST(Heap, LargeRequestsGetBlocksOfTheirOwn) {
  x_heap *h = x_heap_new(0);
  char *cursor = h->cursor;
  x_list_struct *chain = h->blocks;
  // 2048 takes 2056 bytes, just past the 2048 that 2040 takes from the block, so the cursor must
  // stay put.
  char *p = static_cast<char *>(x_heap_calloc(h, 2048));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(h->cursor, cursor);
  EXPECT_NE(h->blocks, chain);
  // Calloc clears the rounded size, not just the 2048 bytes asked for.
  for (int i = 0; i < 2056; ++i) ASSERT_EQ(p[i], 0);
  memset(p, 1, 2056);
  x_heap_free(h);
}

TEST(Heap, RequestLargerThanTheBlockSizeIsLarge) {
  // Block size 512 while small requests go up to 2048 bytes.
  x_heap *h = x_heap_new(600);
  char *cursor = h->cursor;
  char *p = static_cast<char *>(x_heap_malloc(h, 1000));
  ASSERT_NE(p, nullptr);
  // 1000 takes 1008 bytes, more than a 512-byte block has, so serving it at the cursor would run
  // past the block's end.
  EXPECT_EQ(h->cursor, cursor);
  memset(p, 2, 1008);
  // A request that fits a block still comes from the blocks.
  char *q = static_cast<char *>(x_heap_malloc(h, 590));
  memset(q, 3, 592);
  x_heap_free(h);
}

TEST(Heap, FullBlockStartsANewOne) {
  x_heap *h = x_heap_new(512);
  void *first_block_cell = h->blocks;
  // 40 requests of 104 bytes make 4160 bytes, far more than one 512-byte block.
  for (int i = 0; i < 40; ++i) {
    char *p = static_cast<char *>(x_heap_malloc(h, 100));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
    memset(p, i, 104);
  }
  EXPECT_NE(h->blocks, first_block_cell);
  x_heap_free(h);
}

TEST(Heap, StackBufferIsNeverFreed) {
  // The arena's own struct is placed at the start of the buffer, hence the alignment.
  alignas(8) char buffer[4096];
  memset(buffer, 0x5a, sizeof buffer);
  x_heap *h = x_heap_new_with_ptr(4096, buffer, sizeof buffer);
  EXPECT_EQ(static_cast<void *>(h), buffer);
  EXPECT_EQ(h->blocks, nullptr);
  char *p = static_cast<char *>(x_heap_malloc(h, 64));
  EXPECT_GT(p, buffer);
  EXPECT_LT(p, buffer + sizeof buffer);
  // 100 * 208 = 20800 bytes cannot fit in the 4096-byte buffer.
  for (int i = 0; i < 100; ++i) memset(x_heap_malloc(h, 200), 1, 208);  // spills into new blocks
  EXPECT_NE(h->blocks, nullptr);
  x_heap_free(h);
  EXPECT_EQ(buffer[sizeof buffer - 1], 0x5a);
}

TEST(Heap, ShortBufferGivesAnOrdinaryArena) {
  char buffer[8];
  // Eight bytes cannot hold the arena's struct, so the buffer is left unused and the arena is
  // allocated as usual.
  x_heap *h = x_heap_new_with_ptr(0, buffer, sizeof buffer);
  ASSERT_NE(h, nullptr);
  EXPECT_NE(static_cast<void *>(h), buffer);
  EXPECT_EQ(h->block_size, 16384u);
  x_heap_free(h);
  x_heap_free(nullptr);
}

TEST(Pool, ItemsPerChunk) {
  struct Case {
    size_t item;
    uint32_t per_chunk;
  };
  for (Case c : {Case{16, 62}, Case{8, 125}, Case{32, 63}, Case{48, 42}, Case{128, 23}, Case{384, 10},
                 Case{400, 8}, Case{13, 62}}) {
    x_pool *p = x_pool_new_(c.item, nullptr);
    // Items are rounded up to 8 bytes before the division: 13 becomes 16 and gives the same 62.
    EXPECT_EQ(p->per_chunk, c.per_chunk) << c.item;
    EXPECT_EQ(p->item_size % 8, 0u);
    x_pool_free(p);
  }
}

TEST(Pool, GrowHandsOutItemsInAddressOrder) {
  x_pool *p = x_pool_new_(24, nullptr);
  char *first = static_cast<char *>(x_pool_grow(p));
  ASSERT_NE(first, nullptr);
  // Grow returns the chunk's first item itself and puts only the rest on the free list.
  EXPECT_EQ(p->free_list, first + 24);
  char *second = static_cast<char *>(x_pool_take(p));
  EXPECT_EQ(second, first + 24);
  // Given items go to the front of the list, so the next take returns this one.
  x_pool_give(p, first);
  EXPECT_EQ(x_pool_take(p), first);
  // Draining the chunk makes the pool grow again.
  for (uint32_t i = 2; i < p->per_chunk; ++i) ASSERT_NE(x_pool_take(p), nullptr);
  // Two items were already out, so per_chunk - 2 takes empty the list.
  EXPECT_EQ(p->free_list, nullptr);
  void *chunk = p->chunks;
  EXPECT_NE(x_pool_take(p), nullptr);
  EXPECT_NE(p->chunks, chunk);
  x_pool_free(p);
}

TEST(Pool, PoolInAnArenaIsFreedWithIt) {
  x_heap *h = x_heap_new(0);
  x_pool *p = x_list_pool_new_(h);
  EXPECT_EQ(p->item_size, 16u);
  for (int i = 0; i < 200; ++i) ASSERT_NE(x_pool_take(p), nullptr);
  x_pool_free(p);  // does nothing
  // The pool's struct lies in the arena, so it stays readable until x_heap_free.
  EXPECT_EQ(p->item_size, 16u);
  EXPECT_EQ(x_hash_table_pool_new_(h)->item_size, 32u);
  EXPECT_EQ(x_queue_pool_new_(h)->item_size, 32u);
  x_heap_free(h);
  x_pool_free(nullptr);
}
