#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "toolkit/allocator.h"
#include "toolkit/allocator_internal.h"
#include "tests/toolkit/fresh_process.h"
#include "tests/toolkit/kept_magazines.h"

using namespace x_mem;

namespace {

// Runs body on a thread of its own, so that it starts with an empty cache.
template <typename F>
void on_fresh_thread(F body) {
  std::thread t(body);
  t.join();
}

ThreadCache *own_cache() { return current_thread_cache(); }

// The layouts these checks expect hold for a class that no block of the
// process has come from yet (empty depot, no partial page), which other
// tests of this program may have changed: they run in_fresh_process.

}  // namespace

TEST(Allocator, SizeClasses) {
  EXPECT_EQ(x_mem_class_of_size(1), 0);
  EXPECT_EQ(x_mem_class_of_size(8), 0);
  EXPECT_EQ(x_mem_class_of_size(9), 1);
  EXPECT_EQ(x_mem_class_of_size(200), 24);
  EXPECT_EQ(x_mem_class_size(24), 200u);
  void *block = x_mem_alloc_size(200);
  EXPECT_EQ(slab_of(block)->magic, kSlabMagic | 24u);
  x_mem_dealloc_size(200, block);
}

TEST(Allocator, StampParametersOfNanosecondClock) {
  StampParameters p = stamp_parameters(1, 1);
  EXPECT_EQ(p.shift, 19u);
  EXPECT_EQ(p.idle_limit, 1907);
  // A clock of one tick per millisecond: t = 1, no shift.
  p = stamp_parameters(1000000, 1);
  EXPECT_EQ(p.shift, 0u);
  EXPECT_EQ(p.idle_limit, 1000);
}

TEST(Allocator, FreshPageLayoutAndStrides) {
  in_fresh_process([] {
    on_fresh_thread([] {
      char *first = static_cast<char *>(x_mem_alloc_bucket(0));
      Slab *slab = slab_of(first);
      EXPECT_EQ(first, reinterpret_cast<char *>(slab) + 4096 - 8);
      EXPECT_EQ(slab->magic, kSlabMagic | 0u);
      EXPECT_EQ(slab->capacity, 4064 / 8);
      std::vector<void *> blocks{first};
      for (int i = 1; i < 8; ++i) {
        char *b = static_cast<char *>(x_mem_alloc_bucket(0));
        EXPECT_EQ(b, first - 64 * i);
        blocks.push_back(b);
      }
      EXPECT_EQ(slab->in_use, 8);
      // Stride 0 (objects 0, 8, ... 504: 64 of them) comes first, then
      // stride 1 starts with the second object from the top.
      for (int i = 8; i < 64; ++i) {
        char *b = static_cast<char *>(x_mem_alloc_bucket(0));
        EXPECT_EQ(b, first - 64 * i);
        blocks.push_back(b);
      }
      char *next = static_cast<char *>(x_mem_alloc_bucket(0));
      EXPECT_EQ(next, first - 8);
      blocks.push_back(next);
      for (void *b : blocks) x_mem_dealloc_bucket(0, b);
    });
  });
}

TEST(Allocator, EveryClassHasAtLeastTwentyObjectsPerPage) {
  for (int n = 0; n < kXMemClassCount; ++n) EXPECT_GE(4064 / x_mem_class_size(n), 20u) << n;
}

TEST(Allocator, ColdDepotServesFromSlabsAndFreesFillMagazines) {
  in_fresh_process([] {
    on_fresh_thread([] {
      const int n = 10;
      std::vector<void *> blocks;
      for (int i = 0; i < 5; ++i) blocks.push_back(x_mem_alloc_bucket(n));
      ThreadCache *cache = own_cache();
      ASSERT_NE(cache, nullptr);
      Allocator *a = default_allocator();
      EXPECT_EQ(cache->magazines[n].loaded, &a->empty_magazine);
      EXPECT_EQ(cache->magazines[n].previous, &a->empty_magazine);
      for (void *b : blocks) x_mem_dealloc_bucket(n, b);
      EXPECT_NE(cache->magazines[n].loaded, &a->empty_magazine);
      EXPECT_EQ(cache->magazines[n].loaded->count, 5);
      EXPECT_EQ(cache->magazines[n].loaded->capacity, 16);
    });
  });
}

