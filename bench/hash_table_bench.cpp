// x_hash_table against std::unordered_map with the same hash function.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "toolkit/hash_table.h"

namespace {

// Times three workloads on both tables: filling an empty table, looking up present keys, and
// missing on absent keys followed by removing the present ones. make_keys supplies the same
// sequence to both sides on each call, and ptr turns its integers into the pointer form
// x_hash_table takes. Each key is stored as its own value, so a lookup yields a number that can be
// summed and kept alive for the optimizer.
struct WangHash {
  size_t operator()(uintptr_t k) const { return size_t(x_pointer_hash(reinterpret_cast<void *>(k))); }
};
using StdMap = std::unordered_map<uintptr_t, uintptr_t, WangHash>;

// Pointer-like keys: distinct multiples of 16.
std::vector<uintptr_t> make_keys(size_t n) {
  std::vector<uintptr_t> keys(n);
  // The seed is fixed, so runs repeat exactly. It must not be zero, because the shifts and xors
  // below would then yield zero forever.
  uint64_t x = 0x9e3779b97f4a7c15ull;
  for (size_t i = 0; i < n; ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    // The index fills the bits from 4 up and the random byte bits 24 to 31. Keys stay distinct
    // while i is below 2^20: the largest index used, 99999, gives 1599984, well under 2^24.
    keys[i] = uintptr_t(0x7f0000000000ull + (i << 4) + ((x & 0xff) << 24));
  }
  return keys;
}

void *ptr(uintptr_t k) { return reinterpret_cast<void *>(k); }

void XHashInsert(benchmark::State &state) {
  const auto keys = make_keys(size_t(state.range(0)));
  for (auto _ : state) {
    x_hash_table *t = x_hash_table_new_(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    for (uintptr_t k : keys) x_hash_table_insert(t, ptr(k), ptr(k));
    benchmark::DoNotOptimize(t);
    // Freed inside the timed loop, matching the map on the other side, which is destroyed at the
    // end of each iteration.
    x_hash_table_free(t);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void StdMapInsert(benchmark::State &state) {
  const auto keys = make_keys(size_t(state.range(0)));
  for (auto _ : state) {
    StdMap m;
    for (uintptr_t k : keys) m.emplace(k, k);
    benchmark::DoNotOptimize(m);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void XHashLookup(benchmark::State &state) {
  const auto keys = make_keys(size_t(state.range(0)));
  x_hash_table *t = x_hash_table_new_(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  for (uintptr_t k : keys) x_hash_table_insert(t, ptr(k), ptr(k));
  for (auto _ : state) {
    uintptr_t sum = 0;
    for (uintptr_t k : keys) sum += reinterpret_cast<uintptr_t>(x_hash_table_lookup(t, ptr(k), nullptr));
    benchmark::DoNotOptimize(sum);
  }
  x_hash_table_free(t);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void StdMapLookup(benchmark::State &state) {
  const auto keys = make_keys(size_t(state.range(0)));
  StdMap m;
  for (uintptr_t k : keys) m.emplace(k, k);
  for (auto _ : state) {
    uintptr_t sum = 0;
    // Dereferenced without an end() check, which holds only because every key was inserted above.
    for (uintptr_t k : keys) sum += m.find(k)->second;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Lookups that miss, then removal of every key.
void XHashMissAndRemove(benchmark::State &state) {
  const auto keys = make_keys(size_t(state.range(0)));
  for (auto _ : state) {
    // Refilling is kept off the clock, since each pass empties the table.
    state.PauseTiming();
    x_hash_table *t = x_hash_table_new_(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    for (uintptr_t k : keys) x_hash_table_insert(t, ptr(k), ptr(k));
    state.ResumeTiming();
    uintptr_t sum = 0;
    // Keys are multiples of 16, so k + 8 never equals one.
    for (uintptr_t k : keys) sum += reinterpret_cast<uintptr_t>(x_hash_table_lookup(t, ptr(k + 8), nullptr));
    for (uintptr_t k : keys) sum += reinterpret_cast<uintptr_t>(x_hash_table_remove(t, ptr(k)));
    benchmark::DoNotOptimize(sum);
    state.PauseTiming();
    x_hash_table_free(t);
    state.ResumeTiming();
  }
  // Doubled for one miss and one removal per key: 1000 keys count as 2000 items.
  state.SetItemsProcessed(state.iterations() * state.range(0) * 2);
}

void StdMapMissAndRemove(benchmark::State &state) {
  const auto keys = make_keys(size_t(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    StdMap m;
    for (uintptr_t k : keys) m.emplace(k, k);
    state.ResumeTiming();
    uintptr_t sum = 0;
    for (uintptr_t k : keys) sum += m.count(k + 8);
    // erase returns the number of elements removed, 1 for each key here.
    for (uintptr_t k : keys) sum += m.erase(k);
    benchmark::DoNotOptimize(sum);
    state.PauseTiming();
    m.clear();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0) * 2);
}

}  // namespace

BENCHMARK(XHashInsert)->Arg(1000)->Arg(100000);
BENCHMARK(StdMapInsert)->Arg(1000)->Arg(100000);
BENCHMARK(XHashLookup)->Arg(1000)->Arg(100000);
BENCHMARK(StdMapLookup)->Arg(1000)->Arg(100000);
BENCHMARK(XHashMissAndRemove)->Arg(1000)->Arg(100000);
BENCHMARK(StdMapMissAndRemove)->Arg(1000)->Arg(100000);
