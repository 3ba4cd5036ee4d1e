// Float histograms: bins of small buffers, the values outside the range,
// and the counting against OpenCV's calcHist on random floats; 8-bit
// histograms through levels against the float counting of those levels.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <random>
#include <vector>

#include "platform/dozedo/histogram.h"

namespace {

struct Counts {
  explicit Counts(uint32_t n) : bins(4, std::vector<uint64_t>(n, 0)) {
    for (int c = 0; c < 4; c++) arrays[c] = bins[c].data();
  }
  std::vector<std::vector<uint64_t>> bins;
  uint64_t* arrays[4];
};

TEST(DozedoHistogram, KnownBinsAndTheValuesOutsideTheRange) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  // One row of three pixels, a padded row of two: rows of 64 bytes.
  std::vector<float> p(32, 0.0f);
  const float row0[12] = {0.0f, 0.24f, 0.25f, 1.0f, -3.0f, 0.99f, nan, inf, 0.5f, 0.7499f, 2.0f, -inf};
  const float row1[8] = {0.1f, 0.1f, 0.1f, 0.1f, 0.6f, 0.6f, 0.6f, nan};
  std::copy(row0, row0 + 12, p.begin());
  std::copy(row1, row1 + 8, p.begin() + 16);
  DozedoBuffer b{p.data(), 2, 3, 64};
  b.width = 3;
  // The second row holds two pixels and a third of zeros.
  Counts h(4);
  ASSERT_EQ(DozedoHistogramCalculation_ARGBFFFF(&b, h.arrays, 4, 0.0f, 1.0f, 0), kDozedoNoError);
  // Red: 0, -3, 0.5 | 0.1, 0.6, 0 -> bins 0, 0, 2 | 0, 2, 0.
  EXPECT_EQ(h.bins[0], (std::vector<uint64_t>{4, 0, 2, 0}));
  // Green: 0.24, 0.99, 0.7499 | 0.1, 0.6, 0 -> 0, 3, 2 | 0, 2, 0.
  EXPECT_EQ(h.bins[1], (std::vector<uint64_t>{3, 0, 2, 1}));
  // Blue: 0.25, NaN (not counted), 2 (last bin) | 0.1, 0.6, 0.
  EXPECT_EQ(h.bins[2], (std::vector<uint64_t>{2, 1, 1, 1}));
  // Alpha: 1 (at the upper bound: last), inf, -inf | 0.1, NaN, 0.
  EXPECT_EQ(h.bins[3], (std::vector<uint64_t>{3, 0, 0, 2}));
  // Counts are added to what the arrays hold.
  ASSERT_EQ(DozedoHistogramCalculation_ARGBFFFF(&b, h.arrays, 4, 0.0f, 1.0f, 0), kDozedoNoError);
  EXPECT_EQ(h.bins[0][0], 8u);
}

TEST(DozedoHistogram, BadParametersAreRefused) {
  float pixel[4] = {0, 0, 0, 0};
  DozedoBuffer b{pixel, 1, 1, 16};
  Counts h(8);
  EXPECT_EQ(DozedoHistogramCalculation_ARGBFFFF(nullptr, h.arrays, 8, 0, 1, 0), kDozedoInvalidParameter);
  EXPECT_EQ(DozedoHistogramCalculation_ARGBFFFF(&b, h.arrays, 0, 0, 1, 0), kDozedoInvalidParameter);
  EXPECT_EQ(DozedoHistogramCalculation_ARGBFFFF(&b, h.arrays, 8, 1, 1, 0), kDozedoInvalidParameter);
  EXPECT_EQ(DozedoHistogramCalculation_ARGBFFFF(&b, h.arrays, 8, 0, std::nanf(""), 0), kDozedoInvalidParameter);
  DozedoBuffer short_rows{pixel, 1, 2, 16};
  EXPECT_EQ(DozedoHistogramCalculation_ARGBFFFF(&short_rows, h.arrays, 8, 0, 1, 0), kDozedoInvalidParameter);
  uint64_t* missing[4] = {h.arrays[0], nullptr, h.arrays[2], h.arrays[3]};
  EXPECT_EQ(DozedoHistogramCalculation_ARGBFFFF(&b, missing, 8, 0, 1, 0), kDozedoInvalidParameter);
}