TEST(Allocator, TwoEmptiedMagazinesAreRefilledFromTheSlabsAtOnce) {
  // A thread that has emptied both its magazines of the class, the depot
  // having none, fills its loaded magazine from the slabs in one go, in the
  // order the page hands objects out (stride 0 of a fresh page of 8-byte
  // objects: every eighth object from the top). With one magazine only,
  // it takes single objects.
  in_fresh_process([] {
    on_fresh_thread([] {
      const int n = 0;
      Allocator *a = default_allocator();
      std::vector<void *> first;
      for (int i = 0; i < 16; ++i) first.push_back(x_mem_alloc_bucket(n));
      char *top = reinterpret_cast<char *>(slab_of(first[0])) + 4096;
      for (void *b : first) x_mem_dealloc_bucket(n, b);
      for (int i = 0; i < 16; ++i) first[size_t(i)] = x_mem_alloc_bucket(n);
      ThreadCache *cache = own_cache();
      ASSERT_EQ(cache->magazines[n].previous, &a->empty_magazine);
      first.push_back(x_mem_alloc_bucket(n));  // one magazine: a single object
      EXPECT_EQ(first.back(), top - 8 * (8 * 16 + 1));
      EXPECT_EQ(cache->magazines[n].loaded->count, 0u);
      for (int i = 0; i < 15; ++i) first.push_back(x_mem_alloc_bucket(n));
      for (void *b : first) x_mem_dealloc_bucket(n, b);
      for (int i = 0; i < 32; ++i) first[size_t(i)] = x_mem_alloc_bucket(n);
      Magazine *loaded = cache->magazines[n].loaded;
      ASSERT_NE(loaded, &a->empty_magazine);
      ASSERT_NE(cache->magazines[n].previous, &a->empty_magazine);
      ASSERT_EQ(loaded->count, 0u);
      ASSERT_EQ(cache->magazines[n].previous->count, 0u);
      std::vector<void *> next;
      next.push_back(x_mem_alloc_bucket(n));
      EXPECT_EQ(cache->magazines[n].loaded, loaded);
      EXPECT_EQ(loaded->count, 15u);
      for (int i = 1; i < 16; ++i) next.push_back(x_mem_alloc_bucket(n));
      EXPECT_EQ(loaded->count, 0u);
      for (int i = 0; i < 16; ++i) EXPECT_EQ(next[size_t(i)], top - 8 * (8 * (32 + i) + 1)) << i;
      EXPECT_EQ(slab_of(first[0])->in_use, 48);
      for (void *b : first) x_mem_dealloc_bucket(n, b);
      for (void *b : next) x_mem_dealloc_bucket(n, b);
    });
  });
}

TEST(Allocator, SeventeenFreesStartASecondMagazine) {
  in_fresh_process([] {
    on_fresh_thread([] {
      const int n = 11;
      std::vector<void *> blocks;
      for (int i = 0; i < 17; ++i) blocks.push_back(x_mem_alloc_bucket(n));
      for (void *b : blocks) x_mem_dealloc_bucket(n, b);
      ThreadCache *cache = own_cache();
      EXPECT_EQ(cache->magazines[n].loaded->count, 1);
      EXPECT_EQ(cache->magazines[n].previous->count, 16);
      // Allocating takes from the loaded magazine, then swaps to the previous.
      void *a = x_mem_alloc_bucket(n);
      void *b = x_mem_alloc_bucket(n);
      EXPECT_EQ(cache->magazines[n].loaded->count, 15);
      x_mem_dealloc_bucket(n, a);
      x_mem_dealloc_bucket(n, b);
    });
  });
}

