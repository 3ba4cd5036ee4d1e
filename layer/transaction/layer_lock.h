// The global layer lock: one 32-bit word, 0 while free and non-zero while a
// thread holds it. It serialises every change of a layer tree and the
// commit walk across threads; each thread takes it once and counts its own
// nesting (LV::Transaction::lock).
//
// Observers, delegates and actions run while it is held, so a holder may
// keep it for a long time. A waiter therefore spins only briefly and then
// sleeps on the word until the holder lets go, instead of burning a core.
#pragma once

#include <cstdint>

#include "platform/libsystem/spin_lock.h"

namespace LV {

// The process-wide word (zero at start, no start-up code).
sys::SpinLockWord& transaction_lock_word();

// Takes the word: the fast compare-and-swap from 0 to all ones, else a
// short spin, then sleeping until it is free.
void layer_lock_acquire(sys::SpinLockWord& word);
// Frees the word and wakes one sleeping waiter, if any.
void layer_lock_release(sys::SpinLockWord& word);

// The number of times a waiter went to sleep on the word (for tests).
uint64_t layer_lock_sleep_count();

}  // namespace LV
