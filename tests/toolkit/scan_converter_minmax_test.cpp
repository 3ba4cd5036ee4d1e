/*
 * Pins the scalar rules that float coverage follows on its way to a mask byte, NaN and infinities
 * included, and checks that run filling stays within its bounds.
 */
#include "toolkit/scan_converter_minmax.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "toolkit/scan_converter_fill.h"

namespace LV::ScanConverter {
namespace {

// A comparison with NaN is false, so argument order matters: a NaN passed first is replaced by the
// second argument, while one passed second comes through.
TEST(ScanConverterMinMax, LesserAndGreaterKeepTheSecondForNaN) {
  EXPECT_EQ(lesser(1.5f, -2.0f), -2.0f);
  EXPECT_EQ(lesser(-2.0f, 1.5f), -2.0f);
  EXPECT_EQ(greater(1.5f, -2.0f), 1.5f);
  EXPECT_EQ(greater(-2.0f, 1.5f), 1.5f);
  EXPECT_EQ(lesser(NAN, 3.0f), 3.0f);
  EXPECT_TRUE(std::isnan(lesser(1.0f, NAN)));
  EXPECT_EQ(greater(NAN, 0.0f), 0.0f);
  EXPECT_TRUE(std::isnan(greater(0.0f, NAN)));
}

TEST(ScanConverterMinMax, CoverageByteClampsAndTruncates) {
  // Scaling is by 255.99, then truncation: 0.5 gives 127.995, hence 127, and 0.999 gives 255.73,
  // already 255.
  const struct {
    float value;
    int byte;
  } cases[] = {{0, 0}, {-0.5f, 0}, {NAN, 0}, {0.5f, 127}, {1, 255}, {1.7f, 255}, {INFINITY, 255}, {-INFINITY, 0},
               {1.0f / 255.99f, 1}, {0.999f, 255}};
  for (const auto &c : cases) EXPECT_EQ(int(coverage_byte(c.value)), c.byte) << c.value;
}

// Every length from 0 to past the memset threshold, at every offset in a
// word: exactly the run is written, nothing before or after it.
TEST(ScanConverterFill, RunWritesExactlyItsBytes) {
  for (size_t offset = 0; offset < 8; offset++) {
    for (size_t n = 0; n <= 40; n++) {
      // The furthest run ends at byte 7 + 40 = 47, leaving at least 17 untouched bytes to expose
      // an overrun.
      std::vector<uint8_t> buffer(64, 0x11);
      fill_run(buffer.data() + offset, 0xc3, n);
      for (size_t i = 0; i < buffer.size(); i++) {
        const bool inside = i >= offset && i < offset + n;
        ASSERT_EQ(buffer[i], inside ? 0xc3 : 0x11) << "offset " << offset << " length " << n << " byte " << i;
      }
    }
  }
}

}  // namespace
}  // namespace LV::ScanConverter
