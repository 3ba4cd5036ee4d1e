/*
 * Exercises the spin lock, host clock, system figures and thread keys of the platform layer. The
 * lock tests add to a plain, non-atomic counter from several threads, so the final total shows
 * whether an update was lost. The clock and system tests check fixed conversions and that repeated
 * calls agree. The key tests report through file-scope atomics, because a destructor callback is
 * handed nothing but the slot's value.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/libsystem/host_clock.h"
#include "platform/libsystem/spin_lock.h"
#include "platform/libsystem/system_info.h"
#include "platform/libsystem/thread_key.h"

namespace {

TEST(SpinLock, GuardsACounterAcrossThreads) {
  static sys::SpinLock lock;  // constant-initialised
  long counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        std::lock_guard<sys::SpinLock> guard(lock);
        // A plain long, so two threads inside the lock at once could lose an increment and leave
        // the total below 160000.
        ++counter;
      }
    });
  for (auto &t : threads) t.join();
  EXPECT_EQ(counter, 8 * 20000);
}

TEST(SpinLock, TryLockFailsWhileHeld) {
  sys::SpinLock lock;
  ASSERT_TRUE(lock.try_lock());
  EXPECT_FALSE(lock.try_lock());
  lock.unlock();
  EXPECT_TRUE(lock.try_lock());
  lock.unlock();
}

TEST(SpinLockWord, CompareAndSwapThenBlockingAcquireOnTheSameWord) {
  sys::SpinLockWord word{0};
  ASSERT_TRUE(sys::spin_try_lock_word(word));
  // Zero means free and all ones means held; the last check of this test expects zero again.
  EXPECT_EQ(word.load(), ~uint32_t(0));
  EXPECT_FALSE(sys::spin_try_lock_word(word));

  std::atomic<bool> acquired{false};
  std::thread waiter([&] {
    sys::spin_lock_word(word);
    acquired = true;
    sys::spin_unlock_word(word);
  });
  // The waiter cannot get in while the word is held.
  for (int i = 0; i < 1000; ++i) std::this_thread::yield();
  // The yields give the waiter time to reach the lock, but a slow start cannot fail this check:
  // acquired is set only after the word is taken.
  EXPECT_FALSE(acquired.load());
  sys::spin_unlock_word(word);
  waiter.join();
  EXPECT_TRUE(acquired.load());
  EXPECT_EQ(word.load(), 0u);
}

TEST(SpinLockWord, SerialisesIncrements) {
  sys::SpinLockWord word{0};
  long counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) {
        sys::spin_lock_word(word);
        ++counter;
        sys::spin_unlock_word(word);
      }
    });
  for (auto &t : threads) t.join();
  EXPECT_EQ(counter, 60000);
}

TEST(HostClock, TimebaseIsOneToOneAndClockNeverGoesBack) {
  sys::Timebase tb{0, 0};
  ASSERT_TRUE(sys::host_timebase(&tb));
  EXPECT_EQ(tb.numer, 1u);
  EXPECT_EQ(tb.denom, 1u);
  EXPECT_FALSE(sys::host_timebase(nullptr));

  uint64_t previous = sys::host_time();
  EXPECT_GT(previous, 0u);
  for (int i = 0; i < 1000; ++i) {
    uint64_t now = sys::host_time();
    EXPECT_GE(now, previous);
    previous = now;
  }
}

TEST(HostClock, TicksAndSecondsConvert) {
  // A tick is one nanosecond, so 1500000000 / 1e9 gives 1.5 seconds.
  EXPECT_DOUBLE_EQ(sys::host_ticks_to_seconds(1500000000u), 1.5);
  EXPECT_EQ(sys::host_seconds_to_ticks(2.25), 2250000000u);
  EXPECT_EQ(sys::host_seconds_to_ticks(-1.0), 0u);
  // 1e30 seconds would be 1e39 ticks, far above the 64-bit limit of about 1.8e19, so the result is
  // clamped to the maximum, as negative input is clamped to zero.
  EXPECT_EQ(sys::host_seconds_to_ticks(1e30), UINT64_MAX);
}

TEST(SystemInfo, ProcessorCountAndMemory) {
  int n = sys::processor_count();
  EXPECT_GE(n, 1);
  EXPECT_EQ(sys::processor_count(), n);
  uint64_t bytes = sys::physical_memory();
  // Every machine this runs on has more than 4 GiB: the value is not
  // truncated to 32 bits.
  EXPECT_GT(bytes, uint64_t(1) << 32);
  EXPECT_EQ(sys::physical_memory(), bytes);
}

std::atomic<int> destructor_calls{0};
std::atomic<void *> destroyed_value{nullptr};

void record_destruction(void *value) {
  destroyed_value = value;
  ++destructor_calls;
}

TEST(ThreadKey, DestructorRunsAtThreadExitWithTheLastValue) {
  static sys::ThreadKey key(record_destruction);
  ASSERT_TRUE(key.valid());
  destructor_calls = 0;
  int a = 0, b = 0;
  std::thread([&] {
    EXPECT_EQ(key.get(), nullptr);
    EXPECT_TRUE(key.set(&a));
    EXPECT_TRUE(key.set(&b));
    EXPECT_EQ(key.get(), &b);
  }).join();
  // This relies on join returning only after the thread's slot destructors have run.
  EXPECT_EQ(destructor_calls.load(), 1);
  EXPECT_EQ(destroyed_value.load(), &b);

  // A thread that never set the slot gets no destructor call.
  std::thread([] {}).join();
  EXPECT_EQ(destructor_calls.load(), 1);
  // Values are per thread.
  EXPECT_EQ(key.get(), nullptr);
}

sys::ThreadKey *reset_key = nullptr;
std::atomic<int> reset_calls{0};
std::atomic<bool> slot_seen_during_destructor{false};

// Puts the value back while finishing, then clears it, as a per-thread
// record does when it must flush work at thread exit.
void reinstall_then_clear(void *value) {
  ++reset_calls;
  reset_key->set(value);
  slot_seen_during_destructor = reset_key->get() == value;
  // Leaving the slot empty ends the cleanup. The test expects one call in all, although the value
  // was put back in between.
  reset_key->set(nullptr);
}

TEST(ThreadKey, DestructorMayReinstallAndClearTheValue) {
  static sys::ThreadKey key(reinstall_then_clear);
  // Must be set before the thread starts, since the callback reaches its key through this pointer.
  reset_key = &key;
  int value = 0;
  std::thread([&] { key.set(&value); }).join();
  EXPECT_EQ(reset_calls.load(), 1);
  EXPECT_TRUE(slot_seen_during_destructor.load());
}

}  // namespace
