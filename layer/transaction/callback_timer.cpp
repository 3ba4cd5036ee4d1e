// The callback timer. The list is under a spin lock that is held only to
// link and unlink entries; the timer is made, re-dated and fired outside
// it, and the functions run with no lock of the library held.

#include "layer/transaction/callback_timer.h"

#include <cmath>
#include <memory>
#include <mutex>

#include "helvin/LVMediaTime.h"
#include "layer/transaction/transaction.h"
#include "layer/transaction/transaction_class.h"
#include "platform/boquel/runloop.h"
#include "platform/libsystem/spin_lock.h"
#include "platform/runtime/message.h"

namespace LV {
namespace {

struct Entry {
  Entry* next;
  CallbackFunction function;
  void* info;
  double time;
};

// The timer repeats so rarely (about a century) that it fires once for each
// date it is given.
constexpr double kTimerInterval = 3.1536e9;

sys::SpinLock callback_lock;  // callbacks
Entry* callbacks = nullptr;   // by time, earliest first

std::mutex timer_mutex;                   // callback_timer
BQRunLoopTimer* callback_timer = nullptr;  // made once, never released

void timer_callback();

// Dates the timer for the first entry, making it on first use.
void update_timer() {
  double first;
  {
    std::lock_guard<sys::SpinLock> guard(callback_lock);
    if (!callbacks) return;
    first = callbacks->time;
  }
  const double delay = first - LVCurrentMediaTime();
  // An entry for a time that never comes keeps the timer out of the way.
  const BQAbsoluteTime date = BQAbsoluteTimeGetCurrent() +
                              (delay == INFINITY ? kTimerInterval : delay > 0 ? delay : 0);
  std::lock_guard<std::mutex> guard(timer_mutex);
  if (callback_timer) {
    callback_timer->setNextFireDate(date);
    return;
  }
  callback_timer = BQRunLoopTimer::create(date, kTimerInterval, 0, [](BQRunLoopTimer*) { timer_callback(); });
  if (BQIsMainThread()) {
    BQRunLoop::main()->addTimer(callback_timer, kBQRunLoopCommonModes);
    return;
  }
  // Only the main thread adds to its run loop.
  Ref<LVTransaction> adder = MRMake<LVTransaction>();
  Ref<BQRunLoopTimer> timer(callback_timer);
  BQPerformOnMainThread(
      [adder, timer] { MRSend<void>(adder.get(), MR_SELECTOR("_addTimer:"), static_cast<MRObject*>(timer.get())); },
      false);
}

void timer_callback() {
  // The callbacks change layers inside the main thread's transaction.
  Transaction::ensure();
  const double now = LVCurrentMediaTime();
  Entry* due = nullptr;
  bool more = false;
  {
    std::lock_guard<sys::SpinLock> guard(callback_lock);
    Entry** tail = &due;
    Entry* rest = callbacks;
    while (rest && rest->time <= now) {
      *tail = rest;
      tail = &rest->next;
      rest = rest->next;
    }
    *tail = nullptr;
    callbacks = rest;
    more = rest != nullptr;
  }
  if (more) update_timer();
  while (due) {
    std::unique_ptr<Entry> entry(due);
    due = entry->next;
    entry->function(now, entry->info);
  }
}

}  // namespace

void call_at_time(CallbackFunction function, double time, void* info) {
  if (!function) return;
  // No time is never: ordered last, never due. (Kept first, a NaN entry was
  // never due yet re-dated the timer to now on every firing, and held back
  // every entry behind it.)
  if (std::isnan(time)) time = INFINITY;
  // Made ahead, so that nothing is allocated under the spin lock.
  auto spare = std::make_unique<Entry>();
  bool first = false;
  {
    std::lock_guard<sys::SpinLock> guard(callback_lock);
    Entry* entry = nullptr;
    for (Entry** at = &callbacks; *at; at = &(*at)->next) {
      if ((*at)->function == function && (*at)->info == info) {
        entry = *at;
        *at = entry->next;
        break;
      }
    }
    if (!entry) {
      entry = spare.release();
      entry->function = function;
      entry->info = info;
    }
    entry->time = time;
    Entry** at = &callbacks;
    while (*at && (*at)->time <= time) at = &(*at)->next;
    entry->next = *at;
    *at = entry;
    first = callbacks == entry;
  }
  if (first) update_timer();
}

size_t pending_callback_count(CallbackFunction function) {
  std::lock_guard<sys::SpinLock> guard(callback_lock);
  size_t n = 0;
  for (Entry* e = callbacks; e; e = e->next) n += !function || e->function == function;
  return n;
}

}  // namespace LV
