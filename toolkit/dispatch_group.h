// LV::DispatchGroup: a parallel loop over items on the shared work queue,
// kept by its creator (usually on the stack) until every worker finished;
// and one-off asynchronous jobs on the same queue.
#pragma once

#include <atomic>
#include <cstdint>

namespace LV {

class DispatchGroup {
 public:
  using Function = void (*)(void *item, void *context);

  // Starts min(count, processor count) workers that call function(item,
  // context) for every item (items[i], or null without an items array).
  // The creating thread does no items itself.
  DispatchGroup(Function function, void *const *items, uint64_t count, void *context);
  // Waits until every worker of the group has finished.
  ~DispatchGroup();
  DispatchGroup(const DispatchGroup &) = delete;
  DispatchGroup &operator=(const DispatchGroup &) = delete;

  // Queues function(argument) on the shared work queue and returns at once.
  static void call_async(void (*function)(void *), void *argument);

  // Makes the shared mutex, condition and queue once.
  static void init();

  // The number of workers the group started (for tests).
  uint32_t started_workers() const { return started_; }

 private:
  static void _init();
  static void dispatch(DispatchGroup *group);

  Function function_;
  void *const *items_;
  uint64_t count_;
  void *context_;
  std::atomic<uint32_t> next_{0};
  std::atomic<uint32_t> workers_{0};
  uint32_t started_ = 0;
};

}  // namespace LV
