// The process's resident memory at its highest during a piece of work,
// above what was resident when the work began: a thread reads
// /proc/self/statm every 200 microseconds while the work runs. Memory that
// the work keeps (caches) counts; memory the allocator has taken back from
// an earlier run is handed back to the system first (malloc_trim).
#pragma once

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

// Resident pages of the process, or 0 when statm cannot be read.
inline long resident_pages() {
  long size = 0, resident = 0;
  if (FILE *f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &size, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident;
}

inline void raise_to(std::atomic<long> &peak, long value) {
  long seen = peak.load();
  while (value > seen && !peak.compare_exchange_weak(seen, value)) {
  }
}

// Runs work and answers the highest resident memory during it above the
// resident memory before it, in MiB.
template <typename Work>
double peak_resident_mib_above(Work work) {
  // Free memory the allocator holds goes back to the system first, so that
  // what the work takes again from it counts.
  malloc_trim(0);
  const long before = resident_pages();
  std::atomic<bool> done{false};
  std::atomic<long> peak{before};
  std::thread watcher([&] {
    while (!done.load()) {
      raise_to(peak, resident_pages());
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  work();
  raise_to(peak, resident_pages());
  done.store(true);
  watcher.join();
  return double(peak.load() - before) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}
