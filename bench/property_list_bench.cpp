// Reading binary property lists that hold one large array of references to a
// single object, the shape that made the reader quadratic in the array's
// length. Each size is read by our reader (validation, parsing and objects)
// (the time shown) and parsed by libplist alone on the same bytes (the
// counter "libplist_ms"); "ours_over_libplist" is our time over libplist's
// (below 1: we are faster). Every size here is read whole (a list beyond
// the reader's bound on nodes is refused before anything is parsed, which
// the tests check; its time would measure nothing).

#include <benchmark/benchmark.h>
#include <plist/plist.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "platform/razador/data.h"
#include "platform/razador/error.h"
#include "platform/razador/property_list.h"

namespace {

void putBigEndian(std::vector<uint8_t>& out, uint64_t v, unsigned size) {
  for (unsigned i = size; i-- > 0;) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// bplist00 with object 0 an array of `count` references to object 1, the
// integer 7.
std::vector<uint8_t> arrayOfReferences(uint64_t count) {
  std::vector<uint8_t> b = {'b', 'p', 'l', 'i', 's', 't', '0', '0'};
  uint64_t arrayAt = b.size();
  if (count < 15) {
    b.push_back(static_cast<uint8_t>(0xA0 | count));
  } else {
    b.push_back(0xAF);
    b.push_back(0x13);  // an 8-byte integer count
    putBigEndian(b, count, 8);
  }
  b.insert(b.end(), count, 0x01);  // one-byte references to object 1
  uint64_t intAt = b.size();
  b.push_back(0x10);
  b.push_back(7);
  uint64_t tableAt = b.size();
  const unsigned offsetSize = tableAt > 0xFFFFFFFFu ? 8 : tableAt > 0xFFFF ? 4 : tableAt > 0xFF ? 2 : 1;
  putBigEndian(b, arrayAt, offsetSize);
  putBigEndian(b, intAt, offsetSize);
  b.insert(b.end(), 6, 0);
  b.push_back(static_cast<uint8_t>(offsetSize));
  b.push_back(1);  // reference size
  putBigEndian(b, 2, 8);
  putBigEndian(b, 0, 8);
  putBigEndian(b, tableAt, 8);
  return b;
}

double libplistSeconds(const std::vector<uint8_t>& bytes) {
  auto start = std::chrono::steady_clock::now();
  plist_t root = nullptr;
  plist_from_bin(reinterpret_cast<const char*>(bytes.data()), static_cast<uint32_t>(bytes.size()), &root);
  benchmark::DoNotOptimize(root);
  plist_free(root);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void PropertyListArrayOfReferences(benchmark::State& state) {
  const std::vector<uint8_t> bytes = arrayOfReferences(static_cast<uint64_t>(state.range(0)));
  Ref<MRData> data = MRData::dataWithBytes(bytes.data(), bytes.size());
  double ours = 0, theirs = 0;
  bool read = false;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    Ref<BQError> error;
    Ref<MRObject> plist = MRPropertyListSerialization::propertyListWithData(data.get(), 0, nullptr, &error);
    read = plist != nullptr;
    benchmark::DoNotOptimize(plist);
    plist = nullptr;
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    ours += seconds;
    theirs += libplistSeconds(bytes);
  }
  if (!read) {
    state.SkipWithError("the list was refused");
    return;
  }
  state.counters["libplist_ms"] = 1000 * theirs / static_cast<double>(state.iterations());
  state.counters["ours_over_libplist"] = theirs > 0 ? ours / theirs : 0;
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(PropertyListArrayOfReferences)
    ->Arg(10000)
    ->Arg(40000)
    ->Arg(160000)
    ->Arg(1000000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
