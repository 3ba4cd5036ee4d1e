/*
 * Counts a group's unfinished members and wakes waiters or queues notifications when the count
 * reaches zero. A pool member is stored in the group's pending list, while the pool receives only
 * an entry pointing at the group, so either a worker or a waiting thread can take the job. All
 * group state is guarded by the pool mutex, which is released while jobs run. apply() builds a
 * parallel loop on top of this.
 */
#include "platform/libsystem/work_group.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>

#include <unistd.h>

#include "platform/libsystem/system_info.h"
#include "platform/libsystem/work_pool.h"

namespace sys {

void group_member_finished(std::unique_lock<std::mutex> &lock,
                           const std::shared_ptr<WorkGroupState> &group) {
  if (--group->outstanding == 0) {
    std::vector<std::pair<WorkQueue *, Job>> due;
    // Swapping the list out under the lock makes each notification fire once. The lock is then
    // dropped for queuing, because pool_push must not be called with it held, and retaken because
    // the caller still owns it.
    due.swap(group->notifications);
    group->changed.notify_all();
    if (!due.empty()) {
      lock.unlock();
      for (auto &[queue, job] : due) sys::async(queue, std::move(job));
      lock.lock();
    }
  } else {
    group->changed.notify_all();
  }
}

WorkGroup::WorkGroup() : state_(std::make_shared<WorkGroupState>()) {}

WorkGroup::~WorkGroup() = default;

void WorkGroup::async(Job job) { async(global_queue(), std::move(job)); }

void WorkGroup::async(WorkQueue *queue, Job job) {
  if (!queue || !job) return;
  WorkPool &pool = work_pool();
  if (queue != global_queue()) {
    // Members on other queues (the main queue) count through enter/leave.
    const bool main = queue == main_queue();
    {
      std::lock_guard<std::mutex> guard(pool.mutex);
      // Counted before the job is queued; otherwise the job could finish first and take the count
      // below zero.
      ++state_->outstanding;
      if (main) ++state_->on_main_queue;
    }
    sys::async(queue, [state = state_, main, job = std::move(job)]() mutable {
      job();
      // Destroys the job's captures before the member counts as finished, so a waiter does not
      // return while they are still alive.
      job = nullptr;
      WorkPool &pool = work_pool();
      std::unique_lock<std::mutex> lock(pool.mutex);
      if (main) --state->on_main_queue;
      group_member_finished(lock, state);
    });
    if (main) {
      // A waiter on the main thread runs it.
      std::lock_guard<std::mutex> guard(pool.mutex);
      // Sent after the job is on the queue, so a main thread already asleep in wait() wakes and
      // finds it there.
      state_->changed.notify_all();
    }
    return;
  }
  {
    std::lock_guard<std::mutex> guard(pool.mutex);
    ++state_->outstanding;
    state_->pending.push_back(std::move(job));
    state_->changed.notify_all();  // a waiter may run it
  }
  // If a waiter takes the job first, this entry finds nothing pending and is skipped.
  pool_push(PoolEntry{nullptr, state_});
}

void WorkGroup::enter() {
  WorkPool &pool = work_pool();
  std::lock_guard<std::mutex> guard(pool.mutex);
  ++state_->outstanding;
}

void WorkGroup::leave() {
  WorkPool &pool = work_pool();
  std::unique_lock<std::mutex> lock(pool.mutex);
  if (state_->outstanding == 0) return;  // unbalanced leave: ignored
  group_member_finished(lock, state_);
}

bool WorkGroup::wait(double timeout) {
  using Clock = std::chrono::steady_clock;
  // Infinity, NaN and anything from 1e9 seconds up count as forever, which also keeps the
  // conversion to clock ticks in range.
  const bool forever = !(timeout < 1e9);
  const Clock::time_point deadline =
      forever ? Clock::time_point::max()
              : Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                   std::chrono::duration<double>(std::max(timeout, 0.0)));
  WorkPool &pool = work_pool();
  // The main thread is the one that drains the main queue: waiting there
  // for members queued on it, it runs them, or the wait would never end.
  const bool on_main_thread = gettid() == getpid();
  std::unique_lock<std::mutex> lock(pool.mutex);
  while (state_->outstanding != 0) {
    if (on_main_thread && state_->on_main_queue != 0 && main_queue_has_jobs()) {
      lock.unlock();
      main_queue_drain();
      lock.lock();
      continue;
    }
    // The deadline is looked at only when there is nothing to run, so even wait(0) runs pending
    // jobs first and can return later than asked.
    if (!state_->pending.empty()) {
      Job job = std::move(state_->pending.front());
      state_->pending.pop_front();
      lock.unlock();
      job();
      job = nullptr;
      lock.lock();
      group_member_finished(lock, state_);
      continue;
    }
    if (forever) {
      state_->changed.wait(lock);
    } else if (state_->changed.wait_until(lock, deadline) == std::cv_status::timeout) {
      // The last member may have finished just as the time ran out, so the count decides the
      // result.
      return state_->outstanding == 0;
    }
  }
  return true;
}

void WorkGroup::notify(WorkQueue *queue, Job job) {
  if (!queue || !job) return;
  WorkPool &pool = work_pool();
  {
    // Testing the count and storing the job under one lock keeps the last member from finishing in
    // between, which would leave the notification unfired.
    std::lock_guard<std::mutex> guard(pool.mutex);
    if (state_->outstanding != 0) {
      state_->notifications.emplace_back(queue, std::move(job));
      return;
    }
  }
  sys::async(queue, std::move(job));
}

void apply(size_t count, const std::function<void(size_t)> &body) {
  apply(count, size_t(processor_count()), body);
}

void apply(size_t count, size_t threads, const std::function<void(size_t)> &body) {
  if (count == 0) return;
  std::atomic<size_t> next{0};
  auto loop = [&] {
    // fetch_add gives each index to exactly one thread. Relaxed order is enough because the
    // counter only hands out numbers; the group's mutex orders the finished work before the
    // return.
    for (size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < count;) body(i);
  };
  // Each helper is one job that takes indices until none are left, so no
  // more than the helpers and the caller ever run bodies at once.
  size_t helpers = std::min<size_t>(count, std::max<size_t>(threads, 1)) - 1;
  WorkGroup group;
  for (size_t i = 0; i < helpers; ++i) group.async(loop);
  loop();
  // The helpers refer to next, count and body in this frame, so it must not return before they
  // finish. Helpers no worker has started are run here and find no index left.
  group.wait();
}

}  // namespace sys