TEST(Allocator, PageIsUnmappedWithItsLastObject) {
  in_fresh_process([] {
    const int n = 20;
    Allocator *a = default_allocator();
    on_fresh_thread([] {
      std::vector<void *> blocks;
      for (int i = 0; i < 10; ++i) blocks.push_back(x_mem_alloc_bucket(n));
      for (void *b : blocks) x_mem_dealloc_bucket(n, b);
    });
    // The exiting thread returned its magazines' objects to the slabs.
    EXPECT_TRUE(a->depots[n].slabs.next == &a->depots[n].slabs);
  });
}

TEST(Allocator, FullPageThatGetsAnObjectBackServesNext) {
  in_fresh_process([] {
    const int n = 21;
    const unsigned capacity = 4064 / x_mem_class_size(n);
    Allocator *a = default_allocator();
    std::vector<void *> blocks;
    on_fresh_thread([&] {
      for (unsigned i = 0; i < capacity + 1; ++i) blocks.push_back(x_mem_alloc_bucket(n));
    });
    Slab *full = slab_of(blocks[0]);
    Slab *partial = slab_of(blocks[capacity]);
    ASSERT_NE(full, partial);
    EXPECT_EQ(full->in_use, capacity);
    EXPECT_EQ(a->depots[n].slabs.next, &full->link);   // full pages at the head
    EXPECT_EQ(a->depots[n].slabs.prev, &partial->link);
    // A thread returns one object of the full page and exits: the object
    // goes back to its slab, which moves to the tail.
    void *back = blocks[0];
    on_fresh_thread([&] { x_mem_dealloc_bucket(n, back); });
    EXPECT_EQ(a->depots[n].slabs.prev, &full->link);
    on_fresh_thread([&] {
      void *again = x_mem_alloc_bucket(n);
      EXPECT_EQ(again, back);
      x_mem_dealloc_bucket(n, again);
    });
    on_fresh_thread([&] {
      for (unsigned i = 1; i < blocks.size(); ++i) x_mem_dealloc_bucket(n, blocks[i]);
    });
    EXPECT_TRUE(a->depots[n].slabs.next == &a->depots[n].slabs);
  });
}

TEST(Allocator, ThreadExitReturnsCachesAndBoundsTheDepot) {
  const int n = 12;
  Allocator *a = default_allocator();
  on_fresh_thread([] {
    std::vector<void *> blocks;
    for (int i = 0; i < 2000; ++i) blocks.push_back(x_mem_alloc_bucket(n));
    for (void *b : blocks) x_mem_dealloc_bucket(n, b);
  });
  EXPECT_LE(a->depots[n].full_count, kDepotListLimit);
  EXPECT_LE(a->depots[n].empty_count, kDepotListLimit);
  // No thread cache of an exited thread stays in the list.
  a->threads_lock.lock();
  int caches = 0;
  for (Link *l = a->threads.next; l != &a->threads; l = l->next) ++caches;
  a->threads_lock.unlock();
  EXPECT_LE(caches, 1);  // at most the main thread's
}

TEST(Allocator, DepotHandsMagazinesBetweenThreads) {
  // A full magazine whose blocks belong to a live thread goes to that
  // thread instead of the depot, so the counts below hold for a class whose
  // depot holds no magazine of another thread's blocks: a fresh process.
  in_fresh_process([] {
    const int n = 13;
    std::vector<void *> blocks;
    on_fresh_thread([&] {
      for (int i = 0; i < 64; ++i) blocks.push_back(x_mem_alloc_bucket(n));
    });
    // A second thread, whose pair and kept list are full of its own
    // blocks, frees them all: its own two full magazines leave first, then
    // the two beyond its pair of the exited owner's blocks, and all four
    // reach the depot...
    std::atomic<bool> freed{false};
    std::atomic<bool> done{false};
    std::thread freer([&] {
      fill_kept_magazines(n);
      for (void *b : blocks) x_mem_dealloc_bucket(n, b);
      freed = true;
      while (!done) std::this_thread::yield();
    });
    while (!freed) std::this_thread::yield();
    Allocator *a = default_allocator();
    EXPECT_EQ(a->depots[n].full_count, 4u);
    // ...and a third thread's allocations take them from there.
    on_fresh_thread([&] {
      void *b = x_mem_alloc_bucket(n);
      EXPECT_EQ(a->depots[n].full_count, 3u);
      x_mem_dealloc_bucket(n, b);
    });
    done = true;
    freer.join();
  });
}

