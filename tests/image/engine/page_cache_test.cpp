#include <gtest/gtest.h>

#include <cstring>

#include "image/engine/page_cache.h"
#include "platform/libsystem/page_memory.h"

namespace {

class PageCache : public ::testing::Test {
 protected:
  void SetUp() override { fe_vm_purge(); }
  void TearDown() override { fe_vm_purge(); }
  const size_t page = sys::page_size();

  uintptr_t take(size_t bytes, size_t *got = nullptr, uint32_t *fresh = nullptr) {
    size_t size = bytes;
    uintptr_t a = fe_vm_new(&size, fresh);
    if (got) *got = size;
    return a;
  }
  // Whether the system still has the block (the cache did not free it).
  static bool alive(uintptr_t a) {
    sys::PurgeableState s;
    return sys::page_set_purgeable_state(reinterpret_cast<void *>(a), sys::PurgeableState::Volatile, &s);
  }
};

TEST_F(PageCache, SmallRequestGetsOnePage) {
  size_t size = 0;
  uint32_t fresh = 0;
  uintptr_t a = take(100, &size, &fresh);
  ASSERT_NE(a, 0u);
  EXPECT_EQ(size, page);
  EXPECT_EQ(fresh & 1, 1u);
  fe_vm_free(a, size);
  // The same size again reuses the block, which is not fresh.
  uintptr_t b = take(100, &size, &fresh);
  EXPECT_EQ(b, a);
  EXPECT_EQ(fresh & 1, 0u);
  fe_vm_free(b, size);
  EXPECT_EQ(take(0, &size), 0u);
}

TEST_F(PageCache, BestFitWithinAQuarter) {
  size_t five = 0, six = 0;
  uintptr_t a5 = take(5 * page, &five);
  uintptr_t a6 = take(6 * page, &six);
  fe_vm_free(a6, six);
  fe_vm_free(a5, five);
  size_t got = 0;
  // Four pages: the five-page block qualifies (5 <= 1.25 * 4), six does not.
  uintptr_t b = take(4 * page, &got);
  EXPECT_EQ(b, a5);
  EXPECT_EQ(got, 5 * page);
  uintptr_t c = take(4 * page, &got);
  EXPECT_NE(c, a6);
  EXPECT_EQ(got, 4 * page);
  fe_vm_free(b, 5 * page);
  fe_vm_free(c, got);
  // Smallest qualifying block first: four pages for a four-page request.
  EXPECT_EQ(take(4 * page), c);
  fe_vm_free(c, 4 * page);
}

// From 2 MiB on blocks are whole huge pages, so that two textures a few rows
// apart take blocks of one size and the one given back serves the other.
TEST_F(PageCache, LargeBlocksAreWholeHugePages) {
  const size_t huge = size_t(2) << 20;
  size_t got = 0;
  uint32_t fresh = 0;
  uintptr_t a = take(2 * huge + page, &got);
  EXPECT_EQ(got, 3 * huge);
  fe_vm_free(a, got);
  EXPECT_EQ(take(3 * huge, &got, &fresh), a);
  EXPECT_EQ(fresh & 1, 0u);
  fe_vm_free(a, got);
  // Just above a whole number of huge pages the rounded request is more
  // than a quarter over it: a block of that size still qualifies.
  EXPECT_EQ(take(2 * huge + 1, &got), a);
  EXPECT_EQ(got, 3 * huge);
  fe_vm_free(a, got);
  // Below 2 MiB, whole pages as before.
  uintptr_t b = take(huge - page - 1, &got);
  EXPECT_EQ(got, huge - page);
  fe_vm_free(b, got);
  fe_vm_purge();
}

TEST_F(PageCache, EvictionOrder) {
  // The replacement index survives purges, so earlier users of the cache in
  // this process decide where it starts.
  fe_vm_entry entries[4];
  uint32_t start = 9;
  fe_vm_cache_state(entries, &start);
  ASSERT_LT(start, 4u);
  uintptr_t blocks[6];
  for (uintptr_t &b : blocks) b = take(page);
  for (int i = 0; i < 4; i++) fe_vm_free(blocks[i], page);
  uint32_t index = 9;
  fe_vm_cache_state(entries, &index);
  EXPECT_EQ(index, start);
  for (int i = 0; i < 4; i++) EXPECT_EQ(entries[i].address, blocks[i]);
  // The fifth evicts the entry at the index and frees its block, the sixth
  // the next one.
  const uint32_t first = start, second = (start + 1) % 4, untouched = (start + 2) % 4;
  fe_vm_free(blocks[4], page);
  EXPECT_FALSE(alive(blocks[first]));
  fe_vm_free(blocks[5], page);
  EXPECT_FALSE(alive(blocks[second]));
  fe_vm_cache_state(entries, &index);
  EXPECT_EQ(index, (start + 2) % 4);
  EXPECT_EQ(entries[first].address, blocks[4]);
  EXPECT_EQ(entries[second].address, blocks[5]);
  EXPECT_EQ(entries[untouched].address, blocks[untouched]);
  fe_vm_purge();
  fe_vm_cache_state(entries, &index);
  EXPECT_EQ(index, (start + 2) % 4);  // the index stays
  for (const fe_vm_entry &e : entries) EXPECT_EQ(e.size, 0u);
  EXPECT_FALSE(alive(blocks[untouched]));
}

TEST_F(PageCache, CachedBlocksAreVolatileAndMayBeEmptied) {
  size_t size = 0;
  uintptr_t a = take(page, &size);
  std::memset(reinterpret_cast<void *>(a), 0x11, size);
  EXPECT_TRUE(fe_vm_set_volatile(a, size, true));
  EXPECT_TRUE(fe_vm_set_volatile(a, size, false));  // nothing lost
  EXPECT_TRUE(fe_vm_set_volatile(a, size, true));
  sys::page_empty_volatile();
  EXPECT_FALSE(fe_vm_set_volatile(a, size, false));  // the loss is reported
  EXPECT_EQ(*reinterpret_cast<unsigned char *>(a), 0);
  // Addresses the system does not know: false for volatile, true for non-volatile.
  int local = 0;
  EXPECT_FALSE(fe_vm_set_volatile(reinterpret_cast<uintptr_t>(&local), 4, true));
  EXPECT_TRUE(fe_vm_set_volatile(reinterpret_cast<uintptr_t>(&local), 4, false));
  fe_vm_free(a, size);
  fe_vm_entry entries[4];
  uint32_t index;
  fe_vm_cache_state(entries, &index);
  sys::PurgeableState state;
  ASSERT_TRUE(sys::page_set_purgeable_state(reinterpret_cast<void *>(a), sys::PurgeableState::Volatile, &state));
  EXPECT_EQ(state, sys::PurgeableState::Volatile);
}

}  // namespace
