/*
 * Checks the malloc zone named "Helvin", through which tools look into the bucket allocator: its
 * record, its size answers, its log reports and the enumerator that walks the allocator's memory.
 * Blocks come from x_mem_alloc_bucket, and the tests then compare what the zone says of them with
 * what was allocated or freed. The enumerator hands ranges to a callback, which files them by
 * address in a map passed as its context. The logger hook and the log are globals, so a test that
 * installs a logger joins its thread before it removes the hook and reads the results.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <map>
#include <set>
#include <thread>
#include <vector>

#include "helvin/HelvinZone.h"
#include "toolkit/allocation_zone.h"
#include "toolkit/allocator.h"
#include "toolkit/allocator_internal.h"

using namespace x_mem;

namespace {

// The default allocator is asked for first, for its effect alone, so that the lookup by name does
// not depend on an earlier test having used it.
HelvinMallocZone *helvin_zone() {
  default_allocator();
  return x_zone_named("Helvin");
}

struct Ranges {
  std::map<uintptr_t, std::pair<unsigned, size_t>> by_address;
  std::vector<uintptr_t> pages;
};

// Region ranges go to the page list, all others to the map. A second report of an address would
// overwrite the first here, so duplicates go unnoticed; count_ranges catches those.
void record(uintptr_t, void *context, unsigned type, HelvinZoneRange *ranges, unsigned count) {
  Ranges *r = static_cast<Ranges *>(context);
  for (unsigned i = 0; i < count; ++i) {
    if (type == kHelvinZoneRangeRegion) {
      r->pages.push_back(ranges[i].address);
    } else {
      r->by_address[ranges[i].address] = {type, ranges[i].size};
    }
  }
}

// Fails each read with a code the test can recognise when the enumerator returns it.
int failing_reader(uintptr_t, uintptr_t, size_t, void **) { return 5; }

}  // namespace

TEST(AllocationZone, RecordAndIntrospectionTable) {
  HelvinMallocZone *zone = helvin_zone();
  ASSERT_NE(zone, nullptr);
  EXPECT_STREQ(zone->zone_name, "Helvin");
  EXPECT_EQ(zone->version, 5u);
  EXPECT_EQ(zone->introspect, &HelvinZoneIntrospection);
  EXPECT_EQ(zone->batch_malloc, nullptr);
  // The zone's own allocation entries give null: blocks are had from the x_mem functions, and the
  // zone only describes them.
  EXPECT_EQ(zone->malloc(zone, 16), nullptr);
  EXPECT_EQ(zone->calloc(zone, 1, 16), nullptr);
  EXPECT_EQ(zone->valloc(zone, 16), nullptr);
  EXPECT_EQ(zone->realloc(zone, nullptr, 16), nullptr);
  EXPECT_EQ(HelvinZoneIntrospection.good_size(zone, 1000), 1000u);
  EXPECT_EQ(HelvinZoneIntrospection.check(zone), 1);
  EXPECT_EQ(HelvinZoneIntrospection.zone_locked(zone), 0);
}

// Holds for a live block of the allocator as well as for a stack address; the one exception is a
// block being reported to the logger.
TEST(AllocationZone, SizeIsZeroForEveryPointer) {
  HelvinMallocZone *zone = helvin_zone();
  void *b = x_mem_alloc_bucket(3);
  EXPECT_EQ(zone->size(zone, b), 0u);
  int local;
  EXPECT_EQ(zone->size(zone, &local), 0u);
  x_mem_dealloc_bucket(3, b);
}

namespace {
HelvinMallocZone *g_logged_zone;
std::vector<std::pair<uint32_t, size_t>> g_log;
// Logs two entries for an allocation, the size at the block's start and the size eight bytes in,
// but a single entry for a free.
void test_logger(uint32_t type, uintptr_t zone, uintptr_t arg2, uintptr_t, uintptr_t result, uint32_t) {
  HelvinMallocZone *z = reinterpret_cast<HelvinMallocZone *>(zone);
  if (type & kLogAllocate) {
    // While a block is reported, the zone answers its size, and only its.
    g_log.push_back({type, z->size(z, reinterpret_cast<void *>(result))});
    g_log.push_back({0, z->size(z, reinterpret_cast<void *>(result + 8))});
    EXPECT_EQ(arg2, z->size(z, reinterpret_cast<void *>(result)));
  } else {
    g_log.push_back({type, 0});
  }
  g_logged_zone = z;
}
}  // namespace

TEST(AllocationZone, LoggingThreadReportsEachBlock) {
  HelvinMallocZone *zone = helvin_zone();
  g_log.clear();
  malloc_logger = test_logger;
  void *block = nullptr;
  std::thread t([&] {
    block = x_mem_alloc_bucket(5);
    EXPECT_EQ(zone->size(zone, block), 0u);  // after the report
    x_mem_dealloc_bucket(5, block);
  });
  t.join();
  malloc_logger = nullptr;
  // One allocation and one free make three entries: 48 bytes for the class 5 block, zero for the
  // address inside it, then the free.
  ASSERT_EQ(g_log.size(), 3u);
  EXPECT_EQ(g_log[0].first, kLogAllocate | kLogHasZone);
  EXPECT_EQ(g_log[0].second, 48u);
  EXPECT_EQ(g_log[1].second, 0u);
  EXPECT_EQ(g_log[2].first, kLogDeallocate | kLogHasZone);
  EXPECT_EQ(g_logged_zone, zone);
}

TEST(AllocationZone, EnumeratorReportsPagesObjectsAndMagazines) {
  HelvinMallocZone *zone = helvin_zone();
  const int n = 15;
  const size_t size = x_mem_class_size(n);
  std::vector<void *> blocks;
  for (int i = 0; i < 30; ++i) blocks.push_back(x_mem_alloc_bucket(n));
  // One goes back to this thread's magazine: no longer in use.
  void *cached = blocks.back();
  blocks.pop_back();
  x_mem_dealloc_bucket(n, cached);

  // The block just freed must be on top of the loaded magazine. This also gives the magazine whose
  // own record is looked up in the walk below.
  Magazine *holder = current_thread_cache()->magazines[n].loaded;
  ASSERT_GE(holder->count, 1u);
  ASSERT_EQ(holder->objects[holder->count - 1], cached);

  Ranges r;
  // Passes a null reader, while the second walk passes in_process_reader; both must find the same
  // number of pages.
  int result = HelvinZoneIntrospection.enumerator(
      0, &r, kHelvinZoneRangeInUse | kHelvinZoneRangeRegion | kHelvinZoneRangeAdmin,
      reinterpret_cast<uintptr_t>(zone), nullptr, record);
  EXPECT_EQ(result, 0);
  for (void *b : blocks) {
    auto it = r.by_address.find(reinterpret_cast<uintptr_t>(b));
    ASSERT_NE(it, r.by_address.end());
    EXPECT_EQ(it->second.first, unsigned(kHelvinZoneRangeInUse));
    EXPECT_EQ(it->second.second, size);
  }
  auto it = r.by_address.find(reinterpret_cast<uintptr_t>(cached));
  ASSERT_NE(it, r.by_address.end());
  EXPECT_EQ(it->second.first, unsigned(kHelvinZoneRangeAdmin));
  // The magazine holding it is administrative, the size of its record.
  auto mag = r.by_address.find(reinterpret_cast<uintptr_t>(holder));
  ASSERT_NE(mag, r.by_address.end());
  EXPECT_EQ(mag->second, std::make_pair(unsigned(kHelvinZoneRangeAdmin), sizeof(Magazine)));
  std::set<uintptr_t> pages(r.pages.begin(), r.pages.end());
  EXPECT_TRUE(pages.count(reinterpret_cast<uintptr_t>(slab_of(blocks[0]))));

  // Only regions asked: no objects.
  Ranges regions;
  HelvinZoneIntrospection.enumerator(0, &regions, kHelvinZoneRangeRegion, reinterpret_cast<uintptr_t>(zone),
                                     in_process_reader, record);
  EXPECT_TRUE(regions.by_address.empty());
  EXPECT_EQ(regions.pages.size(), r.pages.size());
  for (void *b : blocks) x_mem_dealloc_bucket(n, b);
}

namespace {
// The logger stays installed for the whole test, so this flag limits the count to calls made
// during the walk.
std::atomic<bool> g_enumerating;
std::atomic<int> g_calls_while_enumerating;
void counting_logger(uint32_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uint32_t) {
  if (g_enumerating) ++g_calls_while_enumerating;
}
// A new address starts with type zero in the map, so a nonzero type means that the address was
// reported before, even under another type.
void count_ranges(uintptr_t, void *context, unsigned type, HelvinZoneRange *ranges, unsigned count) {
  auto *seen = static_cast<std::map<uintptr_t, unsigned> *>(context);
  if (type == kHelvinZoneRangeRegion) return;
  for (unsigned i = 0; i < count; ++i) {
    unsigned &types = (*seen)[ranges[i].address];
    EXPECT_EQ(types, 0u) << "reported twice: " << std::hex << ranges[i].address;
    types |= type;
  }
}
}  // namespace

// Thousands of free blocks to remember: the walk neither takes nor gives
// back a block of the allocator it walks (which would change the magazines
// under it, and could trim the thread's idle ones), and reports each block
// once.
TEST(AllocationZone, EnumerationLeavesTheAllocatorAloneAndReportsEachBlockOnce) {
  HelvinMallocZone *zone = helvin_zone();
  malloc_logger = counting_logger;
  std::thread t([&] {
    std::vector<void *> blocks;
    for (int i = 0; i < 6000; ++i) blocks.push_back(x_mem_alloc_bucket(1));
    // Frees the even indices, which leaves 3000 free blocks interleaved with 3000 live ones.
    for (size_t i = 0; i < blocks.size(); i += 2) x_mem_dealloc_bucket(1, blocks[i]);
    std::map<uintptr_t, unsigned> seen;
    g_enumerating = true;
    const int result = HelvinZoneIntrospection.enumerator(
        0, &seen, kHelvinZoneRangeInUse | kHelvinZoneRangeRegion | kHelvinZoneRangeAdmin,
        reinterpret_cast<uintptr_t>(zone), nullptr, count_ranges);
    g_enumerating = false;
    EXPECT_EQ(result, 0);
    EXPECT_EQ(g_calls_while_enumerating.load(), 0);
    for (size_t i = 0; i < blocks.size(); ++i) {
      auto it = seen.find(reinterpret_cast<uintptr_t>(blocks[i]));
      ASSERT_NE(it, seen.end());
      // Block 0 was freed and must be administrative, block 1 is live and must be in use, and so
      // on by turns.
      EXPECT_EQ(it->second, unsigned(i % 2 ? kHelvinZoneRangeInUse : kHelvinZoneRangeAdmin)) << i;
    }
    // Starts at 1 because the even blocks are already free.
    for (size_t i = 1; i < blocks.size(); i += 2) x_mem_dealloc_bucket(1, blocks[i]);
  });
  t.join();
  malloc_logger = nullptr;
}

// The reader's code 5 must come back unchanged as the enumerator's result, with no page reported
// before the failure.
TEST(AllocationZone, ReaderFailureEndsTheEnumeration) {
  HelvinMallocZone *zone = helvin_zone();
  Ranges r;
  EXPECT_EQ(HelvinZoneIntrospection.enumerator(0, &r, 7, reinterpret_cast<uintptr_t>(zone), failing_reader,
                                               record),
            5);
  EXPECT_TRUE(r.pages.empty());
}
