// The render side's readers of the image-queue shared block: selection of
// the image to show as a table over hand-made blocks in both byte orders,
// hostile blocks, refresh timing and flushes.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "render/animation/timing.h"
#include "render/images/image_queue_block.h"

namespace {

using namespace LV::Render;
using namespace LV::Render::queue_block;

// A block written by a producer of either byte order.
struct Block {
  std::vector<uint8_t> bytes;
  bool swapped;

  Block(uint32_t capacity, bool swap) : bytes(block_size(capacity), 0), swapped(swap) {
    put32(kMarkerOffset, kMarker);
    put32(kCapacity, capacity);
    put32(kCanonicalGeneration, kNoGeneration);
  }
  void put32(size_t at, uint32_t v) {
    if (swapped) v = __builtin_bswap32(v);
    std::memcpy(bytes.data() + at, &v, 4);
  }
  void put64(size_t at, uint64_t v) {
    if (swapped) v = __builtin_bswap64(v);
    std::memcpy(bytes.data() + at, &v, 8);
  }
  uint32_t get32(size_t at) const {
    uint32_t v;
    std::memcpy(&v, bytes.data() + at, 4);
    return swapped ? __builtin_bswap32(v) : v;
  }
  size_t slot(uint32_t i) const { return kHeaderSize + kSlotSize * i; }
  void image(uint32_t i, double time, uint32_t generation = 0, uint32_t state = kStateQueued,
             uint32_t kind = kKindBuffer, uint32_t seed = 0) {
    put64(slot(i) + kSlotTime, std::bit_cast<uint64_t>(time));
    put64(slot(i) + kSlotId, 100 + i);
    put32(slot(i) + kSlotState, state);
    put32(slot(i) + kSlotGeneration, generation);
    put32(slot(i) + kSlotWidth, 64);
    put32(slot(i) + kSlotHeight, 32);
    put32(slot(i) + kSlotSeed, seed);
    put32(slot(i) + kSlotKind, kind);
  }
  uint32_t state(uint32_t i) const { return get32(slot(i) + kSlotState); }
};

struct Case {
  const char *name;
  double t;
  float rate;
  std::vector<double> times;
  uint32_t queue_flags;
  int shown;                       // slot shown, -1 none
  std::vector<uint32_t> states;    // every slot's state afterwards
  uint32_t pending;
  bool late;
};

TEST(ImageQueueSelection, TableInBothByteOrders) {
  const uint32_t Q = kStateQueued, D = kStateDisplayed, C = kStateConsumed;
  const Case cases[] = {
      {"forward picks the newest due image", 10, 1, {9.0, 9.5, 10.00005, 10.1}, 0, 2, {C, C, D, Q}, 1, false},
      {"paused picks the nearest and consumes nothing", 5, 0, {4, 5.2}, 0, 1, {Q, D}, 0, false},
      {"backward picks the oldest due image", 5, -1, {6, 5.5, 4}, 0, 1, {C, D, Q}, 1, false},
      {"only future images show nothing", 1, 1, {2, 3}, 0, -1, {Q, Q}, 2, false},
      {"show the next future image, late", 1, 1, {3, 2}, kQueueShowNextFuture, 1, {Q, D}, 1, true},
  };
  for (bool swap : {false, true}) {
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(c.name) + (swap ? " (other byte order)" : ""));
      Block b(uint32_t(c.times.size()) + 1, swap);  // one free slot
      b.put32(kQueueFlags, c.queue_flags);
      for (uint32_t i = 0; i < c.times.size(); i++) b.image(i, c.times[i]);
      FrameInfo frame;
      frame.seed = 7;
      ImageQueueInfo info{};
      uint32_t pending = 99;
      const bool selected = LVShmemImageQueueCopyImageInfo(b.bytes.data(), b.bytes.size(), &frame, &info, &pending,
                                                           c.t, c.rate);
      EXPECT_EQ(selected, c.shown >= 0);
      if (c.shown >= 0) {
        EXPECT_EQ(info.id, uint64_t(100 + c.shown));
        EXPECT_EQ(info.time, c.times[size_t(c.shown)]);
        EXPECT_EQ(info.width, 64u);
        EXPECT_EQ(info.late, c.late);
        EXPECT_EQ(b.get32(b.slot(uint32_t(c.shown)) + kSlotSeed), 7u);
        EXPECT_EQ(b.get32(b.slot(uint32_t(c.shown)) + kSlotDisplayCount), 1u);
      }
      for (uint32_t i = 0; i < c.states.size(); i++) EXPECT_EQ(b.state(i), c.states[i]) << "slot " << i;
      // The free slot makes the queue freeable: nothing is added.
      EXPECT_EQ(pending, c.pending);
    }
  }
}

