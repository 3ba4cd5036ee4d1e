// Blocks freed on another thread than the one whose slab pages they come
// from: the freer keeps full magazines of them while its kept list has
// room; beyond that they travel back to the owner's remote list, the
// owner allocates from them, exiting owners hand back what waits for them,
// and the zone's enumeration counts what waits as free.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "helvin/HelvinZone.h"
#include "toolkit/allocation_zone.h"
#include "toolkit/allocator.h"
#include "toolkit/allocator_internal.h"
#include "toolkit/allocator_remote.h"
#include "tests/toolkit/fresh_process.h"
#include "tests/toolkit/kept_magazines.h"

using namespace x_mem;

namespace {

// Magazines and objects waiting on a remote list (its owner not running).
int32_t magazines_waiting(const RemoteList &list) { return remote_count(list); }

uint64_t objects_waiting(const RemoteList &list) {
  uint64_t total = 0;
  for (Magazine *m = remote_head(list); m; m = reinterpret_cast<Magazine *>(m->link.next))
    total += m->count;
  return total;
}

// Objects of class n that slabs have handed out and no depot magazine holds.
uint64_t objects_outside_the_depot(Allocator *a, int n) {
  uint64_t total = 0;
  a->depots[n].lock.lock();
  for (const Link *l = a->depots[n].full.next; l != &a->depots[n].full; l = l->next)
    total -= reinterpret_cast<const Magazine *>(l)->count;
  a->depots[n].slab_lock.lock();
  const Link *slabs = &a->depots[n].slabs;
  for (const Link *l = slabs->next; l != slabs; l = l->next) total += reinterpret_cast<const Slab *>(l)->in_use;
  a->depots[n].slab_lock.unlock();
  a->depots[n].lock.unlock();
  return total;
}

// count blocks of class n from slab pages the calling thread owns. Blocks
// that earlier tests left in the depot come first; they go to *others, for
// the caller to free.
std::vector<void *> alloc_owned(int n, size_t count, std::vector<void *> *others) {
  RemoteSlot *own = current_thread_cache() ? current_thread_cache()->slot : nullptr;
  std::vector<void *> owned;
  while (owned.size() < count) {
    void *b = x_mem_alloc_bucket(n);
    if (!own) own = current_thread_cache()->slot;
    (owner_slot(b) == own ? owned : *others).push_back(b);
  }
  return owned;
}

// Each block carries the thread that tagged it, a round and its index; a
// block handed out twice gets another tag over its first.
struct Tag {
  uint32_t thread;
  uint32_t round;
  uint32_t index;
  uint32_t check;
};

void tag_block(void *block, uint32_t thread, uint32_t round, uint32_t index) {
  const Tag tag{thread, round, index, thread ^ round ^ index ^ 0x5a5a5a5au};
  memcpy(block, &tag, sizeof tag);
}

bool tag_is(const void *block, uint32_t thread, uint32_t round, uint32_t index) {
  Tag tag;
  memcpy(&tag, block, sizeof tag);
  return tag.thread == thread && tag.round == round && tag.index == index &&
         tag.check == (thread ^ round ^ index ^ 0x5a5a5a5au);
}

// A thread that runs steps handed to it one at a time, so that a test can
// interleave what two threads do without races.
class Worker {
 public:
  Worker() : thread_([this] { loop(); }) {}
  ~Worker() {
    run([this] { stop_ = true; });
    thread_.join();
  }
  template <typename F>
  void run(F step) {
    std::unique_lock<std::mutex> lock(mutex_);
    step_ = step;
    cv_.notify_all();
    cv_.wait(lock, [this] { return !step_; });
  }

 private:
  void loop() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop_) {
      cv_.wait(lock, [this] { return bool(step_); });
      step_();
      step_ = nullptr;
      cv_.notify_all();
    }
  }
  std::mutex mutex_;
  std::condition_variable cv_;
  std::function<void()> step_;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace

