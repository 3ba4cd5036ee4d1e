#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/libsystem/system_info.h"
#include "platform/libsystem/work_group.h"
#include "platform/libsystem/work_queue.h"

namespace {

// Hang guard only: every wait below is expected to finish long before.
constexpr double kHangGuard = 120.0;

TEST(WorkQueue, PoolIsSizedByTheProcessorCount) {
  EXPECT_EQ(sys::pool_thread_count(), sys::processor_count());
  EXPECT_FALSE(sys::on_pool_thread());
}

TEST(WorkGroup, ThousandJobsComplete) {
  sys::WorkGroup group;
  std::atomic<int> done{0};
  for (int i = 0; i < 1000; ++i) group.async([&] { ++done; });
  ASSERT_TRUE(group.wait(kHangGuard));
  EXPECT_EQ(done.load(), 1000);
}

TEST(WorkGroup, JobsRunOnPoolThreadsOrOnTheWaiter) {
  sys::WorkGroup group;
  std::mutex mutex;
  std::set<std::thread::id> threads;
  std::atomic<int> on_pool{0};
  for (int i = 0; i < 200; ++i)
    group.async([&] {
      if (sys::on_pool_thread()) ++on_pool;
      std::lock_guard<std::mutex> guard(mutex);
      threads.insert(std::this_thread::get_id());
    });
  ASSERT_TRUE(group.wait(kHangGuard));
  EXPECT_GE(threads.size(), 1u);
  EXPECT_LE(int(threads.size()), sys::pool_thread_count() + 1);
}

// Every job waits on a nested group of its own. With more outer jobs than
// workers, every worker ends up waiting; the nested jobs still run because
// each waiter runs its own group's pending jobs.
TEST(WorkGroup, JobsWaitingOnNestedGroupsDoNotStarveThePool) {
  const int outer = 4 * sys::pool_thread_count() + 3;
  sys::WorkGroup group;
  std::atomic<int> inner_done{0};
  std::atomic<int> nested_ok{0};
  for (int i = 0; i < outer; ++i)
    group.async([&] {
      sys::WorkGroup nested;
      for (int j = 0; j < 25; ++j) nested.async([&] { ++inner_done; });
      if (nested.wait(kHangGuard)) ++nested_ok;
    });
  ASSERT_TRUE(group.wait(kHangGuard));
  EXPECT_EQ(nested_ok.load(), outer);
  EXPECT_EQ(inner_done.load(), outer * 25);
}

TEST(WorkGroup, ThousandJobsWithNestedWaits) {
  sys::WorkGroup group;
  std::atomic<int> done{0};
  for (int i = 0; i < 1000; ++i)
    group.async([&, i] {
      if (i % 10 == 0) {
        sys::WorkGroup nested;
        for (int j = 0; j < 3; ++j) nested.async([&] { ++done; });
        nested.wait();
      }
      ++done;
    });
  ASSERT_TRUE(group.wait(kHangGuard));
  EXPECT_EQ(done.load(), 1000 + 100 * 3);
}

TEST(WorkGroup, EmptyGroupWaitsNotAndNotifiesAtOnce) {
  sys::WorkGroup group;
  EXPECT_TRUE(group.wait(0));
  sys::WorkGroup notified;
  notified.enter();
  group.notify(sys::global_queue(), [&] { notified.leave(); });
  ASSERT_TRUE(notified.wait(kHangGuard));
}

TEST(WorkGroup, NotifyFiresOnceAfterEveryMember) {
  sys::WorkGroup group;
  std::atomic<int> done{0};
  std::atomic<int> seen_at_notify{-1};
  std::atomic<int> notifications{0};
  sys::WorkGroup finished;
  finished.enter();
  group.enter();  // holds the group open while members are queued
  for (int i = 0; i < 50; ++i) group.async([&] { ++done; });
  group.notify(sys::global_queue(), [&] {
    seen_at_notify = done.load();
    ++notifications;
    finished.leave();
  });
  group.leave();
  ASSERT_TRUE(finished.wait(kHangGuard));
  EXPECT_EQ(seen_at_notify.load(), 50);
  EXPECT_EQ(notifications.load(), 1);
}

TEST(WorkGroup, EnterLeaveCountsOutsideWorkAndTimesOut) {
  sys::WorkGroup group;
  group.enter();
  EXPECT_FALSE(group.wait(0.0));
  std::thread other([&] { group.leave(); });
  EXPECT_TRUE(group.wait(kHangGuard));
  other.join();
  group.leave();  // unbalanced: ignored
  EXPECT_TRUE(group.wait(0));
}

TEST(WorkQueue, AsyncJobsRunOnThePool) {
  sys::WorkGroup done;
  std::atomic<int> on_pool{0};
  for (int i = 0; i < 20; ++i) {
    done.enter();
    sys::async(sys::global_queue(), [&] {
      if (sys::on_pool_thread()) ++on_pool;
      done.leave();
    });
  }
  ASSERT_TRUE(done.wait(kHangGuard));
  EXPECT_EQ(on_pool.load(), 20);
  sys::async(nullptr, [] {});           // ignored
  sys::async(sys::global_queue(), {});  // ignored
}

TEST(Apply, CoversEveryIndexOnce) {
  for (size_t count : {size_t(0), size_t(1), size_t(3), size_t(1000)}) {
    std::vector<std::atomic<int>> hits(count);
    sys::apply(count, [&](size_t i) { ++hits[i]; });
    for (size_t i = 0; i < count; ++i) EXPECT_EQ(hits[i].load(), 1) << count << " " << i;
  }
}

// A limit of n threads: every index is covered once and at no moment do
// more than n calls run (each call waits until more run than the limit or
// a short while has passed, so that calls started together overlap).
TEST(Apply, AThreadLimitBoundsTheCallsRunningAtOnce) {
  for (size_t threads : {size_t(0), size_t(1), size_t(2), size_t(5)}) {
    const size_t count = 24, allowed = std::max<size_t>(threads, 1);
    std::vector<std::atomic<int>> hits(count);
    std::atomic<size_t> active{0}, most{0};
    std::mutex mutex;
    std::set<std::thread::id> ran_on;
    sys::apply(count, threads, [&](size_t i) {
      const size_t now = ++active;
      size_t seen = most.load();
      while (now > seen && !most.compare_exchange_weak(seen, now)) {
      }
      {
        std::lock_guard<std::mutex> guard(mutex);
        ran_on.insert(std::this_thread::get_id());
      }
      const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(5);
      while (active.load() <= allowed && std::chrono::steady_clock::now() < until) std::this_thread::yield();
      ++hits[i];
      --active;
    });
    for (size_t i = 0; i < count; ++i) EXPECT_EQ(hits[i].load(), 1) << threads << " " << i;
    EXPECT_LE(most.load(), allowed) << threads;
    EXPECT_LE(ran_on.size(), allowed) << threads;
  }
}

TEST(Apply, NestedApplyFromPoolJobs) {
  std::atomic<long> sum{0};
  sys::apply(64, [&](size_t i) {
    sys::apply(32, [&](size_t j) { sum += long(i * 32 + j); });
  });
  const long n = 64 * 32;
  EXPECT_EQ(sum.load(), n * (n - 1) / 2);
}

TEST(MainQueue, JobsWaitForADrainAndRunInOrder) {
  std::vector<int> order;
  sys::async(sys::main_queue(), [&] {
    order.push_back(1);
    // Queued while draining: waits for the next drain.
    sys::async(sys::main_queue(), [&] { order.push_back(3); });
  });
  sys::async(sys::main_queue(), [&] { order.push_back(2); });
  EXPECT_TRUE(sys::main_queue_has_jobs());
  EXPECT_EQ(sys::main_queue_drain(), 2u);
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  EXPECT_EQ(sys::main_queue_drain(), 1u);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  EXPECT_FALSE(sys::main_queue_has_jobs());
}

TEST(MainQueue, GroupMembersOnTheMainQueueCount) {
  sys::WorkGroup group;
  bool ran = false;
  group.async(sys::main_queue(), [&] { ran = true; });
  // Another thread does not drain the main queue: the member is still due.
  bool waited = true;
  std::thread([&] { waited = group.wait(0); }).join();
  EXPECT_FALSE(waited);
  EXPECT_FALSE(ran);
  sys::main_queue_drain();
  EXPECT_TRUE(ran);
  EXPECT_TRUE(group.wait(0));
}

// Waiting on the main thread runs the members queued on the main queue,
// also those that pool members queue while the wait is under way.
TEST(MainQueue, AWaitOnTheMainThreadRunsMainQueueMembers) {
  sys::WorkGroup group;
  std::atomic<int> ran{0};
  group.async(sys::main_queue(), [&] { ++ran; });
  group.async([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    group.async(sys::main_queue(), [&] { ++ran; });
  });
  EXPECT_TRUE(group.wait(10));
  EXPECT_EQ(ran.load(), 2);
  EXPECT_FALSE(sys::main_queue_has_jobs());
}

}  // namespace
