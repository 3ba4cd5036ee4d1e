// Shared surfaces: geometry, row bytes, memory through the descriptor,
// locking, and sizes that make no surface.

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstdint>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/mach/mach_port.h"
#include "platform/plexa/plexa.h"
#include "platform/razador/number.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/string.h"

namespace {

// Exercises the surface API from creation to release, in one process and across a Mach port.
// References are counted by hand: creating or looking up a surface gives the caller one to
// release, and a surface whose last reference goes is no longer found by its ID. The pixels lie at
// the start of a shared file and a descriptor fills its last page, which lets the final test alter
// the file and see what a receiver accepts.
TEST(Plexa, GeometryRowsAndMemoryThroughTheDescriptor) {
  PlexaRef s = PlexaCreateWithSize(10, 3, 4, 0x42475241);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(PlexaGetWidth(s), 10u);
  EXPECT_EQ(PlexaGetHeight(s), 3u);
  EXPECT_EQ(PlexaGetBytesPerRow(s), 64u);  // 40 bytes rounded up to 64
  EXPECT_EQ(PlexaGetPixelFormat(s), 0x42475241u);
  uint32_t seed = 0, after = 0;
  ASSERT_EQ(PlexaLock(s, 0, &seed), 0);
  // The last pixel byte of the last row: row 2 starts at 128, and 39 is the last of its 40 used
  // bytes.
  static_cast<uint8_t *>(PlexaGetBaseAddress(s))[64 * 2 + 39] = 0x5A;
  ASSERT_EQ(PlexaUnlock(s, 0, &after), 0);
  EXPECT_NE(after, seed);  // a writable lock moves the seed
  // A second, read-only mapping of the three 64-byte rows. MAP_SHARED shows the byte written
  // through the base address only if both map the same file.
  void *view = mmap(nullptr, 64 * 3, PROT_READ, MAP_SHARED, PlexaGetFileDescriptor(s), 0);
  ASSERT_NE(view, MAP_FAILED);
  EXPECT_EQ(static_cast<const uint8_t *>(view)[64 * 2 + 39], 0x5A);
  munmap(view, 64 * 3);
  EXPECT_NE(PlexaUnlock(s, 0, nullptr), 0);  // not locked
  PlexaRelease(s);
}

TEST(Plexa, SizesThatMakeNoSurface) {
  // Each dimension is zero once. The last row's product does not fit in 64 bits, so a wrapped size
  // must not pass for a small one.
  const uint32_t sizes[][3] = {{0, 4, 4}, {4, 0, 4}, {4, 4, 0}, {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}};
  for (const auto &size : sizes) EXPECT_EQ(PlexaCreateWithSize(size[0], size[1], size[2], 0), nullptr);
}

TEST(Plexa, IdsFindOnlyLiveSurfacesOfThisProcess) {
  PlexaRef a = PlexaCreateWithSize(4, 4, 4, 0);
  PlexaRef b = PlexaCreateWithSize(4, 4, 4, 0);
  ASSERT_NE(PlexaGetID(a), 0u);
  EXPECT_NE(PlexaGetID(a), PlexaGetID(b));
  // A successful lookup adds a reference, so a is released twice in this test: once for found and
  // once for its creation.
  PlexaRef found = PlexaLookup(PlexaGetID(a));
  EXPECT_EQ(found, a);
  PlexaRelease(found);
  // Read before the release, since b may not be touched after its last reference is gone.
  const PlexaID gone = PlexaGetID(b);
  PlexaRelease(b);
  EXPECT_EQ(PlexaLookup(gone), nullptr);
  EXPECT_EQ(PlexaLookup(0), nullptr);
  PlexaRelease(a);
}

TEST(Plexa, UseCountsNeverGoBelowZero) {
  PlexaRef s = PlexaCreateWithSize(4, 4, 4, 0);
  EXPECT_FALSE(PlexaIsInUse(s));
  PlexaIncrementUseCount(s);
  PlexaIncrementUseCount(s);
  EXPECT_EQ(PlexaGetUseCount(s), 2);
  PlexaDecrementUseCount(s);
  PlexaDecrementUseCount(s);
  // One decrement more than there were increments; the count stays at 0 instead of reaching -1.
  PlexaDecrementUseCount(s);
  EXPECT_EQ(PlexaGetUseCount(s), 0);
  PlexaRelease(s);
}

TEST(Plexa, CreationKeysAndProperties) {
  Ref<MRMutableDictionary> keys = MRMutableDictionary::dictionary();
  // The key and value temporaries end with the statement that makes them, so the dictionary has to
  // hold on to what it is given.
  auto set = [&](const char *key, MRObject *value) { keys->setObject(value, MRString::stringWithUTF8String(key).get()); };
  set(kPlexaWidth, MRNumber::numberWithInt(20).get());
  set(kPlexaHeight, MRNumber::numberWithInt(10).get());
  set(kPlexaBytesPerElement, MRNumber::numberWithInt(4).get());
  set(kPlexaPixelFormat, MRNumber::numberWithInt(0x42475241).get());
  set(kPlexaColorSpace, MRString::stringWithUTF8String("sRGB").get());
  PlexaRef s = PlexaCreate(reinterpret_cast<BQDictionaryRef>(keys.get()));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(PlexaGetWidth(s), 20u);
  EXPECT_EQ(PlexaGetPixelFormat(s), 0x42475241u);
  BQTypeRef space = PlexaCopyValue(s, kPlexaColorSpace);
  ASSERT_NE(space, nullptr);
  // A copied value belongs to the caller, apart from the surface's own reference.
  BQRelease(space);
  // Setting null removes the property.
  PlexaSetValue(s, kPlexaColorSpace, nullptr);
  EXPECT_EQ(PlexaCopyValue(s, kPlexaColorSpace), nullptr);
  PlexaRelease(s);
  // An empty dictionary gives no width or height, so no surface is made.
  Ref<MRMutableDictionary> incomplete = MRMutableDictionary::dictionary();
  EXPECT_EQ(PlexaCreate(reinterpret_cast<BQDictionaryRef>(incomplete.get())), nullptr);
}

TEST(Plexa, ThroughAPortTheSameSurfaceComesBack) {
  PlexaRef s = PlexaCreateWithSize(8, 2, 4, 0x42475241);
  const mach_port_t port = PlexaCreateMachPort(s);
  ASSERT_NE(port, MACH_PORT_NULL);
  PlexaRef back = PlexaLookupFromMachPort(port);
  // While the surface is alive here, the port leads to the same object and not to a second one
  // over the same file.
  EXPECT_EQ(back, s);
  PlexaRelease(back);
  // The port right is separate from the surface references and is given back on its own.
  mach_port_deallocate(mach_task_self(), port);
  EXPECT_EQ(PlexaLookupFromMachPort(MACH_PORT_NULL), nullptr);
  PlexaRelease(s);
}

// A surface that arrives from elsewhere: its descriptor is checked against
// the file, and a file whose descriptor lies gives no surface.
TEST(Plexa, ReceivedDescriptorsAreChecked) {
  // Each case overwrites one 32-bit word of the descriptor. A row of 8 pixels at 4 bytes needs 32
  // bytes, so a row length of 4 is too short; 1000 rows are claimed for a file made for 2.
  struct Case {
    const char *name;
    size_t field;  // word index in the descriptor
    // Zero means that nothing is written, as in the accepted case.
    uint32_t value;
    bool accepted;
  } const cases[] = {{"as written", 0, 0, true},
                     {"bad marker", 0, 1, false},
                     {"rows shorter than the pixels", 6, 4, false},
                     {"more rows than the file", 4, 1000, false},
                     {"property list past the page", 9, 100000, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    PlexaRef s = PlexaCreateWithSize(8, 2, 4, 0x42475241);
    const mach_port_t port = PlexaCreateMachPort(s);
    // Forget the maker: as if the surface came from another process.
    const int fd = dup(PlexaGetFileDescriptor(s));
    struct stat st;
    fstat(fd, &st);
    // The descriptor starts one page before the end of the file, so word 6 lies 24 bytes into that
    // page.
    const off_t page = off_t(sysconf(_SC_PAGESIZE));
    if (c.value) {
      ASSERT_EQ(pwrite(fd, &c.value, 4, st.st_size - page + off_t(c.field * 4)), 4);
    }
    const PlexaID id = PlexaGetID(s);
    // Without this release the port lookup would return the live surface and never read the
    // altered descriptor. The port keeps the surface reachable meanwhile.
    PlexaRelease(s);
    EXPECT_EQ(PlexaLookup(id), nullptr);
    PlexaRef received = PlexaLookupFromMachPort(port);
    EXPECT_EQ(received != nullptr, c.accepted);
    if (received) {
      EXPECT_EQ(PlexaGetWidth(received), 8u);
      // The ID travels with the surface, so the rebuilt one answers to the same number.
      EXPECT_EQ(PlexaGetID(received), id);
      PlexaRelease(received);
    }
    mach_port_deallocate(mach_task_self(), port);
    close(fd);
  }
}

}  // namespace
