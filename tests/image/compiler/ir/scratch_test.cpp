#include "image/compiler/ir/scratch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "image/compiler/assembly/arb_writer.h"
#include "image/compiler/language/parser.h"
#include "image/compiler/lowering/driver.h"
#include "image/compiler/optimize.h"
#include "toolkit/heap.h"

// Every test runs on a thread of its own, so that it starts with nothing
// kept and what it keeps is freed when the thread exits (LeakSanitizer
// reports a block that is not).
namespace {

template <typename F>
void on_new_thread(F f) {
  std::thread(f).join();
}

}  // namespace

TEST(CompilerScratch, GivenBlockIsTakenAgainOnTheSameThreadOnly) {
  on_new_thread([] {
    EXPECT_EQ(sl_scratch_kept_bytes(), 0u);
    sl_scratch_block a = sl_scratch_take(SL_SCRATCH_TEXT, 10000);
    ASSERT_NE(a.data, nullptr);
    EXPECT_GE(a.size, 10000u);
    memset(a.data, 0x5a, a.size);
    sl_scratch_give(SL_SCRATCH_TEXT, a, 0);
    EXPECT_EQ(sl_scratch_kept_bytes(), a.size);

    // Another thread keeps its own blocks.
    on_new_thread([&] {
      sl_scratch_block other = sl_scratch_take(SL_SCRATCH_TEXT, 100);
      EXPECT_NE(other.data, a.data);
      sl_scratch_give(SL_SCRATCH_TEXT, other, 0);
    });

    // A smaller request gets the kept block with its contents; so does the
    // next user of the kind, while a second user at once gets a new one.
    sl_scratch_block b = sl_scratch_take(SL_SCRATCH_TEXT, 100);
    EXPECT_EQ(b.data, a.data);
    EXPECT_EQ(b.size, a.size);
    EXPECT_EQ(static_cast<unsigned char *>(b.data)[a.size - 1], 0x5a);
    EXPECT_EQ(sl_scratch_kept_bytes(), 0u);
    sl_scratch_block c = sl_scratch_take(SL_SCRATCH_TEXT, 20000);
    EXPECT_NE(c.data, b.data);
    // Of two given back, the larger stays, whichever comes first.
    sl_scratch_give(SL_SCRATCH_TEXT, c, 0);
    sl_scratch_give(SL_SCRATCH_TEXT, b, 0);
    EXPECT_EQ(sl_scratch_kept_bytes(), c.size);
    b = sl_scratch_take(SL_SCRATCH_TEXT, 1);
    EXPECT_EQ(b.data, c.data);
    sl_scratch_give(SL_SCRATCH_TEXT, b, 0);

    // Kinds are kept apart.
    sl_scratch_block d = sl_scratch_take(SL_SCRATCH_CSE_USERS, 100);
    EXPECT_NE(d.data, b.data);
    sl_scratch_give(SL_SCRATCH_CSE_USERS, d, 0);
    EXPECT_EQ(sl_scratch_kept_bytes(), b.size + d.size);

    sl_scratch_release();
    EXPECT_EQ(sl_scratch_kept_bytes(), 0u);
  });
}

TEST(CompilerScratch, RequestBeyondTheKeptBlockGetsALargerOneAndTheNextUserToo) {
  on_new_thread([] {
    sl_scratch_block a = sl_scratch_take(SL_SCRATCH_TEXT, 1000);
    sl_scratch_give(SL_SCRATCH_TEXT, a, 0);
    sl_scratch_block b = sl_scratch_take(SL_SCRATCH_TEXT, 50000);
    EXPECT_GE(b.size, 50000u);
    EXPECT_EQ(sl_scratch_kept_bytes(), 0u);  // the small block was freed
    // The next user asks for little but is told what the last one wanted.
    sl_scratch_give(SL_SCRATCH_TEXT, b, 200000);
    sl_scratch_block c = sl_scratch_take(SL_SCRATCH_TEXT, 10);
    EXPECT_GE(c.size, 200000u);
    sl_scratch_give(SL_SCRATCH_TEXT, c, 0);
  });
}

