#include "layer/transaction/layer_lock.h"

#include <atomic>

namespace LV {
namespace {

// Held without waiters, held with (possible) sleeping waiters.
constexpr uint32_t kHeld = ~uint32_t(0);
constexpr uint32_t kHeldContended = ~uint32_t(0) - 1;

// Spins of this many pause hints before a waiter sleeps.
constexpr int kSpinLimit = 128;

sys::SpinLockWord g_transaction_lock{0};
std::atomic<uint64_t> g_sleeps{0};

bool tryTake(sys::SpinLockWord& word) {
  uint32_t expected = 0;
  return word.compare_exchange_strong(expected, kHeld, std::memory_order_acquire, std::memory_order_relaxed);
}

}  // namespace

sys::SpinLockWord& transaction_lock_word() { return g_transaction_lock; }

void layer_lock_acquire(sys::SpinLockWord& word) {
  if (tryTake(word)) return;
  for (int i = 0; i < kSpinLimit; ++i) {
    sys::spin_pause();
    if (word.load(std::memory_order_relaxed) == 0 && tryTake(word)) return;
  }
  // Announce a sleeper by marking the word contended; whoever frees a
  // contended word wakes one waiter. Taking the word this way leaves it
  // marked, which at worst costs one needless wake-up.
  while (word.exchange(kHeldContended, std::memory_order_acquire) != 0) {
    g_sleeps.fetch_add(1, std::memory_order_relaxed);
    word.wait(kHeldContended, std::memory_order_relaxed);
  }
}

void layer_lock_release(sys::SpinLockWord& word) {
  if (word.exchange(0, std::memory_order_release) == kHeldContended) word.notify_one();
}

uint64_t layer_lock_sleep_count() { return g_sleeps.load(std::memory_order_relaxed); }

}  // namespace LV
