// Groups of jobs that can be waited on or followed by a notification, and
// a parallel loop over an index range.
//
// A thread that waits on a group runs the group's jobs that no worker has
// started yet itself, so a job that waits on a nested group cannot starve
// the pool even when every worker is busy waiting.
#pragma once

#include <cstddef>
#include <functional>
#include <limits>
#include <memory>

#include "platform/libsystem/work_queue.h"

namespace sys {

struct WorkGroupState;

class WorkGroup {
 public:
  WorkGroup();
  // Jobs still running keep what they need; a notification still fires.
  ~WorkGroup();
  WorkGroup(const WorkGroup &) = delete;
  WorkGroup &operator=(const WorkGroup &) = delete;

  // Queues a job as a member of the group (on the pool by default).
  void async(Job job);
  void async(WorkQueue *queue, Job job);

  // Counts work that is done outside the group's jobs: each enter must be
  // matched by one leave.
  void enter();
  void leave();

  // Blocks until every member has finished, running not-yet-started member
  // jobs on the calling thread. Returns false when the time-out (seconds)
  // passed first. Waiting on the main thread drains the main queue, so
  // that members queued there run too.
  bool wait(double timeout = std::numeric_limits<double>::infinity());

  // Queues job on queue once every member has finished (at once when the
  // group is empty). Each notification fires once.
  void notify(WorkQueue *queue, Job job);

 private:
  std::shared_ptr<WorkGroupState> state_;
};

// Calls body(i) for every i in [0, count) on the pool and the calling
// thread together, and returns when all calls have finished. Indices are
// handed out one at a time, so calls of different cost balance.
void apply(size_t count, const std::function<void(size_t)> &body);
// The same on at most `threads` threads at once, the calling thread among
// them (0 counts as 1): the work of a caller that was given a processor
// count stays within it, however many workers the pool has.
void apply(size_t count, size_t threads, const std::function<void(size_t)> &body);

}  // namespace sys
