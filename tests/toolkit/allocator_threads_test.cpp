// The allocator under threads that allocate and free at the same time, with
// blocks freed on other threads than their own: no block is handed out
// twice, the zone's enumeration sees every live block, and exiting threads
// give their magazines back.

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "helvin/HelvinZone.h"
#include "toolkit/allocation_zone.h"
#include "toolkit/allocator.h"
#include "toolkit/allocator_internal.h"
#include "toolkit/allocator_remote.h"
#include "tests/toolkit/fresh_process.h"

using namespace x_mem;

namespace {

constexpr int kThreads = 8;

// Blocks travel between threads through one mailbox per thread.
struct Mailbox {
  std::mutex mutex;
  std::vector<void *> blocks;
};

size_t size_of_step(int thread, int step) { return size_t(8 + (step * 37 + thread * 11) % 193); }

// A block carries its size and a tag of the thread and step that made it;
// a block handed out twice would have its tag overwritten.
struct Tag {
  uint32_t size;
  uint32_t owner;
};

void *make_block(int thread, int step) {
  const size_t size = size_of_step(thread, step);
  unsigned char *b = static_cast<unsigned char *>(x_mem_alloc_size(size));
  memset(b, thread + 1, size);
  {
    const Tag tag{uint32_t(size), uint32_t(thread)};
    memcpy(b, &tag, sizeof tag);
  }
  return b;
}

// Checks and frees a block that make_block made for the given size; false
// when its contents were overwritten.
bool check_and_free(void *block, size_t size, int thread) {
  const unsigned char *b = static_cast<const unsigned char *>(block);
  // The tag fills the first 8 bytes; the last byte of a longer block keeps
  // the fill.
  bool ok = size == sizeof(Tag) || b[size - 1] == thread + 1;
  {
    Tag tag;
    memcpy(&tag, b, sizeof tag);
    ok = ok && tag.size == size && tag.owner == uint32_t(thread);
  }
  x_mem_dealloc_size(size, block);
  return ok;
}

struct Record {
  void *block;
  size_t size;
  int owner;
};

}  // namespace

TEST(AllocatorThreads, ConcurrentFreesOnOtherThreadsHandOutNoBlockTwice) {
  constexpr int kSteps = 30000;
  std::vector<Mailbox> boxes(kThreads);
  std::vector<std::vector<Record>> mail(kThreads);
  std::atomic<int> bad{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::vector<Record> mine;
      std::vector<Record> outgoing;
      for (int i = 0; i < kSteps; ++i) {
        mine.push_back({make_block(t, i), size_of_step(t, i), t});
        if (mine.size() > 48) {
          // Every other block is freed here, the rest on the next thread.
          Record r = mine.front();
          mine.erase(mine.begin());
          if (i % 2) {
            if (!check_and_free(r.block, r.size, r.owner)) bad++;
          } else {
            outgoing.push_back(r);
          }
        }
        if (outgoing.size() == 32) {
          Mailbox &box = boxes[(t + 1) % kThreads];
          std::lock_guard<std::mutex> guard(box.mutex);
          for (const Record &r : outgoing) box.blocks.push_back(new Record(r));
          outgoing.clear();
        }
        if (i % 64 == 0) {
          std::vector<void *> incoming;
          {
            std::lock_guard<std::mutex> guard(boxes[t].mutex);
            incoming.swap(boxes[t].blocks);
          }
          for (void *p : incoming) {
            Record *r = static_cast<Record *>(p);
            if (!check_and_free(r->block, r->size, r->owner)) bad++;
            delete r;
          }
        }
      }
      for (const Record &r : mine) outgoing.push_back(r);
      mail[t] = std::move(outgoing);
    });
  }
  for (std::thread &th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) {
    for (void *p : boxes[t].blocks) {
      Record *r = static_cast<Record *>(p);
      if (!check_and_free(r->block, r->size, r->owner)) bad++;
      delete r;
    }
    for (const Record &r : mail[t]) {
      if (!check_and_free(r.block, r.size, r.owner)) bad++;
    }
  }
  EXPECT_EQ(bad.load(), 0);
}

namespace {

void record_range(uintptr_t, void *context, unsigned type, HelvinZoneRange *ranges, unsigned count) {
  auto *seen = static_cast<std::map<uintptr_t, std::pair<unsigned, size_t>> *>(context);
  for (unsigned i = 0; i < count; ++i) {
    if (type != kHelvinZoneRangeRegion) (*seen)[ranges[i].address] = {type, ranges[i].size};
  }
}

}  // namespace

