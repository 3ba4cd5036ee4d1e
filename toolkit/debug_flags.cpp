/*
 * Keeps the process's debug flag word and running statistics in atomics, and prints diagnostics to
 * the log. The flag word is read from the environment once, on first use, and can then be changed
 * by mask. Transactions, frames and image bytes are recorded whether or not printing is on; the
 * recorders for transactions and frames end in LVMarkStatistic, which decides if a line is due.
 * The counters are updated independently, so one value says nothing about how fresh another is.
 */
#include "toolkit/debug_flags.h"

#include <dlfcn.h>
#include <execinfo.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/razador/notification_center.h"
#include "platform/razador/string.h"
#include "platform/libsystem/log.h"

const char kLVDebugFlagsDidChange[] = "kLVDebugFlagsDidChange";

namespace {

// In the order of their bits, from 0x1 up.
const char *const kVariables[] = {
    "LV_COLOR_FLUSH",      "LV_COLOR_COPY",        "LV_COLOR_OPAQUE",
    "LV_COLOR_NO_WAIT",    "LV_AUTO_FLUSH",        "LV_PRINT_TREE",
    "LV_PRINT_OBJECTS",    "LV_LOG_IMPLICIT_TRANSACTIONS", "LV_LOG_MEMORY_USAGE",
    "LV_LOG_IMAGE_COPIES", "LV_PRINT_PERF",        "LV_DISABLE_OCCLUSION_CULLING",
    "LV_DISABLE_DIRTY_REGIONS", "LV_LOG_TRIPLE_BUFFERING", "LV_COLOR_SUBPIXEL",
    "LV_DISABLE_RENDER",   "LV_ALWAYS_RENDER",     "LV_COLOR_OFFSCREEN",
    "LV_COLOR_DETACHED",
};

// Process-wide and unlocked: readers may see a change late, never a torn value.
std::once_flag flags_once;
std::atomic<uint32_t> flags{0};

// Getter and setter both pass through here first; otherwise a first read after a set would load
// the environment over the value just set.
void init_flags() {
  std::call_once(flags_once, [] { flags.store(LVDebugFlagsFromEnvironment(), std::memory_order_relaxed); });
}

// A report prints how far transactions and frames have moved on from their report_ copies; area,
// drawn and uploaded are instead set back to 0 by each report.
struct Statistics {
  std::atomic<int64_t> current_image_bytes{0};
  std::atomic<uint64_t> maximum_image_bytes{0};
  std::atomic<uint32_t> transactions{0};
  std::atomic<uint32_t> frames{0};
  std::atomic<double> area{0}, drawn{0}, uploaded{0};
  std::atomic<double> report_time{0};
  std::atomic<uint32_t> report_transactions{0};
  std::atomic<uint32_t> report_frames{0};
  std::atomic<bool> started{false};
};

Statistics stats;

// A failed exchange reloads old, so the sum is worked out again from the current value and a
// concurrent addition is not overwritten.
void add(std::atomic<double> &sum, double v) {
  double old = sum.load(std::memory_order_relaxed);
  while (!sum.compare_exchange_weak(old, old + v, std::memory_order_relaxed)) {
  }
}

}  // namespace

uint32_t LVDebugFlagsFromEnvironment() {
  uint32_t word = 0;
  for (uint32_t i = 0; i < sizeof kVariables / sizeof kVariables[0]; i++) {
    const char *value = std::getenv(kVariables[i]);
    // Text without a leading number counts as 0, so "1" sets the bit but "yes" does not.
    // LV_PRINT_PERF, at index 10, gives 1 << 10 or 0x400.
    if (value && std::atoi(value) != 0) word |= 1u << i;
  }
  return word;
}

extern "C" {

uint32_t LVGetDebugFlags(void) {
  init_flags();
  return flags.load(std::memory_order_relaxed);
}

void LVSetDebugFlags(uint32_t mask, uint32_t value) {
  if (mask == 0) return;
  init_flags();
  uint32_t old = flags.load(std::memory_order_relaxed);
  // Bits outside mask keep their state: with 0x420 set, mask 0x400 and value 0 leave 0x20. The
  // notification follows even when the word ends up unchanged.
  while (!flags.compare_exchange_weak(old, (old & ~mask) | (value & mask),
                                      std::memory_order_relaxed)) {
  }
  static MRString *const name = MRString::stringWithUTF8String(kLVDebugFlagsDidChange).leak();
  MRNotificationCenter::defaultCenter()->postNotificationName(name, nullptr, nullptr);
}

uint32_t LVGetTransactionCounter(void) { return stats.transactions.load(std::memory_order_relaxed); }
uint32_t LVGetFrameCounter(void) { return stats.frames.load(std::memory_order_relaxed); }
int64_t LVGetCurrentImageBytes(void) { return stats.current_image_bytes.load(std::memory_order_relaxed); }
uint64_t LVGetMaximumImageBytes(void) { return stats.maximum_image_bytes.load(std::memory_order_relaxed); }

}  // extern "C"