TEST(Allocator, ZeroFilledAndSizeForms) {
  for (size_t size : {1u, 7u, 8u, 100u, 200u, 201u, 5000u}) {
    unsigned char *b = static_cast<unsigned char *>(x_mem_alloc0_size(size));
    for (size_t i = 0; i < size; ++i) ASSERT_EQ(b[i], 0) << size;
    memset(b, 0xab, size);
    x_mem_dealloc_size(size, b);
    b = static_cast<unsigned char *>(x_mem_alloc0_size(size));
    for (size_t i = 0; i < size; ++i) ASSERT_EQ(b[i], 0) << size;
    x_mem_dealloc_size(size, b);
  }
  x_mem_dealloc_size(16, nullptr);
  x_mem_dealloc_bucket(3, nullptr);
}

TEST(Allocator, MallocRecordsItsSize) {
  size_t *b = static_cast<size_t *>(x_malloc(10));
  EXPECT_EQ(b[-1], 18u);
  x_free(b);
  b = static_cast<size_t *>(x_calloc(4, 50));
  EXPECT_EQ(b[-1], 208u);
  for (int i = 0; i < 25; ++i) EXPECT_EQ(b[i], 0u);
  x_free(b);
  EXPECT_EQ(x_calloc(SIZE_MAX / 2, 4), nullptr);
  EXPECT_EQ(x_malloc(SIZE_MAX - 4), nullptr);
  x_free(nullptr);
}

TEST(Allocator, DeallocChainFollowsTheLinkOffset) {
  struct Record {
    uint64_t a;
    Record *next;
    uint64_t b;
  };
  Record *head = nullptr;
  for (int i = 0; i < 40; ++i) {
    Record *r = static_cast<Record *>(x_mem_alloc_size(sizeof(Record)));
    r->next = head;
    head = r;
  }
  x_mem_dealloc_chain(sizeof(Record), head, offsetof(Record, next));
  // On a thread of its own: every block of a short chain lands in the
  // thread's magazines, and the next allocations hand back exactly those.
  on_fresh_thread([] {
    const int n = x_mem_class_of_size(sizeof(Record));
    std::vector<void *> chained;
    Record *first = nullptr;
    for (int i = 0; i < 10; ++i) {
      Record *r = static_cast<Record *>(x_mem_alloc_size(sizeof(Record)));
      r->a = r->b = ~uint64_t(0);  // a walk through another offset would stray
      r->next = first;
      first = r;
      chained.push_back(r);
    }
    ThreadCache *cache = own_cache();
    ASSERT_NE(cache, nullptr);
    auto cached = [&] { return cache->magazines[n].loaded->count + cache->magazines[n].previous->count; };
    const int before = cached();
    x_mem_dealloc_chain(sizeof(Record), first, offsetof(Record, next));
    EXPECT_EQ(cached(), before + 10);
    std::vector<void *> again;
    for (int i = 0; i < 10; ++i) again.push_back(x_mem_alloc_size(sizeof(Record)));
    std::sort(chained.begin(), chained.end());
    std::vector<void *> sorted = again;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, chained);
    for (void *b : again) x_mem_dealloc_size(sizeof(Record), b);
  });
  // Large blocks go back to the system one by one.
  Record *big = nullptr;
  for (int i = 0; i < 3; ++i) {
    Record *r = static_cast<Record *>(x_mem_alloc_size(300));
    r->next = big;
    big = r;
  }
  x_mem_dealloc_chain(300, big, offsetof(Record, next));
}

