/*
 * Asks sysconf for machine facts and keeps the answers in function-local atomics, where 0 means
 * not known yet. Threads racing on the first call may each ask the system, which does no harm.
 */
#include "platform/libsystem/system_info.h"

#include <unistd.h>

#include <atomic>

namespace sys {

int processor_count() {
  static std::atomic<int> cached{0};
  int n = cached.load(std::memory_order_relaxed);
  if (n == 0) {
    long online = sysconf(_SC_NPROCESSORS_ONLN);
    n = online >= 1 ? int(online) : 1;
    cached.store(n, std::memory_order_relaxed);
  }
  return n;
}

uint64_t physical_memory() {
  static std::atomic<uint64_t> cached{0};
  uint64_t bytes = cached.load(std::memory_order_relaxed);
  if (bytes == 0) {
    long pages = sysconf(_SC_PHYS_PAGES);
    long page_size = sysconf(_SC_PAGESIZE);
    // A failure is not cached, so the next call asks again.
    if (pages <= 0 || page_size <= 0) return 0;
    // Widened before multiplying, so a 32-bit long cannot overflow: 4194304 pages of 4096 bytes
    // give 17179869184.
    bytes = uint64_t(pages) * uint64_t(page_size);
    cached.store(bytes, std::memory_order_relaxed);
  }
  return bytes;
}

}  // namespace sys
