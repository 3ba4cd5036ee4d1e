// Address-ordered pools: blocks come back lowest address first whatever
// order they were given back in, empty chunks beyond one go back to the
// system, threads never get the same block, and a forked child finds no
// pool lock held.

#include "toolkit/ordered_pool.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace {

enum class GiveOrder { kReverse, kOddsThenEvens, kShuffled };

struct OrderCase {
  const char *name;
  GiveOrder order;
};

class OrderedPoolOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(OrderedPoolOrder, BlocksTakenAfterAGiveBackFollowEachOther) {
  x_ordered_pool pool(224);
  constexpr size_t kCount = 700;  // more than two chunks
  std::vector<void *> blocks;
  for (size_t i = 0; i < kCount; ++i) blocks.push_back(pool.take());
  std::vector<void *> order = blocks;
  switch (GetParam().order) {
    case GiveOrder::kReverse: std::reverse(order.begin(), order.end()); break;
    case GiveOrder::kOddsThenEvens:
      std::stable_partition(order.begin(), order.end(), [&](void *b) {
        return (std::find(blocks.begin(), blocks.end(), b) - blocks.begin()) % 2 == 1;
      });
      break;
    case GiveOrder::kShuffled: std::shuffle(order.begin(), order.end(), std::mt19937(7)); break;
  }
  for (void *b : order) pool.give(b);
  EXPECT_EQ(pool.blocks_in_use(), 0u);
  EXPECT_EQ(pool.chunk_count(), 1u);  // one empty chunk is kept

  std::vector<uintptr_t> again;
  for (size_t i = 0; i < kCount; ++i) again.push_back(reinterpret_cast<uintptr_t>(pool.take()));
  // Within a chunk every block is the next one; only where a chunk ends
  // may the next block lie elsewhere.
  size_t jumps = 0;
  for (size_t i = 1; i < kCount; ++i) jumps += again[i] != again[i - 1] + pool.block_size();
  EXPECT_LE(jumps, kCount * pool.block_size() / x_ordered_pool::kChunkSize + 1);
  EXPECT_EQ(pool.blocks_in_use(), kCount);
  for (uintptr_t b : again) pool.give(reinterpret_cast<void *>(b));
}

