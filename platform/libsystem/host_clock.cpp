/*
 * Reads the monotonic clock as a nanosecond count and converts between ticks and seconds through
 * the time base.
 */
#include "platform/libsystem/host_clock.h"

#include <time.h>

namespace sys {

uint64_t host_time() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000000000u + uint64_t(ts.tv_nsec);
}

bool host_timebase(Timebase *out) {
  if (!out) return false;
  out->numer = 1;
  out->denom = 1;
  return true;
}

double host_ticks_to_seconds(uint64_t ticks) {
  Timebase tb;
  host_timebase(&tb);
  return double(ticks) * (double(tb.numer) / double(tb.denom)) * 1e-9;
}

uint64_t host_seconds_to_ticks(double seconds) {
  // Written as a negation so that NaN also gives 0, like zero and negative values.
  if (!(seconds > 0)) return 0;
  Timebase tb;
  host_timebase(&tb);
  double ticks = seconds * 1e9 * (double(tb.denom) / double(tb.numer)) + 0.5;
  // The constant rounds to 2^64 as a double; converting anything that large to uint64_t would be
  // undefined, so it saturates.
  if (ticks >= 18446744073709551615.0) return UINT64_MAX;
  return uint64_t(ticks);
}

}  // namespace sys
