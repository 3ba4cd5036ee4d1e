/*
 * Exercises the logging, thread and mutex helpers and the dispatch group that spreads items over
 * worker threads. Work started without a handle to wait on is observed by polling an atomic, while
 * the group tests read their tally once the group has gone out of scope.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "toolkit/dispatch_group.h"
#include "platform/libsystem/log.h"
#include "toolkit/thread.h"

TEST(Log, FirstCallWritesToStandardError) {
  testing::internal::CaptureStderr();
  x_log("value %d\n", 7);
  x_log_warn("%s: failed: %d\n", "call", -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "value 7\ncall: failed: -1\n");
}

TEST(Threads, CreateRunsTheFunctionDetached) {
  // Lives on this test's stack and is written by the detached thread, so the loop at the end must
  // see the store before the test may return.
  std::atomic<int> ran{0};
  pthread_t t = x_thread_create(
      [](void *arg) -> void * {
        static_cast<std::atomic<int> *>(arg)->store(1);
        return nullptr;
      },
      &ran);
  EXPECT_NE(t, pthread_t(0));
  while (!ran.load()) std::this_thread::yield();
}

TEST(Threads, RecursiveAndPlainMutexes) {
  pthread_mutex_t recursive, plain;
  x_thread_init_mutex(&recursive, true);
  x_thread_init_mutex(&plain, false);
  EXPECT_EQ(pthread_mutex_lock(&recursive), 0);
  // The same thread may lock again, and each successful lock needs its own unlock.
  EXPECT_EQ(pthread_mutex_trylock(&recursive), 0);
  pthread_mutex_unlock(&recursive);
  pthread_mutex_unlock(&recursive);
  EXPECT_EQ(pthread_mutex_lock(&plain), 0);
  // Uses trylock because a second plain lock by the owner could block forever.
  EXPECT_NE(pthread_mutex_trylock(&plain), 0);
  pthread_mutex_unlock(&plain);
  pthread_mutex_destroy(&recursive);
  pthread_mutex_destroy(&plain);
}

TEST(Threads, CpuCount) {
  EXPECT_GE(x_cpu_count(), 1);
  EXPECT_EQ(x_cpu_count(), x_cpu_count());
  LVSetThreadPriority(0);
}

namespace {
struct Tally {
  std::mutex mutex;
  // A multiset keeps duplicates, so an item handled twice shows up; the mutex is needed because
  // workers insert concurrently.
  std::multiset<uintptr_t> items;
};
void count_item(void *item, void *context) {
  Tally *t = static_cast<Tally *>(context);
  std::lock_guard<std::mutex> lock(t->mutex);
  t->items.insert(reinterpret_cast<uintptr_t>(item));
}
}  // namespace

TEST(DispatchGroup, WorkersAreBoundedByTheItems) {
  const uint32_t cpus = uint32_t(x_cpu_count());
  Tally tally;
  std::vector<void *> items;
  // Small integers stand in as pointers; they are only compared as numbers, never dereferenced.
  for (uintptr_t i = 1; i <= 100; ++i) items.push_back(reinterpret_cast<void *>(i));
  {
    // The inner block matters: the group's destructor has to wait for the workers before the tally
    // is read without the lock.
    LV::DispatchGroup small(count_item, items.data(), 3, &tally);
    EXPECT_EQ(small.started_workers(), std::min(3u, cpus));
  }
  EXPECT_EQ(tally.items, (std::multiset<uintptr_t>{1, 2, 3}));
  tally.items.clear();
  {
    LV::DispatchGroup large(count_item, items.data(), 100, &tally);
    EXPECT_EQ(large.started_workers(), std::min(100u, cpus));
  }
  EXPECT_EQ(tally.items.size(), 100u);
  EXPECT_EQ(*tally.items.begin(), 1u);
  EXPECT_EQ(*tally.items.rbegin(), 100u);
}

TEST(DispatchGroup, NullItemsStillRunCountTimes) {
  Tally tally;
  { LV::DispatchGroup g(count_item, nullptr, 10, &tally); }
  // Without an array the function receives null each time, counted here under the value 0.
  EXPECT_EQ(tally.items.count(0), 10u);
}

TEST(DispatchGroup, EmptyGroupQueuesNothing) {
  Tally tally;
  LV::DispatchGroup g(count_item, nullptr, 0, &tally);
  EXPECT_EQ(g.started_workers(), 0u);
}

TEST(DispatchGroup, CallAsyncRunsLater) {
  std::atomic<int> ran{0};
  LV::DispatchGroup::call_async([](void *arg) { static_cast<std::atomic<int> *>(arg)->fetch_add(1); }, &ran);
  while (ran.load() == 0) std::this_thread::yield();
  // The loop stops at the first increment, and this confirms that the value is exactly 1 at that
  // point.
  EXPECT_EQ(ran.load(), 1);
}