TEST(AllocatorRemote, FullMagazinesOfAnotherThreadsBlocksGoBackToIt) {
  const int n = 9;  // 80 bytes
  constexpr int kBlocks = 64;
  Worker owner, freer;
  std::vector<void *> blocks, others;
  RemoteSlot *slot = nullptr;
  owner.run([&] {
    blocks = alloc_owned(n, kBlocks, &others);
    for (int i = 0; i < kBlocks; ++i) tag_block(blocks[i], 1, 0, uint32_t(i));
    slot = current_thread_cache()->slot;
  });
  ASSERT_NE(slot, nullptr);
  for (void *b : blocks) EXPECT_EQ(owner_slot(b), slot);
  freer.run([&] {
    fill_kept_magazines(n);
    for (int i = 0; i < kBlocks; ++i) {
      EXPECT_TRUE(tag_is(blocks[i], 1, 0, uint32_t(i)));
      x_mem_dealloc_bucket(n, blocks[i]);
    }
    // Two magazines stay with the freer; the two it exchanged went to the
    // owner, not to the depot.
    ThreadCache *cache = current_thread_cache();
    EXPECT_EQ(cache->magazines[n].loaded->count + cache->magazines[n].previous->count, 32);
  });
  EXPECT_EQ(magazines_waiting(slot->full[n]), 2);
  EXPECT_EQ(objects_waiting(slot->full[n]), 32u);
  // The owner's next allocations come from them.
  const std::set<void *> mine(blocks.begin(), blocks.end());
  owner.run([&] {
    std::vector<void *> again;
    for (int i = 0; i < 32; ++i) {
      again.push_back(x_mem_alloc_bucket(n));
      EXPECT_TRUE(mine.count(again.back())) << i;
    }
    for (void *b : again) x_mem_dealloc_bucket(n, b);
    for (void *b : others) x_mem_dealloc_bucket(n, b);
  });
  EXPECT_EQ(magazines_waiting(slot->full[n]), 0);
}

TEST(AllocatorRemote, AFreerKeepsAnotherThreadsBlocksForItsOwnAllocations) {
  // Blocks that travel on from thread to thread: a thread frees another
  // thread's blocks and allocates again. While its kept list has room the
  // full magazines stay with it, its next allocations are those very
  // blocks, and nothing travels back to the owner.
  const int n = 8;  // 72 bytes
  constexpr int kBlocks = 64;
  Worker owner, freer;
  std::vector<void *> blocks, others;
  RemoteSlot *slot = nullptr;
  owner.run([&] {
    blocks = alloc_owned(n, kBlocks, &others);
    slot = current_thread_cache()->slot;
  });
  ASSERT_NE(slot, nullptr);
  const std::set<void *> owners(blocks.begin(), blocks.end());
  freer.run([&] {
    const uint8_t kept_before = current_thread_cache() ? current_thread_cache()->kept_full_count[n] : 0;
    for (void *b : blocks) x_mem_dealloc_bucket(n, b);
    EXPECT_GT(current_thread_cache()->kept_full_count[n], kept_before);
    std::set<void *> again;
    for (int i = 0; i < kBlocks; ++i) again.insert(x_mem_alloc_bucket(n));
    EXPECT_EQ(again, owners);
    for (void *b : again) x_mem_dealloc_bucket(n, b);
  });
  EXPECT_EQ(magazines_waiting(slot->full[n]), 0);
  owner.run([&] {
    for (void *b : others) x_mem_dealloc_bucket(n, b);
  });
}

