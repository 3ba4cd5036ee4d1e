/*
 * Checks that no scheduler model is chosen for the host and that the host's processor information
 * is read once and shared, even when threads ask together.
 */
#include "image/compiler/sse/scheduler_target.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

TEST(SseSchedulerTarget, NoModelForTheHost) { EXPECT_EQ(sl_scheduler_target(), nullptr); }

TEST(SseSchedulerTarget, HostIsAskedOnce) {
  std::vector<std::thread> threads;
  std::vector<const sl_host_cpu_info *> seen(8, nullptr);
  // Eight threads compete for the first request, so an unguarded first read could show up as a
  // count above 1.
  for (size_t t = 0; t < seen.size(); t++)
    threads.emplace_back([&seen, t] {
      for (int n = 0; n < 100; n++) sl_scheduler_target();
      seen[t] = &sl_host_cpu_info_get();
    });
  for (std::thread &t : threads) t.join();
  EXPECT_EQ(sl_host_cpu_info_reads(), 1u);
  for (const sl_host_cpu_info *info : seen) EXPECT_EQ(info, &sl_host_cpu_info_get());
}

TEST(SseSchedulerTarget, HostInformation) {
  const sl_host_cpu_info &info = sl_host_cpu_info_get();
  EXPECT_GE(info.processor_count, 1);
  EXPECT_GT(info.memory_size, 0u);
#if defined(__x86_64__)
  // Every x86-64 processor has SSE2.
  EXPECT_TRUE(info.sse2);
  EXPECT_GT(std::string(info.vendor).size(), 0u);
  EXPECT_GT(info.family, 0u);
#endif
}
