#include <atomic>
#include <mutex>

#include "image/engine/context.h"
#include "platform/libsystem/host_clock.h"

namespace {

// Ticks-to-nanoseconds ratio of the host clock (0 until the time base has
// been read) and the tick count of the first call.
std::atomic<double> g_ratio{0};
std::atomic<uint64_t> g_start{0};
std::mutex g_init_mutex;

}  // namespace

double fe_read_timer() {
  double ratio = g_ratio.load(std::memory_order_acquire);
  if (ratio == 0) {
    // The first caller reads the time base and the start; a failed read is
    // tried again on the next call.
    std::lock_guard<std::mutex> lock(g_init_mutex);
    if (g_ratio.load(std::memory_order_relaxed) == 0) {
      sys::Timebase timebase;
      if (!sys::host_timebase(&timebase) || timebase.denom == 0) return 0;
      g_start.store(sys::host_time(), std::memory_order_relaxed);
      g_ratio.store(static_cast<double>(timebase.numer) / timebase.denom, std::memory_order_release);
      return 0;
    }
    ratio = g_ratio.load(std::memory_order_relaxed);
  }
  uint64_t elapsed = sys::host_time() - g_start.load(std::memory_order_relaxed);
  return static_cast<double>(elapsed >> 10) * ratio * 1.024e-6;
}
