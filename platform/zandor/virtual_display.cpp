/*
 * Converts between host time and refresh numbers by pure arithmetic, keeping no state.
 */
#include "platform/zandor/virtual_display.h"

#include "platform/libsystem/host_clock.h"
#include "platform/zandor/display_link.h"

namespace {

// Host ticks are CLOCK_MONOTONIC nanoseconds.
constexpr uint64_t kSecond = 1000000000ull;
constexpr uint64_t kRate = 60;

uint64_t host_of(uint64_t refresh) {
  // Whole seconds apart from the refreshes within one, so that the product
  // cannot overflow.
  return refresh / kRate * kSecond + refresh % kRate * kSecond / kRate;
}

}  // namespace

// The division rounds down, so the loop steps up to the first refresh not before the time. For
// 16666667 the estimate is 1, but refresh 1 is at 16666666, so the result is 2.
uint64_t ZVVirtualDisplayRefreshAtOrAfter(uint64_t host_time) {
  uint64_t n = host_time / kSecond * kRate + host_time % kSecond * kRate / kSecond;
  while (host_of(n) < host_time) ++n;
  return n;
}

ZVTimeStamp ZVVirtualDisplayTimeStamp(uint64_t refresh) {
  ZVTimeStamp t{};
  t.videoTimeScale = kZVDisplayTimeScale;
  t.videoTime = int64_t(refresh * uint64_t(kZVDisplayRefreshPeriod));
  t.hostTime = host_of(refresh);
  t.rateScalar = 1.0;
  t.videoRefreshPeriod = kZVDisplayRefreshPeriod;
  t.flags = kZVTimeStampVideoTimeValid | kZVTimeStampHostTimeValid | kZVTimeStampVideoRefreshPeriodValid |
            kZVTimeStampRateScalarValid;
  return t;
}

ZVTimeStamp ZVVirtualDisplayNextRefresh(void) {
  // Adding one tick skips a refresh that falls exactly on the current time.
  return ZVVirtualDisplayTimeStamp(ZVVirtualDisplayRefreshAtOrAfter(sys::host_time() + 1));
}