TEST(AllocatorRemote, ProducersAndConsumersHandOutNoBlockTwice) {
  // Pairs of threads: producers tag batches and keep every eighth block
  // live to the end; consumers check each tag and free the block. Blocks
  // cycle through the producers' remote lists. A producer waits while its
  // consumer has kKeptBatches batches to free, so that the consumer frees
  // while the producer still allocates (unbounded, a producer could make
  // every batch before its consumer first ran, and never see its lists
  // hold anything).
  constexpr int kPairs = 3;
  constexpr size_t kKeptBatches = 4;
  constexpr int kRounds = 400;
  constexpr int kBatch = 48;
  struct Ring {
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<std::vector<void *>> batches;
    bool done = false;
  };
  std::vector<Ring> rings(kPairs);
  std::atomic<int> bad{0};
  std::atomic<int64_t> waiting_seen{0};
  std::vector<std::thread> threads;
  for (int p = 0; p < kPairs; ++p) {
    threads.emplace_back([&, p] {
      Ring &ring = rings[p];
      std::vector<std::pair<void *, Tag>> kept;
      for (int round = 0; round < kRounds; ++round) {
        std::vector<void *> batch;
        for (int i = 0; i < kBatch; ++i) {
          const size_t size = 16 + size_t((i * 13 + p * 7) % 5) * 8;  // 16 to 48 bytes
          void *b = x_mem_alloc_size(size);
          tag_block(b, uint32_t(p), uint32_t(round), uint32_t(i));
          if (i % 8 == 7) {
            kept.push_back({b, Tag{uint32_t(p), uint32_t(round), uint32_t(i), 0}});
          } else {
            batch.push_back(b);
          }
        }
        if (RemoteSlot *slot = current_thread_cache()->slot) {
          for (const RemoteList &list : slot->full) waiting_seen += remote_count(list);
        }
        std::unique_lock<std::mutex> lock(ring.mutex);
        ring.cv.wait(lock, [&] { return ring.batches.size() < kKeptBatches; });
        ring.batches.push_back(std::move(batch));
        ring.cv.notify_all();
      }
      {
        std::lock_guard<std::mutex> guard(ring.mutex);
        ring.done = true;
        ring.cv.notify_all();
      }
      for (auto &[b, tag] : kept) {
        if (!tag_is(b, tag.thread, tag.round, tag.index)) bad++;
        x_mem_dealloc_size(16 + size_t((tag.index * 13 + tag.thread * 7) % 5) * 8, b);
      }
    });
    threads.emplace_back([&, p] {
      Ring &ring = rings[p];
      for (int round = 0;;) {
        std::vector<std::vector<void *>> taken;
        {
          std::unique_lock<std::mutex> lock(ring.mutex);
          ring.cv.wait(lock, [&] { return !ring.batches.empty() || ring.done; });
          if (ring.batches.empty()) break;
          taken.swap(ring.batches);
          ring.cv.notify_all();
        }
        for (std::vector<void *> &batch : taken) {
          int k = 0;
          for (int i = 0; i < kBatch; ++i) {
            if (i % 8 == 7) continue;
            void *b = batch[size_t(k++)];
            if (!tag_is(b, uint32_t(p), uint32_t(round), uint32_t(i))) bad++;
            x_mem_dealloc_size(16 + size_t((i * 13 + p * 7) % 5) * 8, b);
          }
          round++;
        }
      }
    });
  }
  for (std::thread &t : threads) t.join();
  EXPECT_EQ(bad.load(), 0);
  EXPECT_GT(waiting_seen.load(), 0);
}

TEST(AllocatorRemote, ListWordKeepsItsCountWithinTheLimitUnderRacingPushes) {
  // Six threads push 40 magazines each onto one list, retrying while it is
  // full, while its owner pops: every magazine comes off exactly once and
  // the list never holds more than its limit. A closed list takes nothing
  // and hands back what it held; reopened, it takes magazines again.
  constexpr int kPushers = 6;
  constexpr int kEach = 40;
  struct alignas(64) Record {
    Magazine m;
  };
  std::vector<Record> records(kPushers * kEach);
  RemoteList list{};
  std::atomic<int> most{0};
  std::vector<int> popped(records.size(), 0);
  std::thread owner([&] {
    for (size_t taken = 0; taken < records.size();) {
      most = std::max(most.load(), remote_count(list));
      if (Magazine *m = remote_pop(list)) {
        popped[size_t(reinterpret_cast<Record *>(m) - records.data())]++;
        ++taken;
      }
    }
  });
  std::vector<std::thread> pushers;
  for (int t = 0; t < kPushers; ++t) {
    pushers.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        while (!remote_push(list, &records[size_t(t * kEach + i)].m)) std::this_thread::yield();
      }
    });
  }
  for (std::thread &t : pushers) t.join();
  owner.join();
  for (size_t i = 0; i < records.size(); ++i) EXPECT_EQ(popped[i], 1) << i;
  EXPECT_LE(most.load(), kRemoteListLimit);
  EXPECT_EQ(remote_count(list), 0);
  EXPECT_EQ(remote_pop(list), nullptr);
  // Filled to the limit, it takes no more; a trim's push may go one past.
  for (int i = 0; i < kRemoteListLimit; ++i) ASSERT_TRUE(remote_push(list, &records[size_t(i)].m));
  EXPECT_FALSE(remote_push(list, &records[size_t(kRemoteListLimit)].m));
  EXPECT_TRUE(remote_push(list, &records[size_t(kRemoteListLimit)].m, kRemoteListLimit + 1));
  EXPECT_EQ(remote_count(list), kRemoteListLimit + 1);
  EXPECT_EQ(remote_head(list), &records[size_t(kRemoteListLimit)].m);
  int chained = 0;
  for (Magazine *m = remote_close(list); m; m = reinterpret_cast<Magazine *>(m->link.next)) ++chained;
  EXPECT_EQ(chained, kRemoteListLimit + 1);
  EXPECT_TRUE(remote_closed(list));
  EXPECT_EQ(remote_count(list), 0);
  EXPECT_FALSE(remote_waiting(list));
  EXPECT_FALSE(remote_push(list, &records[0].m));
  EXPECT_EQ(remote_pop(list), nullptr);
  remote_open(list);
  EXPECT_TRUE(remote_push(list, &records[0].m));
  EXPECT_EQ(remote_pop(list), &records[0].m);
}

