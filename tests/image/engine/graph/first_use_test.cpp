// Process-wide state made on first use is made once however many threads
// first touch it together.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "image/engine/graph/builtin_kernels.h"
#include "image/engine/graph/tree.h"
#include "tests/image/engine/engine_test_util.h"

using namespace engine_test;

TEST(FirstUse, BuiltinKernelsBlackImageAndSeeds) {
  constexpr int kThreads = 8;
  // Sized before any thread starts, and each thread writes only its own row and its own four seed
  // slots, so no lock is needed.
  std::vector<std::vector<void *>> seen(kThreads);
  std::vector<uint32_t> seeds(kThreads * 4);
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; t++) {
    threads.emplace_back([&, t] {
      ready++;
      // Spins until all eight threads have arrived, so that their first calls overlap; otherwise
      // an early thread could finish the setup alone.
      while (ready.load() < kThreads) {
      }
      for (int n = 0; n < FE_KERNEL_BUILTIN_COUNT; n++) seen[t].push_back(fe_kernel_builtin(n));
      fe_image_struct *black = fe_image_operator_new(nullptr, FE_OPERATOR_BLACK, nullptr);
      seen[t].push_back(black);
      // Only the address is kept for the comparison; the image is not read after this release.
      fe_release(black);
      for (int i = 0; i < 4; i++) {
        fe_tree_context_struct *tree = fe_tree_context_new(nullptr, 0, nullptr);
        seeds[static_cast<size_t>(t * 4 + i)] = tree->seed;
        fe_tree_context_free(tree);
      }
    });
  }
  for (std::thread &thread : threads) thread.join();
  for (int t = 1; t < kThreads; t++) EXPECT_EQ(seen[t], seen[0]);
  for (void *p : seen[0]) EXPECT_NE(p, nullptr);
  // A set drops duplicates, so 32 entries left from 32 seeds means that no two trees shared one.
  std::set<uint32_t> distinct(seeds.begin(), seeds.end());
  EXPECT_EQ(distinct.size(), seeds.size());
  EXPECT_EQ(distinct.count(0u), 0u);
}