void LVRecordTransaction(double time) {
  stats.transactions.fetch_add(1, std::memory_order_relaxed);
  LVMarkStatistic(time);
}

void LVRecordImageBytes(int64_t delta) {
  // fetch_add returns the total before the change, so delta is added again to get the new one.
  const int64_t now = stats.current_image_bytes.fetch_add(delta, std::memory_order_relaxed) + delta;
  // A negative total cast to unsigned would become a huge maximum.
  if (now <= 0) return;
  uint64_t max = stats.maximum_image_bytes.load(std::memory_order_relaxed);
  while (static_cast<uint64_t>(now) > max &&
         !stats.maximum_image_bytes.compare_exchange_weak(max, static_cast<uint64_t>(now),
                                                          std::memory_order_relaxed)) {
  }
}

void LVRecordFrame(double time, double area, double drawn, double uploaded) {
  stats.frames.fetch_add(1, std::memory_order_relaxed);
  add(stats.area, area);
  add(stats.drawn, drawn);
  add(stats.uploaded, uploaded);
  LVMarkStatistic(time);
}

void LVMarkStatistic(double time) {
  if (!(LVGetDebugFlags() & kLVDebugPrintPerf)) return;
  // The first marked time only starts the clock, and exchange lets just one thread do so.
  if (!stats.started.exchange(true, std::memory_order_relaxed)) {
    stats.report_time.store(time, std::memory_order_relaxed);
    return;
  }
  if (!(time - stats.report_time.load(std::memory_order_relaxed) > 1.0)) return;

  // The same snapshots are printed and later stored as the new base, so a transaction counted in
  // between falls into the next line.
  const uint32_t transactions = stats.transactions.load(std::memory_order_relaxed);
  const uint32_t frames = stats.frames.load(std::memory_order_relaxed);
  const double area = stats.area.load(std::memory_order_relaxed);
  const double drawn = stats.drawn.load(std::memory_order_relaxed);
  const double uploaded = stats.uploaded.load(std::memory_order_relaxed);

  // One log call for the whole line, so that lines of two threads never mix.
  char line[256];
  int n = std::snprintf(line, sizeof line, "%d transactions",
                        static_cast<int>(transactions - stats.report_transactions.load()));
  auto append = [&](const char *format, auto... args) {
    // snprintf returns the length it wanted, so n can pass the buffer's end; the text is then cut
    // and later parts are skipped.
    if (n >= 0 && static_cast<size_t>(n) < sizeof line) {
      n += std::snprintf(line + n, sizeof line - static_cast<size_t>(n), format, args...);
    }
  };
  const uint32_t frame_count = frames - stats.report_frames.load();
  if (frame_count != 0) append("; %d frames", static_cast<int>(frame_count));
  // This test also keeps a zero area out of the division below. An area of 2e6 with 3e6 drawn
  // prints 2 MP, 3 MP and 1.5 overdraw.
  if (area != 0) {
    append("; %.3g MP area", area * 1e-6);
    if (drawn != 0) append("; %.3g MP drawn (%.3g overdraw)", drawn * 1e-6, drawn / area);
  }
  if (uploaded != 0) append("; %.3g MB uploaded", uploaded * 1e-6);
  x_log("%s\n", line);

  stats.report_transactions.store(transactions, std::memory_order_relaxed);
  stats.report_frames.store(frames, std::memory_order_relaxed);
  stats.report_time.store(time, std::memory_order_relaxed);
  stats.area.store(0, std::memory_order_relaxed);
  stats.drawn.store(0, std::memory_order_relaxed);
  stats.uploaded.store(0, std::memory_order_relaxed);
}

void LVShowImageBytes() {
  if (!(LVGetDebugFlags() & kLVDebugLogMemoryUsage)) return;
  x_log("Lumavis buffers: currently %.3gMB; maximum %.3gMB\n",
        static_cast<double>(LVGetCurrentImageBytes()) * 1e-6,
        static_cast<double>(LVGetMaximumImageBytes()) * 1e-6);
}

// Must keep a frame of its own, since the loop skips index 0 as this function; inlined, it would
// drop its caller instead.
__attribute__((noinline)) void LVShowBacktrace() {
  void *addresses[128];
  const int n = backtrace(addresses, 128);
  // The first address is this printer itself.
  for (int i = 1; i < n; i++) {
    Dl_info info;
    if (dladdr(addresses[i], &info) && info.dli_sname) {
      x_log("\t<%s+%ld>\n", info.dli_sname,
            static_cast<long>(static_cast<char *>(addresses[i]) -
                              static_cast<char *>(info.dli_saddr)));
    } else {
      x_log("\t%08lx\n", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(addresses[i])));
    }
  }
}
