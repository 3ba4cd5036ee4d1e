/*
 * Wraps pthreads to start detached threads, set up mutexes, count processors and shift a thread's
 * priority. A new thread gets its function and argument in a heap record, which that thread frees,
 * or the creator does if the start fails.
 */
#include "toolkit/thread.h"

#include <cstdlib>

#include "platform/libsystem/system_info.h"

namespace {

struct ThreadStart {
  void *(*function)(void *);
  void *argument;
};

// Frees the start record, then runs the function.
void *thread_fun(void *record) {
  // Copied out first, because the record is freed before the function starts its possibly long
  // run.
  ThreadStart start = *static_cast<ThreadStart *>(record);
  free(record);
  return start.function(start.argument);
}

}  // namespace

pthread_t x_thread_create(void *(*function)(void *), void *argument) {
  ThreadStart *start = static_cast<ThreadStart *>(malloc(sizeof(ThreadStart)));
  if (!start) return 0;
  start->function = function;
  start->argument = argument;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setscope(&attr, PTHREAD_SCOPE_SYSTEM);
  // A detached thread releases its resources when it ends, so the returned id must not be joined.
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_t thread;
  const int error = pthread_create(&thread, &attr, thread_fun, start);
  pthread_attr_destroy(&attr);
  if (error != 0) {
    free(start);
    return 0;
  }
  return thread;
}

void x_thread_init_mutex(pthread_mutex_t *mutex, bool recursive) {
  if (!recursive) {
    pthread_mutex_init(mutex, nullptr);
    return;
  }
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(mutex, &attr);
  pthread_mutexattr_destroy(&attr);
}

int x_cpu_count() {
  // The static initialiser runs once, even when several threads make the first call together.
  static const int count = [] {
    const int n = sys::processor_count();
    return n < 1 ? 1 : n;
  }();
  return count;
}

extern "C" void LVSetThreadPriority(int32_t delta) {
  int policy;
  sched_param param;
  if (pthread_getschedparam(pthread_self(), &policy, &param) != 0) return;
  param.sched_priority += delta;
  pthread_setschedparam(pthread_self(), policy, &param);
}