TEST(AllocatorThreads, EnumerationSeesEveryLiveBlockOfEveryThread) {
  // Threads allocate and free across threads, then hold their live blocks
  // and wait while the zone is enumerated.
  std::mutex mutex;
  std::condition_variable cv;
  int parked = 0;
  bool release = false;
  std::vector<std::vector<Record>> live(kThreads);
  std::vector<Mailbox> boxes(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::vector<Record> mine;
      for (int i = 0; i < 4000; ++i) {
        mine.push_back({make_block(t, i), size_of_step(t, i), t});
        if (i % 3 == 0) {
          Record r = mine.front();
          mine.erase(mine.begin());
          Mailbox &box = boxes[(t + 1) % kThreads];
          std::lock_guard<std::mutex> guard(box.mutex);
          box.blocks.push_back(new Record(r));
        }
        if (i % 50 == 0) {
          std::vector<void *> incoming;
          {
            std::lock_guard<std::mutex> guard(boxes[t].mutex);
            incoming.swap(boxes[t].blocks);
          }
          for (void *p : incoming) {
            Record *r = static_cast<Record *>(p);
            x_mem_dealloc_size(r->size, r->block);
            delete r;
          }
        }
      }
      live[t] = mine;
      std::unique_lock<std::mutex> lock(mutex);
      parked++;
      cv.notify_all();
      cv.wait(lock, [&] { return release; });
      for (const Record &r : mine) x_mem_dealloc_size(r.size, r.block);
    });
  }
  {
    std::unique_lock<std::mutex> lock(mutex);
    cv.wait(lock, [&] { return parked == kThreads; });
  }
  std::map<uintptr_t, std::pair<unsigned, size_t>> seen;
  HelvinMallocZone *zone = x_zone_named("Helvin");
  ASSERT_NE(zone, nullptr);
  EXPECT_EQ(HelvinZoneIntrospection.enumerator(0, &seen, kHelvinZoneRangeInUse | kHelvinZoneRangeAdmin,
                                               reinterpret_cast<uintptr_t>(zone), nullptr, record_range),
            0);
  size_t checked = 0;
  for (const std::vector<Record> &records : live) {
    for (const Record &r : records) {
      auto it = seen.find(reinterpret_cast<uintptr_t>(r.block));
      ASSERT_NE(it, seen.end());
      EXPECT_EQ(it->second.first, unsigned(kHelvinZoneRangeInUse));
      EXPECT_EQ(it->second.second, x_mem_class_size(x_mem_class_of_size(r.size)));
      checked++;
    }
  }
  EXPECT_GT(checked, size_t(kThreads) * 1000);
  // Blocks waiting in mailboxes are live too.
  for (Mailbox &box : boxes) {
    for (void *p : box.blocks) {
      Record *r = static_cast<Record *>(p);
      auto it = seen.find(reinterpret_cast<uintptr_t>(r->block));
      ASSERT_NE(it, seen.end());
      EXPECT_EQ(it->second.first, unsigned(kHelvinZoneRangeInUse));
    }
  }
  {
    std::lock_guard<std::mutex> lock(mutex);
    release = true;
  }
  cv.notify_all();
  for (std::thread &th : threads) th.join();
  for (Mailbox &box : boxes) {
    for (void *p : box.blocks) {
      Record *r = static_cast<Record *>(p);
      x_mem_dealloc_size(r->size, r->block);
      delete r;
    }
  }
}

namespace {

// Objects of class n that slabs have handed out.
uint64_t slab_objects_in_use(Allocator *a, int n) {
  uint64_t total = 0;
  const Link *slabs = &a->depots[n].slabs;
  for (const Link *l = slabs->next; l != slabs; l = l->next) total += reinterpret_cast<const Slab *>(l)->in_use;
  return total;
}

}  // namespace

TEST(AllocatorThreads, ThreadsExitingTogetherReturnTheirMagazines) {
  // Threads fill their magazines of one class and exit together. Every
  // object a slab handed out is then in a depot magazine or held by this
  // thread (its magazines, what it keeps, what waits on its remote list):
  // none stayed with an exited thread. A fresh process, so that no other
  // live thread holds objects of the class; this thread first leaves one
  // full magazine of its own blocks in the depot, which one of the threads
  // takes, keeps once it is full again (its kept list has room) and hands
  // back to the slabs as it exits.
  in_fresh_process([] {
    const int n = 22;
    Allocator *a = default_allocator();
    {
      // A pair and kKeptFullLimit magazines stay with this thread, the
      // seventh goes to the depot.
      std::vector<void *> own;
      for (int i = 0; i < (3 + kKeptFullLimit) * kMagazineCapacity; ++i) own.push_back(x_mem_alloc_bucket(n));
      for (void *b : own) x_mem_dealloc_bucket(n, b);
    }
    ASSERT_EQ(a->depots[n].full_count, 1u);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&] {
        std::vector<void *> blocks;
        for (int i = 0; i < 40; ++i) blocks.push_back(x_mem_alloc_bucket(n));
        for (void *b : blocks) x_mem_dealloc_bucket(n, b);
        ThreadCache *cache = current_thread_cache();
        EXPECT_GT(cache->magazines[n].previous->count + cache->magazines[n].loaded->count, 0);
        ready++;
        while (ready < kThreads) std::this_thread::yield();
      });
    }
    for (std::thread &th : threads) th.join();
    ThreadCache *own = current_thread_cache();
    ASSERT_NE(own, nullptr);
    ASSERT_NE(own->slot, nullptr);
    uint64_t cached_here = own->magazines[n].loaded->count + own->magazines[n].previous->count;
    for (Magazine *m = own->kept_full[n]; m; m = reinterpret_cast<Magazine *>(m->link.next)) cached_here += m->count;
    uint64_t waiting = 0;
    for (Magazine *m = remote_head(own->slot->full[n]); m; m = reinterpret_cast<Magazine *>(m->link.next)) {
      waiting += m->count;
    }
    EXPECT_EQ(waiting, 0u);
    EXPECT_EQ(a->depots[n].full_count, 0u);
    EXPECT_EQ(slab_objects_in_use(a, n), a->depots[n].full_count * kMagazineCapacity + cached_here + waiting);
    a->threads_lock.lock();
    int caches = 0;
    for (Link *l = a->threads.next; l != &a->threads; l = l->next) ++caches;
    a->threads_lock.unlock();
    EXPECT_EQ(caches, 1);  // this thread's
  });
}
