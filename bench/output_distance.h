// How far a peer's output lies from ours, so that a benchmark times the two
// only where they made the same picture: the largest and mean difference in
// levels over 8-bit values, and the share of values (in percent) that
// differ by more than 2 levels, over a window of two images of one layout.
// Also the process's processor time, to show how many processors a run
// kept busy.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <time.h>

struct OutputDistance {
  double max = 0, mean = 0, pct_over_2 = 0;
};

// Compares the values of rows [y0, y1) and pixel columns [x0, x1) of two
// images of `channels` bytes a pixel and `rowbytes` bytes a row.
inline OutputDistance output_distance(const uint8_t *ours, const uint8_t *peer, size_t rowbytes, int channels,
                                      int x0, int y0, int x1, int y1) {
  OutputDistance d;
  double sum = 0, over = 0, count = 0;
  for (int y = y0; y < y1; y++) {
    const uint8_t *a = ours + size_t(y) * rowbytes, *b = peer + size_t(y) * rowbytes;
    for (int i = x0 * channels; i < x1 * channels; i++) {
      const int diff = std::abs(int(a[i]) - int(b[i]));
      sum += diff;
      if (diff > 2) over += 1;
      d.max = std::max(d.max, double(diff));
    }
    count += double(x1 - x0) * channels;
  }
  if (count > 0) d.mean = sum / count, d.pct_over_2 = 100 * over / count;
  return d;
}

// The tolerance of a case: the same picture when the mean difference and
// the share of values off by more than 2 levels stay within these.
struct OutputTolerance {
  double mean, pct_over_2;
};

// Reports the distance on the peer's run (max_diff, mean_diff, pct_over_2,
// and same_output: 1 within the tolerance, else 0) and answers whether the
// two made the same picture.
inline bool report_distance(benchmark::State &state, const OutputDistance &d, OutputTolerance tolerance) {
  state.counters["max_diff"] = d.max;
  state.counters["mean_diff"] = d.mean;
  state.counters["pct_over_2"] = d.pct_over_2;
  const bool same = d.mean <= tolerance.mean && d.pct_over_2 <= tolerance.pct_over_2;
  state.counters["same_output"] = same ? 1 : 0;
  return same;
}

// The processor time of the whole process so far, in seconds: over a timed
// loop, its growth divided by the real time is the number of processors the
// loop kept busy on average (counter cpus_used).
inline double process_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}
