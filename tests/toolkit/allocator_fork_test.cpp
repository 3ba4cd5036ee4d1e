// A child forked while other threads are inside the allocator's critical
// sections (depot exchanges, slab pages taken and given back, thread exits)
// can allocate and free in every class.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

#include "toolkit/allocator.h"

namespace {

constexpr int kMostBlocksPerClass = 64;

// Many blocks of every class and back again: more than two magazines'
// worth, so each round goes through the depot and the slabs. The blocks
// are listed on the stack: the child may use nothing but this allocator,
// since the system allocator of a sanitizer build is not safe in a child
// forked from several threads.
void churn(int blocks_per_class) {
  void *blocks[kMostBlocksPerClass * kXMemClassCount];
  int count = 0;
  for (int n = 0; n < kXMemClassCount; ++n)
    for (int i = 0; i < blocks_per_class; ++i) blocks[count++] = x_mem_alloc_bucket(n);
  for (int i = 0; i < count; ++i) x_mem_dealloc_bucket(i / blocks_per_class, blocks[i]);
}

TEST(AllocatorFork, AChildForkedDuringOtherThreadsExchangesCanAllocate) {
  churn(1);  // this thread's cache is made before any fork
  std::atomic<bool> stop{false};
  std::vector<std::thread> busy;
  for (int t = 0; t < 4; ++t) {
    busy.emplace_back([&stop, t] {
      while (!stop.load(std::memory_order_relaxed)) {
        churn(40 + t);
        // Short-lived threads too, whose exits hand their magazines back.
        std::thread([] { churn(20); }).join();
      }
    });
  }
  int failures = 0;
  for (int i = 0; i < 100; ++i) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      alarm(10);  // a child stuck on a lock is killed, and reported
      churn(kMostBlocksPerClass);
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failures;
  }
  stop = true;
  for (std::thread &t : busy) t.join();
  EXPECT_EQ(failures, 0);
}

}  // namespace
