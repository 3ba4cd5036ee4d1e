// Implicit transactions: opened by the first change on a thread and
// committed by a run-loop observer when the thread's run loop is about to
// sleep or leaves its run.

#include <pthread.h>

#include <string>

#include "helvin/LVDebug.h"
#include "layer/transaction/transaction.h"
#include "platform/boquel/runloop.h"
#include "platform/razador/log.h"
#include "toolkit/debug_flags.h"

namespace LV {
namespace {

// Before waiting and exit.
constexpr BQRunLoopActivity kObservedActivities = kBQRunLoopBeforeWaiting | kBQRunLoopExit;
constexpr int64_t kObserverOrder = 2000000;

}  // namespace

Transaction* Transaction::ensure_(Transaction* t) {
  if (!t) t = create();
  if (!t) return nullptr;
  if (LVGetDebugFlags() & kLVDebugLogImplicitTransactions)
    MRLog("Started implicit transaction for thread %p\n", reinterpret_cast<void*>(pthread_self()));
  if (!t->run_loop) t->run_loop = BQRunLoop::current();
  if (!t->observer) {
    t->observer = BQRunLoopObserver::create(kObservedActivities, true, kObserverOrder,
                                            [](BQRunLoopObserver* o, BQRunLoopActivity a) { observer_callback(o, a); });
    t->run_loop->addObserver(t->observer, kBQRunLoopCommonModes);
    // The library links the object framework, so its event-tracking mode
    // name is at hand without a symbol look-up.
    t->run_loop->addObserver(t->observer, MREventTrackingRunLoopMode);
  }
  // A run in a private mode commits its implicit transactions too.
  std::string mode = t->run_loop->currentMode();
  if (!mode.empty() && mode != kBQRunLoopDefaultMode && mode != MREventTrackingRunLoopMode)
    t->run_loop->addObserver(t->observer, mode);
  t->push();
  t->shared->flags |= kSharedImplicit;
  return t;
}

void Transaction::observer_callback(BQRunLoopObserver* observer, uint32_t) {
  Transaction* t = current_record();
  if (!t || t->observer != observer) return;
  if (t->shared->nesting.load(std::memory_order_acquire) == 0 || !(t->shared->flags & kSharedImplicit)) return;
  t->commit();
}

}  // namespace LV