TEST(Allocator, FreesOnOtherThreadsUnderLoad) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 20000;
  std::vector<std::vector<void *>> handoff(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &handoff] {
      std::vector<void *> mine;
      for (int i = 0; i < kRounds; ++i) {
        size_t size = 8 + (i * 7 + t * 13) % 193;
        unsigned char *b = static_cast<unsigned char *>(x_mem_alloc_size(size));
        memset(b, t, size);
        mine.push_back(b);
        if (mine.size() > 64) {
          unsigned char *old = static_cast<unsigned char *>(mine.front());
          mine.erase(mine.begin());
          x_mem_dealloc_size(8 + ((i - 64) * 7 + t * 13) % 193, old);
        }
      }
      handoff[t] = std::move(mine);
    });
  }
  for (auto &th : threads) th.join();
  threads.clear();
  // Every thread frees another thread's leftovers.
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &handoff] {
      std::vector<void *> &theirs = handoff[(t + 1) % kThreads];
      const int owner = (t + 1) % kThreads;
      for (size_t k = 0; k < theirs.size(); ++k) {
        const int i = kRounds - int(theirs.size()) + int(k);
        const size_t size = 8 + (i * 7 + owner * 13) % 193;
        EXPECT_EQ(static_cast<unsigned char *>(theirs[k])[size - 1], owner);
        x_mem_dealloc_size(size, theirs[k]);
      }
    });
  }
  for (auto &th : threads) th.join();
}

// A thread's magazines idle for more than the limit (one second) are freed
// by its next exchange of a full magazine, whatever the class; magazines in
// use are kept.
TEST(Allocator, IdleMagazinesAreTrimmedByTheNextExchange) {
  const int idle_class = 22, busy_class = 23;
  on_fresh_thread([&] {
    Allocator *a = default_allocator();
    ThreadCache *cache = nullptr;
    std::vector<void *> blocks;
    for (int i = 0; i < 17; ++i) blocks.push_back(x_mem_alloc_bucket(idle_class));
    for (void *b : blocks) x_mem_dealloc_bucket(idle_class, b);
    cache = own_cache();
    ASSERT_NE(cache->magazines[idle_class].previous, &a->empty_magazine);
    // Exchanges now, within the limit, keep them.
    blocks.clear();
    for (int i = 0; i < 40; ++i) blocks.push_back(x_mem_alloc_bucket(busy_class));
    for (void *b : blocks) x_mem_dealloc_bucket(busy_class, b);
    EXPECT_NE(cache->magazines[idle_class].loaded, &a->empty_magazine);
    EXPECT_NE(cache->magazines[idle_class].previous, &a->empty_magazine);
    std::this_thread::sleep_for(std::chrono::milliseconds(1300));
    // The clock is read on every tenth stamp request: enough exchanges to
    // reach the next read.
    for (int round = 0; round < 12; ++round) {
      blocks.clear();
      for (int i = 0; i < 40; ++i) blocks.push_back(x_mem_alloc_bucket(busy_class));
      for (void *b : blocks) x_mem_dealloc_bucket(busy_class, b);
    }
    EXPECT_EQ(cache->magazines[idle_class].loaded, &a->empty_magazine);
    EXPECT_EQ(cache->magazines[idle_class].previous, &a->empty_magazine);
    EXPECT_NE(cache->magazines[busy_class].loaded, &a->empty_magazine);
    // The inline paths follow: a freed magazine's objects went back to their
    // slab, and allocating through a stale view of it would hand them out
    // twice.
    blocks.clear();
    for (int i = 0; i < 40; ++i) blocks.push_back(x_mem_alloc_size(x_mem_class_size(idle_class)));
    std::vector<void *> sorted = blocks;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
    for (void *b : blocks) EXPECT_EQ(slab_of(b)->magic, kSlabMagic | uint32_t(idle_class));
    x_mem_dealloc_size(x_mem_class_size(idle_class), blocks.back());
    const Magazine *loaded = cache->magazines[idle_class].loaded;
    ASSERT_GE(loaded->count, 1u);
    EXPECT_EQ(loaded->objects[loaded->count - 1], blocks.back());
    blocks.pop_back();
    for (void *b : blocks) x_mem_dealloc_bucket(idle_class, b);
  });
}