TEST(AllocatorRemote, FreesOnManyThreadsAllGoBackToTheOwner) {
  // Six threads free 64 of one owner's blocks each at once: each keeps its
  // pair of magazines and sends the two it exchanged to the owner, whose
  // next allocations are exactly the blocks that wait there.
  const int n = 10;  // 88 bytes
  constexpr int kFreers = 6;
  constexpr int kEach = 64;
  Worker owner;
  std::vector<void *> blocks, others;
  RemoteSlot *slot = nullptr;
  owner.run([&] {
    blocks = alloc_owned(n, kFreers * kEach, &others);
    slot = current_thread_cache()->slot;
  });
  ASSERT_NE(slot, nullptr);
  std::atomic<int> ready{0};
  std::atomic<int> kept{0};
  std::vector<std::thread> freers;
  for (int t = 0; t < kFreers; ++t) {
    freers.emplace_back([&, t] {
      fill_kept_magazines(n);
      ready++;
      while (ready < kFreers) std::this_thread::yield();
      for (int i = 0; i < kEach; ++i) x_mem_dealloc_bucket(n, blocks[size_t(t * kEach + i)]);
      ThreadCache *cache = current_thread_cache();
      kept += int(cache->magazines[n].loaded->count + cache->magazines[n].previous->count);
      ready++;
      // Stays until every freer has looked at its own pair.
      while (ready < 2 * kFreers) std::this_thread::yield();
    });
  }
  for (std::thread &t : freers) t.join();
  EXPECT_EQ(kept.load(), kFreers * 32);
  EXPECT_EQ(magazines_waiting(slot->full[n]), 2 * kFreers);
  EXPECT_EQ(objects_waiting(slot->full[n]), uint64_t(2 * kFreers * 16));
  std::set<void *> waiting;
  for (Magazine *m = remote_head(slot->full[n]); m; m = reinterpret_cast<Magazine *>(m->link.next)) {
    for (unsigned i = 0; i < m->count; ++i) waiting.insert(m->objects[i]);
  }
  EXPECT_EQ(waiting.size(), size_t(2 * kFreers * 16));
  owner.run([&] {
    std::set<void *> again;
    for (size_t i = 0; i < waiting.size(); ++i) again.insert(x_mem_alloc_bucket(n));
    EXPECT_EQ(again, waiting);
    EXPECT_EQ(magazines_waiting(slot->full[n]), 0);
    for (void *b : again) x_mem_dealloc_bucket(n, b);
    for (void *b : others) x_mem_dealloc_bucket(n, b);
  });
}

TEST(AllocatorRemote, OwnerExitingWhileOthersFreeItsBlocksLosesNothing) {
  // Freers send full magazines of an owner's blocks to it while it exits:
  // a push either lands before the owner closes its list (and the owner
  // hands the magazine back to the slabs) or finds the list closed (and the
  // magazine goes to the depot). Once every thread is gone, each object
  // the slabs handed out is in a depot magazine: none was lost on the way.
  in_fresh_process([] {
    const int n = 19;  // 160 bytes
    constexpr int kFreers = 4;
    constexpr int kEach = 800;
    Allocator *a = default_allocator();
    std::vector<void *> blocks;
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> freers;
    {
      Worker owner;
      owner.run([&] {
        std::vector<void *> others;
        blocks = alloc_owned(n, kFreers * kEach, &others);
        EXPECT_TRUE(others.empty());
      });
      for (int t = 0; t < kFreers; ++t) {
        freers.emplace_back([&, t] {
          x_mem_dealloc_bucket(n, x_mem_alloc_bucket(n));  // a cache and a slot before the race
          ready++;
          while (!go) std::this_thread::yield();
          for (int i = 0; i < kEach; ++i) x_mem_dealloc_bucket(n, blocks[size_t(t * kEach + i)]);
        });
      }
      while (ready < kFreers) std::this_thread::yield();
      go = true;
    }  // the owner exits while the freers free
    for (std::thread &t : freers) t.join();
    EXPECT_EQ(objects_outside_the_depot(a, n), 0u);
  });
}