INSTANTIATE_TEST_SUITE_P(Orders, OrderedPoolOrder,
                         ::testing::Values(OrderCase{"Reverse", GiveOrder::kReverse},
                                           OrderCase{"OddsThenEvens", GiveOrder::kOddsThenEvens},
                                           OrderCase{"Shuffled", GiveOrder::kShuffled}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(OrderedPool, TheLowestFreeAddressComesFirst) {
  x_ordered_pool pool(128);
  std::vector<char *> blocks;
  while (pool.chunk_count() < 3) blocks.push_back(static_cast<char *>(pool.take()));
  // Two full chunks and one just begun, wherever the system put them:
  // holes in the full ones compete with the new chunk's blocks not taken.
  std::vector<uintptr_t> free_ones = {uintptr_t(blocks[10]), uintptr_t(blocks[blocks.size() - 10])};
  const uintptr_t chunk_end = (uintptr_t(blocks.back()) | (x_ordered_pool::kChunkSize - 1)) + 1;
  for (uintptr_t b = uintptr_t(blocks.back()) + pool.block_size(); b + pool.block_size() <= chunk_end;
       b += pool.block_size())
    free_ones.push_back(b);
  pool.give(blocks[10]);
  pool.give(blocks[blocks.size() - 10]);
  std::sort(free_ones.begin(), free_ones.end());
  const size_t held = blocks.size();  // the holes are among them again after the takes
  for (size_t i = 0; i < free_ones.size(); ++i) {
    char *b = static_cast<char *>(pool.take());
    EXPECT_EQ(uintptr_t(b), free_ones[i]) << "take " << i;
    if (b != blocks[10] && b != blocks[held - 10]) blocks.push_back(b);
  }
  for (void *b : blocks) pool.give(b);
  EXPECT_EQ(pool.blocks_in_use(), 0u);
}

TEST(OrderedPool, OnlyOneEmptyChunkIsKept) {
  x_ordered_pool pool(1024);
  const size_t per_chunk = (x_ordered_pool::kChunkSize - 1024) / 1024;  // a chunk's blocks, at least
  std::vector<void *> blocks;
  for (size_t i = 0; i < 3 * per_chunk + 3; ++i) blocks.push_back(pool.take());
  const size_t chunks = pool.chunk_count();
  ASSERT_GE(chunks, 3u);
  for (void *b : blocks) pool.give(b);
  EXPECT_EQ(pool.chunk_count(), 1u);
  pool.give(nullptr);
  EXPECT_EQ(pool.blocks_in_use(), 0u);
  // A block taken and given back across the kept chunk's edge makes and
  // frees nothing.
  void *b = pool.take();
  pool.give(b);
  EXPECT_EQ(pool.chunk_count(), 1u);
  EXPECT_EQ(pool.take(), b);
  pool.give(b);
}

TEST(OrderedPool, BlocksOfBlockSizeAreWritableAndApart) {
  // Sizes are rounded up to 16; the largest served size fits a chunk.
  for (size_t size : {size_t(1), size_t(24), size_t(200), x_ordered_pool::kMaxBlockSize}) {
    x_ordered_pool pool(size);
    EXPECT_EQ(pool.block_size() % 16, 0u);
    EXPECT_GE(pool.block_size(), size);
    auto *a = static_cast<unsigned char *>(pool.take());
    auto *b = static_cast<unsigned char *>(pool.take());
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    std::memset(a, 0xA5, size);
    std::memset(b, 0x5A, size);
    EXPECT_EQ(a[size - 1], 0xA5);
    EXPECT_GE(b > a ? size_t(b - a) : size_t(a - b), pool.block_size());
    pool.give(a);
    pool.give(b);
  }
  x_ordered_pool too_big(x_ordered_pool::kMaxBlockSize + 1);
  EXPECT_EQ(too_big.take(), nullptr);
}

TEST(OrderedPool, ThreadsNeverShareABlock) {
  x_ordered_pool pool(64);
  constexpr int kThreads = 4;
  constexpr int kRounds = 200;
  constexpr int kHeld = 50;
  std::vector<std::thread> threads;
  std::vector<int> clashes(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::vector<unsigned char *> held;
      for (int r = 0; r < kRounds; ++r) {
        for (int i = 0; i < kHeld; ++i) {
          auto *b = static_cast<unsigned char *>(pool.take());
          std::memset(b, t, 64);
          held.push_back(b);
        }
        for (unsigned char *b : held) {
          for (int i = 0; i < 64; ++i) clashes[size_t(t)] += b[i] != t;
          pool.give(b);
        }
        held.clear();
      }
    });
  }
  for (auto &thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(clashes[size_t(t)], 0) << "thread " << t;
  EXPECT_EQ(pool.blocks_in_use(), 0u);
}

TEST(OrderedPool, AForkedChildCanTakeWhileAThreadWasTaking) {
  static x_ordered_pool pool(96);
  std::atomic<bool> stop{false};
  std::thread churn([&] {
    std::vector<void *> held;
    while (!stop.load(std::memory_order_relaxed)) {
      for (int i = 0; i < 64; ++i) held.push_back(pool.take());
      for (void *b : held) pool.give(b);
      held.clear();
    }
  });
  int stuck_or_failed = 0;
  for (int i = 0; i < 40; ++i) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // A pool lock the thread held at the fork would never be released
      // here: the guard ends a child that waits on it.
      alarm(30);
      void *b = pool.take();
      pool.give(b);
      _exit(b ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    stuck_or_failed += !(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  stop = true;
  churn.join();
  EXPECT_EQ(stuck_or_failed, 0);
}

}  // namespace
