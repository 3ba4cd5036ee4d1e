// The processor count of a quad bounds the threads its bands run on: at no
// moment do more bands draw at once than the count, whatever the size of
// the work queue's pool, and through the quad operation the count is
// JX_CPU_COUNT's.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <set>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "image/cpu/interpreter/reference_row.h"
#include "image/cpu/quad_render.h"
#include "image/engine/bitmap_ops.h"
#include "image/engine/format.h"
#include "image/engine/system_queries.h"
#include "platform/libsystem/system_info.h"

namespace {

// A CPU program that counts the bands drawing at the same moment and the
// threads they draw on. Each band stays until more bands run than the
// limit or a short while has passed, so that bands started together are
// seen together; what is checked is the count, not the time.
struct ActiveBands {
  int limit;
  std::atomic<int> active{0}, most{0}, bands{0};
  std::mutex mutex;
  std::set<std::thread::id> threads;

  explicit ActiveBands(int allowed) : limit(allowed) {}

  void draw() {
    const int now = ++active;
    int seen = most.load();
    while (now > seen && !most.compare_exchange_weak(seen, now)) {
    }
    {
      std::lock_guard<std::mutex> lock(mutex);
      threads.insert(std::this_thread::get_id());
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
    while (active.load() <= limit && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    ++bands;
    --active;
  }
};

// The CPU program over the counts: its record starts with the program header.
struct CountingProgram {
  fe_cpu_program header{draw, nullptr};
  ActiveBands *counts;

  static void draw(const void *program, const fe_fragment_state *, int32_t, const fe_vertex *) {
    static_cast<const CountingProgram *>(program)->counts->draw();
  }
};
static_assert(offsetof(CountingProgram, header) == 0);

constexpr uint32_t kSide = 512;

// Draws a quad over a kSide x kSide destination at version 7 (two bands per
// processor) with the counting program; processors < 1: the quad
// operation's own count (JX_CPU_COUNT).
void draw_counted(ActiveBands *counter, int32_t processors) {
  std::vector<uint32_t> pixels(size_t{kSide} * kSide, 0);
  fe_bitmap_struct bitmap{};
  fe_bitmap_init_with_data(&bitmap, pixels.data(), kSide * 4, 0, kSide, kSide, 1, FE_FORMAT_RGBA_8);
  fe_fragment_state state{};
  fe_fragment_state_init(&state, &bitmap);
  state.mode = 7;
  const float corners[4][2] = {{0, 0}, {kSide, 0}, {kSide, kSide}, {0, kSide}};
  fe_vertex quad[4];
  for (int i = 0; i < 4; i++) {
    quad[i] = fe_vertex{};
    quad[i].x = corners[i][0];
    quad[i].y = corners[i][1];
    quad[i].w = 1;
  }
  CountingProgram program{{CountingProgram::draw, nullptr}, counter};
  if (processors < 1)
    fe_fragment_render_quad(quad, &program, &state, nullptr);
  else
    fe_fragment_render_quad_on(quad, &program, &state, nullptr, processors);
}

}  // namespace

TEST(BandThreads, AtMostTheProcessorCountOfBandsDrawAtOnce) {
  for (const char *count : {"1", "2", "4", "8"}) {
    const int32_t processors = fe_processor_count_for(count);
    ActiveBands counter(processors);
    draw_counted(&counter, processors);
    // Version 7 cuts the quad into two bands per processor (of 16 rows at least).
    const int expected_bands = processors == 1 ? 1 : 2 * processors;
    EXPECT_EQ(counter.bands.load(), expected_bands) << count;
    EXPECT_LE(counter.most.load(), processors) << count;
    EXPECT_LE(static_cast<int>(counter.threads.size()), processors) << count;
  }
}

// JX_CPU_COUNT=2 in a process of its own (the count is read once per
// process): the quad operation's bands draw on two threads at most. The
// child writes the most bands it saw at once and the threads they ran on.
TEST(BandThreads, JXCpuCountBoundsTheThreadsOfARender) {
  if (const char *out = std::getenv("HELVIN_TEST_BAND_OUT")) {
    ActiveBands counter(fe_system_processor_count());
    draw_counted(&counter, 0);
    std::ofstream(out) << counter.most.load() << " " << counter.threads.size() << " " << counter.bands.load();
    return;
  }
  if (sys::processor_count() < 3) GTEST_SKIP() << "needs more processors than JX_CPU_COUNT asks for";
  char path[] = "/tmp/helvin-band-threads-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  std::string cpu = "JX_CPU_COUNT=2", out = std::string("HELVIN_TEST_BAND_OUT=") + path;
  std::string filter = "--gtest_filter=BandThreads.JXCpuCountBoundsTheThreadsOfARender";
  char self[] = "/proc/self/exe";
  char *argv[] = {self, filter.data(), nullptr};
  char *envp[] = {cpu.data(), out.data(), nullptr};
  pid_t pid;
  ASSERT_EQ(posix_spawn(&pid, self, nullptr, nullptr, argv, envp), 0);
  int status = 0;
  waitpid(pid, &status, 0);
  int most = -1, threads = -1, bands = -1;
  std::ifstream(path) >> most >> threads >> bands;
  unlink(path);
  EXPECT_EQ(bands, 4);  // two per processor asked for
  EXPECT_GE(most, 1);
  EXPECT_LE(most, 2);
  EXPECT_GE(threads, 1);
  EXPECT_LE(threads, 2);
}
