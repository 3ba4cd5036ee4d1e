#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "platform/dizuzi/server/region.h"

namespace {

std::vector<int32_t> data_of(DXSRegionRef r) {
  const int32_t *d = nullptr;
  size_t length = 0;
  EXPECT_TRUE(DXSGetRegionData(r, &d, &length));
  return std::vector<int32_t>(d, d + length / sizeof(int32_t));
}

TEST(DXSRegion, Empty) {
  DXSRegionRef r = DXSNewEmptyRegion();
  EXPECT_TRUE(DXSRegionIsEmpty(r));
  EXPECT_EQ(data_of(r), (std::vector<int32_t>{INT_MIN, 2, INT_MAX}));
  DXSReleaseRegion(r);
  DXSRegionRef none = DXSNewRegionWithRect(0, 0, 0, 5);
  EXPECT_TRUE(DXSRegionIsEmpty(none));
  DXSReleaseRegion(none);
}

TEST(DXSRegion, RectData) {
  DXSRegionRef r = DXSNewRegionWithRect(1, 2, 3, 4);
  EXPECT_FALSE(DXSRegionIsEmpty(r));
  EXPECT_EQ(data_of(r), (std::vector<int32_t>{INT_MIN, 2, 2, 4, 1, 4, 6, 2, INT_MAX}));
  DXSRegionRef same = DXSRetainRegion(r);
  DXSReleaseRegion(same);
  DXSReleaseRegion(r);
}

TEST(DXSRegion, DataRoundTrip) {
  const std::vector<int32_t> cases[] = {
      {INT_MIN, 2, 0, 6, 0, 10, 20, 30, 10, 2, INT_MAX},
      {INT_MIN, 2, 0, 4, 0, 10, 2, 6, 0, 2, 8, 10, 8, 4, 0, 10, 10, 2, INT_MAX},
      // Separated bands with an empty band between them.
      {INT_MIN, 2, 0, 4, 0, 1, 1, 2, 5, 4, 3, 4, 6, 2, INT_MAX},
      // Unbounded upwards and downwards.
      {INT_MIN, 4, 0, 10, 5, 2, INT_MAX},
      {INT_MIN, 2, 5, 4, 0, 10, INT_MAX},
  };
  for (const auto &words : cases) {
    DXSRegionRef r = DXSNewRegionWithData(words.data(), words.size() * sizeof(int32_t));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(data_of(r), words);
    DXSReleaseRegion(r);
  }
}

TEST(DXSRegion, DataAtAnUnalignedAddressReads) {
  // Band words from a message or a file may start at any byte; they read
  // the same there (and the sanitizers see no misaligned load).
  const int32_t words[] = {INT_MIN, 2, 0, 6, 0, 10, 20, 30, 10, 2, INT_MAX};
  alignas(int32_t) unsigned char buffer[sizeof words + 4];
  for (size_t offset : {1, 2, 3}) {
    std::memcpy(buffer + offset, words, sizeof words);
    const auto *unaligned = reinterpret_cast<const int32_t *>(buffer + offset);
    DXSRegionRef r = DXSNewRegionWithData(unaligned, sizeof words);
    ASSERT_NE(r, nullptr) << offset;
    EXPECT_EQ(data_of(r), std::vector<int32_t>(words, words + 11)) << offset;
    DXSReleaseRegion(r);
    buffer[offset + sizeof words - 1] ^= 1;  // the terminator is checked there too
    EXPECT_EQ(DXSNewRegionWithData(unaligned, sizeof words), nullptr) << offset;
  }
}

TEST(DXSRegion, MalformedDataIsRejected) {
  const std::vector<int32_t> cases[] = {
      {},
      {INT_MIN, 2},                         // no terminator
      {0, 2, INT_MAX},                      // does not start at INT_MIN
      {INT_MIN, 2, 0, 3, 1, 2, INT_MAX},    // odd band length
      {INT_MIN, 2, 0, 40, 1, 2, INT_MAX},   // band longer than the data
      {INT_MIN, 2, 0, 4, 5, 1, 3, 2, INT_MAX},  // span boundaries out of order
      {INT_MIN, 2, 5, 2, 3, 2, INT_MAX},        // bands out of order
      {INT_MIN, 2, 0, 0, INT_MAX},              // band length below 2
  };
  for (const auto &words : cases) {
    EXPECT_EQ(DXSNewRegionWithData(words.data(), words.size() * sizeof(int32_t)), nullptr);
  }
  const int32_t ok[] = {INT_MIN, 2, INT_MAX};
  EXPECT_EQ(DXSNewRegionWithData(ok, 5), nullptr);  // not a whole number of words
  EXPECT_FALSE(DXSGetRegionData(nullptr, nullptr, nullptr));
}

}  // namespace
