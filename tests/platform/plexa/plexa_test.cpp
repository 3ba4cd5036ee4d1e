// Shared surfaces: geometry, row bytes, memory through the descriptor,
// locking, and sizes that make no surface.

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstdint>

#include "platform/plexa/plexa.h"

namespace {

TEST(Plexa, GeometryRowsAndMemoryThroughTheDescriptor) {
  PlexaRef s = PlexaCreateWithSize(10, 3, 4, 0x42475241);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(PlexaGetWidth(s), 10u);
  EXPECT_EQ(PlexaGetHeight(s), 3u);
  EXPECT_EQ(PlexaGetBytesPerRow(s), 64u);  // 40 bytes rounded up to 64
  EXPECT_EQ(PlexaGetPixelFormat(s), 0x42475241u);
  uint32_t seed = 0, after = 0;
  ASSERT_EQ(PlexaLock(s, 0, &seed), 0);
  static_cast<uint8_t *>(PlexaGetBaseAddress(s))[64 * 2 + 39] = 0x5A;
  ASSERT_EQ(PlexaUnlock(s, 0, &after), 0);
  EXPECT_NE(after, seed);  // a writable lock moves the seed
  void *view = mmap(nullptr, 64 * 3, PROT_READ, MAP_SHARED, PlexaGetFileDescriptor(s), 0);
  ASSERT_NE(view, MAP_FAILED);
  EXPECT_EQ(static_cast<const uint8_t *>(view)[64 * 2 + 39], 0x5A);
  munmap(view, 64 * 3);
  EXPECT_NE(PlexaUnlock(s, 0, nullptr), 0);  // not locked
  PlexaRelease(s);
}

TEST(Plexa, SizesThatMakeNoSurface) {
  const uint32_t sizes[][3] = {{0, 4, 4}, {4, 0, 4}, {4, 4, 0}, {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}};
  for (const auto &size : sizes) EXPECT_EQ(PlexaCreateWithSize(size[0], size[1], size[2], 0), nullptr);
}

}  // namespace
