// The small-object allocator against the C library's allocator and against
// jemalloc on its own sizes (8 to 200 bytes), in the same run: one, eight
// and fifteen threads, random replacement of a working set on 1 to 15
// threads, producer and consumer threads in pairs, and frees on another
// thread.
//
// This benchmark is an executable of its own, helvin-allocator-bench,
// linked with jemalloc: jemalloc is that process's malloc and free, and
// the C library's allocator is reached through its own entry points
// __libc_malloc and __libc_free. (jemalloc cannot be loaded with dlopen
// here: it needs static thread-local storage that a library loaded late
// does not get.)
//
// The machine is shared, and a neighbour's load can halve one run's
// throughput, so each case runs in rounds (5 unless --rounds=N says
// otherwise): a round runs glibc, jemalloc and the toolkit one after the
// other, each for a short time, and the toolkit's run reports its time per
// item over the two runs' just before it (ours_over_glibc and
// ours_over_jemalloc below 1 mean the toolkit is faster). At the end a
// summary gives, for each case, every allocator's best round and the
// ratios of the bests (a neighbour's load only ever slows a round down),
// and the median, lowest and highest of the rounds' own ratios (the runs
// of a round meet much the same load). Runs on several threads also report
// their scaling, their throughput over the same case's on one thread in
// the same round (a speed-up, not a comparison with a peer).

#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "toolkit/allocator.h"

