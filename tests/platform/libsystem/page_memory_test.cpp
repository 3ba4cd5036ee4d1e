/*
 * Checks page-granular allocation, purgeable blocks and page copies. A purgeable block moves
 * between non-volatile and volatile; emptying volatile memory discards its contents, and the next
 * state change tells the owner through the previous state. The tests call the emptying function
 * directly to stand for memory pressure, so the order of state changes and emptying decides each
 * expected value.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/libsystem/page_memory.h"

namespace {

using sys::PurgeableState;

TEST(PageMemory, AllocateRoundsToPages) {
  const size_t page = sys::page_size();
  EXPECT_EQ(sys::page_round(0), 0u);
  EXPECT_EQ(sys::page_round(1), page);
  EXPECT_EQ(sys::page_round(page + 1), 2 * page);
  // Rounding this up would overflow, so the result is 0, the same as for an empty size.
  EXPECT_EQ(sys::page_round(SIZE_MAX), 0u);
  EXPECT_EQ(sys::page_allocate(0, true), nullptr);
  auto *p = static_cast<unsigned char *>(sys::page_allocate(100, true));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % page, 0u);
  // The whole page is zeroed, not just the 100 bytes asked for.
  for (size_t i = 0; i < page; i++) ASSERT_EQ(p[i], 0);
  // Only the block's start address releases it, and a second release is refused.
  EXPECT_FALSE(sys::page_deallocate(p + 1));
  EXPECT_TRUE(sys::page_deallocate(p));
  EXPECT_FALSE(sys::page_deallocate(p));
}

TEST(PageMemory, EmptiedVolatileBlockReportsItsLoss) {
  const size_t page = sys::page_size();
  auto *p = static_cast<unsigned char *>(sys::page_allocate(3 * page, true));
  ASSERT_NE(p, nullptr);
  std::memset(p, 0x5A, 3 * page);
  PurgeableState previous;
  // Volatile without pressure: the contents stay.
  ASSERT_TRUE(sys::page_set_purgeable_state(p, PurgeableState::Volatile, &previous));
  EXPECT_EQ(previous, PurgeableState::NonVolatile);
  // An address inside the block changes the state of the whole block, as the previous state shows.
  ASSERT_TRUE(sys::page_set_purgeable_state(p + page, PurgeableState::NonVolatile, &previous));
  EXPECT_EQ(previous, PurgeableState::Volatile);
  EXPECT_EQ(p[2 * page], 0x5A);

  // Volatile under pressure: emptied, and the loss is reported once.
  ASSERT_TRUE(sys::page_set_purgeable_state(p, PurgeableState::Volatile, &previous));
  // At least, not exactly, this block's bytes: the call takes no address and so is not limited to
  // this block.
  EXPECT_GE(sys::page_empty_volatile(), 3 * page);
  // Asking for volatile again does not clear the loss. Only the move to non-volatile does, after
  // reporting Empty one last time; the contents then read as zeros.
  ASSERT_TRUE(sys::page_set_purgeable_state(p, PurgeableState::Volatile, &previous));
  EXPECT_EQ(previous, PurgeableState::Empty);  // stays empty
  ASSERT_TRUE(sys::page_set_purgeable_state(p, PurgeableState::NonVolatile, &previous));
  EXPECT_EQ(previous, PurgeableState::Empty);
  EXPECT_EQ(p[0], 0);
  EXPECT_EQ(p[3 * page - 1], 0);
  ASSERT_TRUE(sys::page_set_purgeable_state(p, PurgeableState::NonVolatile, &previous));
  EXPECT_EQ(previous, PurgeableState::NonVolatile);

  // Non-volatile blocks survive pressure.
  p[0] = 7;
  sys::page_empty_volatile();
  EXPECT_EQ(p[0], 7);
  EXPECT_TRUE(sys::page_deallocate(p));
}

TEST(PageMemory, StatesNeedPurgeableBlocks) {
  PurgeableState previous;
  void *plain = sys::page_allocate(10, false);
  EXPECT_FALSE(sys::page_set_purgeable_state(plain, PurgeableState::Volatile, &previous));
  int local = 0;
  EXPECT_FALSE(sys::page_set_purgeable_state(&local, PurgeableState::Volatile, &previous));
  void *p = sys::page_allocate(10, true);
  // Empty is a state that is reported, not one a caller may set.
  EXPECT_FALSE(sys::page_set_purgeable_state(p, PurgeableState::Empty, &previous));
  sys::page_deallocate(p);
  sys::page_deallocate(plain);
}

TEST(PageMemory, CopyNeedsPageBoundaries) {
  const size_t page = sys::page_size();
  auto *a = static_cast<unsigned char *>(sys::page_allocate(2 * page, false));
  auto *b = static_cast<unsigned char *>(sys::page_allocate(2 * page, false));
  std::memset(a, 3, 2 * page);
  // A source off a page boundary is refused before anything is written.
  EXPECT_FALSE(sys::page_copy(a + 1, b, page));
  EXPECT_EQ(b[0], 0);
  // The length need not be whole pages: exactly page + 10 bytes arrive, so offset page + 9 holds 3
  // and the next byte is still 0.
  EXPECT_TRUE(sys::page_copy(a, b, page + 10));
  EXPECT_EQ(b[page + 9], 3);
  EXPECT_EQ(b[page + 10], 0);
  sys::page_deallocate(a);
  sys::page_deallocate(b);
}

}  // namespace
