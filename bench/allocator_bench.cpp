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

// Blocks travel in batches of 64 from each thread to the next, which frees
// them: every thread allocates blocks that another thread frees.
struct Batch {
  static constexpr int kBlocks = 64;
  void *blocks[kBlocks];
  size_t sizes[kBlocks];
};

constexpr int kMaxThreads = 8;
struct alignas(64) Inbox {
  std::atomic<Batch *> batch{nullptr};
};
Inbox g_inboxes[kMaxThreads];

template <typename A>
void free_batch(Batch *b) {
  for (int k = 0; k < Batch::kBlocks; ++k) A::dealloc(b->sizes[k], b->blocks[k]);
}

template <typename A>
void CrossThreadFree(benchmark::State &state) {
  const int threads = state.threads();
  const int me = state.thread_index();
  Inbox &inbox = g_inboxes[me];
  Inbox &outbox = g_inboxes[(me + 1) % threads];
  std::vector<Batch *> spare;
  size_t i = size_t(me) * 97;
  for (auto _ : state) {
    if (Batch *in = inbox.batch.exchange(nullptr, std::memory_order_acquire)) {
      free_batch<A>(in);
      spare.push_back(in);
    }
    Batch *b;
    if (spare.empty()) {
      b = new Batch;
    } else {
      b = spare.back();
      spare.pop_back();
    }
    for (int k = 0; k < Batch::kBlocks; ++k) {
      b->sizes[k] = size_for(state, i++);
      b->blocks[k] = A::alloc(b->sizes[k]);
    }
    // A batch the next thread has not taken yet is freed here.
    if (Batch *old = outbox.batch.exchange(b, std::memory_order_acq_rel)) {
      free_batch<A>(old);
      spare.push_back(old);
    }
  }
  // Every thread has left the loop: nothing more is sent.
  if (Batch *in = inbox.batch.exchange(nullptr)) {
    free_batch<A>(in);
    spare.push_back(in);
  }
  for (Batch *b : spare) delete b;
  state.SetItemsProcessed(state.iterations() * Batch::kBlocks);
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
