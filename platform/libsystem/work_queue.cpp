/*
 * Sends jobs either to the shared pool, where detached worker threads take entries in queue order,
 * or to a list that waits until main_queue_drain runs it on the calling thread. async chooses by
 * the flag in the queue it is given. The pool and the main queue each have their own mutex, which
 * the worker and the drain let go before running a job, so a job may queue more jobs.
 */
#include "platform/libsystem/work_queue.h"

#include <pthread.h>

#include <atomic>
#include <cstdio>

#include "platform/libsystem/log.h"
#include "platform/libsystem/system_info.h"
#include "platform/libsystem/work_pool.h"

namespace sys {

struct WorkQueue {
  bool main;
};

namespace {

WorkQueue the_global_queue{false};
WorkQueue the_main_queue{true};

thread_local bool is_pool_thread = false;

// Runs pool entries until the process ends.
void *worker_main(void *arg) {
  WorkPool &pool = *static_cast<WorkPool *>(arg);
  is_pool_thread = true;
  std::unique_lock<std::mutex> lock(pool.mutex);
  for (;;) {
    pool.work_available.wait(lock, [&] { return !pool.entries.empty(); });
    PoolEntry entry = std::move(pool.entries.front());
    pool.entries.pop_front();
    // A group entry carries no job of its own; the job sits in pending, which is read under the
    // pool's mutex. With two entries and two jobs, of which a waiter has taken one, the second
    // worker finds pending empty and goes back to waiting with the lock still held.
    if (entry.group) {
      if (entry.group->pending.empty()) continue;  // a waiter ran it
      Job job = std::move(entry.group->pending.front());
      entry.group->pending.pop_front();
      lock.unlock();
      job();
      job = nullptr;  // release what the job held before taking the lock
      lock.lock();
      group_member_finished(lock, entry.group);
    } else {
      lock.unlock();
      entry.job();
      entry.job = nullptr;
      lock.lock();
    }
  }
  return nullptr;
}

WorkPool *make_pool() {
  auto *pool = new WorkPool;
  int wanted = processor_count();
  for (int i = 0; i < wanted; ++i) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    // Only threads that really started are counted: with 8 wanted and 2 failures,
    // pool_thread_count reports 6.
    if (pthread_create(&thread, &attr, worker_main, pool) == 0) ++pool->threads;
    pthread_attr_destroy(&attr);
  }
  if (pool->threads == 0) {
    // Without a single worker nothing queued on the pool would ever run.
    x_log("work queue: unable to start any worker thread\n");
    std::abort();
  }
  return pool;
}

struct MainQueue {
  std::mutex mutex;
  std::deque<Job> jobs;
  std::atomic<void (*)()> waker{nullptr};
};

MainQueue &main_queue_state() {
  static MainQueue *queue = new MainQueue;  // never destroyed, like the pool
  return *queue;
}

}  // namespace

WorkPool &work_pool() {
  static WorkPool *pool = make_pool();
  return *pool;
}

void pool_push(PoolEntry entry) {
  WorkPool &pool = work_pool();
  {
    std::lock_guard<std::mutex> guard(pool.mutex);
    pool.entries.push_back(std::move(entry));
  }
  pool.work_available.notify_one();
}

WorkQueue *global_queue() { return &the_global_queue; }
WorkQueue *main_queue() { return &the_main_queue; }

void async(WorkQueue *queue, Job job) {
  if (!queue || !job) return;
  if (!queue->main) {
    pool_push(PoolEntry{std::move(job), nullptr});
    return;
  }
  MainQueue &main = main_queue_state();
  {
    std::lock_guard<std::mutex> guard(main.mutex);
    main.jobs.push_back(std::move(job));
  }
  // The lock is released by now, so the waker may itself call main_queue_has_jobs. Without a waker
  // the job stays queued for the next drain.
  if (auto waker = main.waker.load()) waker();
}

int pool_thread_count() { return work_pool().threads; }

bool on_pool_thread() { return is_pool_thread; }

void set_main_queue_waker(void (*waker)()) { main_queue_state().waker.store(waker); }

bool main_queue_has_jobs() {
  MainQueue &main = main_queue_state();
  std::lock_guard<std::mutex> guard(main.mutex);
  return !main.jobs.empty();
}

size_t main_queue_drain() {
  MainQueue &main = main_queue_state();
  std::deque<Job> batch;
  {
    std::lock_guard<std::mutex> guard(main.mutex);
    batch.swap(main.jobs);
  }
  // Jobs queued by these jobs wait for the next drain.
  size_t ran = 0;
  for (Job &job : batch) {
    job();
    // Frees what the job captured before the next job runs, not when the whole batch goes.
    job = nullptr;
    ++ran;
  }
  return ran;
}

}  // namespace sys