TEST(ImageQueueSelection, GenerationsAndRetiredFrames) {
  for (bool swap : {false, true}) {
    SCOPED_TRACE(swap ? "other byte order" : "writer's order");
    Block b(4, swap);
    b.put32(kGeneration, 5);
    b.image(0, 1.0, 4);                       // old and queued: flushed
    b.image(1, 2.0, 5, kStateDisplayed, kKindBuffer, 3);  // shown by a retired frame
    b.image(2, 3.0, 5);
    FrameInfo frame;
    frame.seed = 10;
    frame.retired_seed = 3;
    ImageQueueInfo info{};
    ASSERT_TRUE(LVShmemImageQueueCopyImageInfo(b.bytes.data(), b.bytes.size(), &frame, &info, nullptr, 4, 1));
    EXPECT_EQ(b.state(0), kStateFlushed);
    EXPECT_EQ(b.state(1), kStateConsumed);  // back to queued, then overtaken
    EXPECT_EQ(b.state(2), kStateDisplayed);
    EXPECT_EQ(info.generation, 5u);

    // A displayed image of a frame not yet retired is never consumed.
    Block held(2, swap);
    held.image(0, 1.0, 0, kStateDisplayed, kKindBuffer, 20);
    held.image(1, 2.0);
    frame.retired_seed = 19;
    ASSERT_TRUE(
        LVShmemImageQueueCopyImageInfo(held.bytes.data(), held.bytes.size(), &frame, &info, nullptr, 4, 1));
    EXPECT_EQ(held.state(0), kStateDisplayed);
    EXPECT_EQ(info.id, 101u);
  }
}

TEST(ImageQueueSelection, CanonicalTimeMakesTheFrameLate) {
  Block b(2, false);
  b.put32(kCanonicalGeneration, 0);
  b.put64(kCanonicalTime, std::bit_cast<uint64_t>(8.0));
  b.image(0, 9);
  FrameInfo frame;
  ImageQueueInfo info{};
  ASSERT_TRUE(LVShmemImageQueueCopyImageInfo(b.bytes.data(), b.bytes.size(), &frame, &info, nullptr, 10, 1));
  EXPECT_TRUE(info.late);
}

// The block lies in memory another process writes: claims are checked
// against what was mapped, and only the kinds the render side can show
// take part.
TEST(ImageQueueSelection, HostileBlocks) {
  Block b(2, false);
  b.put32(kCapacity, 1000000);  // more slots than the block holds
  b.image(0, 1, 0, kStateQueued, 7);           // a kind nobody knows
  b.image(1, 1, 0, kStateQueued, kKindPlexa);
  FrameInfo frame;
  ImageQueueInfo info{};
  ASSERT_TRUE(LVShmemImageQueueCopyImageInfo(b.bytes.data(), b.bytes.size(), &frame, &info, nullptr, 2, 1));
  EXPECT_EQ(info.kind, kKindPlexa);
  EXPECT_EQ(b.state(0), kStateQueued);

  // A block too small for its header, or with a marker of neither order.
  std::vector<uint8_t> tiny(100, 0);
  EXPECT_FALSE(LVShmemImageQueueCopyImageInfo(tiny.data(), tiny.size(), &frame, &info, nullptr, 2, 1));
  Block bad(2, false);
  bad.put32(kMarkerOffset, 0xDEADBEEF);
  bad.image(0, 1);
  EXPECT_FALSE(LVShmemImageQueueCopyImageInfo(bad.bytes.data(), bad.bytes.size(), &frame, &info, nullptr, 2, 1));
  EXPECT_EQ(LVShmemImageQueueGetFlags(bad.bytes.data(), bad.bytes.size()), 0u);

  // A time that is not a number is never due.
  Block nan(1, false);
  nan.image(0, std::nan(""));
  EXPECT_FALSE(LVShmemImageQueueCopyImageInfo(nan.bytes.data(), nan.bytes.size(), &frame, &info, nullptr, 2, 1));
}

TEST(ImageQueueTiming, FourRefreshesPublishedBetweenCounters) {
  for (bool swap : {false, true}) {
    Block b(1, swap);
    Ref<Timing> timing = Ref<Timing>::adopt(new Timing);
    timing->set_begin_time(100);
    Timing *timings[] = {timing.get()};
    ZVTimeStamp ts{};
    ts.hostTime = 1000;
    ts.flags = kZVTimeStampHostTimeValid | kZVTimeStampVideoRefreshPeriodValid | kZVTimeStampVideoTimeValid;
    ts.videoTimeScale = 600;
    ts.videoRefreshPeriod = 10;  // 1/60 s
    ts.videoTime = 42;
    FrameInfo frame;
    frame.time = 101;
    frame.timestamp = &ts;
    LVShmemImageQueueUpdate(b.bytes.data(), b.bytes.size(), 3, timings, 1, &frame, 0, 1.0f);
    EXPECT_EQ(b.get32(kTimingSeq1), 1u);
    EXPECT_EQ(b.get32(kTimingSeq2), 1u);
    EXPECT_EQ(b.get32(kRefreshCount), 4u);
    EXPECT_EQ(b.get32(kDisplayMask), 3u);
    EXPECT_EQ(b.get32(kVideoTimeScale), 600u);
    const View v = View::of(b.bytes.data(), b.bytes.size());
    for (int e = 0; e < 4; e++) {
      const double local = v.load_double(b.bytes.data() + kRefreshEntries + kRefreshEntrySize * e + 8);
      EXPECT_NEAR(local, 1 + (e + 1) / 60.0, 1e-9) << "entry " << e;
    }
    EXPECT_GT(v.load64(b.bytes.data() + kRefreshEntries), 1000u);
  }
}

TEST(ImageQueueFlush, CountsUpInTheWritersOrder) {
  for (bool swap : {false, true}) {
    Block b(1, swap);
    b.put32(kGeneration, 0x000000FF);
    LVShmemImageQueueFlush(b.bytes.data(), b.bytes.size());
    EXPECT_EQ(b.get32(kGeneration), 0x100u);
  }
}

}  // namespace