TEST(CompilerScratch, KeptBytesStayWithinTheLimits) {
  on_new_thread([] {
    // A block over the one-block limit is freed, and a later user of the
    // kind asks for no more than the limit.
    sl_scratch_block big = sl_scratch_take(SL_SCRATCH_PARSER_ARENA, kScratchBlockLimit + 1);
    ASSERT_NE(big.data, nullptr);
    sl_scratch_give(SL_SCRATCH_PARSER_ARENA, big, 0);
    EXPECT_EQ(sl_scratch_kept_bytes(), 0u);
    sl_scratch_block next = sl_scratch_take(SL_SCRATCH_PARSER_ARENA, 10);
    EXPECT_EQ(next.size, kScratchBlockLimit);
    sl_scratch_give(SL_SCRATCH_PARSER_ARENA, next, 0);
    EXPECT_EQ(sl_scratch_kept_bytes(), kScratchBlockLimit);

    // Blocks of every kind: what would pass the thread's limit is freed.
    std::vector<sl_scratch_block> blocks;
    for (int kind = SL_SCRATCH_CSE_ARENA; kind < SL_SCRATCH_KINDS; kind++)
      blocks.push_back(sl_scratch_take(kind, kScratchBlockLimit / 2));
    for (int kind = SL_SCRATCH_CSE_ARENA; kind < SL_SCRATCH_KINDS; kind++) {
      sl_scratch_give(kind, blocks[size_t(kind - SL_SCRATCH_CSE_ARENA)], 0);
      EXPECT_LE(sl_scratch_kept_bytes(), kScratchKeptLimit) << kind;
    }
    EXPECT_EQ(sl_scratch_kept_bytes(), kScratchKeptLimit);
  });
}

TEST(CompilerScratch, ArenaStartsInTheKeptBlockWithRoomForWhatTheLastOneUsed) {
  on_new_thread([] {
    sl_scratch_block block;
    x_heap *arena = sl_scratch_arena_new(SL_SCRATCH_CSE_ARENA, 4096, &block);
    ASSERT_NE(arena, nullptr);
    ASSERT_NE(block.data, nullptr);
    EXPECT_EQ(static_cast<void *>(arena), block.data);
    // Well past the first block: the arena adds blocks of its own.
    std::vector<char *> items;
    for (int i = 0; i < 200; i++) {
      char *p = static_cast<char *>(x_heap_calloc(arena, 1000));
      ASSERT_NE(p, nullptr);
      memset(p, i, 1000);
      items.push_back(p);
    }
    for (int i = 0; i < 200; i++) ASSERT_EQ(items[size_t(i)][999], char(i));
    sl_scratch_arena_free(SL_SCRATCH_CSE_ARENA, arena, block);

    // The next arena holds all of that in its first block.
    x_heap *again = sl_scratch_arena_new(SL_SCRATCH_CSE_ARENA, 4096, &block);
    EXPECT_GE(block.size, 200u * 1000u);
    EXPECT_EQ(block.size % 65536, 0u);
    for (int i = 0; i < 200; i++) ASSERT_NE(x_heap_calloc(again, 1000), nullptr);
    EXPECT_EQ(again->blocks, nullptr);  // no block of its own
    sl_scratch_arena_free(SL_SCRATCH_CSE_ARENA, again, block);

    // Once it is large enough, the same block serves arena after arena.
    x_heap *third = sl_scratch_arena_new(SL_SCRATCH_CSE_ARENA, 4096, &block);
    const void *kept = block.data;
    sl_scratch_arena_free(SL_SCRATCH_CSE_ARENA, third, block);
    x_heap *fourth = sl_scratch_arena_new(SL_SCRATCH_CSE_ARENA, 4096, &block);
    EXPECT_EQ(block.data, kept);
    sl_scratch_arena_free(SL_SCRATCH_CSE_ARENA, fourth, block);
  });
}

TEST(CompilerScratch, ArrayKeepsValuesAndItsCapacityOutlivesIt) {
  on_new_thread([] {
    const int *storage = nullptr;
    {
      sl_scratch_array<int> a(SL_SCRATCH_CSE_COPIES);
      EXPECT_TRUE(a.empty());
      ASSERT_TRUE(a.resize(3, 7));
      a[1] = 1;
      ASSERT_TRUE(a.resize(100000, 9));  // grows: the values stay
      EXPECT_EQ(a[0], 7);
      EXPECT_EQ(a[1], 1);
      EXPECT_EQ(a[2], 7);
      EXPECT_EQ(a[3], 9);
      EXPECT_EQ(a[99999], 9);
      ASSERT_TRUE(a.resize(5, 0));
      EXPECT_EQ(a.size(), 5u);
      storage = a.begin();
    }
    sl_scratch_array<int> b(SL_SCRATCH_CSE_COPIES);
    ASSERT_TRUE(b.assign(100000, -1));
    EXPECT_EQ(b.begin(), storage);  // the kept block, no new one
    for (int v : b) ASSERT_EQ(v, -1);

    // Swapping exchanges the contents; each array gives its block back to
    // its own kind.
    sl_scratch_array<int> c(SL_SCRATCH_CSE_USERS);
    ASSERT_TRUE(c.assign(2, 4));
    b.swap(c);
    EXPECT_EQ(b.size(), 2u);
    EXPECT_EQ(c.size(), 100000u);
    EXPECT_EQ(c[5], -1);
  });
}

