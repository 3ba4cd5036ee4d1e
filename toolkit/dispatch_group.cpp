/*
 * Spreads items over workers that take the next index from a shared counter, so a slow item holds
 * up one worker while the others go on. The destructor waits until the worker count reaches 0,
 * which keeps the group alive for as long as a worker uses it.
 */
#include "toolkit/dispatch_group.h"

#include <condition_variable>
#include <mutex>

#include "platform/libsystem/work_queue.h"
#include "platform/runtime/autorelease_pool.h"
#include "toolkit/thread.h"

namespace LV {
namespace {

// Shared by every group: a broadcast may wake waiters of other groups,
// which wait again while their own count is not 0.
struct Shared {
  std::mutex mutex;
  std::condition_variable condition;
  sys::WorkQueue *queue = nullptr;
};

Shared *g_shared = nullptr;
std::once_flag g_once;

}  // namespace

void DispatchGroup::_init() {
  static Shared shared;
  shared.queue = sys::global_queue();
  g_shared = &shared;
}

void DispatchGroup::init() { std::call_once(g_once, _init); }

DispatchGroup::DispatchGroup(Function function, void *const *items, uint64_t count, void *context)
    : function_(function), items_(items), count_(count), context_(context) {
  if (count == 0) return;
  init();
  const uint64_t cpus = uint64_t(x_cpu_count());
  started_ = uint32_t(count < cpus ? count : cpus);
  // Set before any worker is queued, as one may finish and count itself down at once.
  workers_.store(started_, std::memory_order_relaxed);
  for (uint32_t i = 0; i < started_; ++i) sys::async(g_shared->queue, [this] { dispatch(this); });
}

void DispatchGroup::dispatch(DispatchGroup *group) {
  {
    // The pool closes before the count goes down, so what the items autoreleased is released
    // before the creator resumes.
    MRAutoreleasePool pool;
    for (;;) {
      const uint64_t index = group->next_.fetch_add(1, std::memory_order_relaxed);
      if (index >= group->count_) break;
      group->function_(group->items_ ? group->items_[index] : nullptr, group->context_);
    }
  }
  // After this decrement the group may be gone: touch only the shared state.
  if (group->workers_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    Shared *shared = g_shared;
    // Taking the mutex keeps the wake-up from falling between a waiter's check of the count and
    // its wait, where it would be lost.
    std::lock_guard<std::mutex> lock(shared->mutex);
    shared->condition.notify_all();
  }
}

DispatchGroup::~DispatchGroup() {
  if (workers_.load(std::memory_order_acquire) == 0) return;
  std::unique_lock<std::mutex> lock(g_shared->mutex);
  while (workers_.load(std::memory_order_acquire) != 0) g_shared->condition.wait(lock);
}

void DispatchGroup::call_async(void (*function)(void *), void *argument) {
  init();
  sys::async(g_shared->queue, [function, argument] { function(argument); });
}

}  // namespace LV
