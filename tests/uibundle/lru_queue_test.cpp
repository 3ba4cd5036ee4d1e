// The queue of recently used element records, on a clock the test sets.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "uibundle/lru_queue.h"

namespace {

uint32_t gNow = 1000;
uint32_t testClock() { return gNow; }
std::vector<void*> gRemoved;
void noteRemove(void* object) { gRemoved.push_back(object); }

// Entries are equal when the 64-bit values they point at are.
bool sameKey(const void* a, const void* b) { return *static_cast<const uint64_t*>(a) == *static_cast<const uint64_t*>(b); }

class ZRELRUQueueTest : public testing::Test {
 protected:
  void SetUp() override {
    ZRELRUQueue::setClock(&testClock);
    gNow = 1000;
    gRemoved.clear();
    queue = ZRELRUQueue::queueWithComparisonFunction(&sameKey);
    queue->setLogRemove(&noteRemove);
  }
  void TearDown() override {
    queue->removeAllObjects();
    ZRELRUQueue::setClock(nullptr);
  }
  std::vector<void*> drain() {
    std::vector<void*> out;
    while (void* o = queue->popLast()) out.push_back(o);
    return out;
  }
  Ref<ZRELRUQueue> queue;
  uint64_t keys[4] = {1, 2, 3, 4};
};

TEST_F(ZRELRUQueueTest, InsertMovesTheStoredEntryToTheFront) {
  for (uint64_t& k : keys) queue->insert(&k);
  uint64_t probe = 2;
  queue->insert(&probe);  // equal to an entry in the middle
  EXPECT_EQ(queue->count(), 4);
  EXPECT_EQ(queue->contains(&probe), &keys[1]);
  queue->insert(&keys[1]);  // already first: only its time changes
  EXPECT_EQ(queue->count(), 4);
  EXPECT_EQ(drain(), (std::vector<void*>{&keys[0], &keys[2], &keys[3], &keys[1]}));
  EXPECT_EQ(gRemoved.size(), 4u);
}

TEST_F(ZRELRUQueueTest, RemoveAndEmpty) {
  EXPECT_EQ(queue->popLast(), nullptr);
  EXPECT_TRUE(gRemoved.empty());  // an empty pop calls no hook
  queue->insert(nullptr);
  EXPECT_EQ(queue->count(), 0);
  queue->insert(&keys[0]);
  uint64_t absent = 9;
  queue->remove(&absent);
  EXPECT_EQ(queue->count(), 1);
  EXPECT_EQ(gRemoved, (std::vector<void*>{&absent}));  // the hook runs anyway
  queue->remove(&keys[0]);
  EXPECT_EQ(queue->count(), 0);
  EXPECT_EQ(queue->contains(&keys[0]), nullptr);
  EXPECT_EQ(queue->contains(nullptr), nullptr);
}

TEST_F(ZRELRUQueueTest, PopsOnlyEntriesIdleLongerThanAsked) {
  queue->insert(&keys[0]);
  gNow = 1005;
  queue->insert(&keys[1]);
  struct Case {
    uint32_t now;
    void* expected;
  } cases[] = {{1010, nullptr}, {1011, &keys[0]}, {1015, nullptr}, {1016, &keys[1]}, {2000, nullptr}};
  for (const Case& c : cases) {
    gNow = c.now;
    EXPECT_EQ(queue->popLastInactiveForSeconds(10), c.expected) << c.now;
  }
  // A stamp near the top of the clock's range does not wrap around.
  gNow = 0xFFFFFFF0u;
  queue->insert(&keys[2]);
  EXPECT_EQ(queue->popLastInactiveForSeconds(0x20), nullptr);
  queue->removeAllObjects();
}

}  // namespace
