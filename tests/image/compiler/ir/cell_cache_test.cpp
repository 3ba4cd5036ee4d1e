#include "image/compiler/ir/cell_cache.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "toolkit/allocator.h"
#include "toolkit/allocator_internal.h"

namespace {

constexpr int kInsnClass = 5;  // 48-byte cells

// Objects of class n the slabs hold in use, over every page of the class.
unsigned slab_objects_in_use(int n) {
  x_mem::Allocator *a = x_mem::default_allocator();
  unsigned total = 0;
  a->depots[n].slab_lock.lock();
  for (x_mem::Link *l = a->depots[n].slabs.next; l != &a->depots[n].slabs; l = l->next)
    total += reinterpret_cast<x_mem::Slab *>(l)->in_use;
  a->depots[n].slab_lock.unlock();
  return total;
}

// Objects of class n in use that no depot magazine holds.
unsigned objects_outside_the_depot(int n) {
  x_mem::Allocator *a = x_mem::default_allocator();
  a->depots[n].lock.lock();
  unsigned in_depot = 0;
  for (x_mem::Link *l = a->depots[n].full.next; l != &a->depots[n].full; l = l->next)
    in_depot += reinterpret_cast<x_mem::Magazine *>(l)->count;
  a->depots[n].lock.unlock();
  return slab_objects_in_use(n) - in_depot;
}

}  // namespace

TEST(CompilerCellCache, FreedCellsComeBackZeroedOnTheSameThread) {
  std::thread([] {
    std::vector<void *> cells;
    for (int i = 0; i < 100; i++) {
      void *c = sl_cell_alloc0(kInsnClass);
      ASSERT_NE(c, nullptr);
      memset(c, 0xab, x_mem_class_size(kInsnClass));
      cells.push_back(c);
    }
    for (void *c : cells) sl_cell_free(kInsnClass, c);
    const std::set<void *> freed(cells.begin(), cells.end());
    for (int i = 0; i < 100; i++) {
      unsigned char *c = static_cast<unsigned char *>(sl_cell_alloc0(kInsnClass));
      EXPECT_TRUE(freed.count(c)) << i;
      for (size_t b = 0; b < x_mem_class_size(kInsnClass); b++) ASSERT_EQ(c[b], 0) << i << " byte " << b;
      sl_cell_free(kInsnClass, c);
    }
  }).join();
}

// Beyond the limit cells go back to the allocator at once, and a thread that
// exits returns the cells it kept: the slabs end as they began.
TEST(CompilerCellCache, KeepsAtMostTheLimitAndReturnsAllAtThreadExit) {
  const int n = kInsnClass;
  const unsigned at_start = objects_outside_the_depot(n);
  std::thread([n] {
    const unsigned before = slab_objects_in_use(n);
    std::vector<void *> cells;
    for (uint32_t i = 0; i < kCellCacheLimit + 500; i++) cells.push_back(sl_cell_alloc0(n));
    for (void *c : cells) sl_cell_free(n, c);
    // Kept cells stay allocated; the 500 beyond the limit went to this
    // thread's magazines and the depot.
    EXPECT_GE(slab_objects_in_use(n), before + kCellCacheLimit);
    std::vector<void *> again;
    for (uint32_t i = 0; i < kCellCacheLimit; i++) again.push_back(sl_cell_alloc0(n));
    const std::set<void *> first(cells.begin(), cells.end());
    for (void *c : again) EXPECT_TRUE(first.count(c));
    for (void *c : again) sl_cell_free(n, c);
  }).join();
  // The thread's kept cells and magazines went back at its exit: what the
  // slabs hold beyond the depot's magazines is what they held before.
  EXPECT_EQ(objects_outside_the_depot(n), at_start);
}

// Classes the compiler does not use pass straight through.
TEST(CompilerCellCache, OtherClassesGoToTheAllocator) {
  void *c = sl_cell_alloc0(12);
  ASSERT_NE(c, nullptr);
  sl_cell_free(12, c);
  sl_cell_free(kInsnClass, nullptr);
}
