// Work queues: one process-wide pool of worker threads, sized by the
// processor count, and the main queue, whose jobs run on the main thread
// when its run loop turns.
//
// Jobs are run in the order they were queued; pool jobs run concurrently.
// A job must not let an exception escape.
#pragma once

#include <cstddef>
#include <functional>

namespace sys {

using Job = std::function<void()>;

struct WorkQueue;

// The concurrent queue served by the thread pool (started on first use).
WorkQueue *global_queue();
// The serial queue drained by the main thread's run loop.
WorkQueue *main_queue();

// Queues a job and returns at once. A null queue or empty job is ignored.
void async(WorkQueue *queue, Job job);

// The number of worker threads of the pool (the processor count).
int pool_thread_count();

// True on a worker thread of the pool.
bool on_pool_thread();

// Main-queue plumbing for the run loop: the waker is called (on any thread)
// after a job was queued on the main queue; drain runs the jobs that were
// queued when it was called and returns how many ran.
void set_main_queue_waker(void (*waker)());
bool main_queue_has_jobs();
size_t main_queue_drain();

}  // namespace sys
