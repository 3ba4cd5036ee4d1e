// The thread pool shared by the work queues and the work groups (internal).
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/libsystem/work_queue.h"

namespace sys {

struct WorkQueue;

// A group's bookkeeping; every field is guarded by the pool mutex.
struct WorkGroupState {
  std::deque<Job> pending;   // member jobs queued on the pool, not started
  size_t outstanding = 0;    // members queued, running or entered
  size_t on_main_queue = 0;  // members queued on the main queue, not finished
  std::vector<std::pair<WorkQueue *, Job>> notifications;
  std::condition_variable changed;  // a member finished or was queued
};

// One entry of the pool's run queue: a plain job, or a turn of a group
// whose next pending job is taken when the entry is reached (a waiter may
// have run that job already; the entry is then skipped).
struct PoolEntry {
  Job job;
  std::shared_ptr<WorkGroupState> group;
};

struct WorkPool {
  std::mutex mutex;
  std::condition_variable work_available;
  std::deque<PoolEntry> entries;
  int threads = 0;
};

// The pool, made (and its threads started) on first use; never destroyed,
// so that workers outlive the end of main safely.
WorkPool &work_pool();

// Queues an entry; the pool mutex must not be held.
void pool_push(PoolEntry entry);

// Marks one member of the group finished; the pool mutex must be held
// through lock. Fires the notifications when it was the last member.
void group_member_finished(std::unique_lock<std::mutex> &lock,
                           const std::shared_ptr<WorkGroupState> &group);

}  // namespace sys
