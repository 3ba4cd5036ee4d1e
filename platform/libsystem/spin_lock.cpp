/*
 * Holds the waiting side of the spin locks: the backoff step, and the loop that takes a contended
 * lock word.
 */
#include "platform/libsystem/spin_lock.h"

#include <sched.h>

namespace sys {

void spin_backoff(int attempt) {
  if (attempt < kSpinAttemptsBeforeYield)
    spin_pause();
  else
    sched_yield();
}

void spin_lock_word(SpinLockWord &word) {
  // Waiters only read until the word is 0, then retry the exchange; both loops advance attempt
  // towards yielding.
  for (int attempt = 0; !spin_try_lock_word(word); ++attempt) {
    while (word.load(std::memory_order_relaxed) != 0) spin_backoff(attempt++);
  }
}

}  // namespace sys
