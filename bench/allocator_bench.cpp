// The small-object allocator against the system allocator on its own sizes
// (8 to 200 bytes): one thread, eight threads, and frees on another thread.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "toolkit/allocator.h"

namespace {

struct Toolkit {
  static void *alloc(size_t size) { return x_mem_alloc_size(size); }
  static void dealloc(size_t size, void *p) { x_mem_dealloc_size(size, p); }
};

struct System {
  static void *alloc(size_t size) { return malloc(size); }
  static void dealloc(size_t, void *p) { free(p); }
};

// Sizes of the mixed runs: every multiple of 8 from 8 to 200, shuffled.
const std::vector<size_t> &mixed_sizes() {
  static const std::vector<size_t> sizes = [] {
    std::vector<size_t> s;
    uint32_t seed = 12345;
    for (int i = 0; i < 1024; ++i) {
      seed = seed * 1103515245u + 12345u;
      s.push_back(8 + ((seed >> 16) % 25) * 8);
    }
    return s;
  }();
  return sizes;
}

size_t size_for(const benchmark::State &state, size_t i) {
  return state.range(0) ? size_t(state.range(0)) : mixed_sizes()[i & 1023];
}

// One block allocated and freed at once.
template <typename A>
void AllocFreePair(benchmark::State &state) {
  size_t i = 0;
  for (auto _ : state) {
    const size_t size = size_for(state, i++);
    void *p = A::alloc(size);
    benchmark::DoNotOptimize(p);
    A::dealloc(size, p);
  }
  state.SetItemsProcessed(state.iterations());
}

// Batches of 100 blocks, freed in reverse: the thread's magazines overflow
// into the shared depot and come back.
template <typename A>
void AllocFreeBatch(benchmark::State &state) {
  constexpr int kBatch = 100;
  void *blocks[kBatch];
  size_t sizes[kBatch];
  size_t i = 0;
  for (auto _ : state) {
    for (int k = 0; k < kBatch; ++k) {
      sizes[k] = size_for(state, i++);
      blocks[k] = A::alloc(sizes[k]);
    }
    benchmark::DoNotOptimize(blocks);
    for (int k = kBatch - 1; k >= 0; --k) A::dealloc(sizes[k], blocks[k]);
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}

// A single-producer single-consumer ring that hands blocks to the next thread.
struct Mailbox {
  static constexpr size_t kSlots = 1024;
  struct Item {
    void *block;
    size_t size;
  };
  alignas(64) std::atomic<size_t> head{0};
  alignas(64) std::atomic<size_t> tail{0};
  Item items[kSlots];

  bool push(Item item) {
    const size_t h = head.load(std::memory_order_relaxed);
    if (h - tail.load(std::memory_order_acquire) == kSlots) return false;
    items[h % kSlots] = item;
    head.store(h + 1, std::memory_order_release);
    return true;
  }
  bool pop(Item *item) {
    const size_t t = tail.load(std::memory_order_relaxed);
    if (t == head.load(std::memory_order_acquire)) return false;
    *item = items[t % kSlots];
    tail.store(t + 1, std::memory_order_release);
    return true;
  }
};

constexpr int kMaxThreads = 8;
Mailbox g_mailboxes[kMaxThreads];

// Every block is freed by the next thread: each iteration allocates one
// block, sends it on, and frees one block received from the previous thread.
template <typename A>
void CrossThreadFree(benchmark::State &state) {
  const int threads = state.threads();
  const int me = state.thread_index();
  Mailbox &inbox = g_mailboxes[me];
  Mailbox &outbox = g_mailboxes[(me + 1) % threads];
  size_t i = size_t(me) * 97;
  for (auto _ : state) {
    const size_t size = size_for(state, i++);
    Mailbox::Item item{A::alloc(size), size};
    // A full ring means the next thread lags (or has left the loop): free
    // the block here rather than wait for it.
    if (!outbox.push(item)) A::dealloc(item.size, item.block);
    Mailbox::Item got;
    if (inbox.pop(&got)) A::dealloc(got.size, got.block);
  }
  // Every thread has left the loop: nothing more is sent.
  Mailbox::Item got;
  while (inbox.pop(&got)) A::dealloc(got.size, got.block);
  state.SetItemsProcessed(state.iterations());
}

void Sizes(benchmark::internal::Benchmark *b) {
  b->Arg(8)->Arg(64)->Arg(200)->Arg(0);  // 0: mixed sizes
}

}  // namespace

BENCHMARK_TEMPLATE(AllocFreePair, Toolkit)->Apply(Sizes);
BENCHMARK_TEMPLATE(AllocFreePair, System)->Apply(Sizes);
BENCHMARK_TEMPLATE(AllocFreeBatch, Toolkit)->Apply(Sizes);
BENCHMARK_TEMPLATE(AllocFreeBatch, System)->Apply(Sizes);
BENCHMARK_TEMPLATE(AllocFreeBatch, Toolkit)->Arg(0)->Threads(8)->UseRealTime();
BENCHMARK_TEMPLATE(AllocFreeBatch, System)->Arg(0)->Threads(8)->UseRealTime();
BENCHMARK_TEMPLATE(CrossThreadFree, Toolkit)->Arg(64)->Arg(0)->Threads(2)->Threads(8)->UseRealTime();
BENCHMARK_TEMPLATE(CrossThreadFree, System)->Arg(64)->Arg(0)->Threads(2)->Threads(8)->UseRealTime();
