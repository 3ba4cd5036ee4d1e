// Image queues end to end on the producer side: the shared block's layout,
// insertion, collection with release callbacks, flushes, the producer's
// private slot records, and a render side in another process on the same
// block.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "layer/sources/image_queue.h"
#include "platform/plexa/plexa.h"
#include "render/coding/shmem.h"
#include "render/images/image_queue_block.h"

namespace {

using namespace LV::Render;
using namespace LV::Render::queue_block;

// had_info tells a callback that found no info from one whose info held a false flag and a zero
// count.
struct Release {
  uint32_t kind;
  uint64_t id;
  bool flushed;
  uint32_t display_count;
  bool had_info;
};

std::vector<Release> released;

// The info can be read only while a release callback runs, and the tests expect null outside one,
// so its values are copied here.
void on_release(uint32_t kind, uint64_t id, void *) {
  const LZAreraQueueReleasedImageInfo *info = LZAreraQueueGetReleasedImageInfo();
  released.push_back({kind, id, info && info->flushed, info ? info->display_count : 0, info != nullptr});
}

uint8_t *block_of(LZAreraQueueRef q) { return static_cast<uint8_t *>(LZAreraQueueGetShmem(q)->data()); }
size_t size_of(LZAreraQueueRef q) { return LZAreraQueueGetShmem(q)->size(); }

// memcpy reads the word at a byte offset without breaking the aliasing rules for the raw block.
uint32_t word(LZAreraQueueRef q, size_t at) {
  uint32_t v;
  std::memcpy(&v, block_of(q) + at, 4);
  return v;
}

uint32_t slot_state(LZAreraQueueRef q, uint32_t i) { return word(q, kHeaderSize + kSlotSize * i + kSlotState); }

// Plays the render side within this process. The frame declares the one before it retired, so an
// image shown only there may be let go: a call with seed 3 retires seed 2.
bool select(LZAreraQueueRef q, double t, uint32_t seed, ImageQueueInfo *info = nullptr) {
  FrameInfo frame;
  frame.seed = seed;
  frame.retired_seed = seed - 1;
  ImageQueueInfo local{};
  return LVShmemImageQueueCopyImageInfo(block_of(q), size_of(q), &frame, info ? info : &local, nullptr, t, 1);
}

class ImageQueueProducer : public ::testing::Test {
 protected:
  // The list is shared by all the tests in this file, and entries left from one would upset the
  // counts of the next.
  void SetUp() override { released.clear(); }
};

TEST_F(ImageQueueProducer, CreateLaysOutTheBlock) {
  LZAreraQueueRef q = LZAreraQueueCreate(64, 32, 0);
  ASSERT_NE(q, nullptr);
  // A capacity of 0 asks for the default, which is 16 slots.
  EXPECT_EQ(LZAreraQueueGetCapacity(q), 16u);
  EXPECT_EQ(size_of(q), 1328u);
  EXPECT_EQ(word(q, kMarkerOffset), 0x12345678u);
  EXPECT_EQ(word(q, kCanonicalGeneration), 0xFFFFFFFFu);
  EXPECT_EQ(word(q, kCapacity), 16u);
  // An empty queue answers -1 here, while an invalidated one answers 0.
  EXPECT_EQ(LZAreraQueueGetLatestTime(q), -1);
  EXPECT_EQ(LZAreraQueueGetReleasedImageInfo(), nullptr);
  LZAreraQueueRelease(q);
}

TEST_F(ImageQueueProducer, InsertSelectCollectAndFlush) {
  LZAreraQueueRef q = LZAreraQueueCreate(64, 32, 4);
  LZAreraQueueSetFlags(q, kQueueAsync, kQueueAsync);
  for (int i = 0; i < 3; i++) ASSERT_TRUE(LZAreraQueueInsertImage(q, kKindBuffer, 10 + i, 0, on_release, nullptr, 9.0 + i * 0.5));
  uint32_t w = 0;
  std::memcpy(&w, block_of(q) + kHeaderSize + kSlotWidth, 4);
  EXPECT_EQ(w, 64u);
  ImageQueueInfo info{};
  // The images are timed at 9, 9.5 and 10, so all three are due at 10. The newest, id 12, is
  // chosen, and ids 10 and 11 become consumed.
  ASSERT_TRUE(select(q, 10.0, 2, &info));
  EXPECT_EQ(info.id, 12u);
  EXPECT_EQ(LZAreraQueueCollect(q), 3u);  // two consumed, one displayed, one never used
  ASSERT_EQ(released.size(), 2u);
  EXPECT_FALSE(released[0].flushed);
  EXPECT_TRUE(released[0].had_info);
  EXPECT_EQ(LZAreraQueueGetDisplayTime(q), 10.0);

  // A flush makes every queued image old: flushed at the next frame,
  // released with flushed set at the next collection.
  ASSERT_TRUE(LZAreraQueueInsertImage(q, kKindBuffer, 20, 0, on_release, nullptr, 12));
  // Cleared before the flush, so that the check after it shows the flush itself releases nothing.
  released.clear();
  LZAreraQueueFlush(q);
  EXPECT_TRUE(released.empty());
  // Image 20 is timed at 12 and not yet due at 11, but this frame still has to run for the flush
  // to reach it. The result is ignored, since the call matters for its effect on the slots.
  select(q, 11, 3);
  LZAreraQueueCollect(q);
  // The image shown before (its frame retired) is old now as well.
  ASSERT_EQ(released.size(), 2u);
  // Sorting by id keeps the checks independent of the order in which the slots are collected.
  std::sort(released.begin(), released.end(), [](const Release &a, const Release &b) { return a.id < b.id; });
  EXPECT_EQ(released[0].id, 12u);
  EXPECT_EQ(released[1].id, 20u);
  EXPECT_TRUE(released[0].flushed && released[1].flushed);
  EXPECT_EQ(released[0].display_count, 1u);
  EXPECT_EQ(LZAreraQueueGetReleasedImageInfo(), nullptr);
  LZAreraQueueRelease(q);
}

TEST_F(ImageQueueProducer, AFullQueueRefusesYetStartsTheNewGeneration) {
  LZAreraQueueRef q = LZAreraQueueCreate(8, 8, 2);
  LZAreraQueueSetFlags(q, kQueueAsync, kQueueAsync);
  EXPECT_TRUE(LZAreraQueueInsertImage(q, kKindBuffer, 1, 0, nullptr, nullptr, 1));
  EXPECT_TRUE(LZAreraQueueInsertImage(q, kKindBuffer, 2, 0, nullptr, nullptr, 2));
  const uint32_t before = word(q, kGeneration);
  // Both slots are taken, so image 3 is refused, yet its new-generation flag still takes effect.
  // Images 1 and 2 then belong to the previous generation and no longer count as unconsumed.
  EXPECT_FALSE(LZAreraQueueInsertImage(q, kKindBuffer, 3, kImageNewGeneration, nullptr, nullptr, 3));
  EXPECT_EQ(word(q, kGeneration), before + 1);
  double lo = 0, hi = 0;
  EXPECT_EQ(LZAreraQueueGetUnconsumedImageCount(q, &lo, &hi), 0u);  // both are old now
  LZAreraQueueRelease(q);
}

// The render side can write the whole block: what the producer releases
// comes from its own records, never from the slot's pointer or kind.
TEST_F(ImageQueueProducer, ReleasesWhatItKeptNotWhatTheBlockSays) {
  PlexaRef surface = PlexaCreateWithSize(8, 8, 4, 0x42475241);
  LZAreraQueueRef q = LZAreraQueueCreate(8, 8, 2);
  LZAreraQueueSetFlags(q, kQueueAsync, kQueueAsync);
  ASSERT_TRUE(LZAreraQueueInsertImage(q, kKindPlexa, PlexaGetID(surface), 0, on_release, nullptr, 1));
  // Inserting a surface puts a use on it, which the collection below has to give back.
  EXPECT_EQ(PlexaGetUseCount(surface), 1);
  uint8_t *slot = block_of(q) + kHeaderSize;
  uint64_t pointer = 0;
  std::memcpy(&pointer, slot + kSlotProducer, 8);
  EXPECT_EQ(pointer, 0u);  // no producer pointer in shared memory
  const uint64_t bogus = 0x4141414141414141ull;
  std::memcpy(slot + kSlotProducer, &bogus, 8);
  // The consumed state is what makes the slot collectable. The pointer and the kind are
  // overwritten with wrong values: a collection that believed them would follow a bad address or
  // fail to drop the surface's use.
  const uint32_t consumed = kStateConsumed, other_kind = 3;
  std::memcpy(slot + kSlotState, &consumed, 4);
  std::memcpy(slot + kSlotKind, &other_kind, 4);
  EXPECT_EQ(LZAreraQueueCollect(q), 2u);
  ASSERT_EQ(released.size(), 1u);
  EXPECT_EQ(released[0].kind, uint32_t(kKindPlexa));
  EXPECT_EQ(PlexaGetUseCount(surface), 0);
  LZAreraQueueRelease(q);
  PlexaRelease(surface);
}

TEST_F(ImageQueueProducer, InvalidateReleasesEverythingAndLeavesNoBlock) {
  LZAreraQueueRef q = LZAreraQueueCreate(8, 8, 2);
  LZAreraQueueSetFlags(q, kQueueAsync, kQueueAsync);
  LZAreraQueueInsertImage(q, kKindBuffer, 5, 0, on_release, nullptr, 1);
  LZAreraQueueInvalidate(q);
  // Image 5 was still waiting and never shown. Invalidation releases it at once, with no
  // collection in between.
  EXPECT_EQ(released.size(), 1u);
  EXPECT_FALSE(LZAreraQueueInsertImage(q, kKindBuffer, 6, 0, on_release, nullptr, 1));
  EXPECT_EQ(LZAreraQueueCollect(q), 0u);
  EXPECT_EQ(LZAreraQueueGetFlags(q), 0u);
  EXPECT_EQ(LZAreraQueueGetLatestTime(q), 0);
  LZAreraQueueRelease(q);
}

// Producer and render side in two processes on one block.
TEST_F(ImageQueueProducer, RenderSideInAnotherProcess) {
  LZAreraQueueRef q = LZAreraQueueCreate(8, 8, 4);
  LZAreraQueueSetFlags(q, kQueueAsync, kQueueAsync);
  for (int i = 0; i < 3; i++) LZAreraQueueInsertImage(q, kKindBuffer, 30 + i, 0, on_release, nullptr, 1.0 + i);
  // The block is shared memory, so what the child writes to the slots is visible here after the
  // fork. Ordinary memory such as released is copied, and changes to it in the child would not
  // come back.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The render side: select at t = 2.5 and write the refresh timing.
    FrameInfo frame;
    frame.seed = 5;
    frame.time = 2.5;
    ImageQueueInfo info{};
    const bool ok = LVShmemImageQueueCopyImageInfo(block_of(q), size_of(q), &frame, &info, nullptr, 2.5, 1);
    LVShmemImageQueueUpdate(block_of(q), size_of(q), 1, nullptr, 0, &frame, 0, 1);
    // The result travels as an exit status because a failed expectation in the child would not
    // reach the parent's test run. At 2.5 the images timed 1 and 2 are due and the one timed 3 is
    // not, so id 31 is expected.
    _exit(ok && info.id == 31 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(slot_state(q, 0), kStateConsumed);
  EXPECT_EQ(slot_state(q, 1), kStateDisplayed);
  // The result counts free slots: the one just collected and the fourth, which was never filled.
  // Image 31 is displayed and image 32 still waits.
  EXPECT_EQ(LZAreraQueueCollect(q), 2u);
  EXPECT_EQ(released.size(), 1u);
  LZAreraQueueVBLInfo vbl[8];
  ASSERT_EQ(LZAreraQueueGetVBLInfo(q, vbl, 8), 4u);
  // The first entry is one refresh after the frame time, 2.5 + 1/60, or about 2.5167. media_time
  // holds the bits of a double, hence the bit_cast.
  EXPECT_NEAR(std::bit_cast<double>(vbl[0].media_time), 2.5 + 1 / 60.0, 1e-9);
  double times[2];
  EXPECT_EQ(LZAreraQueueGetTimes(q, times, 2), 2u);
  LZAreraQueueRelease(q);
}

TEST_F(ImageQueueProducer, RegisteredBuffers) {
  LZAreraQueueRef q = LZAreraQueueCreate(4, 4, 2);
  std::vector<uint8_t> pixels(64 * 4, 0x80);
  const uint64_t id = LZAreraQueueRegisterBuffer(q, pixels.data(), 64, 4, 4, 1);
  ASSERT_NE(id, 0u);
  Ref<Texture> texture = LZAreraQueueCopyTexture(q, id);
  ASSERT_TRUE(texture);
  EXPECT_EQ(texture->type(), kTypePixelBuffer);
  EXPECT_FALSE(LZAreraQueueCopyTexture(q, id + 1));
  EXPECT_EQ(LZAreraQueueRegisterBuffer(q, pixels.data(), 64, 4, 4, 10), 0u);  // no video type for half floats
  // Deletion takes the id away from later lookups, although texture still holds its own reference.
  LZAreraQueueDeleteBuffer(q, id);
  EXPECT_FALSE(LZAreraQueueCopyTexture(q, id));
  PlexaRef surface = PlexaCreateWithSize(4, 4, 4, 0x42475241);
  EXPECT_NE(LZAreraQueueRegisterPlexaBuffer(q, surface), 0u);
  EXPECT_EQ(LZAreraQueueRegisterPlexaBuffer(q, nullptr), 0u);
  LZAreraQueueRelease(q);
  PlexaRelease(surface);
}

}  // namespace
