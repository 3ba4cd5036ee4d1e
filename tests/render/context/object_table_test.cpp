// The id table of render contexts against a standard map, over random
// stores, replacements and removals that make it grow and shift entries
// back into removed slots.

#include <gtest/gtest.h>

#include <random>
#include <unordered_map>

#include "render/context/object_table.h"

namespace {

using LV::Render::Object;
using LV::Render::ObjectTable;

// Stand-ins for objects: the table only stores the pointers.
Object *fake(uint64_t n) { return reinterpret_cast<Object *>(uintptr_t(n) * 16); }

TEST(ObjectTable, AgreesWithAMapOverRandomOperations) {
  std::mt19937_64 random(46);
  ObjectTable table;
  std::unordered_map<uint64_t, Object *> map;
  uint64_t next = 1;
  for (int step = 0; step < 200000; ++step) {
    // Ids from a small range so that most operations hit stored ones;
    // addresses in steps of 16, as layer ids are.
    const uint64_t id = (1 + random() % 3000) * 16;
    switch (random() % 3) {
      case 0:
      case 1: {
        Object *previous = fake(99);
        Object *object = fake(next++);
        ASSERT_TRUE(table.insert(id, object, &previous));
        auto it = map.find(id);
        EXPECT_EQ(previous, it == map.end() ? nullptr : it->second) << step;
        map[id] = object;
        break;
      }
      default: {
        auto it = map.find(id);
        EXPECT_EQ(table.remove(id), it == map.end() ? nullptr : it->second) << step;
        if (it != map.end()) map.erase(it);
      }
    }
    ASSERT_EQ(table.count(), map.size());
    if (step % 20000 == 0)
      for (uint64_t probe = 16; probe <= 3001 * 16; probe += 16) {
        auto it = map.find(probe);
        ASSERT_EQ(table.lookup(probe), it == map.end() ? nullptr : it->second) << step;
      }
  }
  EXPECT_EQ(table.lookup(0), nullptr);
  Object *previous = nullptr;
  EXPECT_FALSE(table.insert(0, fake(1), &previous)) << "id 0 is never stored";
  EXPECT_EQ(table.take_all().size(), map.size());
  EXPECT_EQ(table.count(), 0u);
  EXPECT_EQ(table.lookup(16), nullptr);
}

}  // namespace