namespace {

struct Toolkit {
  static constexpr const char *kName = "toolkit";
  static void *alloc(size_t size) { return x_mem_alloc_size(size); }
  static void dealloc(size_t size, void *p) { x_mem_dealloc_size(size, p); }
};

extern "C" void *__libc_malloc(size_t size);
extern "C" void __libc_free(void *block);

struct System {
  static constexpr const char *kName = "glibc";
  static void *alloc(size_t size) { return __libc_malloc(size); }
  static void dealloc(size_t, void *p) { __libc_free(p); }
};

// True when the process's malloc is jemalloc's, as this executable is linked.
bool malloc_is_jemalloc() {
  static const bool yes = [] {
    Dl_info info{};
    void *symbol = dlsym(RTLD_DEFAULT, "malloc");
    return symbol && dladdr(symbol, &info) && info.dli_fname && std::strstr(info.dli_fname, "jemalloc");
  }();
  return yes;
}

struct Jemalloc {
  static constexpr const char *kName = "jemalloc";
  static void *alloc(size_t size) { return malloc(size); }
  static void dealloc(size_t, void *p) { free(p); }
};

// ---- throughput of each case and allocator, for the ratios ----

std::mutex g_rates_mutex;
// "case/arg/threads/round/allocator" -> items per second
std::map<std::string, double> g_rates;
// Cases in the order they ran ("case/arg/threads"), for the summary.
std::vector<std::string> g_cases;
int g_rounds = 5;

std::string case_key(const benchmark::State &state, const char *name) {
  std::string key = name;
  key += "/" + std::to_string(state.range(0)) + "/" + std::to_string(state.threads());
  return key;
}

std::string round_key(const std::string &key, int round, const char *allocator) {
  return key + "/" + std::to_string(round) + "/" + allocator;
}

// Wall time of the measured loop: from thread 0's first step (all threads
// start together) until every thread has left its loop.
std::atomic<int> g_threads_done{0};

struct Clock {
  std::chrono::steady_clock::time_point start;
  bool started = false;
  explicit Clock(const benchmark::State &state) {
    if (state.thread_index() == 0) g_threads_done = 0;
  }
  void tick(const benchmark::State &state) {
    if (!started && state.thread_index() == 0) {
      start = std::chrono::steady_clock::now();
      started = true;
    }
  }
  // Called by every thread after its loop; thread 0 waits for the others.
  double seconds(const benchmark::State &state) const {
    g_threads_done++;
    if (state.thread_index() != 0) return 0;
    while (g_threads_done.load() < state.threads()) std::this_thread::yield();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
};

// The round a run belongs to: its last argument (see register_case).
int round_of(const benchmark::State &state) { return int(state.range(1)); }

// Records the run's throughput; the toolkit's run reports the ratios to the
// peers measured just before it, in the same round.
template <typename A>
void report(benchmark::State &state, const char *name, const Clock &clock, double items_per_thread) {
  state.SetItemsProcessed(int64_t(items_per_thread));
  const double seconds = clock.seconds(state);
  if (state.thread_index() != 0 || !clock.started) return;
  const double rate = items_per_thread * state.threads() / seconds;
  const std::string key = case_key(state, name);
  const int round = round_of(state);
  std::lock_guard<std::mutex> guard(g_rates_mutex);
  if (std::find(g_cases.begin(), g_cases.end(), key) == g_cases.end()) g_cases.push_back(key);
  g_rates[round_key(key, round, A::kName)] = rate;
  if (std::strcmp(A::kName, "toolkit") == 0) {
    for (const char *peer : {"glibc", "jemalloc"}) {
      auto it = g_rates.find(round_key(key, round, peer));
      if (it != g_rates.end()) state.counters[std::string("ours_over_") + peer] = it->second / rate;
    }
  }
  if (state.threads() > 1) {
    std::string single = name;
    single += "/" + std::to_string(state.range(0)) + "/1";
    auto it = g_rates.find(round_key(single, round, A::kName));
    if (it != g_rates.end()) state.counters["scaling"] = rate / it->second;
  }
}

// Each case's best round of each allocator and the ratios of the bests;
// and, of the rounds' own ratios (each against the peer's run just before,
// under the same load), the median and the lowest and highest.
void print_summary() {
  std::printf("\nRounds: %d. Best: each allocator's best round (M items/s) and the toolkit's time per item at "
              "its best over the peer's at its best (below 1: the toolkit is faster); rounds: the median "
              "[lowest, highest] of the rounds' own ratios\n",
              g_rounds);
  std::printf("%-16s %10s %10s %10s %10s %24s %10s %24s\n", "case/arg/threads", "glibc", "jemalloc", "toolkit",
              "ours/glibc", "rounds/glibc", "ours/jem", "rounds/jemalloc");
  for (const std::string &key : g_cases) {
    double best[3] = {0, 0, 0};
    std::vector<double> ratios[2];
    const char *names[3] = {"glibc", "jemalloc", "toolkit"};
    for (int round = 1; round <= g_rounds; ++round) {
      double rate[3] = {0, 0, 0};
      for (int k = 0; k < 3; ++k) {
        auto it = g_rates.find(round_key(key, round, names[k]));
        if (it != g_rates.end()) rate[k] = it->second;
        best[k] = std::max(best[k], rate[k]);
      }
      for (int k = 0; k < 2; ++k) {
        if (rate[k] > 0 && rate[2] > 0) ratios[k].push_back(rate[k] / rate[2]);
      }
    }
    char by_best[2][32], by_round[2][64];
    for (int k = 0; k < 2; ++k) {
      std::snprintf(by_best[k], sizeof by_best[k], "-");
      std::snprintf(by_round[k], sizeof by_round[k], "-");
      if (best[k] > 0 && best[2] > 0) std::snprintf(by_best[k], sizeof by_best[k], "%.2f", best[k] / best[2]);
      std::vector<double> &r = ratios[k];
      if (r.empty()) continue;
      std::sort(r.begin(), r.end());
      const size_t m = r.size() / 2;
      const double median = r.size() % 2 ? r[m] : (r[m - 1] + r[m]) / 2;
      std::snprintf(by_round[k], sizeof by_round[k], "%.2f [%.2f, %.2f]", median, r.front(), r.back());
    }
    std::printf("%-16s %10.1f %10.1f %10.1f %10s %24s %10s %24s\n", key.c_str(), best[0] / 1e6, best[1] / 1e6,
                best[2] / 1e6, by_best[0], by_round[0], by_best[1], by_round[1]);
  }
}

template <typename A>
bool skip_unless_linked(benchmark::State &state) {
  if (std::strcmp(A::kName, "jemalloc") != 0 || malloc_is_jemalloc()) return false;
  state.SkipWithError("malloc is not jemalloc's in this process");
  return true;
}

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
  if (skip_unless_linked<A>(state)) return;
  Clock clock(state);
  size_t i = 0;
  for (auto _ : state) {
    clock.tick(state);
    const size_t size = size_for(state, i++);
    void *p = A::alloc(size);
    benchmark::DoNotOptimize(p);
    A::dealloc(size, p);
  }
  report<A>(state, "pair", clock, double(state.iterations()));
}

// Batches of 100 blocks, freed in reverse: the thread's magazines overflow
// into the shared depot and come back.
template <typename A>
void AllocFreeBatch(benchmark::State &state) {
  if (skip_unless_linked<A>(state)) return;
  constexpr int kBatch = 100;
  void *blocks[kBatch];
  size_t sizes[kBatch];
  size_t i = size_t(state.thread_index()) * 131;
  Clock clock(state);
  for (auto _ : state) {
    clock.tick(state);
    for (int k = 0; k < kBatch; ++k) {
      sizes[k] = size_for(state, i++);
      blocks[k] = A::alloc(sizes[k]);
    }
    benchmark::DoNotOptimize(blocks);
    for (int k = kBatch - 1; k >= 0; --k) A::dealloc(sizes[k], blocks[k]);
  }
  report<A>(state, "batch", clock, double(state.iterations()) * kBatch);
}

// Each thread keeps a working set of 1024 blocks of 8 to 200 bytes and
// replaces a randomly chosen one per step: frees and allocations of all
// classes interleave as in a long-running program.
template <typename A>
void RandomReplace(benchmark::State &state) {
  if (skip_unless_linked<A>(state)) return;
  constexpr size_t kSet = 1024;
  constexpr int kSteps = 64;
  std::vector<void *> blocks(kSet);
  std::vector<uint8_t> sizes(kSet);
  uint32_t seed = 0x9e3779b9u * uint32_t(state.thread_index() + 1);
  auto next = [&seed] {
    seed ^= seed << 13;
    seed ^= seed >> 17;
    seed ^= seed << 5;
    return seed;
  };
  for (size_t k = 0; k < kSet; ++k) {
    sizes[k] = uint8_t(8 + (next() % 25) * 8);
    blocks[k] = A::alloc(sizes[k]);
  }
  Clock clock(state);
  for (auto _ : state) {
    clock.tick(state);
    for (int s = 0; s < kSteps; ++s) {
      const uint32_t r = next();
      const size_t k = r & (kSet - 1);
      A::dealloc(sizes[k], blocks[k]);
      sizes[k] = uint8_t(8 + ((r >> 10) % 25) * 8);
      void *p = A::alloc(sizes[k]);
      *static_cast<uint8_t *>(p) = uint8_t(r);
      blocks[k] = p;
    }
  }
  for (size_t k = 0; k < kSet; ++k) A::dealloc(sizes[k], blocks[k]);
  report<A>(state, "replace", clock, double(state.iterations()) * kSteps);
}

// Pairs of threads: the even thread of a pair allocates batches of 64
// blocks and hands them over a ring; the odd one frees them. Every block is
// freed on another thread than the one that allocated it.
struct HandBatch {
  static constexpr int kBlocks = 64;
  void *blocks[kBlocks];
};

struct alignas(64) HandRing {
  static constexpr unsigned kSlots = 16;
  HandBatch batches[kSlots];
  alignas(64) std::atomic<unsigned> head{0};  // next slot the producer fills
  alignas(64) std::atomic<unsigned> tail{0};  // next slot the consumer frees
};

constexpr int kMaxThreads = 16;
HandRing g_rings[kMaxThreads / 2];

inline void wait_a_little(int &spins) {
  if (++spins < 64) {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
  } else {
    std::this_thread::yield();
  }
}

template <typename A>
void ProducerConsumer(benchmark::State &state) {
  if (skip_unless_linked<A>(state)) return;
  const size_t size = size_t(state.range(0));
  HandRing &ring = g_rings[state.thread_index() / 2];
  const bool producer = state.thread_index() % 2 == 0;
  if (state.thread_index() == 0) {
    for (HandRing &r : g_rings) r.head = r.tail = 0;
  }
  Clock clock(state);
  for (auto _ : state) {
    clock.tick(state);
    int spins = 0;
    if (producer) {
      const unsigned head = ring.head.load(std::memory_order_relaxed);
      while (head - ring.tail.load(std::memory_order_acquire) >= HandRing::kSlots) wait_a_little(spins);
      HandBatch &b = ring.batches[head % HandRing::kSlots];
      for (void *&p : b.blocks) {
        p = A::alloc(size);
        *static_cast<uint8_t *>(p) = 1;
      }
      ring.head.store(head + 1, std::memory_order_release);
    } else {
      const unsigned tail = ring.tail.load(std::memory_order_relaxed);
      while (ring.head.load(std::memory_order_acquire) == tail) wait_a_little(spins);
      HandBatch &b = ring.batches[tail % HandRing::kSlots];
      for (void *p : b.blocks) A::dealloc(size, p);
      ring.tail.store(tail + 1, std::memory_order_release);
    }
  }
  report<A>(state, "pairs", clock, double(state.iterations()) * HandBatch::kBlocks);
}

// Blocks travel in batches of 64 from each thread to the next, which frees
// them: every thread allocates blocks that another thread frees (on one
// thread, the thread frees its own: the same work without the crossing).
struct Batch {
  static constexpr int kBlocks = 64;
  void *blocks[kBlocks];
  size_t sizes[kBlocks];
};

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
  if (skip_unless_linked<A>(state)) return;
  const int threads = state.threads();
  const int me = state.thread_index();
  Inbox &inbox = g_inboxes[me];
  Inbox &outbox = g_inboxes[(me + 1) % threads];
  std::vector<Batch *> spare;
  size_t i = size_t(me) * 97;
  Clock clock(state);
  for (auto _ : state) {
    clock.tick(state);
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
  report<A>(state, "ring", clock, double(state.iterations()) * Batch::kBlocks);
}

using CaseFunction = void (*)(benchmark::State &);

// Registers a case's runs round by round: in each round glibc, jemalloc
// and the toolkit, each for a short time, on each argument and thread
// count in turn, so that the three allocators of a round meet the same
// load. The round is the runs' last argument.
void register_case(const char *name, CaseFunction glibc, CaseFunction jemalloc, CaseFunction toolkit,
                   std::vector<int64_t> args, std::vector<int> threads) {
  const std::pair<const char *, CaseFunction> allocators[] = {
      {"System", glibc}, {"Jemalloc", jemalloc}, {"Toolkit", toolkit}};
  for (int64_t arg : args) {
    for (int count : threads) {
      for (int round = 1; round <= g_rounds; ++round) {
        for (const auto &[allocator, function] : allocators) {
          const std::string full = std::string(name) + "<" + allocator + ">";
          benchmark::internal::Benchmark *b = benchmark::RegisterBenchmark(full.c_str(), function);
          b->ArgNames({"", "round"})->Args({arg, round})->MinTime(0.1);
          if (threads.size() > 1 || count > 1) b->Threads(count)->UseRealTime();
        }
      }
    }
  }
}

#define ALLOCATOR_CASE(bench, ...) register_case(#bench, bench<System>, bench<Jemalloc>, bench<Toolkit>, __VA_ARGS__)

void register_cases() {
  const std::vector<int64_t> sizes = {8, 64, 200, 0};  // 0: mixed sizes
  ALLOCATOR_CASE(AllocFreePair, sizes, {1});
  ALLOCATOR_CASE(AllocFreePair, {0}, {8, 15});
  ALLOCATOR_CASE(AllocFreeBatch, sizes, {1});
  ALLOCATOR_CASE(AllocFreeBatch, {0}, {8, 15});
  ALLOCATOR_CASE(RandomReplace, {0}, {1, 2, 4, 8, 15});
  // Threads in pairs: 14 is the most of 15 processors.
  ALLOCATOR_CASE(ProducerConsumer, {64}, {8, 14});
  ALLOCATOR_CASE(CrossThreadFree, {64, 0}, {1, 2, 8, 15});
}

}  // namespace

// --rounds=N (N from 1 to 50) sets the rounds; every other argument is the
// benchmark library's.
int main(int argc, char **argv) {
  std::vector<char *> rest;
  for (int i = 0; i < argc; ++i) {
    if (i > 0 && std::strncmp(argv[i], "--rounds=", 9) == 0) {
      const int rounds = std::atoi(argv[i] + 9);
      if (rounds < 1 || rounds > 50) {
        std::fprintf(stderr, "--rounds takes 1 to 50\n");
        return 2;
      }
      g_rounds = rounds;
      continue;
    }
    rest.push_back(argv[i]);
  }
  int count = int(rest.size());
  rest.push_back(nullptr);
  benchmark::Initialize(&count, rest.data());
  if (benchmark::ReportUnrecognizedArguments(count, rest.data())) return 1;
  register_cases();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  print_summary();
  return 0;
}
