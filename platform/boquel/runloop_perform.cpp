/*
 * Runs a block on the main thread: in place, queued, or queued while the caller waits for it to
 * finish.
 */
#include <condition_variable>
#include <memory>
#include <mutex>

#include "platform/boquel/runloop.h"
#include "platform/libsystem/work_queue.h"

void BQPerformOnMainThread(std::function<void()> block, bool wait) {
  if (!block) return;
  BQRunLoop::main();  // makes sure queued work wakes the main thread's loop
  // Queuing here and then waiting would deadlock, since the waiting thread is the one that must
  // run the block.
  if (wait && BQIsMainThread()) {
    block();
    return;
  }
  if (!wait) {
    sys::async(sys::main_queue(), std::move(block));
    return;
  }
  struct Done {
    std::mutex mutex;
    std::condition_variable cond;
    bool done = false;
  };
  // Shared because the waiter may return while the block is still unlocking.
  auto done = std::make_shared<Done>();
  sys::async(sys::main_queue(), [done, block = std::move(block)] {
    block();
    std::lock_guard<std::mutex> guard(done->mutex);
    done->done = true;
    done->cond.notify_all();
  });
  std::unique_lock<std::mutex> lock(done->mutex);
  done->cond.wait(lock, [&] { return done->done; });
}