TEST(AllocatorRemote, AnOwnerThatKeepsFewEmptiesKeepsThoseOfReceivedMagazines) {
  // The freer sends four full magazines to the owner. The owner empties
  // them one after the other; the two emptied magazines that the last two
  // replace stay with it (it keeps fewer than kKeptEmptyBeforeReturn)
  // instead of going back over the freer's list of empties.
  in_fresh_process([] {
    const int n = 14;  // 120 bytes
    Worker owner, freer;
    std::vector<void *> blocks, others;
    RemoteSlot *slot = nullptr, *freer_slot = nullptr;
    owner.run([&] {
      blocks = alloc_owned(n, 96, &others);
      slot = current_thread_cache()->slot;
    });
    ASSERT_TRUE(others.empty());
    freer.run([&] {
      fill_kept_magazines(n);
      for (void *b : blocks) x_mem_dealloc_bucket(n, b);
      freer_slot = current_thread_cache()->slot;
    });
    ASSERT_NE(slot, nullptr);
    ASSERT_NE(freer_slot, nullptr);
    ASSERT_EQ(magazines_waiting(slot->full[n]), 4);
    owner.run([&] {
      std::vector<void *> again;
      for (int i = 0; i < 64; ++i) again.push_back(x_mem_alloc_bucket(n));
      EXPECT_EQ(magazines_waiting(slot->full[n]), 0);
      EXPECT_EQ(current_thread_cache()->kept_empty_count, 2u);
      for (void *b : again) x_mem_dealloc_bucket(n, b);
    });
    EXPECT_EQ(remote_count(freer_slot->empties), 0);
  });
}

TEST(AllocatorRemote, ExitingOwnerHandsBackWhatWaitsAndItsPages) {
  const int n = 17;  // 144 bytes
  Allocator *a = default_allocator();
  const uint64_t outside_before = objects_outside_the_depot(a, n);
  std::vector<void *> blocks;
  RemoteSlot *slot = nullptr;
  void *survivor = nullptr;
  Worker freer;
  {
    Worker owner;
    owner.run([&] {
      std::vector<void *> others;
      blocks = alloc_owned(n, 80, &others);
      for (void *b : others) x_mem_dealloc_bucket(n, b);
      slot = current_thread_cache()->slot;
    });
    survivor = blocks.back();
    blocks.pop_back();
    freer.run([&] {
      fill_kept_magazines(n);
      for (void *b : blocks) x_mem_dealloc_bucket(n, b);
    });
    ASSERT_NE(slot, nullptr);
    EXPECT_GE(magazines_waiting(slot->full[n]), 2);
    EXPECT_EQ(owner_slot(survivor), slot);
  }  // the owner exits with magazines waiting
  // Its lists are closed and empty and its pages have no owner any more.
  EXPECT_TRUE(remote_closed(slot->full[n]));
  EXPECT_EQ(owner_slot(survivor), nullptr);
  // What waited went back to the slabs: outside the depot, the slabs
  // hand out what they did before, the survivor and the freer's objects.
  uint64_t with_freer = 0;
  freer.run([&] {
    ThreadCache *cache = current_thread_cache();
    with_freer = cache->magazines[n].loaded->count + cache->magazines[n].previous->count;
    for (Magazine *m = cache->kept_full[n]; m; m = reinterpret_cast<Magazine *>(m->link.next)) with_freer += m->count;
  });
  EXPECT_EQ(objects_outside_the_depot(a, n), outside_before + 1 + with_freer);
  freer.run([&] { x_mem_dealloc_bucket(n, survivor); });
  // A new thread may take the slot over: its lists are open again.
  Worker next;
  next.run([&] {
    void *b = x_mem_alloc_bucket(n);
    RemoteSlot *mine = current_thread_cache()->slot;
    ASSERT_NE(mine, nullptr);
    EXPECT_FALSE(remote_closed(mine->full[n]));
    x_mem_dealloc_bucket(n, b);
  });
}

namespace {

void record_range(uintptr_t, void *context, unsigned type, HelvinZoneRange *ranges, unsigned count) {
  auto *seen = static_cast<std::map<uintptr_t, unsigned> *>(context);
  for (unsigned i = 0; i < count; ++i) {
    if (type != kHelvinZoneRangeRegion) (*seen)[ranges[i].address] = type;
  }
}

}  // namespace

