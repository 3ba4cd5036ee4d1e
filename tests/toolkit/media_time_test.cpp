// The media clock: host ticks to seconds and back over the whole unsigned
// tick range.

#include "helvin/LVMediaTime.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(MediaTime, HostTicksAndSeconds) {
  const uint64_t now = LVCurrentHostTime();
  EXPECT_LE(now, LVCurrentHostTime());
  EXPECT_EQ(LVHostTimeWithTime(LVTimeWithHostTime(123456789)), 123456789u);
  // Tick counts of 2^63 and more still convert.
  const uint64_t big = uint64_t(1) << 63;
  EXPECT_EQ(LVHostTimeWithTime(LVTimeWithHostTime(big)), big);
  EXPECT_EQ(LVHostTimeWithTime(-1), 0u);
  EXPECT_EQ(LVHostTimeWithTime(NAN), 0u);
  EXPECT_EQ(LVHostTimeWithTime(1e30), UINT64_MAX);
  EXPECT_NEAR(LVCurrentMediaTime(), LVTimeWithHostTime(LVCurrentHostTime()), 1.0);
}

}  // namespace
