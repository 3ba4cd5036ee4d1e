// Spin locks for leaf critical sections of a few instructions.
//
// A waiter spins a short while with the processor's pause hint and then
// yields its time slice between attempts, so that a holder that was
// preempted can run again. Nothing may block, allocate from a lock-taking
// allocator, release objects or call back while one of these is held.
#pragma once

#include <atomic>
#include <cstdint>

namespace sys {

// Pauses the processor for one spin iteration.
inline void spin_pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// Yields after this many failed attempts.
inline constexpr int kSpinAttemptsBeforeYield = 64;

// Called between failed attempts; attempt counts from 0.
void spin_backoff(int attempt);

// A spin lock over std::atomic_flag; usable with std::lock_guard.
// Constant-initialised: a global SpinLock needs no start-up code.
class SpinLock {
 public:
  constexpr SpinLock() = default;
  SpinLock(const SpinLock &) = delete;
  SpinLock &operator=(const SpinLock &) = delete;

  void lock() {
    for (int attempt = 0; flag_.test_and_set(std::memory_order_acquire); ++attempt) {
      while (flag_.test(std::memory_order_relaxed)) spin_backoff(attempt++);
    }
  }
  bool try_lock() { return !flag_.test_and_set(std::memory_order_acquire); }
  void unlock() { flag_.clear(std::memory_order_release); }

 private:
  std::atomic_flag flag_;  // clear at construction (C++20)
};

// The word form: a 32-bit lock word that is 0 when free and non-zero while
// held. Callers that take the lock with their own compare-and-swap (from 0
// to all ones) fall back to spin_lock_word on the same word when that fails.
using SpinLockWord = std::atomic<uint32_t>;

inline bool spin_try_lock_word(SpinLockWord &word) {
  uint32_t expected = 0;
  return word.compare_exchange_strong(expected, ~uint32_t(0), std::memory_order_acquire,
                                      std::memory_order_relaxed);
}

// Blocks (spinning, then yielding) until the word is taken.
void spin_lock_word(SpinLockWord &word);

inline void spin_unlock_word(SpinLockWord &word) { word.store(0, std::memory_order_release); }

}  // namespace sys