// Random floats inside [lo, hi) on a buffer large enough to be counted in
// several bands: every channel's counts are calcHist's.
TEST(DozedoHistogram, CountsAsOpenCVCalcHist) {
  const int width = 613, height = 419;
  const struct {
    uint32_t n;
    float lo, hi;
  } cases[] = {{256, 0.0f, 1.0f}, {64, -2.0f, 3.5f}, {1000, 0.25f, 0.75f}, {7, 0.0f, 1.0f}};
  std::mt19937 rng(11);
  for (const auto& c : cases) {
    std::uniform_real_distribution<float> value(c.lo, c.hi);
    cv::Mat image(height, width, CV_32FC4);
    for (int y = 0; y < height; y++)
      for (int x = 0; x < width * 4; x++) {
        float v = value(rng);
        if (v >= c.hi) v = c.lo;
        image.ptr<float>(y)[x] = v;
      }
    Counts h(c.n);
    DozedoBuffer b{image.data, static_cast<size_t>(height), static_cast<size_t>(width), image.step};
    ASSERT_EQ(DozedoHistogramCalculation_ARGBFFFF(&b, h.arrays, c.n, c.lo, c.hi, 0), kDozedoNoError);
    for (int channel = 0; channel < 4; channel++) {
      cv::Mat hist;
      const int size = static_cast<int>(c.n);
      const float range[] = {c.lo, c.hi};
      const float* ranges[] = {range};
      cv::calcHist(&image, 1, &channel, cv::Mat(), hist, 1, &size, ranges, true, false);
      int differing = 0;
      for (uint32_t i = 0; i < c.n; i++) differing += static_cast<uint64_t>(hist.at<float>(static_cast<int>(i))) != h.bins[channel][i];
      EXPECT_EQ(differing, 0) << c.n << " bins, channel " << channel;
    }
  }
}

// Random bytes on odd sizes, padded rows, read through levels that put
// byte values exactly on bin edges (k / 255 in single precision with 255
// bins), below and above the range, and NaN: the counts are those of the
// float buffer of the levels, and they add to what the arrays hold.
TEST(DozedoHistogram, EightBitLevelsCountAsTheirFloats) {
  float levels[4][256];
  for (int k = 0; k < 256; k++) {
    levels[0][k] = static_cast<float>(k) * (1.0f / 255.0f);
    levels[1][k] = static_cast<float>(k) / 255.0f;
    levels[2][k] = static_cast<float>(k - 40) * 0.01f;  // from below lo to above hi
    levels[3][k] = k % 17 == 3 ? std::numeric_limits<float>::quiet_NaN() : static_cast<float>(255 - k) / 256.0f;
  }
  const struct {
    int width, height;
    uint32_t n;
    float lo, hi;
  } cases[] = {{613, 419, 255, 0.0f, 1.0f}, {3, 1, 256, 0.0f, 1.0f}, {1001, 77, 7, -0.25f, 0.8f},
               {255, 300, 1000, 0.0f, 1.0f}};
  std::mt19937 rng(5);
  for (const auto& c : cases) {
    const size_t rowBytes = static_cast<size_t>(c.width) * 4 + 12;
    std::vector<uint8_t> bytes(rowBytes * static_cast<size_t>(c.height));
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng());
    // Runs of one value in a corner (several counters of one bin).
    for (int x = 0; x < c.width / 2 * 4; x++) bytes[x] = 200;
    std::vector<float> floats(static_cast<size_t>(c.width) * c.height * 4);
    for (int y = 0; y < c.height; y++)
      for (int x = 0; x < c.width * 4; x++)
        floats[(static_cast<size_t>(y) * c.width) * 4 + x] = levels[x % 4][bytes[y * rowBytes + x]];
    Counts want(c.n), got(c.n);
    const DozedoBuffer f{floats.data(), static_cast<size_t>(c.height), static_cast<size_t>(c.width),
                         static_cast<size_t>(c.width) * 16};
    const DozedoBuffer b{bytes.data(), static_cast<size_t>(c.height), static_cast<size_t>(c.width), rowBytes};
    ASSERT_EQ(DozedoHistogramCalculation_ARGBFFFF(&f, want.arrays, c.n, c.lo, c.hi, 0), kDozedoNoError);
    for (int channel = 0; channel < 4; channel++) got.bins[channel][0] = 5;
    ASSERT_EQ(DozedoHistogramCalculation_ARGB8888Levels(&b, got.arrays, c.n, c.lo, c.hi, levels, 0), kDozedoNoError);
    for (int channel = 0; channel < 4; channel++) {
      want.bins[channel][0] += 5;
      EXPECT_EQ(got.bins[channel], want.bins[channel]) << c.n << " bins, channel " << channel;
    }
  }
  uint8_t pixel[4] = {0, 0, 0, 0};
  DozedoBuffer one{pixel, 1, 1, 4};
  Counts h(8);
  EXPECT_EQ(DozedoHistogramCalculation_ARGB8888Levels(&one, h.arrays, 8, 0, 1, nullptr, 0), kDozedoInvalidParameter);
  EXPECT_EQ(DozedoHistogramCalculation_ARGB8888Levels(&one, h.arrays, 0, 0, 1, levels, 0), kDozedoInvalidParameter);
  DozedoBuffer short_rows{pixel, 1, 2, 4};
  EXPECT_EQ(DozedoHistogramCalculation_ARGB8888Levels(&short_rows, h.arrays, 8, 0, 1, levels, 0),
            kDozedoInvalidParameter);
}

}  // namespace
