// The allocator across fork(): a child has only the thread that forked, so
// a lock another thread held at that moment would stay held in the child
// for ever and the child's first allocation that needs it would spin
// without end. Before a fork the forking thread takes every lock of the
// allocator (the thread list, then each class's depot lock, then each
// class's slab lock, in class order, the order in which the allocator
// itself nests them), so that no other thread is inside a critical section
// when the process is copied; parent and child then release them.
//
// The handlers are registered before any other start-up code runs. Fork
// handlers run their preparations in the reverse order of registration and
// their parent and child parts in the order of registration, so every
// other handler prepares before this one takes the locks and finishes
// after it has released them: they may allocate in theirs.

#include <pthread.h>

#include <cstdlib>

#include "toolkit/allocator_internal.h"

namespace x_mem {

namespace {

// The allocator whose locks the forking thread holds, or null.
Allocator *g_locked_for_fork;

void lock_for_fork() {
  Allocator *a = allocator_if_made();
  if (!a) return;
  a->threads_lock.lock();
  for (Depot &d : a->depots) d.lock.lock();
  for (Depot &d : a->depots) d.slab_lock.lock();
  g_locked_for_fork = a;
}

void unlock_after_fork() {
  Allocator *a = g_locked_for_fork;
  if (!a) return;
  g_locked_for_fork = nullptr;
  for (int n = kXMemClassCount - 1; n >= 0; --n) a->depots[n].slab_lock.unlock();
  for (int n = kXMemClassCount - 1; n >= 0; --n) a->depots[n].lock.unlock();
  a->threads_lock.unlock();
}

}  // namespace

void install_fork_handlers() {
  if (pthread_atfork(lock_for_fork, unlock_after_fork, unlock_after_fork) != 0) abort();
}

}  // namespace x_mem
