// The callback timer: functions run on the main thread's run loop once
// their media time has come, in time order, one entry per function and
// info.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "helvin/LVMediaTime.h"
#include "layer/transaction/callback_timer.h"
#include "platform/boquel/runloop.h"
#include "platform/boquel/runloop_items.h"

namespace {

struct Calls {
  std::vector<int> order;
  std::vector<std::thread::id> threads;
};

Calls* gCalls = nullptr;

void record(double, void* info) {
  gCalls->order.push_back(int(reinterpret_cast<intptr_t>(info)));
  gCalls->threads.push_back(std::this_thread::get_id());
}

void* tag(int n) { return reinterpret_cast<void*>(intptr_t(n)); }

// The entries of these tests: the library's own (animation wake-ups, the
// backing-store collection) may still wait from earlier tests.
size_t pending() { return LV::pending_callback_count(&record); }

// Runs the main run loop until n calls were made or about two seconds
// passed.
void runUntil(const Calls& calls, size_t n) {
  for (int i = 0; i < 200 && calls.order.size() < n; ++i)
    BQRunLoop::main()->runInMode(kBQRunLoopDefaultMode, 0.01, false);
}

class CallbackTimerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(BQIsMainThread());
    gCalls = &calls;
  }
  void TearDown() override {
    EXPECT_EQ(pending(), 0u);
    gCalls = nullptr;
  }
  Calls calls;
};

TEST_F(CallbackTimerTest, DueEntriesRunOnTheMainThreadInTimeOrder) {
  const double now = LVCurrentMediaTime();
  LV::call_at_time(&record, now + 0.02, tag(2));
  LV::call_at_time(&record, now + 0.01, tag(1));
  LV::call_at_time(&record, now - 1, tag(0));
  EXPECT_EQ(pending(), 3u);
  runUntil(calls, 3);
  EXPECT_EQ(calls.order, (std::vector<int>{0, 1, 2}));
  for (std::thread::id id : calls.threads) EXPECT_EQ(id, std::this_thread::get_id());
  EXPECT_EQ(pending(), 0u);
}

TEST_F(CallbackTimerTest, TheSameFunctionAndInfoMoveTheirEntry) {
  const double now = LVCurrentMediaTime();
  LV::call_at_time(&record, now + 1000, tag(7));
  LV::call_at_time(&record, now + 1000, tag(8));
  LV::call_at_time(&record, now - 1, tag(7));
  EXPECT_EQ(pending(), 2u) << "moved, not added";
  runUntil(calls, 1);
  EXPECT_EQ(calls.order, (std::vector<int>{7}));
  // The other one moves to now as well and runs once.
  LV::call_at_time(&record, now - 1, tag(8));
  runUntil(calls, 2);
  EXPECT_EQ(calls.order, (std::vector<int>{7, 8}));
  EXPECT_EQ(pending(), 0u);
}

TEST_F(CallbackTimerTest, ANaNTimeIsNeverAndHoldsNothingBack) {
  const double now = LVCurrentMediaTime();
  LV::call_at_time(&record, now - 1, tag(1));
  LV::call_at_time(&record, NAN, tag(9));
  runUntil(calls, 1);
  EXPECT_EQ(calls.order, (std::vector<int>{1}));
  EXPECT_EQ(pending(), 1u);
  // The timer does not keep firing for the entry that is never due: the
  // loop sleeps instead of passing through its timers again and again.
  int timer_passes = 0;
  BQRunLoopObserver *observer = BQRunLoopObserver::create(
      kBQRunLoopBeforeTimers, true, 0, [&](BQRunLoopObserver *, BQRunLoopActivity) { ++timer_passes; });
  BQRunLoop::main()->addObserver(observer, kBQRunLoopDefaultMode);
  BQRunLoop::main()->runInMode(kBQRunLoopDefaultMode, 0.05, false);
  BQRunLoop::main()->removeObserver(observer, kBQRunLoopDefaultMode);
  observer->release();
  EXPECT_LT(timer_passes, 5);
  LV::call_at_time(&record, now - 1, tag(9));
  runUntil(calls, 2);
  EXPECT_EQ(calls.order, (std::vector<int>{1, 9}));
}

TEST_F(CallbackTimerTest, AnEntryAddedOnAnotherThreadRunsOnTheMainThread) {
  std::thread([] { LV::call_at_time(&record, LVCurrentMediaTime() + 0.01, tag(5)); }).join();
  runUntil(calls, 1);
  ASSERT_EQ(calls.order, (std::vector<int>{5}));
  EXPECT_EQ(calls.threads[0], std::this_thread::get_id());
}

}  // namespace