TEST(AllocatorRemote, EnumerationCountsWhatWaitsOnRemoteListsAsFree) {
  const int n = 14;  // 120 bytes
  Worker owner, freer;
  std::vector<void *> live, freed, others;
  RemoteSlot *slot = nullptr;
  owner.run([&] {
    const std::vector<void *> blocks = alloc_owned(n, 100, &others);
    for (size_t i = 0; i < blocks.size(); ++i) (i % 2 ? live : freed).push_back(blocks[i]);
    slot = current_thread_cache()->slot;
  });
  freer.run([&] {
    fill_kept_magazines(n);
    for (void *b : freed) x_mem_dealloc_bucket(n, b);
  });
  ASSERT_NE(slot, nullptr);
  ASSERT_GE(magazines_waiting(slot->full[n]), 1);
  std::set<void *> waiting;
  for (Magazine *m = remote_head(slot->full[n]); m; m = reinterpret_cast<Magazine *>(m->link.next)) {
    for (unsigned i = 0; i < m->count; ++i) waiting.insert(m->objects[i]);
  }
  std::map<uintptr_t, unsigned> seen;
  HelvinMallocZone *zone = x_zone_named("Helvin");
  ASSERT_NE(zone, nullptr);
  EXPECT_EQ(HelvinZoneIntrospection.enumerator(0, &seen, kHelvinZoneRangeInUse | kHelvinZoneRangeAdmin,
                                               reinterpret_cast<uintptr_t>(zone), nullptr, record_range),
            0);
  for (void *b : live) {
    auto it = seen.find(reinterpret_cast<uintptr_t>(b));
    ASSERT_NE(it, seen.end());
    EXPECT_EQ(it->second, unsigned(kHelvinZoneRangeInUse));
  }
  for (void *b : freed) {
    auto it = seen.find(reinterpret_cast<uintptr_t>(b));
    ASSERT_NE(it, seen.end());
    EXPECT_EQ(it->second, unsigned(kHelvinZoneRangeAdmin)) << (waiting.count(b) ? "waiting" : "with the freer");
  }
  // The waiting magazines' records are administrative too.
  for (Magazine *m = remote_head(slot->full[n]); m; m = reinterpret_cast<Magazine *>(m->link.next)) {
    auto it = seen.find(reinterpret_cast<uintptr_t>(m));
    ASSERT_NE(it, seen.end());
    EXPECT_EQ(it->second, unsigned(kHelvinZoneRangeAdmin));
  }
  owner.run([&] {
    for (void *b : live) x_mem_dealloc_bucket(n, b);
    for (void *b : others) x_mem_dealloc_bucket(n, b);
  });
}

// What a thread keeps beyond its magazine pairs and what waits on its remote
// lists are trimmed like its magazines: idle over the limit (one second),
// they are freed by its next exchange of a full magazine.
TEST(AllocatorRemote, KeptAndWaitingMagazinesAreTrimmedWhenIdle) {
  const int kept_class = 11, waiting_class = 12, busy_class = 16;
  Worker owner, freer;
  std::vector<void *> sent, others_waiting, others_kept;
  RemoteSlot *slot = nullptr;
  owner.run([&] {
    sent = alloc_owned(waiting_class, 64, &others_waiting);
    for (void *b : alloc_owned(kept_class, 80, &others_kept)) x_mem_dealloc_bucket(kept_class, b);
    slot = current_thread_cache()->slot;
    EXPECT_NE(current_thread_cache()->kept_full[kept_class], nullptr);
  });
  freer.run([&] {
    fill_kept_magazines(waiting_class);
    for (void *b : sent) x_mem_dealloc_bucket(waiting_class, b);
  });
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(magazines_waiting(slot->full[waiting_class]), 2);
  std::this_thread::sleep_for(std::chrono::milliseconds(1300));
  owner.run([&] {
    // The clock is read on every tenth stamp request: enough exchanges to
    // reach the next read.
    for (int round = 0; round < 12; ++round) {
      std::vector<void *> blocks;
      for (int i = 0; i < 40; ++i) blocks.push_back(x_mem_alloc_bucket(busy_class));
      for (void *b : blocks) x_mem_dealloc_bucket(busy_class, b);
    }
    EXPECT_EQ(current_thread_cache()->kept_full[kept_class], nullptr);
    EXPECT_EQ(current_thread_cache()->kept_full_count[kept_class], 0);
  });
  EXPECT_EQ(magazines_waiting(slot->full[waiting_class]), 0);
  owner.run([&] {
    for (void *b : others_waiting) x_mem_dealloc_bucket(waiting_class, b);
    for (void *b : others_kept) x_mem_dealloc_bucket(kept_class, b);
  });
}