TEST(CompilerScratch, ThreadExitFreesWhatItKept) {
  // LeakSanitizer reports the blocks if the thread's exit leaves them.
  for (int round = 0; round < 3; round++) {
    on_new_thread([] {
      for (int kind = 0; kind < SL_SCRATCH_KINDS; kind++)
        sl_scratch_give(kind, sl_scratch_take(kind, 4096), 0);
      EXPECT_GE(sl_scratch_kept_bytes(), 4096u * SL_SCRATCH_KINDS);
      // An array given back by a later thread-exit destructor is freed
      // rather than kept once the thread's blocks are released.
      static thread_local sl_scratch_array<int> late(SL_SCRATCH_TEXT);
      ASSERT_TRUE(late.resize(10, 0));
    });
  }
}

namespace {

struct compiled {
  std::string text;  // every kernel's optimised text
  static void each(gsl_parser_struct *parser, gsl_decl_struct *decl, void *info) {
    sl_kernel_struct *k = gsl_basic_compile_kernel(parser, decl, 1, 0);
    ASSERT_NE(k, nullptr);
    sl_kernel_optimize(k);
    char *text = sl_program_assemble(k->program, nullptr, nullptr);
    ASSERT_NE(text, nullptr);
    static_cast<compiled *>(info)->text += text;
    free(text);
    sl_kernel_free(k);
  }
};

std::string compile(const std::string &source) {
  compiled out;
  gsl_parser_struct *parser = gsl_parser_new();
  gsl_parser_read_buffer(parser, source.data(), source.size());
  EXPECT_EQ(gsl_parser_errors(parser, false), 0u);
  gsl_parser_foreach_kernel(parser, compiled::each, &out, true);
  gsl_parser_free(parser);
  return out.text;
}

// A kernel of about n lines in which every line feeds the next.
std::string chain_kernel(int n) {
  std::string k = "kernel vec4 k(sampler s, float t) {\n  vec4 a0 = sample(s, samplerCoord(s));\n"
                  "  vec4 a1 = a0 * t;\n";
  for (int i = 2; i < n; i++) {
    const std::string a = "a" + std::to_string(i - 1), b = "a" + std::to_string(i - 2);
    std::string e;
    if (i % 3 == 0)
      e = "max(" + a + ", " + b + ") * 0.5";
    else if (i % 3 == 1)
      e = a + " + sample(s, " + b + ".xy)";
    else
      e = a + " * " + b + ".wzyx";
    k += "  vec4 a" + std::to_string(i) + " = " + e + ";\n";
  }
  return k + "  return a" + std::to_string(n - 1) + ";\n}\n";
}

}  // namespace

// Compiles on one thread reuse what the first ones kept: once a kernel has
// been compiled twice (the first compile tells the second how much room it
// needed), compiling it again, or a smaller one, keeps no more, and every
// text is the one a thread without kept memory writes.
TEST(CompilerScratch, CompilesOnOneThreadReuseTheKeptMemory) {
  const std::string large = chain_kernel(300), small = chain_kernel(20);
  std::string large_fresh, small_fresh;
  on_new_thread([&] { large_fresh = compile(large); });
  on_new_thread([&] { small_fresh = compile(small); });
  ASSERT_FALSE(large_fresh.empty());
  on_new_thread([&] {
    EXPECT_EQ(compile(large), large_fresh);
    EXPECT_EQ(compile(large), large_fresh);
    const size_t kept = sl_scratch_kept_bytes();
    EXPECT_GT(kept, 100000u);
    EXPECT_LE(kept, kScratchKeptLimit);
    EXPECT_EQ(compile(large), large_fresh);
    EXPECT_EQ(sl_scratch_kept_bytes(), kept);
    EXPECT_EQ(compile(small), small_fresh);
    EXPECT_EQ(compile(large), large_fresh);
    EXPECT_EQ(sl_scratch_kept_bytes(), kept);
    // The writer's buffer stayed: it holds the last text.
    sl_scratch_block text = sl_scratch_take(SL_SCRATCH_TEXT, 1);
    ASSERT_GE(text.size, large_fresh.size());
    EXPECT_EQ(memcmp(text.data, large_fresh.data(), large_fresh.size()), 0);
    sl_scratch_give(SL_SCRATCH_TEXT, text, 0);
  });
}
